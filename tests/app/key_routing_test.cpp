// Where a key goes in the real main window, over a real model and store: a text field, a
// popup or a dialog with the focus gets the key first, and so does a field of a mail's own
// page; a dialog or the palette keeps what it leaves from the commands under it; the menu's
// keys reach the window from a mail's field as from its text; Escape closes only the
// innermost popup, and the mail shortcuts act only from the mail list and reader, a mail's
// plain text included. One table of (focused item x key) ->
// effect, each row driven with real key and mouse events; then the Ask pane left by every
// road, which takes its keys with it; then the actions that must land on the conversation
// selected when the key arrived.
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <functional>

#include "../support/Eventually.h"
#include "composer/ComposerState.h"
#include "keys/WindowFocus.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/FakeAI.h"
#include "support/PageParts.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"
#include "support/HeadlessWebTest.h"

using nimbra::testing::qtHangGuardMs;

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;
using json::Json;

namespace {

// A survey mail: its page has a field of each kind, each at a place of its own (in CSS
// pixels), below a line of plain text.
struct PageField {
    const char* id;
    QPointF at;
};
const PageField pageFields[] = {{"field", {110, 75}}, {"area", {110, 130}}, {"editable", {110, 185}}, {"choice", {110, 235}}};
const char* surveyHTML =
    "<p id=\"intro\" style=\"margin:0;height:40px\">Tell us how we did.</p>"
    "<input id=\"field\" style=\"display:block;box-sizing:border-box;margin:20px 0 0 10px;width:200px;height:30px\">"
    "<textarea id=\"area\" style=\"display:block;box-sizing:border-box;margin:20px 0 0 10px;width:200px;height:40px\">"
    "</textarea>"
    "<div id=\"editable\" contenteditable=\"true\" style=\"box-sizing:border-box;margin:20px 0 0 10px;width:200px;"
    "height:30px;border:1px solid gray\"></div>"
    "<select id=\"choice\" style=\"display:block;box-sizing:border-box;margin:20px 0 0 10px;width:200px;height:30px\">"
    "<option>one</option><option>sea</option><option>sun</option></select>"
    "<div style=\"height:240px\"></div>";

// A mail that brings frames and shadow roots, each with a field, and a check box (at 20, 70)
// below a line of plain text. Only the text and the check box reach the reader: a frame or a
// shadow root would be a page of the mail's own that the window's keys can't see into.
std::string srcdoc(const std::string& html) {
    std::string out;
    for (const char c : html) out += c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}
const std::string innerField = "<body style=\"margin:0\"><input id=\"inner\" style=\"width:200px;height:30px\"></body>";
const std::string framesHTML =
    "<p id=\"intro\" style=\"margin:0;height:40px\">Pick a name for the team.</p>"
    "<input id=\"check\" type=\"checkbox\" style=\"display:block;margin:20px 0 0 10px;width:20px;height:20px\">"
    "<iframe style=\"width:220px;height:40px;border:0\" srcdoc=\"" + srcdoc(innerField) + "\"></iframe>"
    "<iframe style=\"width:240px;height:50px;border:0\" srcdoc=\"" +
    srcdoc("<body style=\"margin:0\"><iframe style=\"width:230px;height:45px;border:0\" srcdoc=\"" + srcdoc(innerField) +
           "\"></iframe></body>") +
    "\"></iframe>"
    "<div id=\"host\"><template shadowroot=\"open\"><input id=\"inner\" style=\"width:200px;height:30px\"></template></div>"
    "<div id=\"closed\"><template shadowroot=\"closed\"><input style=\"width:200px;height:30px\"></template></div>"
    "<div style=\"height:260px\"></div>";
// A page saved from a wiki: its whole body can be edited.
const char* editableHTML =
    "<body contenteditable=\"true\"><p style=\"margin:0;height:40px\">Dear Tess, the notes of the day.</p>"
    "<div style=\"height:200px\"></div></body>";
// Where a click puts the focus in those mails, and whose page it is.
struct DeepTarget {
    const char* name;
    const char* mail;  // "frames" or "editable"
    QPointF at;
    const char* focused;  // the id or tag of what a click there focuses
};
// A mail's editable body makes its own part editable, not the reader's page.
const DeepTarget deepTargets[] = {{"editable body", "editable", {60, 20}, "TANDOR-BODY"},
                                  {"page in design mode", "frames", {60, 20}, "BODY"},
                                  {"check box", "frames", {20, 70}, "check"}};
// The element that holds the focus, through frames and shadow roots, run in the page.
const char* deepFocus =
    "(function () { var e = document.activeElement; for (;;) {"
    " if (e && e.shadowRoot && e.shadowRoot.activeElement) e = e.shadowRoot.activeElement;"
    " else if (e && (e.localName === 'iframe' || e.localName === 'frame') && e.contentDocument) e = e.contentDocument.activeElement;"
    " else return e; } })()";

Mail mail(const std::string& id, const std::string& subject, const std::string& from, double date) {
    Mail m = mailFrom(id, subject, from, date);
    m.flags = {"\\Seen"};
    return m;
}

// Types the text key by key, as QTest has no such helper for windows.
void type(QWindow* window, const QString& text) {
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

// Every popup declared in the window, open or not.
void collectPopups(QQuickItem* item, std::vector<QObject*>& out) {
    for (QObject* child : item->children())
        if (child->inherits("QQuickPopup")) out.push_back(child);
    for (QQuickItem* child : item->childItems()) collectPopups(child, out);
}

}  // namespace

class KeyRoutingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<AppModelFixture> f_;
    AppModel* model_ = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
    std::unique_ptr<FakeAI> api_;
    std::string third_, second_, first_, news_, survey_, frames_, editable_;
    static constexpr std::size_t mailCount = 7;

