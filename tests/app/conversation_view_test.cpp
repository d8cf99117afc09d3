// The conversation view and the assistant home drawn headless over a stand-in app
// model: what they show, that mail-derived and AI-written text never becomes markup,
// and pictures of both for a person to look at (TANDOR_SCREENSHOT_DIR).
#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtQml/qqmlextensionplugin.h>
#include <initializer_list>
#include <QWheelEvent>
#include <QtTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include "../support/Eventually.h"
#include "model/ThreadListModel.h"
#include "prefs/Prefs.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"
#include "support/HeadlessWebTest.h"

using nimbra::testing::qtHangGuardMs;

Q_IMPORT_QML_PLUGIN(TandorPlugin)

namespace {




// The texts a person sees, walking the visual tree (delegates of lists and repeaters
// are not QObject children of their views). Rich text is read as the document it makes.
void collectTexts(QQuickItem* item, QStringList& out) {
    if (!item->isVisible()) return;
    if (item->inherits("QQuickText")) {
        QString shown = item->property("text").toString();
        if (item->property("textFormat").toInt() != 0) {
            QTextDocument doc;
            doc.setHtml(shown);
            shown = doc.toPlainText();
        }
        out << shown;
    } else if (item->inherits("QQuickTextEdit")) {
        auto* document = item->property("textDocument").value<QQuickTextDocument*>();
        out << (document ? document->textDocument()->toPlainText() : item->property("text").toString());
    }
    for (QQuickItem* child : item->childItems()) collectTexts(child, out);
}

QStringList visibleTexts(QObject* window) {
    QStringList out;
    collectTexts(qobject_cast<QQuickWindow*>(window)->contentItem(), out);
    return out;
}

// The first of the texts that the window does not show (yet), or none.
QString notShown(QObject* window, std::initializer_list<const char*> expected) {
    const QString all = visibleTexts(window).join(QLatin1Char('\n'));
    for (const char* text : expected)
        if (!all.contains(QString::fromUtf8(text))) return QString::fromUtf8(text);
    return {};
}

}  // namespace

class ConversationViewTest : public QObject {
    Q_OBJECT

    QQmlApplicationEngine engine_;
    QTemporaryDir dir_;

    // The windows and the stand-in app model live beside this file.
    QUrl fixture(const char* name) {
        return QUrl::fromLocalFile(QFINDTESTDATA(QStringLiteral("conversation_view/") + QLatin1String(name)));
    }
    QObject* show(const char* file, QObject* model) {
        QQmlComponent component(&engine_, fixture(file));
        QObject* window = component.create();
        if (!window) qWarning() << component.errorString();
        if (window) window->property("view").value<QObject*>()->setProperty("appModel", QVariant::fromValue(model));
        return window;
    }
    // A stand-in app model from the file beside this one; null (and said why) when it fails.
    std::unique_ptr<QObject> standIn(const char* file) {
        QQmlComponent component(&engine_);
        component.loadUrl(fixture(file));
        std::unique_ptr<QObject> model(component.create());
        if (!model) qWarning() << component.errorString();
        return model;
    }
    void picture(QObject* window, const QString& name) {
        const QString folder = qEnvironmentVariable("TANDOR_SCREENSHOT_DIR");
        if (folder.isEmpty()) return;
        QVERIFY(qobject_cast<QQuickWindow*>(window)->grabWindow().save(folder + "/" + name));
    }

private slots:
    void initTestCase() {
        nimbra::app::testing::isolateWindowTest(dir_);
        engine_.addImportPath(QStringLiteral("qrc:/"));
    }

