// The main window's content over a real model and store: the root layout with rail,
// sidebar and thread list; rows from the store; the reader beside the list once a key
// selects a thread; swipe events reaching the model; hostile subjects shown as plain text;
// and a picture of the window for a person to look at (TANDOR_SCREENSHOT_DIR).
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "../support/Eventually.h"
#include "net/MailError.h"
#include "setup/AccountSetup.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

using nimbra::testing::qtHangGuardMs;

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// Work that goes through the store and back: generous, as CI may run on two loaded cores.
constexpr int workLimit = 60'000;

const std::string hostileSubject = "<b>Win</b> <img src=\"http://tracker.example/p.png\"> <a href=\"x\">now</a>";

// Every visible text item of the window.
std::vector<QQuickItem*> texts(QQuickWindow* window) {
    std::vector<QQuickItem*> out;
    for (QQuickItem* item : items(window))
        if (item->inherits("QQuickText") && item->isVisible()) out.push_back(item);
    return out;
}

QQuickItem* textWith(QQuickWindow* root, const QString& text) {
    for (QQuickItem* item : texts(root))
        if (item->property("text").toString() == text) return item;
    return nullptr;
}

Mail mail(const std::string& id, const std::string& subject, const std::string& from, double date,
          std::vector<std::string> flags = {}) {
    Mail m;
    m.messageID = id;
    m.subject = subject;
    m.from = from;
    m.date = date;
    m.flags = std::move(flags);
    return m;
}

void wheel(QQuickWindow* window, QPointF at, QPointF pixels, Qt::ScrollPhase phase) {
    QWheelEvent event(at, window->mapToGlobal(at), pixels.toPoint(), QPoint(), Qt::NoButton, Qt::NoModifier, phase,
                      true /* natural scrolling */);
    QGuiApplication::sendEvent(window, &event);
}

}  // namespace

class RootViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<AppModelFixture> f_;
    AppModel* model_ = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;

    QQuickItem* item(const char* name) const {
        for (QQuickItem* candidate : items(window_))
            if (candidate->objectName() == QLatin1String(name)) return candidate;
        return nullptr;
    }
    // The one on show, where editors made earlier (kept hidden) hold items of that name too.
    QQuickItem* shownItem(const char* name) const {
        for (QQuickItem* candidate : items(window_))
            if (candidate->objectName() == QLatin1String(name) && candidate->isVisible()) return candidate;
        return nullptr;
    }
    void discardOpenDrafts() {
        std::vector<std::string> ids;
        for (const ComposeDraft* draft : model_->openDrafts()) ids.push_back(draft->id);
        for (const std::string& id : ids) model_->discardDraft(id);
    }
    void picture(const QString& name) {
        const QString folder = qEnvironmentVariable("TANDOR_SCREENSHOT_DIR");
        if (!folder.isEmpty()) QVERIFY(window_->grabWindow().save(folder + QLatin1Char('/') + name));
    }