    QQuickItem* item(const char* name) const {
        QQuickItem* found = nullptr;
        for (QQuickItem* candidate : items(window_))
            if (candidate->objectName() == QLatin1String(name)) {
                if (candidate->isVisible()) return candidate;
                found = candidate;
            }
        return found;
    }
    QObject* openPopup(const std::function<bool(QObject*)>& which, QQuickWindow* window = nullptr) const {
        if (!window) window = window_;
        std::vector<QObject*> popups;
        collectPopups(window->contentItem(), popups);
        // Shared popups (tool tips) belong to no item; their items show in the overlay.
        for (QQuickItem* candidate : items(window))
            if (candidate->inherits("QQuickPopupItem") && candidate->parent()) popups.push_back(candidate->parent());
        for (QObject* popup : popups)
            if (popup->property("opened").toBool() && which(popup)) return popup;
        return nullptr;
    }
    QObject* openPopupNamed(const QString& name, QQuickWindow* window = nullptr) const {
        return openPopup([&](QObject* p) { return p->objectName() == name; }, window);
    }
    QObject* linkDialog() const {
        return openPopup([](QObject* p) { return p->property("title").toString() == QStringLiteral("Add a link"); });
    }
    void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) {
        QVERIFY(target);
        QTest::mouseClick(target->window(), button, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // The composer whose editor holds `editor`.
    ComposerState* composerOf(QQuickItem* editor) const {
        for (QQuickItem* candidate : items(editor->window()))
            if (candidate->isVisible() && candidate->isAncestorOf(editor))
                if (auto* found = candidate->property("composer").value<ComposerState*>()) return found;
        return nullptr;
    }
    // The window of its own a draft is written in, once it shows.
    static QQuickWindow* composeWindow(const std::string& draftID) {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->objectName() == QStringLiteral("compose-") + QString::fromStdString(draftID) && w->isVisible())
                return qobject_cast<QQuickWindow*>(w);
        return nullptr;
    }
    void clickRow(const std::string& threadID) {
        QQuickItem* row = nullptr;
        QTRY_VERIFY((row = threadRow(window_, threadID)) != nullptr);
        QTest::mouseClick(window_, Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint());
        QTRY_COMPARE(model_->selectedThreadID(), std::optional<std::string>(threadID));
    }
    bool listed(const std::string& threadID) const {
        return std::any_of(model_->threads().begin(), model_->threads().end(),
                           [&](const ThreadSummary& t) { return t.id() == threadID; });
    }
    std::string toast() const { return model_->toast() ? model_->toast()->text : std::string(); }
    std::optional<ThreadSummary> storedThread(const std::string& threadID) const {
        const auto bar = threadID.find('|');
        return f_->store->thread(threadID.substr(0, bar), threadID.substr(bar + 1));
    }
    bool starred(const std::string& threadID) const {
        const auto thread = storedThread(threadID);
        return thread && thread->flagged;
    }
    void unstar(const std::string& threadID) {
        f_->service->setFlagged(false, *storedThread(threadID));
        QTRY_VERIFY_WITH_TIMEOUT(!starred(threadID), qtHangGuardMs);
    }
    // The page of the open conversation's mail, as the reader shows it.
    QQuickItem* mailPage() const {
        for (QQuickItem* candidate : items(window_))
            if (candidate->inherits("QQuickWebEngineView") && candidate->isVisible() &&
                candidate->property("onScreen").toBool())
                return candidate;
        return nullptr;
    }
    // Runs a script in the page's own world that sets the page's title, and waits for the
    // title it set.
    QString pageAnswer(QQuickItem* page, const QString& expression) {
        const QString asked = QStringLiteral("answer-%1 ").arg(++answers_);
        QMetaObject::invokeMethod(page, "runJavaScript",
                                  Q_ARG(QString, QStringLiteral("document.title = '%1' + (%2);").arg(asked, expression)),
                                  Q_ARG(quint32, 1));
        QString title;
        if (!QTest::qWaitFor([&] { return (title = page->property("title").toString()).startsWith(asked); }, qtHangGuardMs))
            return QStringLiteral("(no answer from the page)");
        return title.mid(asked.size());
    }
    // Clicks where the page draws a spot given in CSS pixels, and waits for the page to have
    // had the click and the focus: the engine gets the mouse apart from the scripts run in
    // the page, so a script run next could otherwise come first, and the click, arriving
    // after, would move the focus the script gave.
    void clickPage(QQuickItem* page, QPointF css) {
        const QString before = pageAnswer(page, QStringLiteral("(window.testClicks === undefined && (window.testClicks = 0, "
                                                               "document.addEventListener('click', function () {"
                                                               " ++window.testClicks; }, true)), window.testClicks)"));
        const double zoom = page->property("zoomFactor").toDouble();
        QTest::mouseClick(window_, Qt::LeftButton, {}, page->mapToScene(css * zoom).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(pageAnswer(page, QStringLiteral("window.testClicks + ' ' + document.hasFocus()")),
                                  QStringLiteral("%1 true").arg(before.toInt() + 1), qtHangGuardMs);
    }
    int answers_ = 0;
    QString focusedName() const {
        return window_->activeFocusItem() ? window_->activeFocusItem()->objectName() : QString();
    }
    // The plain text of a text field or area.
    static QString plainText(QQuickItem* editor) {
        QString text;
        QMetaObject::invokeMethod(editor, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0),
                                  Q_ARG(int, editor->property("length").toInt()));
        return text;
    }
    // Replies inline to the selected conversation with a key, as a person does, and waits
    // for the composer's body to take the focus.
    void replyInline(const std::string& threadID, QQuickItem*& body) {
        clickRow(threadID);
        QTRY_COMPARE_WITH_TIMEOUT(model_->conversationKey(), std::optional<std::string>(threadID), qtHangGuardMs);
        QTest::keyClick(window_, Qt::Key_R);
        QTRY_VERIFY_WITH_TIMEOUT(model_->inlineComposeID().has_value(), qtHangGuardMs);
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("composerBody"), qtHangGuardMs);
        body = window_->activeFocusItem();
    }
    // Opens a conversation and waits for its mail's page as last loaded and at rest: a
    // reload still under way would put its document in a page of its own, and the page
    // typed into would go.
    void openMailPage(const std::string& threadID, QPointer<QQuickItem>& page) {
        clickRow(threadID);
        drain();
        QTRY_VERIFY_WITH_TIMEOUT((page = mailPage()) && page->property("done").toBool() &&
                                     !page->property("loading").toBool() &&
                                     !page->parentItem()->property("replacing").toBool(),
                                 qtHangGuardMs);
        QVERIFY(QTest::qWaitFor([&] { return settled(page); }, qtHangGuardMs));
    }
    // Back to the inbox with nothing open, selected or held.
    void reset() {
        while (closeInnermostPopup(*window_)) QCoreApplication::processEvents();
        if (model_->toast() && model_->toast()->canUndo()) model_->undo();  // a move still held
        model_->setPalette(std::nullopt);
        model_->setShowingShortcuts(false);
        model_->clearAsks();
        model_->setAssistantOpen(false);
        model_->setSection(AppSection::mail);
        model_->closeInlineCompose();
        f_->prefs->setSplitInbox(false);
        model_->setTab(InboxTab::important);
        std::vector<std::string> drafts;
        for (const auto& [id, draft] : model_->drafts()) drafts.push_back(id);
        for (const auto& id : drafts) model_->discardDraft(id);
        model_->select(std::nullopt);
        if (model_->mailbox().searchValue()) model_->open(Mailbox::scope(MailboxScope::role(FolderRole::inbox, std::nullopt)));
        drain();
        f_->reload();
        if (QQuickItem* focused = window_->activeFocusItem()) focused->setFocus(false);
        window_->contentItem()->forceActiveFocus();
        QTRY_VERIFY(model_->threads().size() == mailCount);
        // A row that failed midway leaves no star for the next to find.
        for (const ThreadSummary& thread : model_->threads())
            if (starred(thread.id())) unstar(thread.id());
        // Nor a question begun.
        for (QQuickItem* candidate : items(window_))
            if (candidate->objectName() == QLatin1String("askField")) candidate->setProperty("text", QString());
        QTRY_VERIFY(!item("paletteDimmer")->isVisible());  // it takes clicks while it fades
        // A row that failed in a window of its own left it.
        if (QGuiApplication::focusWindow() != window_) {
            window_->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(window_, qtHangGuardMs));
        }
    }