    void conversationShowsHostileTextAsText() {
        std::unique_ptr<QObject> model = standIn("StandInModel.qml");
        QVERIFY(model);
        nimbra::app::Prefs::shared().setBlockRemoteImages(true);
        std::unique_ptr<QObject> window(show("ConversationWindow.qml", model.get()));
        QVERIFY(window);
        // Once the web view's document and the delayed spinners are in.
        const auto missing = [&] {
            return notShown(window.get(),
                            {"Lease <b>renewal</b> & keys", "Needs reply", "Dana asks for a call", "AI Summary",
                             "Dana <script>", "news@shop.example", "This may not be <b>your bank</b>",
                             "1 tracker blocked", "Translate from German", "Images are blocked. Load them",
                             "report <1>.pdf", "Hi <b>there</b>, see https://example.com/plan.",
                             "<script>alert(1)</script>", "Dana asks for <b>a call</b>",
                             "I cannot make it this week <b>sorry</b>.", "Reply All", "Forward", "Work", "Unsubscribe",
                             "The server did not answer <b>in time</b>.", "Retry", "Loading message…"});
        };
        QTRY_VERIFY2_WITH_TIMEOUT(missing().isEmpty(), qPrintable(missing()), qtHangGuardMs);
        const QString all = visibleTexts(window.get()).join(QLatin1Char('\n'));
        QVERIFY(!all.contains(QStringLiteral("Suggest Replies")));  // the thread has its suggestions
        picture(window.get(), QStringLiteral("conversation.png"));
    }

    // A summary that has sent nothing for a while says it waits, with a Stop; one that
    // ended short says how.
    void aQuietSummaryOffersStop() {
        std::unique_ptr<QObject> model = standIn("StandInModel.qml");
        QVERIFY(model);
        std::unique_ptr<QObject> window(show("ConversationWindow.qml", model.get()));
        QVERIFY(window);
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        QVERIFY(QTest::qWaitForWindowExposed(quick, nimbra::testing::qtHangGuardMs));
        const QString waiting = QStringLiteral("Claude has sent nothing for a while. Waiting for the rest…");
        QTRY_VERIFY(nimbra::app::testing::visibleText(quick, QStringLiteral("AI Summary")));
        QVERIFY(!nimbra::app::testing::visibleText(quick, waiting));
        model->setProperty("summaryWaiting", true);
        QMetaObject::invokeMethod(model.get(), "summarizingChanged");
        QTRY_VERIFY(nimbra::app::testing::visibleText(quick, waiting));
        QQuickItem* stop = nimbra::app::testing::visibleNamed(quick, QStringLiteral("answerStop"));
        QVERIFY(stop);
        QVERIFY(QTest::qWaitFor([&] { return nimbra::app::testing::settled(stop); }, qtHangGuardMs));
        QTest::mouseClick(quick, Qt::LeftButton, {}, stop->mapToScene(QPointF(stop->width() / 2, stop->height() / 2)).toPoint());
        QTRY_VERIFY(model->property("calls").toStringList().contains(QStringLiteral("stopSummary:a1|t1")));

        model->setProperty("summaryWaiting", false);
        model->setProperty("summaryEnding", QStringLiteral("Stopped before the end of the summary."));
        QMetaObject::invokeMethod(model.get(), "summarizingChanged");
        QTRY_VERIFY(nimbra::app::testing::visibleText(quick, QStringLiteral("Stopped before the end of the summary.")));
        QVERIFY(!nimbra::app::testing::visibleText(quick, waiting));
        QVERIFY(!nimbra::app::testing::visibleNamed(quick, QStringLiteral("answerStop")));
    }