private slots:
    void initTestCase() {
        isolateWindowTest(dir_);
        Prefs::shared().setShowSenderLogos(false);

        f_ = std::make_unique<AppModelFixture>();
        f_->addAccount("A", "me@example.com");
        f_->addAccount("B", "work@example.org", "Work");
        const double now = AppModelFixture::start;
        f_->insert(FolderRole::inbox, 1, mail("1@x", "Quarterly numbers", "Dana Lee <dana@example.com>", now - 600));
        f_->insert(FolderRole::inbox, 2, mail("2@x", hostileSubject, "<i>Prize</i> <prize@spam.example>", now - 4000));
        f_->insert(FolderRole::inbox, 3, mail("3@x", "Your verification code is 482913", "Login <no-reply@service.example>", now - 90000, {"\\Seen"}));
        f_->insert(FolderRole::inbox, 4, mail("4@x", "Trip to Lisbon", "Sam <sam@example.net>", now - 400000, {"\\Seen", "\\Flagged"}));
        f_->insert(FolderRole::inbox, 5, mail("5@x", "", "ben@example.org", now - 3'000'000), "B");
        f_->prefs->setMarkRead(MarkReadMode::manually);

        // The model with its key monitor, as the application has it.
        f_->adjust = [](AppModelEnvironment& environment) { environment.installKeyMonitor = true; };
        model_ = &f_->makeModel();
        f_->reload();
        QCOMPARE(model_->threads().size(), std::size_t(5));

        AppShell::shared().setModel(model_);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        window_ = loadMainWindow(*engine_);
        QVERIFY(window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_, nimbra::testing::qtHangGuardMs));
    }

    void cleanupTestCase() {
        // Whatever still moves (a toast coming in, a row swiped away) comes to rest first: an
        // animation ticking on once the engine has gone would write to deleted items.
        FrameCount frames(*window_);
        QVERIFY(QTest::qWaitFor([&] { return frames.quiet(); }, qtHangGuardMs));
        engine_.reset();
        AppShell::shared().setModel(nullptr);
        f_.reset();
    }

    void windowOpensWithTheRootLayout() {
        QCOMPARE(window_->title(), QStringLiteral("Tandor"));
        QCOMPARE(window_->size(), QSize(1360, 840));
        for (const char* name : {"toolbar", "rail", "sidebar", "sectionPane", "threadListView", "toolbarSearch"})
            QVERIFY2(item(name) && item(name)->isVisible(), name);
        QVERIFY(!item("reader")->isVisible());
        QCOMPARE(item("threadListView")->property("narrowList").toBool(), false);
        QCOMPARE(item("rail")->width(), 56.0);
        QVERIFY(textWith(window_, QStringLiteral("Search Inbox")));
    }

    void listShowsTheStoredThreads() {
        auto* list = item("threadList");
        QVERIFY(list);
        QTRY_COMPARE(list->property("count").toInt(), 5);
        QCOMPARE(textWith(window_, QStringLiteral("Inbox"))->isVisible(), true);
        QVERIFY(textWith(window_, QStringLiteral("Quarterly numbers")));
        QVERIFY(textWith(window_, QStringLiteral("Dana Lee")));
        QVERIFY(textWith(window_, QStringLiteral("(no subject)")));
        // Two unread conversations in the inbox: the count beside the title.
        QCOMPARE(item("listCount")->property("text").toString(), QStringLiteral("%1").arg(model_->scopedUnread()));
        picture(QStringLiteral("main-window.png"));
    }

    void hostileTextIsPlain() {
        QQuickItem* subject = textWith(window_, QString::fromStdString(hostileSubject));
        QVERIFY(subject);
        QVERIFY(textWith(window_, QStringLiteral("<i>Prize</i>")));
        for (QQuickItem* text : texts(window_)) {
            const QString shown = text->property("text").toString();
            if (shown.contains(QLatin1Char('<')))
                QVERIFY2(text->property("textFormat").toInt() == 0 /* Text.PlainText */, qPrintable(shown));
        }
    }

    void aClickSelectsAndTheReaderOpensBeside() {
        const std::string first = model_->threads().front().id();
        QQuickItem* row = threadRow(window_, first);
        QVERIFY(row);
        // The list takes its new width once and the reader slides over the room it leaves:
        // a list following the sliding edge lays every row out again on each frame.
        QQuickItem* list = item("threadListView");
        QQuickItem* reader = item("reader");
        const double pane = item("mailPane")->width();
        const double readerWidth = std::min(std::max(0.64 * pane, 540.0), pane - 300);
        std::vector<double> listWidths;
        const auto widths = connect(list, &QQuickItem::widthChanged, this, [&] { listWidths.push_back(list->width()); });
        QTest::mouseClick(window_, Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QTRY_COMPARE(model_->selectedThreadID(), std::optional<std::string>(first));
        QTRY_VERIFY(reader->isVisible());
        QCOMPARE(list->property("narrowList").toBool(), true);
        // The reader takes 64 % of a wide pane and the list keeps the rest.
        QTRY_COMPARE(reader->width(), readerWidth);
        QCOMPARE(list->width(), pane - readerWidth);
        QTRY_VERIFY_WITH_TIMEOUT(reader->x() == pane - readerWidth, qtHangGuardMs);  // the reader's arrival
        QCOMPARE(listWidths, std::vector<double>{pane - readerWidth});
        picture(QStringLiteral("main-window-reader.png"));

        // The reader pane stays when the reader closes: every later opening only fills it.
        const QPointer<QQuickItem> readerPane = item("readerPane");
        QVERIFY(readerPane);
        // No editor is made, or being made, before a draft is written: one held for a user who
        // only reads would cost megabytes.
        int editorSlots = 0;
        for (QQuickItem* candidate : items(window_))
            if (candidate->inherits("QQuickLoader") && candidate->property("source").toString().endsWith("ComposeEditor.qml")) {
                ++editorSlots;
                QVERIFY(!candidate->property("active").toBool());
            }
        QVERIFY(editorSlots > 0);

        listWidths.clear();
        model_->select(std::nullopt);
        QCOMPARE(list->width(), pane);  // at once, under the leaving reader
        QTRY_VERIFY(!item("reader")->isVisible());
        QCOMPARE(listWidths, std::vector<double>{pane});
        disconnect(widths);
        QCOMPARE(item("threadListView")->property("narrowList").toBool(), false);
        QCOMPARE(item("readerPane"), readerPane.data());
        model_->select(model_->threads().back().id());
        QTRY_VERIFY(item("reader")->isVisible());
        QCOMPARE(item("readerPane"), readerPane.data());
        model_->select(std::nullopt);
        QTRY_VERIFY(!item("reader")->isVisible());
    }

    void keysReachTheModel() {
        QVERIFY(!model_->selectedThreadID());
        window_->requestActivate();
        QTest::keyClick(window_, Qt::Key_J);
        QVERIFY2(model_->selectedThreadID(), "J selected no conversation");
        QCOMPARE(*model_->selectedThreadID(), model_->threads().front().id());
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!model_->selectedThreadID().has_value());
    }

    // With AI not set up, Ask still takes the question's letters: none of them reaches the
    // mail commands (J selects, E archives, H snoozes, S stars), and Return sends nothing.
    void anAskWithAIOffKeepsTheKeys() {
        QVERIFY(!model_->aiConfigured());
        window_->requestActivate();
        const std::size_t threads = model_->threads().size();
        const qint64 starred = model_->starredCount();
        QTest::keyClick(window_, Qt::Key_J, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(window_->activeFocusItem()
                                     && window_->activeFocusItem()->objectName() == QLatin1String("askField"),
                                 qtHangGuardMs);
        QQuickItem* field = window_->activeFocusItem();
        for (const char c : std::string_view("just where are the shares")) QTest::keyClick(window_, c);
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), QStringLiteral("just where are the shares"),
                                  qtHangGuardMs);
        QCOMPARE(model_->threads().size(), threads);
        QCOMPARE(model_->starredCount(), starred);
        QCOMPARE(model_->selectedThreadID(), std::nullopt);  // Ask shows in the reader's place
        QVERIFY(model_->openDrafts().empty());
        QVERIFY(model_->asks().empty());
        QCOMPARE(window_->activeFocusItem(), field);

        field->setProperty("text", QString());
        model_->setAssistantOpen(false);
    }

    void aTrackpadSwipeArchivesTheRow() {
        const std::size_t before = model_->threads().size();
        const std::string first = model_->threads().front().id();
        QQuickItem* row = threadRow(window_, first);
        QVERIFY(row);
        const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        wheel(window_, at, {0, 0}, Qt::ScrollBegin);
        for (int i = 0; i < 12; ++i) wheel(window_, at, {-30, 0}, Qt::ScrollUpdate);
        QVERIFY(row->property("offset").toDouble() < -200);
        wheel(window_, at, {0, 0}, Qt::ScrollEnd);
        QCOMPARE(model_->threads().size(), before - 1);  // archived: the left swipe's first action
        drain();
        QTRY_VERIFY(model_->toast().has_value());
        QCOMPARE(model_->toast()->text, std::string("Archived"));
        QTRY_VERIFY(textWith(window_, QStringLiteral("Archived")));
        QTest::qWait(400);  // the toast's arrival
        picture(QStringLiteral("main-window-toast.png"));
    }

    void sidebarRowsOpenMailboxes() {
        QTRY_VERIFY(textWith(window_, QStringLiteral("Projects")));  // the accounts' own folder
        model_->setAccountFilter(std::string("B"));
        QTRY_COMPARE(item("listTitle")->property("text").toString(), QStringLiteral("Inbox"));
        QTRY_VERIFY(textWith(window_, QStringLiteral("work@example.org")));  // the account chip
        QCOMPARE(*model_->mailbox().role(), FolderRole::inbox);
        model_->setAccountFilter(std::nullopt);
        model_->open(Mailbox::scope(MailboxScope::flagged()));
        QTRY_COMPARE(item("listTitle")->property("text").toString(), QStringLiteral("Starred"));
        QTRY_VERIFY(textWith(window_, QStringLiteral("Search Starred")));
        drain();  // the Starred list has loaded before the next test opens another
    }

    void rowMenuActsOnTheClickedRow() {
        model_->open(Mailbox::scope(MailboxScope::role(FolderRole::inbox)));
        drain();
        f_->reload();
        QTRY_VERIFY(model_->threads().size() >= 3);
        const std::string selected = model_->threads()[0].id();
        const std::string clicked = model_->threads()[1].id();
        model_->select(selected);
        drain();
        QQuickItem* row = nullptr;
        QTRY_VERIFY((row = threadRow(window_, clicked)) != nullptr);
        QTest::mouseClick(window_, Qt::RightButton, {}, row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
        QQuickItem* archive = nullptr;
        QTRY_VERIFY((archive = menuItem(window_, QStringLiteral("Archive"))) != nullptr);
        QVERIFY(menuItem(window_, QStringLiteral("Move to Trash")));
        const bool unread = model_->threads()[1].unreadCount > 0;
        QVERIFY(menuItem(window_, unread ? QStringLiteral("Mark as Read") : QStringLiteral("Mark as Unread")));
        picture(QStringLiteral("row-menu.png"));
        QTest::mouseClick(window_, Qt::LeftButton, {}, archive->mapToScene(QPointF(20, archive->height() / 2)).toPoint());
        QTRY_VERIFY(std::none_of(model_->threads().begin(), model_->threads().end(),
                                 [&](const ThreadSummary& t) { return t.id() == clicked; }));
        QVERIFY(std::any_of(model_->threads().begin(), model_->threads().end(),
                            [&](const ThreadSummary& t) { return t.id() == selected; }));
        drain();
        model_->select(std::nullopt);
    }

    void sidebarSectionsCollapseAndRemember() {
        QQuickItem* header = item("mailboxesHeader");
        QVERIFY(header && item("mailboxRows")->isVisible());
        QTest::mouseClick(window_, Qt::LeftButton, {}, header->mapToScene(QPointF(30, header->height() - 8)).toPoint());
        QTRY_VERIFY(!item("mailboxRows")->isVisible());
        QVERIFY(Prefs::shared().collapsed().contains(QStringLiteral("mailboxes")));
        QTest::mouseClick(window_, Qt::LeftButton, {}, header->mapToScene(QPointF(30, header->height() - 8)).toPoint());
        QTRY_VERIFY(item("mailboxRows")->isVisible());
        QVERIFY(!Prefs::shared().collapsed().contains(QStringLiteral("mailboxes")));
    }

    void theAccountChipClearsTheFilter() {
        model_->setAccountFilter(std::string("B"));
        QTRY_VERIFY(item("accountChip") && item("accountChip")->isVisible());
        QQuickItem* clear = item("clearAccountFilter");
        QTest::mouseClick(window_, Qt::LeftButton, {}, clear->mapToScene(QPointF(7, 7)).toPoint());
        QTRY_VERIFY(!model_->accountFilter().has_value());
        QCOMPARE(model_->palette(), std::nullopt);  // the chip's button does not open the palette
        QTRY_VERIFY(!item("accountChip")->isVisible());
    }

    void theSearchFieldOpensThePaletteAndTheDimmerClosesIt() {
        QQuickItem* search = item("toolbarSearch");
        QTest::mouseClick(window_, Qt::LeftButton, {}, search->mapToScene(QPointF(search->width() / 2, 16)).toPoint());
        QTRY_COMPARE(model_->palette(), std::optional(PaletteMode::commands));
        model_->setPalette(PaletteMode::snooze);
        QTest::mouseClick(window_, Qt::LeftButton, {}, search->mapToScene(QPointF(search->width() / 2, 16)).toPoint());
        QTRY_COMPARE(model_->palette(), std::optional(PaletteMode::commands));
        QTRY_VERIFY(item("paletteDimmer")->isVisible());
        QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(30, window_->height() - 30));  // far from the palette
        QTRY_COMPARE(model_->palette(), std::nullopt);
    }

    void withTheSidebarHiddenTheComposeBarFloatsOverTheList() {
        QQuickItem* floating = item("floatingCompose");
        QVERIFY(!floating->isVisible());
        Prefs::shared().setSidebarVisible(false);
        QTRY_VERIFY(!item("sidebar")->isVisible() || item("sidebarSlot")->width() == 0);
        QQuickItem* list = item("threadListView");
        QTest::mouseMove(window_, list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint());
        QTRY_VERIFY(floating->isVisible());
        QCOMPARE(floating->width(), 82.0);
        QCOMPARE(floating->height(), 38.0);
        Prefs::shared().setSidebarVisible(true);
        QTRY_VERIFY(!floating->isVisible());
    }

    void sidebarCardsForDraftsScheduledMailAndFollowUps() {
        const double now = AppModelFixture::start;
        OutgoingMessage message;
        message.from = {"Me", "me@example.com"};
        message.to = {{"Bob", "bob@example.com"}};
        message.subject = "Quarterly report";
        message.text = "Attached.";
        const ScheduledMessage scheduled = f_->store->schedule(message, "A", Date{now + 3600}, 0);
        const FollowUp followUp = f_->store->addFollowUp("A", "sent-1@x", "Contract", {{"Eve", "eve@example.com"}},
                                                         Date{now - 3 * 86400}, Date{now - 60});
        f_->await([this](auto done) { model_->refreshOutbox(done); });
        model_->compose("bob@example.com", "Lunch plans", "");
        model_->closeInlineCompose();

        QTRY_VERIFY(textWith(window_, QStringLiteral("Lunch plans")));
        QVERIFY(textWith(window_, QStringLiteral("To bob@example.com")));
        QVERIFY(textWith(window_, QStringLiteral("Quarterly report")));
        QVERIFY(textWith(window_, QStringLiteral("Contract")));
        QVERIFY(textWith(window_, QStringLiteral("No reply from Eve")));
        QTest::qWait(800);  // the cards' arrival
        picture(QStringLiteral("sidebar-cards.png"));

        // The scheduled card's menu offers its actions, with the send-later choices.
        QQuickItem* card = textWith(window_, QStringLiteral("Quarterly report"));
        QTest::mouseClick(window_, Qt::RightButton, {}, card->mapToScene(QPointF(4, 4)).toPoint());
        QTRY_VERIFY(menuItem(window_, QStringLiteral("Send Now")));
        QVERIFY(menuItem(window_, QStringLiteral("Edit")));
        QVERIFY(menuItem(window_, QStringLiteral("Delete")));
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!menuItem(window_, QStringLiteral("Send Now")));

        // The draft card's close button discards the draft.
        const std::string draftID = model_->openDrafts().front()->id;
        model_->discardDraft(draftID);
        QTRY_VERIFY(!textWith(window_, QStringLiteral("Lunch plans")));
        f_->store->removeScheduled(scheduled.id);
        f_->store->removeFollowUp(followUp.id);
        f_->await([this](auto done) { model_->refreshOutbox(done); });
        QTRY_VERIFY(!textWith(window_, QStringLiteral("Contract")));
    }

    // A draft that comes makes its own card: the cards already there stay as they are,
    // instead of all being made again (which made each new draft slower to open).
    void sidebarCardsStayWhenAnotherDraftComes() {
        model_->compose("amy@example.com", "Card one", "");
        model_->closeInlineCompose();
        QTRY_VERIFY_WITH_TIMEOUT(textWith(window_, QStringLiteral("Card one")), workLimit);
        const QPointer<QQuickItem> first = textWith(window_, QStringLiteral("Card one"));
        model_->compose("bob@example.com", "Card two", "");
        model_->closeInlineCompose();
        QTRY_VERIFY_WITH_TIMEOUT(textWith(window_, QStringLiteral("Card two")), workLimit);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first);
        QCOMPARE(textWith(window_, QStringLiteral("Card one")), first.data());
        discardOpenDrafts();
        QTRY_VERIFY_WITH_TIMEOUT(!textWith(window_, QStringLiteral("Card one")), workLimit);
    }

    // Once a draft was written, the reader keeps an editor made ahead, hidden and without
    // the keys, for the next draft: opening one shows that editor at once instead of making
    // it, and each draft still gets an editor of its own.
    void aDraftOpensInAnEditorMadeAhead() {
        const auto editorWith = [this](const QString& draftID) -> QQuickItem* {
            for (QQuickItem* candidate : items(window_))
                if (QString::fromLatin1(candidate->metaObject()->className()).startsWith(QLatin1String("ComposeEditor")) &&
                    candidate->property("draftID").toString() == draftID)
                    return candidate;
            return nullptr;
        };
        const auto inside = [](QQuickItem* item, QQuickItem* ancestor) {
            for (; item; item = item->parentItem())
                if (item == ancestor) return true;
            return false;
        };
        // A draft written here first: only then is an editor made ahead.
        model_->compose("", "Written first", "");
        QTRY_VERIFY_WITH_TIMEOUT(model_->inlineComposeID() && editorWith(QString::fromStdString(*model_->inlineComposeID())),
                                 workLimit);
        model_->closeInlineCompose();
        discardOpenDrafts();
        QTRY_VERIFY_WITH_TIMEOUT(editorWith(QString()), workLimit);
        const QPointer<QQuickItem> ahead = editorWith(QString());
        QVERIFY(!ahead->isVisible());
        QVERIFY(!inside(window_->activeFocusItem(), ahead));

        model_->compose("carl@example.com", "Made ahead", "");
        const QString first = QString::fromStdString(model_->inlineComposeID().value_or(""));
        QVERIFY(!first.isEmpty());
        // The next editor is not begun in the frames that show this draft, which it would
        // hold up.
        for (QQuickItem* candidate : items(window_))
            if (candidate->inherits("QQuickLoader") && candidate->property("source").toString().endsWith("ComposeEditor.qml") &&
                candidate->property("draftID").toString().isEmpty())
                QVERIFY(!candidate->property("active").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(editorWith(first) && editorWith(first)->isVisible(), workLimit);
        QCOMPARE(editorWith(first), ahead.data());
        // The next one is made while this draft is written.
        QTRY_VERIFY_WITH_TIMEOUT(editorWith(QString()), workLimit);
        QVERIFY(editorWith(QString()) != ahead.data());

        // A closed draft's editor goes; the next draft gets another.
        model_->closeInlineCompose();
        QTRY_VERIFY_WITH_TIMEOUT(!ahead, workLimit);
        model_->compose("dora@example.com", "Another", "");
        const QString second = QString::fromStdString(model_->inlineComposeID().value_or(""));
        QTRY_VERIFY_WITH_TIMEOUT(editorWith(second) && editorWith(second)->isVisible(), workLimit);
        QCOMPARE(editorWith(second)->property("composer").value<QObject*>()->property("subject").toString(),
                 QStringLiteral("Another"));
        model_->closeInlineCompose();
        discardOpenDrafts();
    }

    // A draft moved out of the reader opens its own window, which holds the composer for
    // that draft: typing there edits the draft in the model, and discarding it closes the window.
    void aPoppedOutDraftGetsAWindowWithItsComposer() {
        model_->compose("", "Window draft", "");
        std::string draftID;
        for (const auto& [id, draft] : model_->drafts())
            if (draft.subject == "Window draft") draftID = id;
        QVERIFY(!draftID.empty());
        model_->popOutCompose(draftID);
        QCOMPARE(model_->pendingComposeID(), std::nullopt);  // the window took it at once

        // Held weakly: the window deletes itself as it closes.
        QPointer<QQuickWindow> compose;
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->objectName() == QStringLiteral("compose-") + QString::fromStdString(draftID))
                compose = qobject_cast<QQuickWindow*>(w);
        QVERIFY(compose);
        QVERIFY(QTest::qWaitForWindowExposed(compose, nimbra::testing::qtHangGuardMs));
        QObject* composer = nullptr;
        for (QQuickItem* candidate : items(compose))
            if (auto* state = candidate->property("composer").value<QObject*>()) composer = state;
        QVERIFY(composer);
        QCOMPARE(composer->property("draftID").toString(), QString::fromStdString(draftID));
        QTRY_VERIFY_WITH_TIMEOUT(composer->property("hasDraft").toBool(), workLimit);
        QTRY_COMPARE_WITH_TIMEOUT(compose->title(), QStringLiteral("Window draft"), workLimit);

        QQuickItem* to = nullptr;
        for (QQuickItem* candidate : items(compose))
            if (candidate->objectName() == QLatin1String("toField") && candidate->isVisible()) to = candidate;
        QVERIFY(to);
        to->forceActiveFocus();
        compose->requestActivate();
        for (const QChar c : QStringLiteral("bo@example.com")) QTest::keyClick(compose, c.toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(model_->drafts().at(draftID).to, std::string("bo@example.com"), workLimit);
        if (const QString folder = qEnvironmentVariable("TANDOR_SCREENSHOT_DIR"); !folder.isEmpty())
            QVERIFY(compose->grabWindow().save(folder + QStringLiteral("/compose-window.png")));

        model_->discardDraft(draftID);
        QTRY_VERIFY_WITH_TIMEOUT(!compose || !compose->isVisible(), workLimit);
    }

    // A draft written inline and then in its own window: a click on its card brings the
    // window forward and opens no second editor inline, and every word typed in either
    // place is in the draft.
    void aPoppedOutDraftsCardBringsItsWindowForward() {
        const auto editorsOf = [](QQuickWindow* window, const QString& draftID) {
            int shown = 0;
            for (QQuickItem* candidate : items(window))
                if (QString::fromLatin1(candidate->metaObject()->className()).startsWith(QLatin1String("ComposeEditor")) &&
                    candidate->property("draftID").toString() == draftID && candidate->isVisible())
                    ++shown;
            return shown;
        };
        const auto bodyIn = [](QQuickWindow* window) -> QQuickItem* {
            for (QQuickItem* candidate : items(window))
                if (candidate->objectName() == QLatin1String("composerBody") && candidate->isVisible()) return candidate;
            return nullptr;
        };
        // Once the composer has put the caret in the body, as it does for a draft with a recipient.
        const auto typeInto = [](QQuickWindow* window, QQuickItem* body, const QString& text) {
            window->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(window, nimbra::testing::qtHangGuardMs));
            QTRY_VERIFY_WITH_TIMEOUT(body->hasActiveFocus(), workLimit);
            QMetaObject::invokeMethod(body, "select", Q_ARG(int, 0), Q_ARG(int, 0));
            for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
        };

        model_->compose("bo@example.com", "Twice", "");
        const std::string draftID = model_->inlineComposeID().value_or("");
        const QString id = QString::fromStdString(draftID);
        QVERIFY(!draftID.empty());
        QTRY_VERIFY_WITH_TIMEOUT(editorsOf(window_, id) == 1 && bodyIn(window_), workLimit);
        typeInto(window_, bodyIn(window_), QStringLiteral("INLINE-EDIT "));

        model_->popOutCompose(draftID);
        QPointer<QQuickWindow> compose;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (QWindow* w : QGuiApplication::topLevelWindows())
                if (w->objectName() == QStringLiteral("compose-") + id && w->isVisible())
                    compose = qobject_cast<QQuickWindow*>(w);
            return compose != nullptr;
        }(), workLimit);
        QTRY_VERIFY_WITH_TIMEOUT(editorsOf(window_, id) == 0 && bodyIn(compose), workLimit);
        typeInto(compose, bodyIn(compose), QStringLiteral("WINDOW-EDIT "));

        QQuickItem* card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (QQuickItem* candidate : items(window_))
                if (QString::fromLatin1(candidate->metaObject()->className()).startsWith(QLatin1String("OutboxCard")) &&
                    candidate->property("title").toString() == QLatin1String("Twice") && candidate->isVisible())
                    card = candidate;
            return card != nullptr;
        }(), workLimit);
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_, nimbra::testing::qtHangGuardMs));
        QTest::mouseClick(window_, Qt::LeftButton, {}, card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(compose && compose->isActive(), workLimit);  // brought forward
        QVERIFY(compose->isVisible());
        QCOMPARE(editorsOf(window_, id), 0);
        QCOMPARE(model_->inlineComposeID(), std::nullopt);

        typeInto(compose, bodyIn(compose), QStringLiteral("MORE "));
        compose->close();
        QTRY_VERIFY_WITH_TIMEOUT(!compose, workLimit);
        const std::string body = model_->drafts().at(draftID).body;
        QVERIFY2(body.find("MORE WINDOW-EDIT INLINE-EDIT ") != std::string::npos, body.c_str());
        discardOpenDrafts();
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_, nimbra::testing::qtHangGuardMs));
    }

    // With two accounts the rail has a button for each: a click narrows the window to that
    // account, a click on another moves the filter there, a second click widens it again;
    // from another section the click comes back to mail. Outside mail there is no sidebar.
    void railAccountButtonsNarrowTheWindow() {
        QQuickItem* a = item("account_A");
        QQuickItem* b = item("account_B");
        QVERIFY(a && b && a->isVisible() && b->isVisible());
        const auto click = [this](QQuickItem* button) {
            QTest::mouseClick(window_, Qt::LeftButton, {}, button->mapToScene(QPointF(17, 17)).toPoint());
        };
        click(b);
        QTRY_COMPARE(model_->accountFilter(), std::optional<std::string>("B"));
        QVERIFY(b->property("chosen").toBool());
        click(a);
        QTRY_COMPARE(model_->accountFilter(), std::optional<std::string>("A"));
        QVERIFY(a->property("chosen").toBool() && !b->property("chosen").toBool());
        click(a);
        QTRY_COMPARE(model_->accountFilter(), std::nullopt);
        drain();

        model_->setProperty("section", QStringLiteral("calendar"));
        QTRY_VERIFY(!item("sidebarSlot")->isVisible());
        QVERIFY(!item("mailPane")->isVisible());
        click(b);
        QTRY_COMPARE(model_->section(), AppSection::mail);
        QTRY_COMPARE(model_->accountFilter(), std::optional<std::string>("B"));
        QTRY_VERIFY(item("sidebarSlot")->isVisible());
        click(b);
        QTRY_COMPARE(model_->accountFilter(), std::nullopt);
        drain();
    }

    // An expanded reader covers the whole mail pane and takes the sidebar away, whatever
    // the width; back from expanded, the list returns beside the reader.
    void anExpandedReaderCoversThePane() {
        model_->select(model_->threads().front().id());
        QTRY_VERIFY(item("reader")->isVisible());
        QTRY_VERIFY(item("threadListView")->isVisible());
        model_->setReaderExpanded(true);
        QTRY_VERIFY(!item("threadListView")->isVisible());
        QTRY_VERIFY(!item("sidebarSlot")->isVisible());
        QTRY_COMPARE(item("reader")->width(), item("mailPane")->width());
        model_->setReaderExpanded(false);
        QTRY_VERIFY(item("threadListView")->isVisible());
        QTRY_VERIFY(item("sidebarSlot")->isVisible());
        const double pane = item("mailPane")->width();
        QTRY_COMPARE(item("reader")->width(), std::min(std::max(0.64 * pane, 540.0), pane - 300));
        model_->select(std::nullopt);
        QTRY_VERIFY(!item("reader")->isVisible());
        drain();
    }

    // A link the system hands to the window becomes a new message when it is a mailto
    // link, with every field the composer has; any other link is left alone.
    void mailtoLinksHandedToTheWindowOpenAMessage() {
        const std::size_t before = model_->drafts().size();
        emit AppShell::shared().openURLRequested(QStringLiteral("https://example.com/?subject=Nope"));
        QCOMPARE(model_->drafts().size(), before);
        emit AppShell::shared().openURLRequested(
            QStringLiteral("mailto:ann@example.com?cc=b@example.com&bcc=c@example.com&to=d@example.com"
                           "&subject=Lunch%20on%20Friday&body=See%20you%0D%0Athere&cc=e@example.com"
                           "&in-reply-to=%3Cplan.1@example.com%3E&from=mallory@example.com"));
        QTRY_COMPARE(model_->drafts().size(), before + 1);
        std::string id;
        for (const auto& [draftID, draft] : model_->drafts())
            if (draft.subject == "Lunch on Friday") {
                id = draftID;
                QCOMPARE(draft.to, std::string("ann@example.com, d@example.com"));
                QCOMPARE(draft.cc, std::string("b@example.com, e@example.com"));
                QCOMPARE(draft.bcc, std::string("c@example.com"));
                QVERIFY(draft.body.starts_with("See you\nthere"));
                QCOMPARE(draft.inReplyTo, std::optional<std::string>("plan.1@example.com"));
            }
        QVERIFY(!id.empty());
        // The composer shows them: Cc and Bcc open, filled in.
        QTRY_VERIFY(shownItem("ccField"));
        QCOMPARE(shownItem("ccField")->property("text").toString(), QStringLiteral("b@example.com, e@example.com"));
        QVERIFY(shownItem("bccField"));
        QCOMPARE(shownItem("bccField")->property("text").toString(), QStringLiteral("c@example.com"));
        QCOMPARE(shownItem("toField")->property("text").toString(), QStringLiteral("ann@example.com, d@example.com"));
        picture(QStringLiteral("mailto-composer.png"));
        model_->discardDraft(id);
        QTRY_COMPARE(model_->drafts().size(), before);
        drain();
    }

    // A short swipe leaves a row open on its buttons: a click on it closes it without
    // selecting the conversation, the next click selects it; opening another mailbox
    // closes every open row.
    void anOpenRowClosesOnAClickAndWithTheMailbox() {
        model_->select(std::nullopt);
        drain();
        QTRY_VERIFY(!model_->threads().empty());
        const std::string id = model_->threads().front().id();
        QQuickItem* row = nullptr;
        QTRY_VERIFY((row = threadRow(window_, id)) != nullptr);
        QObject* tracker = item("threadListView")->property("swipe").value<QObject*>();
        QVERIFY(tracker);
        const auto swipeOpen = [&] {
            const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
            wheel(window_, at, {0, 0}, Qt::ScrollBegin);
            for (int i = 0; i < 3; ++i) wheel(window_, at, {-30, 0}, Qt::ScrollUpdate);
            wheel(window_, at, {0, 0}, Qt::ScrollEnd);
        };
        swipeOpen();
        const double open = row->property("offset").toDouble();
        QVERIFY2(open == -92 || open == -176, qPrintable(QString::number(open)));

        const QPoint middle = row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint();
        QTest::mouseClick(window_, Qt::LeftButton, {}, middle);
        QTRY_COMPARE(row->property("offset").toDouble(), 0.0);
        QVERIFY(!model_->selectedThreadID().has_value());
        QTest::mouseClick(window_, Qt::LeftButton, {}, middle);
        QTRY_COMPARE(model_->selectedThreadID(), std::optional<std::string>(id));
        model_->select(std::nullopt);
        drain();

        swipeOpen();
        QCOMPARE(row->property("offset").toDouble(), open);
        model_->open(Mailbox::scope(MailboxScope::snoozed()));
        double after = 1;
        QVERIFY(QMetaObject::invokeMethod(tracker, "offset", Q_RETURN_ARG(double, after), Q_ARG(QString, QString::fromStdString(id))));
        QCOMPARE(after, 0.0);
        drain();
        model_->open(Mailbox::scope(MailboxScope::role(FolderRole::inbox)));
        drain();
    }

    // A click beside the add-account sheet leaves it open with what was typed; Escape
    // closes it.
    void theAccountSheetKeepsWhatWasTypedUntilEscape() {
        model_->setShowingAccountSetup(true);
        auto* sheet = window_->findChild<QObject*>(QStringLiteral("accountSetupSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTRY_VERIFY(item("tile-other"));
        QQuickItem* tile = item("tile-other");
        QTest::mouseClick(window_, Qt::LeftButton, {}, tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
        QTRY_VERIFY(item("email") && item("email")->isVisible());
        QQuickItem* email = item("email");
        QTest::mouseClick(window_, Qt::LeftButton, {}, email->mapToScene(QPointF(email->width() / 2, email->height() / 2)).toPoint());
        QTRY_VERIFY(email->hasActiveFocus());
        for (QChar c : QStringLiteral("ann@example.org")) QTest::keyClick(window_, c.toLatin1());
        QCOMPARE(email->property("text").toString(), QStringLiteral("ann@example.org"));

        QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(8, window_->height() - 8));
        QTest::qWait(300);
        QVERIFY(sheet->property("visible").toBool());
        QVERIFY(model_->showingAccountSetup());
        QCOMPARE(item("email")->property("text").toString(), QStringLiteral("ann@example.org"));

        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!model_->showingAccountSetup());
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // The add-account sheet's sign-in page brings the field that takes the keyboard into
    // view, so nobody types blind below its fold; in a window shorter than the sheet (a
    // small screen) the sheet fits the window and its page scrolls to every field and to
    // the error.
    void theAccountSheetShowsWhatIsTyped_data() {
        QTest::addColumn<int>("height");
        QTest::newRow("the window's own height") << 0;
        QTest::newRow("a short window") << 320;
    }
    void theAccountSheetShowsWhatIsTyped() {
        QFETCH(int, height);
        const QSize before = window_->size();
        const int least = window_->minimumHeight();
        if (height > 0) {
            window_->setMinimumHeight(height);  // as on a screen shorter than the window wants
            window_->resize(window_->width(), height);
            QTRY_COMPARE(window_->height(), height);
        }
        const auto restore = qScopeGuard([&] {
            model_->setShowingAccountSetup(false);
            window_->setMinimumHeight(least);
            window_->resize(before);
        });
        model_->setShowingAccountSetup(true);
        auto* sheet = window_->findChild<QObject*>(QStringLiteral("accountSetupSheet"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        AccountSetup* setup = nullptr;
        for (QQuickItem* candidate : items(window_))
            if (auto* found = qobject_cast<AccountSetup*>(candidate->property("setup").value<QObject*>())) setup = found;
        QVERIFY(setup);
        SetupServices services;
        services.discover = [](const std::string&) { return std::optional<DiscoveredAccount>(); };
        services.verify = [](const Account&, const Credential&) {
            throw MailError::authFailed("Authentication failed.").withServerCode("AUTHENTICATIONFAILED");
        };
        setup->setServices(services, {});
        setup->choose("other");
        setup->setEmail("ann@example.org");
        setup->findServers();
        QTRY_COMPARE(setup->step(), AccountSetup::Step::signIn);
        QTRY_VERIFY(item("signInPage") && item("username"));
        QQuickItem* page = item("signInPage");
        const QRectF windowRect(QPointF(), QSizeF(window_->size()));
        auto sceneRect = [](QQuickItem* it) { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); };
        // The sheet lies inside the window, and so what the page shows does too.
        auto* sheetItem = qobject_cast<QQuickItem*>(sheet->property("background").value<QObject*>());
        QVERIFY(sheetItem);
        QTRY_VERIFY2(windowRect.contains(sceneRect(sheetItem)), qPrintable(QStringLiteral("%1 px high").arg(sceneRect(sheetItem).height())));
        auto inView = [&](QQuickItem* it) {
            const QRectF seen = sceneRect(page).intersected(windowRect);
            return seen.contains(sceneRect(it).adjusted(1, 1, -1, -1));
        };
        setup->setImapHost("imap.example.org");
        setup->setSmtpHost("smtp.example.org");
        setup->setUsername("");
        QTRY_VERIFY(item("password") && item("password")->hasActiveFocus());
        typeKeys(window_, "secret");
        // Tab from field to field down to the user name: each is in view when it has the keys.
        QQuickItem* username = item("username");
        for (int tab = 0; tab < 12 && !username->hasActiveFocus(); ++tab) {
            QTest::keyClick(window_, Qt::Key_Tab);
            QQuickItem* focused = window_->activeFocusItem();
            QVERIFY(focused);
            QTRY_VERIFY2(inView(focused), qPrintable(QStringLiteral("Tab %1: %2 at %3, the page shows %4 to %5")
                                                        .arg(tab)
                                                        .arg(focused->objectName())
                                                        .arg(sceneRect(focused).top())
                                                        .arg(sceneRect(page).top())
                                                        .arg(sceneRect(page).bottom())));
        }
        QVERIFY(username->hasActiveFocus());
        typeKeys(window_, "ann");
        QCOMPARE(setup->username(), QStringLiteral("ann"));
        // Back up to the password: in view again.
        QQuickItem* password = item("password");
        for (int tab = 0; tab < 12 && !password->hasActiveFocus(); ++tab) QTest::keyClick(window_, Qt::Key_Backtab);
        QVERIFY(password->hasActiveFocus());
        QTRY_VERIFY(inView(password));
        // A refused sign-in's error is in view.
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_VERIFY(!setup->error().isEmpty());
        QTRY_VERIFY(item("errorBanner") && item("errorBanner")->height() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(inView(item("errorBanner")), qtHangGuardMs);
    }

    // This desktop has a Ctrl key, not a command key: the shortcuts button shows a keyboard.
    void theShortcutsButtonShowsAKeyboard() {
        QQuickItem* button = item("shortcutsButton");
        QVERIFY(button && button->isVisible());
        QCOMPARE(drawnSymbols(button), QStringList{QStringLiteral("keyboard")});
        QTest::mouseClick(window_, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTRY_VERIFY(model_->showingShortcuts());
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!model_->showingShortcuts());
    }

    void shortcutsSheetOpensFromTheModelAndClosesWithReturn() {
        model_->setShowingShortcuts(true);
        QTRY_VERIFY(textWith(window_, QStringLiteral("Keyboard Shortcuts")));
        QVERIFY(textWith(window_, QStringLiteral("MOVE AROUND")));
        picture(QStringLiteral("shortcuts-sheet.png"));
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_VERIFY(!model_->showingShortcuts());
    }
};

QTEST_MAIN(RootViewTest)
#include "root_view_test.moc"