private slots:
    void initTestCase() {
        isolateWindowTest(dir_);
        Prefs::shared().setShowSenderLogos(false);
        Prefs::shared().setComposeInWindow(false);

        f_ = std::make_unique<AppModelFixture>();
        f_->addAccount("A", "me@example.com");
        const double now = AppModelFixture::start;
        const auto third = f_->insert(FolderRole::inbox, 1, mail("third@x", "Third arrival", "Carol <carol@example.com>", now - 100));
        const auto second = f_->insert(FolderRole::inbox, 2, mail("second@x", "Second arrival", "Bob <bob@example.com>", now - 200));
        const auto first = f_->insert(FolderRole::inbox, 3, mail("first@x", "First arrival", "Ann <ann@example.com>", now - 300));
        const auto news = f_->insert(FolderRole::inbox, 4, mail("news@x", "Weekly news", "News <news@shop.example>", now - 5000));
        const auto survey = f_->insert(FolderRole::inbox, 5, mail("survey@x", "Your opinion", "Shop <ask@shop.example>", now - 9000));
        f_->saveBody(third, "Content-Type: text/plain; charset=utf-8\r\n", "Third body.");
        f_->saveBody(second, "Content-Type: text/plain; charset=utf-8\r\n", "Second body.");
        f_->saveBody(first, "Content-Type: text/plain; charset=utf-8\r\n", "First body.");
        f_->saveBody(news, "Content-Type: text/html; charset=utf-8\r\n",
                     "<p>This week</p><img src=\"https://t.example-track.com/open.gif\" width=\"1\" height=\"1\">");
        f_->saveBody(survey, "Content-Type: text/html; charset=utf-8\r\n", surveyHTML);
        const auto frames = f_->insert(FolderRole::inbox, 6, mail("frames@x", "Name the team", "Team <team@shop.example>", now - 10000));
        const auto editable = f_->insert(FolderRole::inbox, 7, mail("editable@x", "Notes of the day", "Wiki <wiki@shop.example>", now - 11000));
        f_->saveBody(frames, "Content-Type: text/html; charset=utf-8\r\n", framesHTML);
        f_->saveBody(editable, "Content-Type: text/html; charset=utf-8\r\n", editableHTML);
        frames_ = *f_->threadID(frames);
        editable_ = *f_->threadID(editable);
        third_ = *f_->threadID(third);
        second_ = *f_->threadID(second);
        first_ = *f_->threadID(first);
        news_ = *f_->threadID(news);
        survey_ = *f_->threadID(survey);
        f_->prefs->setMarkRead(MarkReadMode::manually);
        f_->prefs->setSplitInbox(false);
        f_->prefs->setUndoSeconds(5);

        // The model with its key monitor, as the application has it, and its AI the fake service.
        api_ = std::make_unique<FakeAI>();
        f_->client = api_->client();
        f_->adjust = [](AppModelEnvironment& environment) { environment.installKeyMonitor = true; };
        model_ = &f_->makeModel();
        model_->configureAssistant();
        f_->reload();
        QCOMPARE(model_->threads().size(), mailCount);

        AppShell::shared().setModel(model_);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        window_ = loadMainWindow(*engine_);
        QVERIFY(window_);
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_, nimbra::testing::qtHangGuardMs));
    }

    void cleanupTestCase() {
        // The message web views go before their engine: a late navigation would reach it.
        model_->select(std::nullopt);
        drain();
        QTRY_VERIFY_WITH_TIMEOUT(!item("reader")->isVisible(), qtHangGuardMs);
        QTest::qWait(200);
        engine_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppShell::shared().setModel(nullptr);
        f_.reset();
        api_.reset();
    }

    void init() { reset(); }

    // The first Ask after start: the pane is made as it first shows, after the model asked
    // for its field, and its field takes the keys all the same. Declared first, and also run
    // in a process of its own (any Ask before it would have made the pane).
    void theFirstAskAfterStartTakesTheKeys() {
        QTest::keyClick(window_, Qt::Key_J, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("askField"), qtHangGuardMs);
        type(window_, QStringLiteral("jj"));
        QTRY_COMPARE_WITH_TIMEOUT(window_->activeFocusItem()->property("text").toString(), QStringLiteral("jj"),
                                  qtHangGuardMs);
        drain();
        QVERIFY(model_->assistantOpen());
        QCOMPARE(model_->selectedThreadID(), std::nullopt);
    }

    // (focused item x key) -> effect. The focused item is reached the way a person reaches
    // it; the key is a real key press; the effect is checked on the window and the model.
    void focusedItemGetsTheKeyFirst_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("effect");
        QTest::newRow("inline reply x Ctrl+Backspace deletes a word")
            << "inline reply" << "Ctrl+Backspace" << "word deleted, mail kept";
        QTest::newRow("inline reply x Ctrl+K asks for a link")
            << "inline reply" << "Ctrl+K" << "link dialog";
        QTest::newRow("link dialog x Escape closes the dialog only")
            << "link dialog" << "Escape" << "dialog closed, composer open";
        // A dialog or the palette holds the keys while it shows: the window's commands do not
        // act under it.
        QTest::newRow("link dialog x Ctrl+K opens no search under it")
            << "link dialog" << "Ctrl+K abc" << "dialog kept, typed into it";
        QTest::newRow("palette over an inline reply x Ctrl+Return sends nothing")
            << "palette over an inline reply" << "Ctrl+Return" << "palette kept, reply kept";
        QTest::newRow("time popover x Return schedules, as its own key")
            << "time popover" << "Return" << "reply scheduled";
        QTest::newRow("palette field x Ctrl+Backspace deletes a word")
            << "palette field" << "Ctrl+Backspace" << "query word deleted, mail kept";
        QTest::newRow("new note x letters are typed into it")
            << "new note" << "Typed into new note" << "note text, mail kept";
        QTest::newRow("new template x letters name it")
            << "new template" << "Typed name" << "template name, mail kept";
        QTest::newRow("files section x Delete leaves mail alone")
            << "files section" << "Delete" << "mail kept";
        QTest::newRow("tracker popover x Escape closes the popover only")
            << "tracker popover" << "Escape" << "popover closed, conversation open";
        QTest::newRow("row menu x Escape closes the menu only")
            << "row menu" << "Escape" << "menu closed, conversation open";
        QTest::newRow("thread list x Ctrl+N writes a new message")
            << "thread list" << "Ctrl+N" << "new draft";
        QTest::newRow("thread list x E archives")
            << "thread list" << "e" << "archived";
        QTest::newRow("mail again after writing a note x J selects the next")
            << "mail after a note" << "j" << "next selected";
        QTest::newRow("plain body x Ctrl+K opens search") << "plain body" << "Ctrl+K" << "search open";
        QTest::newRow("plain body x S stars") << "plain body" << "s" << "starred";
        for (const PageField& field : pageFields)
            QTest::newRow(qPrintable(QStringLiteral("mail's %1 x letters, Backspace and Z are typed").arg(field.id)))
                << QStringLiteral("mail's %1").arg(field.id) << "sx Backspace z" << "typed into the page, mail kept";
        QTest::newRow("mail's field typed at once x letters, Backspace and Z are typed")
            << "mail's field at once" << "sx Backspace z" << "typed into the page, mail kept";
        QTest::newRow("mail's field x Escape leaves it, then S stars") << "mail's field" << "Escape s" << "starred";
        // The menu's keys held with Ctrl reach the window from a mail's field as from its
        // text; the field keeps those that edit it.
        QTest::newRow("mail's field x Ctrl+J asks the assistant") << "mail's field" << "Ctrl+J" << "Ask open";
        QTest::newRow("mail's field x Ctrl+Shift+L stars") << "mail's field" << "Ctrl+Shift+L" << "starred";
        QTest::newRow("mail's field x Ctrl+Backspace deletes a word")
            << "mail's field" << "so far Ctrl+Backspace" << "word deleted in the page, mail kept";
        QTest::newRow("mail's text beside its fields x S stars") << "mail's text" << "s" << "starred";
        // A key that comes while the focus moves goes where the focus is going: Tab into a
        // mail's field and Ctrl+Backspace at once edits the field.
        QTest::newRow("mail's text x Tab into its field, then Ctrl+Backspace at once")
            << "mail's text" << "Tab Ctrl+Backspace" << "field emptied in the page, mail kept";
        // A layer gives the keys back to where they were when it closes: the letters that
        // follow Escape out of the palette are typed where the caret was.
        QTest::newRow("mail's field x Ctrl+K, Escape, then letters are typed")
            << "mail's field" << "Ctrl+K Escape sx Backspace z" << "typed into the page, mail kept";
        QTest::newRow("in a mail, the editable body x Ctrl+K, Escape, then letters are typed")
            << "in a mail, the editable body" << "Ctrl+K Escape sx Backspace z" << "typed deep into the page, mail kept";
        QTest::newRow("inline reply x the palette from the toolbar, Escape, then letters are typed")
            << "inline reply" << "search Escape sx Backspace z" << "typed on in the reply";
        // Whatever holds the focus at any depth of a mail's page keeps the keys typed there,
        // also long after the click; a check box does not.
        for (const DeepTarget& target : deepTargets) {
            const QString focus = QStringLiteral("in a mail, the %1").arg(QLatin1String(target.name));
            if (QLatin1String(target.name) == QLatin1String("check box"))
                QTest::newRow(qPrintable(focus + QStringLiteral(" x S stars"))) << focus << "s" << "starred";
            else
                QTest::newRow(qPrintable(focus + QStringLiteral(" x letters, Backspace and Z are typed")))
                    << focus << "sx Backspace z" << "typed deep into the page, mail kept";
        }
        // The keys the shortcuts sheet shows held with Ctrl work from every field: the
        // field's own Ctrl+K would delete to the end of its line.
        QTest::newRow("Ask field x Ctrl+K opens search") << "Ask field" << "Home Ctrl+K" << "search open, field kept";
        QTest::newRow("contacts search x Ctrl+K opens search")
            << "contacts search" << "Home Ctrl+K" << "search open, field kept";
        QTest::newRow("Ask field, then Inbox in the sidebar x J selects the first")
            << "Ask field, then Inbox" << "j" << "first selected, field kept";
        QTest::newRow("Ask field, then the inbox's other tab x ? shows the shortcuts")
            << "Ask field, then a tab" << "?" << "shortcuts shown, field kept";
    }
    void focusedItemGetsTheKeyFirst() {
        QFETCH(QString, focus);
        QFETCH(QString, key);
        QFETCH(QString, effect);
        QQuickItem* reached = nullptr;
        QPointer<QQuickItem> editor;
        QPointer<QObject> popup;
        QPointer<QQuickItem> page;
        std::string shown = second_;  // the conversation the keys may act on

        // ---- reach the focused item ----
        if (focus == "inline reply" || focus == "link dialog") {
            replyInline(second_, reached);
            if (QTest::currentTestFailed()) return;
            editor = reached;
            type(window_, QStringLiteral("hello world"));
            QTRY_VERIFY_WITH_TIMEOUT(plainText(editor).startsWith(QStringLiteral("hello world")), qtHangGuardMs);
            if (focus == "link dialog") {
                QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
                QTRY_VERIFY_WITH_TIMEOUT((popup = linkDialog()) != nullptr, qtHangGuardMs);
            }
        } else if (focus == "palette over an inline reply") {
            replyInline(second_, reached);
            if (QTest::currentTestFailed()) return;
            type(window_, QStringLiteral("hello"));
            QTRY_VERIFY_WITH_TIMEOUT(plainText(reached).startsWith(QStringLiteral("hello")), qtHangGuardMs);
            click(item("toolbarSearch"));
            QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("paletteField"), qtHangGuardMs);
            editor = window_->activeFocusItem();
            type(window_, QStringLiteral("arch"));
            QTRY_COMPARE_WITH_TIMEOUT(editor->property("text").toString(), QStringLiteral("arch"), qtHangGuardMs);
        } else if (focus == "time popover") {
            replyInline(second_, reached);
            if (QTest::currentTestFailed()) return;
            type(window_, QStringLiteral("See you then"));
            ComposerState* composer = composerOf(reached);
            QVERIFY(composer);
            composer->pickTime();  // "Pick a time…" of Send Later
            QTRY_VERIFY_WITH_TIMEOUT((popup = openPopupNamed(QStringLiteral("timePopup"))) != nullptr, qtHangGuardMs);
        } else if (focus == "palette field") {
            click(item("toolbarSearch"));
            QTRY_COMPARE_WITH_TIMEOUT(model_->palette(), std::optional(PaletteMode::commands), qtHangGuardMs);
            QTRY_VERIFY_WITH_TIMEOUT(isTextEditor(window_->activeFocusItem()), qtHangGuardMs);
            editor = window_->activeFocusItem();
            type(window_, QStringLiteral("hello world"));
            QTRY_COMPARE_WITH_TIMEOUT(editor->property("text").toString(), QStringLiteral("hello world"), qtHangGuardMs);
        } else if (focus == "new note") {
            model_->select(second_);  // a selected conversation the letters must not reach
            click(item("section_notes"));
            QTRY_COMPARE_WITH_TIMEOUT(model_->section(), AppSection::notes, qtHangGuardMs);
            QTRY_VERIFY_WITH_TIMEOUT(item("newNote") && item("newNote")->isVisible(), qtHangGuardMs);
            click(item("newNote"));
            QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("noteEditor"), qtHangGuardMs);
            editor = window_->activeFocusItem();
        } else if (focus == "new template") {
            model_->select(second_);
            click(item("section_templates"));
            QTRY_COMPARE_WITH_TIMEOUT(model_->section(), AppSection::templates, qtHangGuardMs);
            QTRY_VERIFY_WITH_TIMEOUT(item("newTemplate") && item("newTemplate")->isVisible(), qtHangGuardMs);
            click(item("newTemplate"));
            QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("templateName"), qtHangGuardMs);
            editor = window_->activeFocusItem();
        } else if (focus == "mail after a note") {
            clickRow(second_);
            click(item("section_notes"));
            QTRY_VERIFY_WITH_TIMEOUT(item("newNote") && item("newNote")->isVisible(), qtHangGuardMs);
            click(item("newNote"));
            QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("noteEditor"), qtHangGuardMs);
            type(window_, QStringLiteral("A note"));
            click(item("section_mail"));
            QTRY_COMPARE_WITH_TIMEOUT(model_->section(), AppSection::mail, qtHangGuardMs);
            QTRY_VERIFY_WITH_TIMEOUT(threadRow(window_, second_) != nullptr, qtHangGuardMs);
        } else if (focus == "files section") {
            model_->select(second_);
            click(item("section_files"));
            QTRY_COMPARE_WITH_TIMEOUT(model_->section(), AppSection::files, qtHangGuardMs);
            QTRY_VERIFY_WITH_TIMEOUT(item("filesView") && item("filesView")->isVisible(), qtHangGuardMs);
            click(item("filesView"));
        } else if (focus == "tracker popover") {
            clickRow(news_);
            QQuickItem* badge = nullptr;
            // Clicked where it rests: while the reader slides in, the badge is still beside the window.
            QVERIFY(QTest::qWaitFor([&] { return (badge = item("trackerBadge")) && badge->isVisible() && settled(badge); },
                                     qtHangGuardMs));
            click(badge);
            QTRY_VERIFY_WITH_TIMEOUT((popup = openPopupNamed(QStringLiteral("trackerPopover"))) != nullptr, qtHangGuardMs);
        } else if (focus == "row menu") {
            clickRow(second_);
            click(threadRow(window_, first_), Qt::RightButton);
            QTRY_VERIFY_WITH_TIMEOUT((popup = openPopup([](QObject* p) { return p->inherits("QQuickMenu"); })) != nullptr,
                                     qtHangGuardMs);
        } else if (focus == "thread list") {
            clickRow(second_);
        } else if (focus == "plain body") {
            clickRow(second_);
            QQuickItem* text = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (text = visibleNamed(window_, QStringLiteral("plainTextPart"))) && settled(text); },
                                     qtHangGuardMs));
            click(text);
            // The text view takes the keys, for its selection across every part.
            QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("plainText"), qtHangGuardMs);
        } else if (focus.startsWith(QStringLiteral("in a mail, the "))) {
            const auto target = std::find_if(std::begin(deepTargets), std::end(deepTargets), [&](const DeepTarget& t) {
                return focus.endsWith(QLatin1String(t.name));
            });
            QVERIFY(target != std::end(deepTargets));
            shown = QLatin1String(target->mail) == QLatin1String("frames") ? frames_ : editable_;
            openMailPage(shown, page);
            if (QTest::currentTestFailed()) return;
            // A page in design mode (only a script of the app's could put it there) makes its
            // own text editable, but not a mail's parts, each in a shadow root of its own: there
            // the page is seen to take the keys.
            if (focus.endsWith(QLatin1String("design mode")))
                QCOMPARE(pageAnswer(page, QStringLiteral("(document.designMode = 'on', window.testKeys = [],"
                                                         " document.addEventListener('keydown', (e) => testKeys.push(e.key), true),"
                                                         " document.designMode)")),
                         QStringLiteral("on"));
            clickPage(page, target->at);
            if (QTest::currentTestFailed()) return;
            QTRY_COMPARE_WITH_TIMEOUT(pageAnswer(page, QStringLiteral("(function (e) { return e.id || e.tagName; })(%1)")
                                                           .arg(QLatin1String(deepFocus))),
                                      QLatin1String(target->focused), qtHangGuardMs);
        } else if (focus == "Ask field" || focus == "Ask field, then Inbox" || focus == "Ask field, then a tab") {
            if (focus == "Ask field, then a tab") {
                f_->prefs->setSplitInbox(true);
                f_->reload();
                QTRY_VERIFY_WITH_TIMEOUT(model_->isSplitInbox() && item("inboxTabs")->isVisible(), qtHangGuardMs);
            }
            QTest::keyClick(window_, Qt::Key_J, Qt::ControlModifier);
            QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("askField"), qtHangGuardMs);
            editor = window_->activeFocusItem();
            editor->setProperty("text", QString());  // the pane keeps a question half-typed in an earlier row
            type(window_, QStringLiteral("who wrote"));
            QTRY_COMPARE_WITH_TIMEOUT(editor->property("text").toString(), QStringLiteral("who wrote"), qtHangGuardMs);
            if (focus == "Ask field, then Inbox") {
                // The pane keeps its field while it shows; the conversation J opens takes its place.
                const QPointer<QQuickItem> field = std::exchange(editor, nullptr);
                QQuickItem* inbox = nullptr;
                for (QQuickItem* candidate : items(window_))
                    if (candidate->isVisible() && candidate->parentItem() &&
                        candidate->parentItem()->objectName() == QLatin1String("mailboxRows") &&
                        candidate->property("title").toString() == QStringLiteral("Inbox"))
                        inbox = candidate;
                click(inbox);
                QTRY_VERIFY_WITH_TIMEOUT(model_->listAnswered() && !model_->threads().empty(), qtHangGuardMs);
                QVERIFY(field && field->isVisible());  // the Ask pane still shows
                QTRY_VERIFY_WITH_TIMEOUT(!field->hasActiveFocus(), qtHangGuardMs);
            }
            if (focus == "Ask field, then a tab") {
                // The tab not on show, clicked as a person clicks it; the Ask pane stays.
                QQuickItem* tab = nullptr;
                for (QQuickItem* candidate : items(window_))
                    if (candidate->isVisible() && item("inboxTabs")->isAncestorOf(candidate) &&
                        candidate->property("modelData").toString() == QStringLiteral("Other"))
                        tab = candidate;
                QCOMPARE(model_->tab(), InboxTab::important);
                click(tab);
                QTRY_COMPARE_WITH_TIMEOUT(model_->tab(), InboxTab::other, qtHangGuardMs);
                QTRY_VERIFY_WITH_TIMEOUT(model_->listAnswered(), qtHangGuardMs);
                QVERIFY(model_->assistantOpen());
            }
        } else if (focus == "contacts search") {
            model_->select(second_);
            click(item("section_contacts"));
            QTRY_COMPARE_WITH_TIMEOUT(model_->section(), AppSection::contacts, qtHangGuardMs);
            QQuickItem* search = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (search = visibleNamed(window_, QStringLiteral("contactsSearch"))) && settled(search); },
                                     qtHangGuardMs));
            click(search);
            QTRY_VERIFY_WITH_TIMEOUT(isTextEditor(window_->activeFocusItem()) && search->isAncestorOf(window_->activeFocusItem()),
                                     qtHangGuardMs);
            editor = window_->activeFocusItem();
            type(window_, QStringLiteral("ann"));
            QTRY_COMPARE_WITH_TIMEOUT(editor->property("text").toString(), QStringLiteral("ann"), qtHangGuardMs);
        } else if (focus.startsWith(QStringLiteral("mail's "))) {
            shown = survey_;
            openMailPage(survey_, page);
            if (QTest::currentTestFailed()) return;
            // Typed at once: the keys come before the page could say where its focus went.
            const bool atOnce = focus.endsWith(QLatin1String(" at once"));
            const QString id = focus.mid(7, focus.size() - 7 - (atOnce ? 8 : 0));
            const auto field = std::find_if(std::begin(pageFields), std::end(pageFields),
                                            [&](const PageField& f) { return id == QLatin1String(f.id); });
            if (field == std::end(pageFields) || id == QLatin1String("choice")) {
                clickPage(page, {100, 20});  // the line of text above the fields
                if (QTest::currentTestFailed()) return;
                QTRY_VERIFY_WITH_TIMEOUT(page->hasActiveFocus() ||
                                             (window_->activeFocusItem() && page->isAncestorOf(window_->activeFocusItem())),
                                         qtHangGuardMs);
            }
            if (id == QLatin1String("choice")) {
                // A choice clicked opens its list in a window of its own: it is reached from the text.
                QCOMPARE(pageAnswer(page, pageElement(QStringLiteral("choice")) + QStringLiteral(".focus(), ") + QLatin1String(deepFocus) + QStringLiteral(".id")),
                         id);
            } else if (field != std::end(pageFields) && atOnce) {
                const double zoom = page->property("zoomFactor").toDouble();
                QTest::mouseClick(window_, Qt::LeftButton, {}, page->mapToScene(field->at * zoom).toPoint());
            } else if (field != std::end(pageFields)) {
                clickPage(page, field->at);
                if (QTest::currentTestFailed()) return;
                QTRY_COMPARE_WITH_TIMEOUT(pageAnswer(page, QLatin1String(deepFocus) + QStringLiteral(".id")), id, qtHangGuardMs);
            }
            if (field != std::end(pageFields) && !atOnce)
                QTRY_VERIFY_WITH_TIMEOUT(focusInPageField(*window_), qtHangGuardMs);
        }
        const std::size_t draftsBefore = model_->drafts().size();
        const bool hadEditor = !editor.isNull();

        // ---- the key ----
        if (key == "Ctrl+Backspace") QTest::keyClick(window_, Qt::Key_Backspace, Qt::ControlModifier);
        else if (key == "Ctrl+K") QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        else if (key == "Ctrl+N") QTest::keyClick(window_, Qt::Key_N, Qt::ControlModifier);
        else if (key == "Ctrl+J") QTest::keyClick(window_, Qt::Key_J, Qt::ControlModifier);
        else if (key == "Ctrl+Shift+L") QTest::keyClick(window_, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        else if (key == "Ctrl+Return") QTest::keyClick(window_, Qt::Key_Return, Qt::ControlModifier);
        else if (key == "Return") QTest::keyClick(window_, Qt::Key_Return);
        else if (key == "Ctrl+K abc") {
            QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
            type(window_, QStringLiteral("abc"));
        } else if (key == "so far Ctrl+Backspace") {
            type(window_, QStringLiteral("so far"));
            QTest::keyClick(window_, Qt::Key_Backspace, Qt::ControlModifier);
        }
        else if (key == "Tab Ctrl+Backspace") {
            QCOMPARE(pageAnswer(page, pageElement(QStringLiteral("field")) + QStringLiteral(".value = 'so far'")),
                     QStringLiteral("so far"));
            QTest::keyClick(window_, Qt::Key_Tab);
            QTest::keyClick(window_, Qt::Key_Backspace, Qt::ControlModifier);
        } else if (key == "Ctrl+K Escape sx Backspace z" || key == "search Escape sx Backspace z") {
            if (key.startsWith(QLatin1String("Ctrl+K"))) QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
            else click(item("toolbarSearch"));
            QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("paletteField"), qtHangGuardMs);
            // The letters follow Escape at once, as a person types on.
            QTest::keyClick(window_, Qt::Key_Escape);
            type(window_, QStringLiteral("sx"));
            QTest::keyClick(window_, Qt::Key_Backspace);
            type(window_, QStringLiteral("z"));
        }
        else if (key == "Escape") QTest::keyClick(window_, Qt::Key_Escape);
        else if (key == "Delete") QTest::keyClick(window_, Qt::Key_Delete);
        else if (key == "Home Ctrl+K") {
            QTest::keyClick(window_, Qt::Key_Home);
            QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        }
        else if (key == "sx Backspace z") {
            type(window_, QStringLiteral("sx"));
            QTest::keyClick(window_, Qt::Key_Backspace);
            type(window_, QStringLiteral("z"));
        } else if (key == "Escape s") {
            QTest::keyClick(window_, Qt::Key_Escape);
            type(window_, QStringLiteral("s"));
        } else type(window_, key);
        drain();

        // ---- the effect ----
        const auto mailKept = [&] {
            QVERIFY2(listed(second_), toast().c_str());
            QVERIFY2(toast().empty(), toast().c_str());
        };
        QVERIFY2(!hadEditor || editor, ("the focused editor is gone; " + toast()).c_str());
        if (effect == "word deleted, mail kept") {
            QTRY_COMPARE_WITH_TIMEOUT(plainText(editor).left(6), QStringLiteral("hello "), qtHangGuardMs);
            QVERIFY(!plainText(editor).contains(QStringLiteral("world")));
            QVERIFY(model_->inlineComposeID().has_value());
            mailKept();
        } else if (effect == "link dialog") {
            QTRY_VERIFY_WITH_TIMEOUT(linkDialog() != nullptr, qtHangGuardMs);
            QCOMPARE(model_->palette(), std::nullopt);
            QVERIFY(model_->inlineComposeID().has_value());
        } else if (effect == "dialog closed, composer open") {
            QTRY_VERIFY_WITH_TIMEOUT(!popup || !popup->property("opened").toBool(), qtHangGuardMs);
            QVERIFY(model_->inlineComposeID().has_value());
            QCOMPARE(model_->selectedThreadID(), std::optional<std::string>(second_));
        } else if (effect == "dialog kept, typed into it") {
            // What was typed went to the dialog's field, not to a search behind it.
            QTRY_COMPARE_WITH_TIMEOUT(window_->activeFocusItem()->property("text").toString(), QStringLiteral("abc"),
                                      qtHangGuardMs);
            QVERIFY(popup && popup->property("opened").toBool());
            QVERIFY(popup->property("contentItem").value<QQuickItem*>()->isAncestorOf(window_->activeFocusItem()));
            QCOMPARE(model_->palette(), std::nullopt);
            QVERIFY(model_->inlineComposeID().has_value());
        } else if (effect == "palette kept, reply kept") {
            QTest::qWait(100);  // a late effect would show by now
            drain();
            QCOMPARE(model_->palette(), std::optional(PaletteMode::commands));
            QCOMPARE(editor->property("text").toString(), QStringLiteral("arch"));
            QVERIFY(model_->inlineComposeID().has_value());
            QCOMPARE(model_->drafts().size(), draftsBefore);
            mailKept();
        } else if (effect == "reply scheduled") {
            QTRY_COMPARE_WITH_TIMEOUT(model_->scheduled().size(), std::size_t(1), qtHangGuardMs);
            QVERIFY(!popup || !popup->property("opened").toBool());
            model_->deleteScheduled(model_->scheduled().front());
            QTRY_VERIFY_WITH_TIMEOUT(model_->scheduled().empty(), qtHangGuardMs);
            f_->time->advance(10);  // its word goes, and leaves none for the rows after
            QTRY_VERIFY_WITH_TIMEOUT(toast().empty(), qtHangGuardMs);
        } else if (effect == "typed on in the reply") {
            QTRY_COMPARE_WITH_TIMEOUT(plainText(editor).left(13), QStringLiteral("hello worldsz"), qtHangGuardMs);
            QCOMPARE(model_->palette(), std::nullopt);
            mailKept();
            QVERIFY(!starred(second_));
        } else if (effect == "field emptied in the page, mail kept") {
            QVERIFY2(page, toast().c_str());  // a Ctrl+Backspace taken as a command trashed the mail and its page
            QTRY_COMPARE_WITH_TIMEOUT(pageAnswer(page, QLatin1String(deepFocus) + QStringLiteral(".id")), QStringLiteral("field"),
                                      qtHangGuardMs);
            // The engine's own deletion: the text Tab selected, or the word before the caret.
            QTRY_VERIFY_WITH_TIMEOUT(!pageAnswer(page, QLatin1String(deepFocus) + QStringLiteral(".value")).contains(QStringLiteral("far")),
                                     qtHangGuardMs);
            drain();
            QVERIFY2(listed(survey_), toast().c_str());
            QVERIFY2(toast().empty(), toast().c_str());
            QCOMPARE(model_->selectedThreadID(), std::optional<std::string>(survey_));
        } else if (effect == "Ask open") {
            QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("askField"), qtHangGuardMs);
            QVERIFY(model_->assistantOpen());
        } else if (effect == "word deleted in the page, mail kept") {
            QVERIFY2(page, toast().c_str());  // a Ctrl+Backspace taken as a command trashed the mail and its page
            // The engine's own word deletion: the word, with or without the space before it.
            QTRY_VERIFY_WITH_TIMEOUT(pageAnswer(page, QLatin1String(deepFocus) + QStringLiteral(".value")).trimmed() == QStringLiteral("so"),
                                     qtHangGuardMs);
            drain();
            QVERIFY2(listed(survey_), toast().c_str());
            QVERIFY2(toast().empty(), toast().c_str());
            QCOMPARE(model_->selectedThreadID(), std::optional<std::string>(survey_));
        } else if (effect == "shortcuts shown, field kept") {
            QTRY_VERIFY_WITH_TIMEOUT(model_->showingShortcuts(), qtHangGuardMs);
            QCOMPARE(model_->tab(), InboxTab::other);
            QVERIFY(editor->isVisible());  // the Ask pane still shows
            QCOMPARE(editor->property("text").toString(), QStringLiteral("who wrote"));
            QVERIFY(!editor->hasActiveFocus());
            QVERIFY(model_->asks().empty());
        } else if (effect == "query word deleted, mail kept") {
            QTRY_COMPARE_WITH_TIMEOUT(editor->property("text").toString(), QStringLiteral("hello "), qtHangGuardMs);
            QCOMPARE(model_->palette(), std::optional(PaletteMode::commands));
            mailKept();
        } else if (effect == "note text, mail kept") {
            QTRY_COMPARE_WITH_TIMEOUT(plainText(editor), key, qtHangGuardMs);
            mailKept();
        } else if (effect == "template name, mail kept") {
            QTRY_COMPARE_WITH_TIMEOUT(editor->property("text").toString(), key, qtHangGuardMs);
            mailKept();
        } else if (effect == "mail kept") {
            mailKept();
        } else if (effect == "popover closed, conversation open" || effect == "menu closed, conversation open") {
            QTRY_VERIFY_WITH_TIMEOUT(!popup || !popup->property("opened").toBool(),
                                     qtHangGuardMs);  // a row's menu goes with its close
            const std::string open = focus == "tracker popover" ? news_ : second_;
            QCOMPARE(model_->selectedThreadID(), std::optional<std::string>(open));
        } else if (effect == "new draft") {
            QTRY_COMPARE_WITH_TIMEOUT(model_->drafts().size(), draftsBefore + 1, qtHangGuardMs);
            QVERIFY(model_->inlineComposeID().has_value());
        } else if (effect == "next selected") {
            const auto& threads = model_->threads();
            const auto at = std::find_if(threads.begin(), threads.end(),
                                         [&](const ThreadSummary& t) { return t.id() == second_; });
            QVERIFY(at != threads.end() && std::next(at) != threads.end());
            QTRY_COMPARE_WITH_TIMEOUT(model_->selectedThreadID(), std::optional<std::string>(std::next(at)->id()), qtHangGuardMs);
        } else if (effect == "archived") {
            QTRY_COMPARE_WITH_TIMEOUT(toast(), std::string("Archived"), qtHangGuardMs);
            QVERIFY(!listed(second_));
            model_->undo();
        } else if (effect == "search open") {
            QTRY_COMPARE_WITH_TIMEOUT(model_->palette(), std::optional(PaletteMode::commands), qtHangGuardMs);
            QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("paletteField"), qtHangGuardMs);
        } else if (effect == "starred") {
            QTRY_VERIFY_WITH_TIMEOUT(starred(shown), qtHangGuardMs);
            QCOMPARE(model_->selectedThreadID(), std::optional<std::string>(shown));
            unstar(shown);
        } else if (effect == "typed deep into the page, mail kept") {
            QVERIFY2(page, toast().c_str());  // a Backspace taken as a command trashed the mail and its page
            const QString typed = QStringLiteral("(function (e) { return e.isContentEditable ? e.textContent : e.value; })(%1)")
                                      .arg(QLatin1String(deepFocus));
            if (focus.endsWith(QLatin1String("design mode")))
                QTRY_COMPARE_WITH_TIMEOUT(pageAnswer(page, QStringLiteral("testKeys.join(' ')")),
                                          QStringLiteral("s x Backspace z"), qtHangGuardMs);
            else
                QTRY_VERIFY_WITH_TIMEOUT(pageAnswer(page, typed).contains(QStringLiteral("sz")), qtHangGuardMs);
            drain();
            QVERIFY2(listed(shown), toast().c_str());
            QVERIFY2(toast().empty(), toast().c_str());
            QCOMPARE(model_->selectedThreadID(), std::optional<std::string>(shown));
            QVERIFY(!starred(shown));
            QVERIFY(!model_->readerExpanded());
            QCOMPARE(model_->palette(), std::nullopt);
        } else if (effect == "search open, field kept") {
            // Where the desktop's keys give Ctrl+K a meaning in a field, the row shows it goes to search all the same.
            if (QGuiApplication::platformName() == QLatin1String("xcb"))
                QVERIFY(QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier).matches(QKeySequence::DeleteEndOfLine));
            QTRY_COMPARE_WITH_TIMEOUT(model_->palette(), std::optional(PaletteMode::commands), qtHangGuardMs);
            QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("paletteField"), qtHangGuardMs);
            const QString before = focus == "contacts search" ? QStringLiteral("ann") : QStringLiteral("who wrote");
            QCOMPARE(editor->property("text").toString(), before);
            // The search typed next is a search.
            type(window_, QStringLiteral("third"));
            QTRY_COMPARE_WITH_TIMEOUT(window_->activeFocusItem()->property("text").toString(), QStringLiteral("third"),
                                      qtHangGuardMs);
            QCOMPARE(editor->property("text").toString(), before);
            QVERIFY(model_->asks().empty());
        } else if (effect == "first selected, field kept") {
            QTRY_COMPARE_WITH_TIMEOUT(model_->selectedThreadID(), std::optional<std::string>(model_->threads().front().id()),
                                      qtHangGuardMs);
            for (QQuickItem* candidate : items(window_))
                if (candidate->objectName() == QLatin1String("askField"))
                    QCOMPARE(candidate->property("text").toString(), QStringLiteral("who wrote"));
            QVERIFY(model_->asks().empty());
        } else if (effect == "typed into the page, mail kept") {
            // The page has had every key once it shows what they typed, and a key the window
            // took as a command, or one the page handed back, would have acted by then.
            QVERIFY2(page, toast().c_str());  // a Backspace taken as a command trashed the mail and its page
            const QString typed = QStringLiteral("(function (e) { return e.isContentEditable ? e.textContent : e.value; })(") +
                                  QLatin1String(deepFocus) + QStringLiteral(")");
            if (focus == QLatin1String("mail's choice"))
                QTRY_VERIFY_WITH_TIMEOUT(pageAnswer(page, typed) != QLatin1String("one"), qtHangGuardMs);
            else
                QTRY_COMPARE_WITH_TIMEOUT(pageAnswer(page, typed), QStringLiteral("sz"), qtHangGuardMs);
            drain();
            QVERIFY2(listed(survey_), toast().c_str());
            QVERIFY2(toast().empty(), toast().c_str());
            QCOMPARE(model_->selectedThreadID(), std::optional<std::string>(survey_));
            QVERIFY(!starred(survey_));
            QVERIFY(!model_->readerExpanded());
            QCOMPARE(model_->palette(), std::nullopt);
        } else {
            QFAIL("unknown effect");
        }
    }

    // A dialog, popover or menu of the composer holds every key while it shows, inline and
    // in a window of its own: Ctrl+Return under it sends nothing, though a field of the
    // dialog takes it as Return and the dialog closes on it, and none of the window's other
    // keys acts either. Once it closes the keys are back in the message's text, where the
    // caret was.
    void aComposerDialogHoldsEveryKey_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("inWindow");
        for (const char* dialog : {"link", "template name", "missing attachment", "attach chooser", "time popover",
                                   "send later menu", "templates menu", "reminder menu"})
            for (const bool inWindow : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(dialog),
                                                                       inWindow ? QStringLiteral("in a window")
                                                                                : QStringLiteral("inline"))))
                    << QString::fromLatin1(dialog) << inWindow;
    }
    void aComposerDialogHoldsEveryKey() {
        QFETCH(QString, dialog);
        QFETCH(bool, inWindow);
        QQuickItem* reached = nullptr;
        replyInline(second_, reached);
        if (QTest::currentTestFailed()) return;
        const std::string draftID = *model_->inlineComposeID();
        QPointer<QQuickItem> body = reached;
        QPointer<QQuickWindow> window = window_;
        if (inWindow) {
            model_->popOutCompose(draftID);
            QTRY_VERIFY_WITH_TIMEOUT((window = composeWindow(draftID)) != nullptr, qtHangGuardMs);
            window->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(window, qtHangGuardMs));
            QVERIFY(QTest::qWaitFor([&] { return (body = visibleNamed(window, QStringLiteral("composerBody"))) && settled(body); },
                                     qtHangGuardMs));
            click(body);
            QTRY_COMPARE_WITH_TIMEOUT(window->activeFocusItem(), body.data(), qtHangGuardMs);
        }
        const QString words = dialog == "missing attachment" ? QStringLiteral("the file is attached") : QStringLiteral("See you");
        type(window, words);
        QTRY_VERIFY_WITH_TIMEOUT(plainText(body).startsWith(words), qtHangGuardMs);

        // ---- the dialog, opened as a person opens it ----
        const auto named = [&](const char* name) { return openPopupNamed(QLatin1String(name), window); };
        const auto menu = [&] { return openPopup([](QObject* p) { return p->inherits("QQuickMenu"); }, window); };
        const auto openMenu = [&](const char* button) {
            QQuickItem* opener = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (opener = visibleNamed(window, QLatin1String(button))) && settled(opener); },
                                     qtHangGuardMs));
            click(opener);
            QTRY_VERIFY_WITH_TIMEOUT(menu() != nullptr, qtHangGuardMs);
        };
        const auto pick = [&](const QString& text) {
            QQuickItem* entry = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (entry = menuItem(window, text)) && settled(entry); }, qtHangGuardMs));
            click(entry);
        };
        QPointer<QObject> popup;
        if (dialog == "link") {
            QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT((popup = openPopup([](QObject* p) { return p->property("title").toString() == QStringLiteral("Add a link"); },
                                                        window)) != nullptr,
                                     qtHangGuardMs);
            type(window, QStringLiteral("https://q"));
        } else if (dialog == "template name") {
            openMenu("templatesButton");
            pick(QStringLiteral("Save This Message as a Template\u2026"));
            QTRY_VERIFY_WITH_TIMEOUT((popup = named("templateDialog")) != nullptr, qtHangGuardMs);
            type(window, QStringLiteral("Follow"));
        } else if (dialog == "missing attachment") {
            QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT((popup = named("missingAttachmentDialog")) != nullptr, qtHangGuardMs);
        } else if (dialog == "attach chooser") {
            click(visibleNamed(window, QStringLiteral("attachButton")));
            QTRY_VERIFY_WITH_TIMEOUT((popup = named("attachChooser")) != nullptr, qtHangGuardMs);
        } else if (dialog == "time popover") {
            openMenu("sendLater");
            pick(QStringLiteral("Pick Date and Time\u2026"));
            QTRY_VERIFY_WITH_TIMEOUT((popup = named("timePopup")) != nullptr, qtHangGuardMs);
        } else {
            openMenu(dialog == "send later menu" ? "sendLater" : dialog == "templates menu" ? "templatesButton" : "reminderButton");
            popup = menu();
        }
        if (QTest::currentTestFailed()) return;
        QTRY_VERIFY_WITH_TIMEOUT(popup && popup->property("opened").toBool(), qtHangGuardMs);

        // ---- the window's keys, Ctrl+Return the last ----
        const std::size_t drafts = model_->drafts().size();
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);                         // New Thread
        QTest::keyClick(window, Qt::Key_J, Qt::ControlModifier);                         // Ask
        QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);     // Star
        QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);       // Archive
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);                    // Send
        drain();
        QTest::qWait(100);  // a late effect would show by now
        drain();
        QVERIFY2(model_->drafts().count(draftID) == 1 && model_->scheduled().empty(), "the message went out");
        QCOMPARE(model_->drafts().size(), drafts);
        QCOMPARE(model_->palette(), std::nullopt);
        QVERIFY(!model_->assistantOpen());
        QVERIFY(!starred(second_));
        QVERIFY2(listed(second_) && toast().empty(), toast().c_str());

        // ---- closed, the keys are back in the text ----
        if (popup && popup->property("opened").toBool()) {
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!popup || !popup->property("opened").toBool(), qtHangGuardMs);
        }
        QVERIFY(body);
        QTRY_COMPARE_WITH_TIMEOUT(window->activeFocusItem(), body.data(), qtHangGuardMs);
        type(window, QStringLiteral("zq"));
        QTRY_VERIFY2_WITH_TIMEOUT(plainText(body).endsWith(QStringLiteral("zq")), qPrintable(plainText(body)), qtHangGuardMs);
        QVERIFY(plainText(body).startsWith(words));
        QVERIFY(model_->drafts().count(draftID) == 1);

        if (inWindow) {
            model_->discardDraft(draftID);
            QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isVisible(), qtHangGuardMs);
            window_->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(window_, qtHangGuardMs));
        }
    }

    // A frame or a shadow root would be a page of the mail's own, where keys typed are out
    // of the window's sight: a mail's frames and shadow roots never reach the reader (the
    // shadow root each part stands in is the reader's own), and its plain text and its own
    // fields beside them do.
    void framesAndShadowRootsNeverReachTheReader() {
        QPointer<QQuickItem> page;
        openMailPage(frames_, page);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(pageAnswer(page, pageElement(QStringLiteral("intro")) + QStringLiteral(".textContent")),
                 QStringLiteral("Pick a name for the team."));
        QCOMPARE(pageAnswer(page, pageAll(QStringLiteral("iframe, frame, template, input")) + QStringLiteral(".length")),
                 QStringLiteral("1"));  // the check box alone
        QCOMPARE(pageAnswer(page, QStringLiteral("window.tandorParts().length + ' ' + window.tandorParts().some("
                                                 "(r) => [...r.querySelectorAll('*')].some((e) => e.shadowRoot !== null))")),
                 QStringLiteral("1 false"));
        // A closed shadow root can't be seen into, but its field would give its host a size.
        QCOMPARE(pageAnswer(page, pageElement(QStringLiteral("closed")) + QStringLiteral(".offsetHeight + ' ' + ") +
                                      pageElement(QStringLiteral("host")) + QStringLiteral(".offsetHeight")),
                 QStringLiteral("0 0"));
    }

    // Leaving the Ask pane, by any road, leaves the keys with the window: the field hidden
    // with the pane takes none of the letters meant for what is shown, and Return sends
    // none of them to the AI as a question.
    void theAskPaneTakesItsKeysWithIt_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("a click in the list") << "list";
        QTest::newRow("a conversation the answer drew on") << "source";
        QTest::newRow("another section and back") << "section";
        QTest::newRow("Escape, Escape, then J") << "escape";
        QTest::newRow("a search from the toolbar") << "search";
    }
    void theAskPaneTakesItsKeysWithIt() {
        QFETCH(QString, road);
        // The agent looks through the inbox and cites its newest conversation.
        api_->script(Json::array({FakeAI::toolReply(Json::array({FakeAI::toolCall("c1", "list_mailbox", {{"mailbox", "inbox"}})})),
                                  FakeAI::text("Carol wrote last [#1].")}));
        QTest::keyClick(window_, Qt::Key_J, Qt::ControlModifier);  // View > Ask Tandor AI, as the reader slides in
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("askField"), qtHangGuardMs);
        type(window_, QStringLiteral("who wrote last"));
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(model_->asks().size() == 1 && model_->asks()[0].answer, qtHangGuardMs);
        QCOMPARE(model_->asks()[0].sources.size(), std::size_t(1));
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("askField"), qtHangGuardMs);  // the field below the answer
        const QPointer<QQuickItem> field = window_->activeFocusItem();
        type(window_, QStringLiteral("and"));  // a question begun, then left

        std::string shown = second_;
        if (road == "list") {
            clickRow(second_);
        } else if (road == "source") {
            shown = model_->asks()[0].sources[0].thread.id();
            QQuickItem* exchanges = visibleNamed(window_, QStringLiteral("askExchanges"));
            QVERIFY(exchanges);
            QQuickItem* source = nullptr;
            for (QQuickItem* candidate : items(window_))
                if (candidate->inherits("QQuickText") && candidate->isVisible() && exchanges->isAncestorOf(candidate) &&
                    candidate->property("text").toString() == QStringLiteral("#1"))
                    source = candidate;
            click(source);
        } else if (road == "section") {
            click(item("section_notes"));
            QTRY_COMPARE_WITH_TIMEOUT(model_->section(), AppSection::notes, qtHangGuardMs);
            click(item("section_mail"));
            QTRY_COMPARE_WITH_TIMEOUT(model_->section(), AppSection::mail, qtHangGuardMs);
            clickRow(second_);
        } else if (road == "escape") {
            QTest::keyClick(window_, Qt::Key_Escape);
            QTest::keyClick(window_, Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!model_->assistantOpen(), qtHangGuardMs);
            shown = third_;
            type(window_, QStringLiteral("j"));
        } else if (road == "search") {
            click(item("toolbarSearch"));
            QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("paletteField"), qtHangGuardMs);
            type(window_, QStringLiteral("second"));
            QTest::keyClick(window_, Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(model_->palette(), std::nullopt, qtHangGuardMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(model_->conversationKey(), std::optional<std::string>(shown), qtHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(field && !field->isVisible(), qtHangGuardMs);

        type(window_, QStringLiteral("s"));
        QTRY_VERIFY_WITH_TIMEOUT(starred(shown), qtHangGuardMs);
        QTest::keyClick(window_, Qt::Key_Return);
        drain();
        QCOMPARE(model_->asks().size(), std::size_t(1));  // nothing asked
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QStringLiteral("and"));
        QVERIFY(!field->hasActiveFocus());
        unstar(shown);
    }

    // A key that reaches the main window while the desktop has focused no window of the
    // app (a settings window closed without a click, and keys following the pointer) acts
    // on nothing: the single keys hold to the same focused-window rule as the menus' keys.
    void keysActOnlyInTheFocusedWindow_data() {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("effect");
        QTest::newRow("focused x e archives") << true << "e" << "archived";
        QTest::newRow("unfocused x e") << false << "e" << "nothing";
        QTest::newRow("unfocused x #") << false << "#" << "nothing";
        QTest::newRow("unfocused x a") << false << "a" << "nothing";
        QTest::newRow("unfocused x ?") << false << "?" << "nothing";
        QTest::newRow("unfocused x Backspace") << false << "Backspace" << "nothing";
        QTest::newRow("unfocused x Ctrl+K") << false << "Ctrl+K" << "nothing";
    }
    void keysActOnlyInTheFocusedWindow() {
        QFETCH(bool, focused);
        QFETCH(QString, key);
        QFETCH(QString, effect);
        clickRow(second_);
        if (!focused) {
            // A window of the app takes the focus and goes, leaving no window focused.
            auto elsewhere = std::make_unique<QQuickWindow>();
            elsewhere->resize(200, 100);
            elsewhere->show();
            elsewhere->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(elsewhere.get(), nimbra::testing::qtHangGuardMs));
            elsewhere.reset();
            QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == nullptr, qtHangGuardMs);
        }
        const std::size_t draftsBefore = model_->drafts().size();
        if (key == "Ctrl+K") QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        else if (key == "Backspace") QTest::keyClick(window_, Qt::Key_Backspace);
        else type(window_, key);
        drain();
        if (effect == "archived") {
            QTRY_COMPARE_WITH_TIMEOUT(toast(), std::string("Archived"), qtHangGuardMs);
            QVERIFY(!listed(second_));
            model_->undo();
        } else {
            QTest::qWait(100);  // a late effect would show by now
            QVERIFY2(listed(second_), toast().c_str());
            QVERIFY2(toast().empty(), toast().c_str());
            QCOMPARE(model_->drafts().size(), draftsBefore);
            QVERIFY(!model_->showingShortcuts());
            QCOMPARE(model_->palette(), std::nullopt);
            QCOMPARE(model_->selectedThreadID(), std::optional<std::string>(second_));
        }
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_, nimbra::testing::qtHangGuardMs));
    }

    // "j" then "r" in one go: the reply is to the conversation "j" selected, though its
    // messages were still loading when "r" arrived.
    void aReplyGoesToTheConversationSelectedWhenTheKeyArrived() {
        clickRow(third_);
        QTRY_COMPARE_WITH_TIMEOUT(model_->conversationKey(), std::optional<std::string>(third_), qtHangGuardMs);
        drain();
        QKeyEvent j(QEvent::KeyPress, Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));
        QKeyEvent r(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
        // Both reach the window before the event loop turns again, as two quick presses do.
        QGuiApplication::sendEvent(window_, &j);
        QGuiApplication::sendEvent(window_, &r);
        QCOMPARE(model_->selectedThreadID(), std::optional<std::string>(second_));
        QTRY_COMPARE_WITH_TIMEOUT(model_->drafts().size(), std::size_t(1), qtHangGuardMs);
        const ComposeDraft& draft = model_->drafts().begin()->second;
        QCOMPARE(draft.subject, std::string("Re: Second arrival"));
        QCOMPARE(draft.inReplyTo, std::optional<std::string>("second@x"));
        QVERIFY2(draft.to.find("bob@example.com") != std::string::npos, draft.to.c_str());
        QVERIFY(draft.replyThread && draft.replyThread->id() == second_);
    }

    // The File menu: each item shows its keys; New Thread, Settings… and Quit answer their
    // keys in the settings and compose windows too; Escape and Ctrl+W close Settings.
    void fileMenuKeysWorkInEveryWindow() {
        // The menu, as a person opens it.
        QQuickItem* file = nullptr;
        for (QQuickItem* candidate : items(window_))
            if (candidate->inherits("QQuickMenuBarItem") && candidate->property("text").toString() == QStringLiteral("File"))
                file = candidate;
        click(file);
        QObject* menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((menu = openPopup([](QObject* p) { return p->property("title").toString() == QStringLiteral("File"); })),
                                 qtHangGuardMs);
        QStringList shown;
        for (QQuickItem* candidate : items(window_))
            if (candidate->inherits("QQuickText") && candidate->isVisible()) shown << candidate->property("text").toString();
        for (const char* text : {"New Thread", "Ctrl+N", "Settings\u2026", "Ctrl+,", "Quit Tandor", "Ctrl+Q"})
            QVERIFY2(shown.contains(QString::fromUtf8(text)), text);
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!menu->property("opened").toBool(), qtHangGuardMs);

        // Settings from the main window, then its own keys.
        const auto settingsWindow = []() -> QQuickWindow* {
            for (QWindow* w : QGuiApplication::topLevelWindows())
                if (w->objectName() == QStringLiteral("settings")) return qobject_cast<QQuickWindow*>(w);
            return nullptr;
        };
        QTest::keyClick(window_, Qt::Key_Comma, Qt::ControlModifier);
        QQuickWindow* settings = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((settings = settingsWindow()) && settings->isVisible(), qtHangGuardMs);
        settings->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(settings, nimbra::testing::qtHangGuardMs));
        const std::size_t drafts = model_->drafts().size();
        QTest::keyClick(settings, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(model_->drafts().size(), drafts + 1, qtHangGuardMs);
        settings->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(settings, nimbra::testing::qtHangGuardMs));
        QTest::keyClick(settings, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!settings->isVisible(), qtHangGuardMs);
        model_->openSettings();
        QTRY_VERIFY_WITH_TIMEOUT(settings->isVisible(), qtHangGuardMs);
        settings->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(settings, nimbra::testing::qtHangGuardMs));
        QTest::keyClick(settings, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!settings->isVisible(), qtHangGuardMs);

        // A compose window: Ctrl+N there writes another message.
        const std::string popped = model_->inlineComposeID().value_or("");
        QVERIFY(!popped.empty());
        model_->popOutCompose(popped);
        QPointer<QQuickWindow> compose;
        QTRY_VERIFY_WITH_TIMEOUT((compose = composeWindow(popped)) != nullptr, qtHangGuardMs);
        compose->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(compose, nimbra::testing::qtHangGuardMs));
        QTest::keyClick(compose, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(model_->drafts().size(), drafts + 2, qtHangGuardMs);
        model_->discardDraft(popped);
        QTRY_VERIFY_WITH_TIMEOUT(!compose || !compose->isVisible(), qtHangGuardMs);  // closed, and then destroyed
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_, nimbra::testing::qtHangGuardMs));
    }

    // No key is written with another desktop's glyphs: the shortcuts sheet, the palette's
    // rows and the search field's tool tip name Ctrl.
    void keysAreLabelledForThisDesktop() {
        const auto texts = [this] {
            QStringList shown;
            for (QQuickItem* candidate : items(window_))
                if (candidate->inherits("QQuickText") && candidate->isVisible()) shown << candidate->property("text").toString();
            return shown;
        };
        const auto noGlyphs = [](const QStringList& shown) {
            for (const QString& text : shown)
                for (const QChar glyph : {QChar(0x2318), QChar(0x21E7), QChar(0x2325), QChar(0x2303)})
                    QVERIFY2(!text.contains(glyph), qPrintable(text));
        };
        model_->setShowingShortcuts(true);
        QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("Ctrl+K  /")), qtHangGuardMs);
        QVERIFY(texts().contains(QStringLiteral("C  Ctrl+N")));
        QVERIFY(texts().contains(QStringLiteral("Ctrl+Return")));
        noGlyphs(texts());
        model_->setShowingShortcuts(false);

        click(item("toolbarSearch"));
        QTRY_COMPARE_WITH_TIMEOUT(model_->palette(), std::optional(PaletteMode::commands), qtHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("Ctrl+Shift+R")), qtHangGuardMs);
        noGlyphs(texts());
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(model_->palette(), std::nullopt, qtHangGuardMs);

        QQuickItem* search = item("toolbarSearch");
        QTest::mouseMove(window_, search->mapToScene(QPointF(search->width() / 2, search->height() / 2)).toPoint());
        QObject* tip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((tip = openPopup([](QObject* p) { return p->inherits("QQuickToolTip"); })), qtHangGuardMs);
        QCOMPARE(tip->property("text").toString(), QStringLiteral("Search mail, run a command, or ask a question (Ctrl+K)"));
        QVERIFY(texts().contains(QStringLiteral("Ctrl+K")));  // the field's key cap
        noGlyphs(texts());
        QTest::mouseMove(window_, QPoint(5, window_->height() - 5));
    }
};

int main(int argc, char** argv) { return nimbra::app::testing::runHeadlessWebTest<KeyRoutingTest>(argc, argv); }

#include "key_routing_test.moc"