    // While a message's body is on its way, what follows it (its attachments, the reply
    // row) is not drawn where the body will be: nothing in sight moves when the body
    // arrives and takes its height, for a web page or plain text. Only the web page makes
    // a page of the web engine: plain text has no web view.
    void nothingInSightMovesWhileAMessageOpens_data() {
        QTest::addColumn<bool>("html");
        QTest::newRow("a web page") << true;
        QTest::newRow("plain text") << false;
    }
    void nothingInSightMovesWhileAMessageOpens() {
        QFETCH(bool, html);
        std::unique_ptr<QObject> model = standIn("OpeningModel.qml");
        QVERIFY(model);
        model->setProperty("html", html);
        std::unique_ptr<QObject> window(show("ConversationWindow.qml", model.get()));
        QVERIFY(window);
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        QVERIFY(QTest::qWaitForWindowExposed(quick, nimbra::testing::qtHangGuardMs));

        // Where each item stood in every frame it was in sight, from the first frame on.
        QMap<QString, QList<double>> seen;
        const auto look = [&] {
            for (QQuickItem* item : nimbra::app::testing::items(quick)) {
                const QString name = item->objectName();
                if (name != QLatin1String("replyBar") && name != QLatin1String("attachmentStrip")) continue;
                const double top = item->mapToScene(QPointF(0, 0)).y();
                if (!item->isVisible() || item->height() <= 0 || top >= quick->height()) continue;
                if (seen[name].isEmpty() || seen[name].last() != top) seen[name] << top;
            }
        };
        QObject::connect(quick, &QQuickWindow::afterAnimating, quick, look);
        QTest::qWait(400);  // the spinner has shown
        model->setProperty("arrived", true);
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(QStringLiteral("attachmentStrip")), 90'000);
        QTest::qWait(500);  // the card settles at its height
        look();
        for (auto place = seen.cbegin(); place != seen.cend(); ++place)
            QVERIFY2(place.value().size() == 1,
                     qPrintable(place.key() + QStringLiteral(" moved in sight: ") +
                                QStringList([&] { QStringList t; for (double y : place.value()) t << QString::number(y); return t; }())
                                    .join(QStringLiteral(" → "))));
        QVERIFY(seen.contains(QStringLiteral("replyBar")));
        const auto all = nimbra::app::testing::items(quick);
        const auto webViews = std::count_if(all.begin(), all.end(), [](QQuickItem* item) {
            return item->inherits("QQuickWebEngineView");
        });
        QCOMPARE(webViews, html ? 1 : 0);
    }

    // The reader builds the open thread from its row, so the row must carry every tag of the
    // verdict (the list itself shows only two); a thread without a verdict has none.
    void threadRowsCarryAllTriageTags() {
        nimbra::ThreadSummary tagged;
        tagged.accountID = "a1";
        tagged.threadKey = "t1";
        tagged.triage = nimbra::Triage{};
        tagged.triage->label = nimbra::Triage::Label::noise;
        tagged.triage->tags = {"Newsletter", "Promotion", "Shipping"};
        nimbra::ThreadSummary plain;
        plain.accountID = "a1";
        plain.threadKey = "t2";
        nimbra::app::ThreadListModel rows;
        rows.setThreads({tagged, plain});
        const int role = rows.roleNames().key("triageTags", -1);
        QVERIFY(role != -1);
        QCOMPARE(rows.data(rows.index(0), role).toStringList(),
                 (QStringList{"Newsletter", "Promotion", "Shipping"}));
        QVERIFY(rows.data(rows.index(1), role).toStringList().isEmpty());
    }

    void assistantHomeShowsBriefAndUpcoming() {
        std::unique_ptr<QObject> model = standIn("StandInModel.qml");
        QVERIFY(model);
        std::unique_ptr<QObject> window(show("HomeWindow.qml", model.get()));
        QVERIFY(window);
        const auto homeMissing = [&] {
            return notShown(window.get(), {"Ask your inbox", "What needs a reply today?", "UPCOMING", "Electricity <b>bill</b>",
                                           "Payment due · Work", "$84.10", "Delivery", "TODAY'S BRIEF", "3 need you",
                                           "NEEDS YOU", "Reply to <i>Dana</i> about the lease", "14 newsletters",
                                           "All accounts"});
        };
        QTRY_VERIFY2(homeMissing().isEmpty(), qPrintable(homeMissing()));
        picture(window.get(), QStringLiteral("assistant-home.png"));

        // The four suggestions stand on one row where they fit, else on two rows of two.
        QQuickItem* chips = nullptr;
        for (QQuickItem* candidate : nimbra::app::testing::items(qobject_cast<QQuickWindow*>(window.get())))
            if (candidate->objectName() == QLatin1String("suggestionChips")) chips = candidate;
        QVERIFY(chips);
        const auto rows = [chips] {
            QList<int> counts;
            for (QQuickItem* row : chips->childItems())
                if (row->isVisible() && row->inherits("QQuickRow")) {
                    int count = 0;
                    for (QQuickItem* chip : row->childItems()) count += chip->inherits("QQuickAbstractButton") ? 1 : 0;
                    counts << count;
                }
            return counts;
        };
        QTRY_COMPARE(rows(), (QList<int>{2, 2}));
        QObject* view = window->property("view").value<QObject*>();
        const QVariant suggestions = view->property("suggestions");
        view->setProperty("suggestions", QStringList{"One", "Two", "Three", "Four"});  // short enough for one row
        QTRY_COMPARE(rows(), (QList<int>{4}));
        view->setProperty("suggestions", suggestions);

        model->setProperty("asks", QVariantList{QVariantMap{
            {"id", "x1"}, {"question", "What needs a reply <today>?"}, {"hasAnswer", true},
            {"answer", "Two threads:\n- **Lease** from Dana [#1]"}, {"done", QStringList{"Archived 3 threads"}},
            {"sources", QVariantList{QVariantMap{{"handle", 1}, {"thread", QVariantMap{{"threadID", "a1|t1"}, {"subject", "Lease"},
                                                                                     {"fromName", "Dana"}, {"fromEmail", "d@x.example"},
                                                                                     {"date", QDateTime::currentDateTime()}}}}}},
            {"emails", QVariantList{QVariantMap{{"id", "e1"}, {"subject", ""}, {"body", "Hi Dana,\nTuesday works."},
                                                {"to", QVariantList{QVariantMap{{"name", "Dana"}, {"email", "d@x.example"}}}},
                                                {"cc", QVariantList{QVariantMap{{"name", ""}, {"email", "kim@x.example"}}}}}}}},
            QVariantMap{{"id", "x2"}, {"question", "Who am I waiting on?"}, {"progress", QStringList{"Searching mail"}}}});
        const auto askedMissing = [&] {
            return notShown(window.get(), {"What needs a reply <today>?", "Archived 3 threads", "(no subject)",
                                           "Dana <d@x.example>", "Send", "Discard", "FROM THESE CONVERSATIONS", "#1",
                                           "Searching mail", "Working…", "Clear"});
        };
        QTRY_VERIFY2(askedMissing().isEmpty(), qPrintable(askedMissing()));
        // The copy goes on a row of its own, not on the To row.
        const QStringList texts = visibleTexts(window.get());
        QVERIFY(texts.contains(QStringLiteral("Dana <d@x.example>")));
        QVERIFY(texts.contains(QStringLiteral("Cc")));
        QVERIFY(texts.contains(QStringLiteral("kim@x.example")));
        // The proposal's Send button carries its paper plane.
        bool plane = false;
        for (QQuickItem* candidate : nimbra::app::testing::items(qobject_cast<QQuickWindow*>(window.get())))
            plane = plane || (candidate->isVisible() && candidate->property("name").toString() == QStringLiteral("paperplane.fill"));
        QVERIFY(plane);
        picture(window.get(), QStringLiteral("ask-exchanges.png"));
    }

    // A brief of thousands of lines shows its first ones as rows and says the rest is
    // left out: a row for every line held the window up for many seconds.
    void aRunawayBriefShowsItsFirstLines() {
        std::unique_ptr<QObject> model = standIn("StandInModel.qml");
        QVERIFY(model);
        std::unique_ptr<QObject> window(show("HomeWindow.qml", model.get()));
        QVERIFY(window);
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        QString answer = QStringLiteral("**Needs you**\n");
        for (int i = 0; i < 3000; ++i) answer += QStringLiteral("- Line %1 of a runaway brief\n").arg(i);
        model->setProperty("brief", QVariantMap{{"hasAnswer", true}, {"answer", answer}, {"sources", QVariantList{}}});
        const auto rows = [&] {
            int count = 0;
            for (QQuickItem* item : nimbra::app::testing::items(quick))
                count += item->inherits("QQuickAbstractButton") && item->property("item").toMap().contains("handles");
            return count;
        };
        QTRY_VERIFY(nimbra::app::testing::visibleNamed(quick, QStringLiteral("briefCutNote")));
        QCOMPARE(rows(), 40);
        QVERIFY(nimbra::app::testing::visibleText(quick, QStringLiteral(
            "Tandor shows the first 40 lines of a brief. This one was longer, so the rest is left out.")));
        QVERIFY(notShown(window.get(), {"Line 0 of a runaway brief", "Line 39 of a runaway brief"}).isEmpty());
        QVERIFY(!notShown(window.get(), {"Line 40 of a runaway brief"}).isEmpty());

        // A brief that fits shows whole, without the note.
        model->setProperty("brief", QVariantMap{{"hasAnswer", true}, {"answer", QStringLiteral("**Today**\n- Only this")},
                                                {"sources", QVariantList{}}});
        QTRY_VERIFY(!nimbra::app::testing::visibleNamed(quick, QStringLiteral("briefCutNote")));
        QVERIFY(notShown(window.get(), {"Only this"}).isEmpty());
    }

    // The Ask list follows a new question to the end, but an update of an answer (a
    // progress line, a proposed e-mail sent) leaves the user where they read.
    void theAskListStaysWhereTheUserReads() {
        std::unique_ptr<QObject> model = standIn("StandInModel.qml");
        QVERIFY(model);
        std::unique_ptr<QObject> window(show("HomeWindow.qml", model.get()));
        QVERIFY(window);
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        const auto exchange = [](int n, QStringList progress) {
            return QVariantMap{{"id", QStringLiteral("x%1").arg(n)}, {"question", QStringLiteral("Question %1").arg(n)},
                               {"hasAnswer", !progress.isEmpty() ? false : true},
                               {"answer", QStringLiteral("A long answer.\n").repeated(12)}, {"progress", progress}};
        };
        QVariantList asks;
        for (int n = 1; n <= 6; ++n) asks.append(exchange(n, {}));
        asks.append(exchange(7, {QStringLiteral("Searching mail")}));
        model->setProperty("asks", asks);
        QQuickItem* list = nullptr;
        QTRY_VERIFY((list = window->findChild<QQuickItem*>(QStringLiteral("askExchanges"))) && list->isVisible());
        QTRY_VERIFY(list->property("atYEnd").toBool());  // a new question shows at the end

        // The user reads the first answer.
        const QPointF over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        for (int i = 0; i < 30 && !list->property("atYBeginning").toBool(); ++i) {
            QWheelEvent wheel(over, quick->mapToGlobal(over), QPoint(), QPoint(0, 600), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            wheel.setTimestamp(ulong(1000 * (i + 1)));  // each turn at its own moment
            QGuiApplication::sendEvent(quick, &wheel);
            QTRY_VERIFY_WITH_TIMEOUT(!list->property("moving").toBool(), qtHangGuardMs);
        }
        QTRY_VERIFY(list->property("atYBeginning").toBool());
        const double reading = list->property("contentY").toDouble();
        asks[6] = exchange(7, {QStringLiteral("Searching mail"), QStringLiteral("Reading 3 threads")});
        model->setProperty("asks", asks);
        QTest::qWait(300);
        QCOMPARE(list->property("contentY").toDouble(), reading);

        asks.append(exchange(8, {QStringLiteral("Searching mail")}));
        model->setProperty("asks", asks);
        QTRY_VERIFY(list->property("atYEnd").toBool());
    }

    // Once a long answer is on screen and nothing moves, the window draws nothing: the
    // list's unseen highlight does not glide after the answer's growing height for minutes,
    // redrawing the same picture with every frame.
    void aLongAnswerShownLeavesTheWindowIdle() {
        std::unique_ptr<QObject> model = standIn("StandInModel.qml");
        QVERIFY(model);
        std::unique_ptr<QObject> window(show("HomeWindow.qml", model.get()));
        QVERIFY(window);
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        const nimbra::app::testing::FrameCount count(*quick);
        model->setProperty("asks", QVariantList{QVariantMap{
                                       {"id", QStringLiteral("x1")},
                                       {"question", QStringLiteral("Tell me everything")},
                                       {"hasAnswer", true},
                                       {"answer", QStringLiteral("A line of the long answer, **with** a few words.\n").repeated(6000)}}});
        QQuickItem* answer = nullptr;
        QTRY_VERIFY((answer = nimbra::app::testing::visibleNamed(quick, QStringLiteral("answerText"))) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(answer->property("caughtUp").toBool(), qtHangGuardMs);
        QVERIFY(QTest::qWaitFor([&count] { return count.quiet(); }, qtHangGuardMs));
    }

    // A proposed e-mail longer than a card shows comes cut, with the model's note under its
    // body; a long one is laid out a part at a time, as a long answer is, and once on
    // screen the window draws nothing more.
    void aLongProposedEmailIsShownInPartsWithItsNote() {
        std::unique_ptr<QObject> model = standIn("StandInModel.qml");
        QVERIFY(model);
        std::unique_ptr<QObject> window(show("HomeWindow.qml", model.get()));
        QVERIFY(window);
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        const nimbra::app::testing::FrameCount count(*quick);
        const QString note = QStringLiteral("Only the beginning of this email is shown.");
        const QVariantMap email{{"id", QStringLiteral("e1")},
                                {"to", QVariantList{QVariantMap{{"name", QString()}, {"email", QStringLiteral("bob@example.com")}}}},
                                {"cc", QVariantList()},
                                {"subject", QStringLiteral("All of it")},
                                {"body", QStringLiteral("A line of the proposed email.\n").repeated(30000)},
                                {"cutNote", note}};
        model->setProperty("asks", QVariantList{QVariantMap{{"id", QStringLiteral("x1")},
                                                            {"question", QStringLiteral("Write Bob everything")},
                                                            {"hasAnswer", true},
                                                            {"answer", QStringLiteral("It is ready to send.")},
                                                            {"emails", QVariantList{email}}}});
        QQuickItem* body = nullptr;
        QTRY_VERIFY((body = nimbra::app::testing::visibleNamed(quick, QStringLiteral("proposedBody"))) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(body->property("caughtUp").toBool(), qtHangGuardMs);
        QVERIFY(nimbra::app::testing::visibleText(quick, note));
        QVERIFY(QTest::qWaitFor([&count] { return count.quiet(); }, qtHangGuardMs));
    }

    // The first question trades the home's Ask field for the one below the exchanges: the
    // keys go with it, so the next letters are typed, not taken as shortcuts.
    void theAskFieldKeepsTheKeysAfterTheFirstQuestion() {
        std::unique_ptr<QObject> model = standIn("StandInModel.qml");
        QVERIFY(model);
        std::unique_ptr<QObject> window(show("HomeWindow.qml", model.get()));
        QVERIFY(window);
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        QVERIFY(QTest::qWaitForWindowExposed(quick, nimbra::testing::qtHangGuardMs));
        QQuickItem* field = nullptr;
        QTRY_VERIFY((field = nimbra::app::testing::visibleNamed(quick, QStringLiteral("askField"))));
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char c : {'H', 'i'}) QTest::keyClick(quick, c);
        QTest::keyClick(quick, Qt::Key_Return);
        QCOMPARE(model->property("calls").toStringList(), QStringList{QStringLiteral("ask:Hi")});
        QQuickItem* pinned = nullptr;
        QTRY_VERIFY((pinned = nimbra::app::testing::visibleNamed(quick, QStringLiteral("askField"))) && pinned != field);
        QTRY_VERIFY(pinned->hasActiveFocus());
        for (const char c : {'c', 'z'}) QTest::keyClick(quick, c);
        QCOMPARE(pinned->property("text").toString(), QStringLiteral("cz"));
    }

    // The Ask pane that gave way to a conversation comes back at once as it was: its long
    // answer laid out whole, the next answer under its question, scrolled where it was.
    void theAskPaneComesBackAsItWas() {
        std::unique_ptr<QObject> model = standIn("StandInModel.qml");
        QVERIFY(model);
        std::unique_ptr<QObject> window(show("ReaderWindow.qml", model.get()));
        QVERIFY(window);
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        model->setProperty("asks", QVariantList{
            QVariantMap{{"id", QStringLiteral("x1")}, {"question", QStringLiteral("Tell me everything")}, {"hasAnswer", true},
                        {"answer", QStringLiteral("A line of the long answer, **with** a few words.\n").repeated(3000)}},
            QVariantMap{{"id", QStringLiteral("x2")}, {"question", QStringLiteral("And the rest?")}, {"hasAnswer", true},
                        {"answer", QStringLiteral("The second answer.")}}});
        QQuickItem* list = nullptr;
        QTRY_VERIFY((list = nimbra::app::testing::visibleNamed(quick, QStringLiteral("askExchanges"))));
        const auto answers = [&] {
            std::vector<QQuickItem*> found;
            for (QQuickItem* item : nimbra::app::testing::items(quick))
                if (item->objectName() == QLatin1String("answerText") && item->isVisible()) found.push_back(item);
            return found;
        };
        const auto allCaughtUp = [&] {
            const auto shown = answers();
            return !shown.empty() && std::all_of(shown.begin(), shown.end(), [](QQuickItem* a) {
                return a->property("caughtUp").toBool();
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allCaughtUp() && list->property("atYEnd").toBool(), qtHangGuardMs);
        QVERIFY(nimbra::app::testing::visibleText(quick, QStringLiteral("And the rest?")));
        // The user reads somewhere in the long answer.
        list->setProperty("following", false);
        list->setProperty("contentY", std::floor((list->property("contentHeight").toDouble() - list->height()) / 2));
        const double reading = list->property("contentY").toDouble();
        QVERIFY(reading > 1000);

        model->setProperty("expandedSet", QVariantMap());  // the conversation shows no web page
        model->setProperty("selectedThread",
                           QVariantMap{{"id", QStringLiteral("a1|t1")}, {"accountID", QStringLiteral("a1")},
                                       {"subject", QStringLiteral("Lease")}, {"unreadCount", 0}, {"flagged", false},
                                       {"from", QVariantMap{{"name", QStringLiteral("Dana")}, {"email", QStringLiteral("dana@example.com")}}}});
        QTRY_VERIFY(!list->isVisible());
        model->setProperty("selectedThread", QVariant());
        QVERIFY(list->isVisible());
        QCOMPARE(nimbra::app::testing::visibleNamed(quick, QStringLiteral("askExchanges")), list);
        QCOMPARE(list->property("contentY").toDouble(), reading);
        QVERIFY(allCaughtUp());
        // Nothing moves it afterwards either.
        QVERIFY(QTest::qWaitFor([&] { return nimbra::app::testing::settled(list); }, qtHangGuardMs));
        QCOMPARE(list->property("contentY").toDouble(), reading);
        QVERIFY(allCaughtUp());
    }

    // With AI off, a suggestion chip fills the question, but the send arrow stays faded and
    // inert, and says why.
    void askArrowLooksInertWhileAIIsOff() {
        std::unique_ptr<QObject> model = standIn("StandInModel.qml");
        QVERIFY(model);
        model->setProperty("aiConfigured", false);
        std::unique_ptr<QObject> window(show("HomeWindow.qml", model.get()));
        QVERIFY(window);
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        QVERIFY(QTest::qWaitForWindowExposed(quick, nimbra::testing::qtHangGuardMs));
        const auto chipText = [&]() -> QQuickItem* {
            for (QQuickItem* item : nimbra::app::testing::items(quick))
                if (item->inherits("QQuickText") && item->isVisible() &&
                    item->property("text").toString() == QStringLiteral("Who am I waiting on?"))
                    return item;
            return nullptr;
        };
        QTRY_VERIFY(chipText());
        QQuickItem* chip = chipText();
        QTest::mouseClick(quick, Qt::LeftButton, {}, chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
        auto* field = quick->findChild<QQuickItem*>(QStringLiteral("askField"));
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("Who am I waiting on?"));
        auto* send = quick->findChild<QQuickItem*>(QStringLiteral("askSend"));
        QVERIFY(send);
        QVERIFY(!send->isEnabled());
        const QColor fill = send->property("background").value<QQuickItem*>()->property("color").value<QColor>();
        QVERIFY2(fill.alphaF() < 0.5, qPrintable(fill.name(QColor::HexArgb)));
        QTest::mouseClick(quick, Qt::LeftButton, {}, send->mapToScene(QPointF(14, 14)).toPoint());
        QVERIFY(model->property("calls").toList().isEmpty());
    }
};

int main(int argc, char** argv) { return nimbra::app::testing::runHeadlessWebTest<ConversationViewTest>(argc, argv); }

#include "conversation_view_test.moc"
