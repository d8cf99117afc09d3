// The thread list and the reader in the real main window, over a store of a few hundred
// conversations, driven with keys, clicks and the wheel as a person drives them.
#include <algorithm>

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTextDocument>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "../support/Eventually.h"
#include "reader/MessageWeb.h"
#include "reader/StreamedText.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/HeldWorkers.h"
#include "support/LineBreaks.h"
#include "support/PageParts.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

using nimbra::testing::qtHangGuardMs;

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

constexpr int inboxSize = 650;  // two full pages and part of a third
constexpr double now = AppModelFixture::start;
constexpr int bigTableRows = 20'000;
constexpr int tallTableRows = 1'500;
const QColor marked(255, 0, 255);

std::string number(int n) { return std::to_string(n); }
// A square in the marked colour, to be found in the window.
std::string markedSquare(const std::string& id) {
    return "<div id=\"" + id + "\" style=\"width:40px;height:40px;background:#ff00ff\"></div>";
}

}  // namespace

class ThreadListViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<AppModelFixture> f_;
    AppModel* model_ = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
    MessageSummary spaced_, longMail_, hexLine_, trattoria_, bigTable_, tallTable_, thousandLines_, wideWords_, wideLink_, wideReport_;
    MessageSummary pictures_;  // what a selection is carried over
    // Long mails whose first text is not drawn, and a long table with a paragraph after it.
    MessageSummary styledReport_, preheaderReport_, statement_;
    std::vector<MessageSummary> thread_;  // one conversation of three messages
    std::vector<MessageSummary> tallThread_;  // a conversation with a very tall mail amid it

    QQuickItem* item(const char* name) const { return visibleNamed(window_, QLatin1String(name)); }
    std::vector<QQuickItem*> all(const char* name) const {
        std::vector<QQuickItem*> found;
        for (QQuickItem* candidate : items(window_))
            if (candidate->objectName() == QLatin1String(name) && candidate->isVisible()) found.push_back(candidate);
        return found;
    }
    QQuickItem* list() const { return item("threadList"); }
    // The text a rich text edit shows, without its markup.
    static QString shownText(QQuickItem* edit) {
        auto* document = edit->property("textDocument").value<QQuickTextDocument*>();
        return document ? document->textDocument()->toPlainText() : QString();
    }
    // Where a row stands in the list's viewport.
    double rowTop(QQuickItem* row) const { return row->mapToItem(list(), QPointF(0, 0)).y(); }
    // The rows the list shows, laid out as it draws them next, without those it has put aside
    // for reuse: after the list was emptied and filled again it places its rows only then.
    std::vector<QQuickItem*> shownRows() const {
        QMetaObject::invokeMethod(list(), "forceLayout");
        std::vector<QQuickItem*> rows;
        for (QQuickItem* candidate : items(window_))
            if (candidate->property("tracker").isValid() && shownByItsList(candidate)) rows.push_back(candidate);
        return rows;
    }
    // Where a view that scrolls stands and how it moves, said when a wait on it runs out.
    static QString motion(QQuickItem* view) {
        if (!view) return QStringLiteral("no view");
        QString said;
        for (const char* name : {"moving", "flicking", "dragging", "contentY", "originY", "contentHeight", "height",
                                 "verticalVelocity", "atYBeginning", "atYEnd", "count", "visible"})
            said += QStringLiteral("%1 %2; ").arg(QLatin1String(name), view->property(name).toString());
        return said;
    }
    // Whether a view that scrolls is at rest as the user sees it: its scroll bar, in sight
    // while the view moves, is gone again (without a scroll bar, the view does not move).
    static bool atRest(QQuickItem* view) {
        for (QQuickItem* bar : view->childItems())
            if (bar->inherits("QQuickScrollBar") && bar->property("orientation").toInt() == Qt::Vertical)
                return !bar->property("active").toBool();
        return !view->property("moving").toBool();
    }
    // Turns the wheel over a view by some notches and waits until the view has come to rest:
    // false when there is no view or it did not.
    bool wheel(QQuickItem* over, int notches) {
        if (!over) return false;
        const QPointF at = over->mapToScene(QPointF(over->width() / 2, over->height() / 2));
        QWheelEvent event(at, window_->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Each turn at its own moment: the window takes a repeated event for the same turn.
        static ulong moment = 0;
        event.setTimestamp(moment += 1000);
        QGuiApplication::sendEvent(window_, &event);
        const QPointer<QQuickItem> view(over);
        const bool stopped = QTest::qWaitFor([&] { return view && atRest(view); }, qtHangGuardMs);
        if (!stopped) qWarning("The view did not come to rest, its scroll bar still in sight: %s", qPrintable(motion(view)));
        drain();  // what the scrolling asked of the model lands
        return stopped;
    }
    // Turns the wheel over a view until the condition holds.
    template <typename Condition>
    bool scrollUntil(QQuickItem* view, Condition condition) {
        for (int i = 0; i < 200 && !condition(); ++i)
            if (!wheel(view, 10)) return false;
        return condition();
    }
    // The launch's first load, once.
    void ensureLoaded() {
        if (!model_->hasLoaded()) f_->await([this](auto done) { model_->start(done); });
    }
    void openInbox() {
        ensureLoaded();
        model_->select(std::nullopt);
        model_->open(Mailbox::scope(MailboxScope::role(FolderRole::inbox)));
        drain();
        QTRY_VERIFY(list() && list()->property("count").toInt() > 0);
    }
    // Opens the conversation of a mail in the inbox and gives its web view once the page
    // shows; null (the test failed) when it never does.
    QQuickItem* openMail(const MessageSummary& mail) {
        openInbox();
        model_->select(*f_->threadID(mail));
        QQuickItem* web = nullptr;
        const bool shows = QTest::qWaitFor([&] {
            return (web = item("messageWeb")) && web->property("ready").toBool() &&
                   web->property("shown") == web->property("published");
        }, qtHangGuardMs);
        if (!shows) QTest::qFail("the mail's page never showed", __FILE__, __LINE__);
        return shows ? web : nullptr;
    }
    // The answer of an expression about the page of a message web view, run in the app's
    // own script world; empty when the page gave none in time, or gave way meanwhile to the
    // page of another document.
    QString pageAnswer(QQuickItem* web, const QString& expression) {
        const QPointer<QObject> view = web->property("view").value<QObject*>();
        if (!view) return {};
        static int asked = 0;
        const QString prefix = QStringLiteral("answer %1 ").arg(++asked);
        QMetaObject::invokeMethod(view, "runJavaScript",
                                  Q_ARG(QString, QStringLiteral("document.title = '%1' + (%2);").arg(prefix, expression)),
                                  Q_ARG(quint32, 1));
        if (!QTest::qWaitFor([&] { return !view || view->property("title").toString().startsWith(prefix); }, qtHangGuardMs) ||
            !view)
            return {};
        return view->property("title").toString().mid(prefix.size());
    }
    // Clicks "Show the whole message" in the open conversation: one in sight, or else the
    // one at the end of the message, gone to by End.
    void showTheWholeMessage() {
        QTRY_VERIFY_WITH_TIMEOUT(item("showWholeMessage") != nullptr, qtHangGuardMs);
        QQuickItem* column = item("conversationColumn");
        const auto inSight = [&](QQuickItem* button) {
            const double top = button->mapToItem(column, QPointF(0, 0)).y();
            return top >= 0 && top + button->height() <= column->height();
        };
        // Once the beginning is all there and laid out: the end is where it stays.
        if (const reader::StreamedText* feed = feedOf(item("plainText")))
            QTRY_VERIFY_WITH_TIMEOUT(feed->caughtUp(), qtHangGuardMs);
        layOutAsDrawn();
        const auto shown = all("showWholeMessage");
        auto more = std::ranges::find_if(shown, inSight);
        QQuickItem* button = more != shown.end() ? *more : shown.back();
        if (!inSight(button)) {
            window_->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(window_, nimbra::testing::qtHangGuardMs));
            QTest::keyClick(window_, Qt::Key_End);
            QVERIFY2(QTest::qWaitFor([&] { return inSight(button) && settled(button); }, qtHangGuardMs),
                     qPrintable(QStringLiteral("the button at %1 in a column of %2 at %3 of %4")
                                                     .arg(button->mapToItem(column, QPointF(0, 0)).y())
                                                     .arg(column->height())
                                                     .arg(column->property("contentY").toDouble())
                                                     .arg(column->property("contentHeight").toDouble())));
        }
        QTest::mouseClick(window_, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(!item("showWholeMessage"), qtHangGuardMs);
    }
    // Where the window draws the marked square of the message shown, or an empty rectangle
    // when the page gave no answer.
    QRectF squareInWindow(QQuickItem* shown, const QString& id) {
        const QPointer<QQuickItem> web = shown;  // its card may be dropped while the page answers
        const QStringList box = pageAnswer(web, QStringLiteral("((r) => (r.left + scrollX) + ' ' + (r.top + scrollY) + ' ' + r.width)(") +
                                                    pageElement(id) + QStringLiteral(".getBoundingClientRect())"))
                                    .split(QLatin1Char(' '));
        if (box.size() != 3 || !web) return {};
        const double zoom = web->property("view").value<QObject*>()->property("zoomFactor").toDouble();
        const QPointF topLeft = web->mapToScene(QPointF(box[0].toDouble() * zoom, box[1].toDouble() * zoom));
        return {topLeft, QSizeF(box[2].toDouble() * zoom, box[2].toDouble() * zoom)};
    }
    // Lays out the window's columns and lists as the window does before it draws: a part of
    // a text just made stands at the top of its column until then, and the column is as
    // tall as it was.
    void layOutAsDrawn() const {
        const auto all = items(window_);
        for (auto candidate = all.rbegin(); candidate != all.rend(); ++candidate)  // the innermost first
            if ((*candidate)->inherits("QQuickBasePositioner") || (*candidate)->inherits("QQuickItemView"))
                QMetaObject::invokeMethod(*candidate, "forceLayout");
    }
    // The feed of a plain text view: what its parts show, drawn or not.
    static reader::StreamedText* feedOf(QQuickItem* view) { return view ? view->findChild<reader::StreamedText*>() : nullptr; }
    // Where what the open plain text shows differs from the message's text, or nothing.
    QString differenceFromText(const MessageSummary& message) const {
        QString expected = QString::fromStdString(model_->prepared().at(message.id).linkedText->text);
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // The text shows no blank line after its last.
        while (expected.endsWith(QLatin1Char('\n'))) expected.chop(1);
        QString shown = feedOf(item("plainText"))->shownText();
        while (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
        if (shown == expected) return {};
        qsizetype at = 0;
        while (at < shown.size() && at < expected.size() && shown[at] == expected[at]) ++at;
        return QStringLiteral("%1 units shown of %2, first apart at %3: \"%4\" for \"%5\"")
            .arg(shown.size()).arg(expected.size()).arg(at)
            .arg(shown.mid(std::max<qsizetype>(0, at - 10), 20), expected.mid(std::max<qsizetype>(0, at - 10), 20));
    }
    // The parts of the open plain text drawn in the window, top to bottom.
    std::vector<QQuickItem*> drawnPlainParts() const {
        std::vector<QQuickItem*> parts = all("plainTextPart");
        std::ranges::sort(parts, {}, [](QQuickItem* part) { return part->mapToScene(QPointF(0, 0)).y(); });
        return parts;
    }
    // The whole of the open plain text is shown, and its notice gone.
    bool plainTextWhole() const {
        const reader::StreamedText* feed = feedOf(item("plainText"));
        return feed && feed->caughtUp() && !visibleWithText(window_, "QQuickText", QStringLiteral("This message is long: only its beginning is shown."));
    }
    // What is wrong with the order of the long log as drawn now, or nothing: each part drawn
    // goes on with the line after the last of the part above it, below it, and while the
    // text is still coming, the notice says so.
    QString plainTextOutOfOrder() const {
        static const QRegularExpression lineNumber(QStringLiteral("^line (\\d+) "));
        layOutAsDrawn();
        int previous = -1;
        double bottom = -1e9;
        for (QQuickItem* part : drawnPlainParts()) {
            const QStringList lines = shownText(part).split(QLatin1Char('\n'));
            const double top = part->mapToScene(QPointF(0, 0)).y();
            if (top < bottom - 0.5) return QStringLiteral("a part drawn over the one above it (%1 < %2)").arg(top).arg(bottom);
            bottom = top + part->height();
            for (const QString& line : lines) {
                const auto match = lineNumber.match(line);
                if (!match.hasMatch()) continue;  // the last line
                const int number = match.captured(1).toInt();
                if (previous >= 0 && number != previous + 1) return QStringLiteral("line %1 follows line %2").arg(number).arg(previous);
                previous = number;
            }
        }
        const reader::StreamedText* feed = feedOf(item("plainText"));
        if (!(feed && feed->caughtUp()) &&
            !visibleWithText(window_, "QQuickText", QStringLiteral("This message is long: only its beginning is shown.")))
            return QStringLiteral("no notice while the text is still coming");
        return {};
    }
    // How what the clipboard holds differs from what was to be copied, or nothing.
    static QString copyDifference(const QString& expected) {
        const QString copied = QGuiApplication::clipboard()->text();
        if (copied == expected) return {};
        return QStringLiteral("%1 units copied of %2: \"%3…%4\"")
            .arg(copied.size()).arg(expected.size()).arg(copied.left(30), copied.right(30));
    }
    // Clicks amid what is in sight of a mail's page, which takes the keys, and waits for the
    // page to have had the click: the engine gets the mouse apart from the scripts run in the
    // page, and the keys typed next must find the page holding the focus.
    void clickInPage(QQuickItem* web) {
        QQuickItem* column = item("conversationColumn");
        const QRectF sight = web->mapRectToScene(web->boundingRect()) & column->mapRectToScene(column->boundingRect());
        QVERIFY(!sight.isEmpty());
        QCOMPARE(pageAnswer(web, QStringLiteral("window.testClicks = 0, document.addEventListener('click', () => ++window.testClicks, true), 0")),
                 QStringLiteral("0"));
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_, nimbra::testing::qtHangGuardMs));
        QTest::mouseClick(window_, Qt::LeftButton, {}, sight.center().toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(pageAnswer(web, QStringLiteral("window.testClicks + ' ' + document.hasFocus()")), QStringLiteral("1 true"),
                                  qtHangGuardMs);
    }
    // What Ctrl+C puts on the clipboard now; empty when it puts nothing there.
    QString copied() {
        const QString before = QStringLiteral("copied before");
        QGuiApplication::clipboard()->setText(before);
        QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
        if (!QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() != before; }, qtHangGuardMs)) return {};
        return QGuiApplication::clipboard()->text();
    }
    // Selects by dragging the mouse from one place of the window to another.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(window_, Qt::LeftButton, {}, from);
        QTest::mouseMove(window_, from + QPoint(0, 8));
        QTest::mouseMove(window_, to);
        QTest::mouseRelease(window_, Qt::LeftButton, {}, to);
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
        for (int i = 1; i <= inboxSize; ++i)
            f_->insert(FolderRole::inbox, std::uint32_t(i),
                       mailFrom(number(i) + "@x", "Newsletter " + number(i), "News <news@example.org>", now - 3600.0 * i));
        // Read conversations in the archive.
        for (int i = 1; i <= 3; ++i) {
            Mail m = mailFrom("arch" + number(i) + "@x", "Filed " + number(i), "Sam <sam@example.net>", now - 9e5 - i);
            m.flags = {"\\Seen"};
            f_->insert(FolderRole::archive, std::uint32_t(i), m);
        }
        // Mail the reader shows, newer than the newsletters.
        trattoria_ = f_->insert(FolderRole::inbox, 1001, mailFrom("t@x", "Dinner at the trattoria", "Ann <ann@example.com>", now - 60));
        f_->saveBody(trattoria_, "Subject: Dinner at the trattoria\r\n", "See you at eight.\r\n");
        spaced_ = f_->insert(FolderRole::inbox, 1002, mailFrom("s@x", "Table of figures", "Kim <kim@example.com>", now - 50));
        f_->saveBody(spaced_, "Subject: Table of figures\r\n", "Column A    Column B\r\n\tindented by a tab\r\n");
        longMail_ = f_->insert(FolderRole::inbox, 1003, mailFrom("l@x", "A very long log", "Ops <ops@example.com>", now - 40));
        std::string log;
        for (int line = 0; log.size() < 2'500'000; ++line) log += "line " + number(line) + "  of the nightly job's output\r\n";
        log += "the last line\r\n";
        f_->saveBody(longMail_, "Subject: A very long log\r\n", log);
        // A thousand lines of 40 bytes: shown whole at once, in three parts.
        thousandLines_ = f_->insert(FolderRole::inbox, 1016, mailFrom("k@x", "A thousand lines", "Ops <ops@example.com>", now - 42));
        std::string thousand;
        for (int line = 1; line <= 1000; ++line) thousand += "line " + std::string(4 - number(line).size(), '0') + number(line) + " of the forty-byte test mail.\r\n";
        f_->saveBody(thousandLines_, "Subject: A thousand lines\r\n", thousand);
        // Wide mail (a table of 60 columns) that ends in many rows: a paragraph of 150 words,
        // and a long link; a marked square ends the last row of each.
        std::string wideTable = "<p>Here are the figures for every region.</p><table>";
        for (int row = 0; row < 4; ++row) {
            wideTable += "<tr>";
            for (int column = 0; column < 60; ++column) wideTable += "<td style=\"border:1px solid #888\">Col " + number(column) + "</td>";
            wideTable += "</tr>";
        }
        wideTable += "</table>";
        const std::string endSquare = "<span id=\"end\" style=\"display:inline-block;width:14px;height:14px;background:#ff00ff\"></span>";
        std::string words;
        for (int word = 1; word <= 150; ++word) words += "word" + std::string(3 - number(word).size(), '0') + number(word) + " ";
        std::string url = "https://example.com/";
        for (int segment = 1; segment <= 40; ++segment) url += "segment" + number(segment) + "/";
        const std::string htmlType = "Content-Type: text/html\r\n";
        wideWords_ = f_->insert(FolderRole::inbox, 1017, mailFrom("ww@x", "Figures and a long word", "Figures <f@example.com>", now - 43));
        f_->saveBody(wideWords_, "Subject: Figures and a long word\r\n" + htmlType, wideTable + "<p>" + words + "WORDS-END. " + endSquare + "</p>\r\n");
        wideLink_ = f_->insert(FolderRole::inbox, 1018, mailFrom("wl@x", "Figures and a long link", "Figures <f@example.com>", now - 44));
        f_->saveBody(wideLink_, "Subject: Figures and a long link\r\n" + htmlType,
                     wideTable + "<p><a href=\"" + url + "\">" + url + "URL-END</a>" + endSquare + "</p>\r\n");
        // The same figures and paragraph after hundreds of kilobytes of notes: its beginning shows
        // first, and the whole on request.
        wideReport_ = f_->insert(FolderRole::inbox, 1019, mailFrom("wr@x", "Figures and a long report", "Figures <f@example.com>", now - 46));
        std::string notes;
        for (int note = 1; notes.size() < 300'000; ++note)
            notes += "<p>Note " + number(note) + ": the figures of this region were checked twice.</p>\r\n";
        f_->saveBody(wideReport_, "Subject: Figures and a long report\r\n" + htmlType,
                     wideTable + notes + "<p>" + words + "WORDS-END. " + endSquare + "</p>\r\n");
        // The same notes after text that is not drawn: a style sheet, a hidden preheader.
        const std::string lastWords = "<p>LAST-WORDS of the report.</p>\r\n";
        styledReport_ = f_->insert(FolderRole::inbox, 1024, mailFrom("sr@x", "A styled report", "Figures <f@example.com>", now - 47));
        f_->saveBody(styledReport_, "Subject: A styled report\r\n" + htmlType,
                     "<style>p { margin: 6px 0; } .note { color: #333; }</style><p>FIRST-WORDS of the report.</p>" + notes + lastWords);
        preheaderReport_ = f_->insert(FolderRole::inbox, 1025, mailFrom("pr@x", "A report with a preheader", "Figures <f@example.com>", now - 48));
        f_->saveBody(preheaderReport_, "Subject: A report with a preheader\r\n" + htmlType,
                     "<div style=\"display:none;max-height:0;overflow:hidden\">Your figures are in: read on.</div>"
                     "<p>FIRST-WORDS of the report.</p>" + notes + lastWords);
        // A mail with remote pictures, between its first and its last words.
        const std::string opening = "<p>FIRST-WORDS of the report.</p>";
        const std::string closing = "<p>LAST-WORDS of the report.</p>\r\n";
        pictures_ = f_->insert(FolderRole::inbox, 1023, mailFrom("pi@x", "Spring pictures", "Shop <shop@example.com>", now - 51));
        f_->saveBody(pictures_, "Subject: Spring pictures\r\n" + htmlType,
                     opening + "<p><img src=\"https://pictures.example/spring.png\" width=\"200\" height=\"60\"></p>" +
                         "<p>The spring range is in the shops.</p>" + closing);
        hexLine_ = f_->insert(FolderRole::inbox, 1015, mailFrom("h@x", "A key dump", "Ops <ops@example.com>", now - 45));
        std::string hex;
        while (hex.size() < 640 * 1024) hex += "0123456789abcdef";
        f_->saveBody(hexLine_, "Subject: A key dump\r\n", "The key follows.\r\n" + hex + "\r\nThat is all.\r\n");
        bigTable_ = f_->insert(FolderRole::inbox, 1010, mailFrom("b@x", "Every order of the year", "Shop <shop@example.com>", now - 70));
        // Its first row holds a square of its own colour, to be seen where it is drawn.
        std::string table = "<table>";
        for (int row = 0; row < bigTableRows; ++row)
            table += "<tr><td>Order " + number(row) + (row == 0 ? markedSquare("first") : "") + "</td><td>" +
                     std::string(120, 'x') + "</td><td>9.99</td></tr>\r\n";
        f_->saveBody(bigTable_, "Subject: Every order of the year\r\nContent-Type: text/html\r\n", table + "</table>\r\n");
        statement_ = f_->insert(FolderRole::inbox, 1026, mailFrom("st@x", "Your statement", "Shop <shop@example.com>", now - 71));
        f_->saveBody(statement_, "Subject: Your statement\r\nContent-Type: text/html\r\n",
                     "<p>FIRST-WORDS of the statement.</p>" + table + "</table><p>LAST-WORDS of the statement.</p>\r\n");
        // Shown whole at once (not cut), and far taller than a picture may be drawn; its
        // last row holds a marked square.
        tallTable_ = f_->insert(FolderRole::inbox, 1011, mailFrom("tt@x", "Every row of the ledger", "Shop <shop@example.com>", now - 80));
        std::string ledger = "<table>";
        for (int row = 1; row <= tallTableRows; ++row)
            ledger += "<tr><td>Row " + number(row) + (row == tallTableRows ? markedSquare("last") : "") + "</td><td>" +
                      std::string(60, 'y') + "</td></tr>\r\n";
        f_->saveBody(tallTable_, "Subject: Every row of the ledger\r\nContent-Type: text/html\r\n", ledger + "</table>\r\n");
        // The same between two short messages, the last of which holds a marked square.
        for (int i = 0; i < 3; ++i) {
            Mail m = mailFrom("tl" + number(i) + "@x", i ? "Re: The stock list" : "The stock list", "Shop <shop@example.com>",
                              now - 90 + i);
            if (i) m.references = "<tl0@x>";
            m.flags = {"\\Seen"};
            tallThread_.push_back(f_->insert(FolderRole::inbox, std::uint32_t(1012 + i), m));
        }
        const std::string html = "Subject: Re: The stock list\r\nContent-Type: text/html\r\n";
        f_->saveBody(tallThread_[0], html, "<p>The list follows.</p>\r\n");
        f_->saveBody(tallThread_[1], html, ledger + "</table>\r\n");
        f_->saveBody(tallThread_[2], html, "<p>Thanks, that is all of it.</p>" + markedSquare("end") + "\r\n");
        for (int i = 0; i < 3; ++i) {
            Mail m = mailFrom("c" + number(i) + "@x", i ? "Re: Plans" : "Plans", "Dana <dana@example.com>", now - 30 + i);
            if (i) m.references = "<c0@x>";
            m.flags = {"\\Seen"};
            thread_.push_back(f_->insert(FolderRole::inbox, std::uint32_t(1004 + i), m));
            f_->saveBody(thread_.back(), "Subject: Plans\r\n", "Message " + number(i) + " of the plans.\r\n" +
                                                                    std::string(12, '\n') + "The end.\r\n");
        }
        f_->prefs->setMarkRead(MarkReadMode::manually);
        f_->prefs->setExpandAll(true);

        // The model with its key monitor, as the application has it.
        f_->adjust = [](AppModelEnvironment& environment) { environment.installKeyMonitor = true; };
        model_ = &f_->makeModel();

        // The window comes up before the first load, as at every launch.
        AppShell::shared().setModel(model_);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        window_ = loadMainWindow(*engine_);
        QVERIFY(window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_, nimbra::testing::qtHangGuardMs));
    }

    // Whatever a test left open, also one that failed midway, is closed before the next
    // begins: no palette, no conversation, and no page of a message web view still at work.
    void cleanup() {
        if (!model_) return;
        model_->setPalette(std::nullopt);
        model_->select(std::nullopt);
        drain();
        QTRY_VERIFY(all("messageWeb").empty() && !item("conversationColumn"));
    }

    void cleanupTestCase() {
        engine_.reset();
        AppShell::shared().setModel(nullptr);
        f_.reset();
    }

    // Before the first load the window does not know the accounts: it never says there
    // are none.
    void nothingClaimsThereIsNoAccountBeforeTheFirstLoad() {
        QVERIFY(!model_->hasLoaded());
        QVERIFY(model_->accounts().empty());
        const auto noAccountShown = [this] {
            return visibleText(window_, QStringLiteral("Add an account to begin")) || item("emptyAddAccount") ||
                   item("sidebarAddAccount");
        };
        QVERIFY(!noAccountShown());
        picture(QStringLiteral("launch-before-load.png"));
        ensureLoaded();
        QVERIFY(model_->hasLoaded());
        QVERIFY(!noAccountShown());
        QTRY_VERIFY(list() && list()->property("count").toInt() > 0);
    }

    // Ctrl K, a word, Return: the search's first result is selected and its conversation
    // opens in the reader.
    void aSearchsFirstResultOpens() {
        ensureLoaded();
        window_->requestActivate();
        QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(item("paletteField") && item("paletteField")->hasActiveFocus());
        for (const char c : std::string("trattoria")) QTest::keyClick(window_, c);
        QTest::keyClick(window_, Qt::Key_Return);
        const std::string id = *f_->threadID(trattoria_);
        QTRY_COMPARE(model_->selectedThreadID(), std::optional<std::string>(id));
        QTRY_COMPARE(model_->conversationKey(), std::optional<std::string>(id));
        QQuickItem* column = nullptr;
        QTRY_VERIFY((column = item("conversationColumn")) && column->property("count").toInt() == 1);
        QTRY_VERIFY(!visibleText(window_, QStringLiteral("Opening\u2026")));
        QTRY_VERIFY(visibleText(window_, QStringLiteral("Dinner at the trattoria")));
        QTest::qWait(400);  // the reader's arrival
        picture(QStringLiteral("search-result-open.png"));
    }

    // A search too long for the header beside the reader is cut, and its result count stands
    // beside it whole, drawn over no letter of it. As in the app, the search takes a moment:
    // the window draws the query whole as the title, with no count, before the results come;
    // then the count appears and the reader opens beside the list at once, before the window
    // lays out again.
    void aLongSearchsCountStandsBesideIt() {
        openInbox();
        window_->requestActivate();
        QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(item("paletteField") && item("paletteField")->hasActiveFocus());
        for (const char c : std::string("dinner at the trattoria dinner at the trattoria dinner at the trattoria"))
            QTest::keyClick(window_, c);
        HeldWorkers busy;
        QTRY_VERIFY(busy.holding());
        QTest::keyClick(window_, Qt::Key_Return);
        QQuickItem *title = nullptr, *count = nullptr;
        QTRY_VERIFY((title = item("listTitle")) && title->property("text").toString().contains(QStringLiteral("trattoria")) &&
                    title->width() >= title->implicitWidth() && !item("listCount"));
        busy.letGo();
        QTRY_COMPARE(model_->selectedThreadID(), f_->threadID(trattoria_));
        QTRY_VERIFY((title = item("listTitle")) && (count = item("listCount")) && count->property("text") == QStringLiteral("1"));
        QVERIFY(QTest::qWaitFor([&] { return settled(title) && settled(count); }, qtHangGuardMs));
        layOutAsDrawn();
        const QRectF query = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
        const QRectF number = count->mapRectToScene(QRectF(0, 0, count->property("contentWidth").toDouble(), count->height()));
        QVERIFY2(title->property("truncated").toBool(), "the query fits: nothing is tested");
        QVERIFY2(number.left() >= query.right() && count->width() >= count->property("contentWidth").toDouble(),
                 qPrintable(QStringLiteral("the query drawn from %1 to %2, the count from %3 to %4 in %5")
                                .arg(query.left()).arg(query.right()).arg(number.left()).arg(number.right()).arg(count->width())));
        model_->select(std::nullopt);
        openInbox();
    }

    // Scrolling to the end of the list loads the next page (as many conversations as the
    // first, in the same order), until the oldest conversation; then nothing more loads.
    void theListReachesItsOldestConversation() {
        openInbox();
        QCOMPARE(list()->property("count").toInt(), 300);
        const int all = inboxSize + 16;  // the newsletters and the sixteen conversations the reader shows
        const bool reached = scrollUntil(list(), [&] {
            return list()->property("count").toInt() == all && list()->property("atYEnd").toBool();
        });
        QVERIFY(reached);
        QCOMPARE(model_->listPages(), 3);
        QCOMPARE(model_->threads().back().subject, "Newsletter " + number(inboxSize));
        // On a loaded machine the end can be reached before the last page's rows are laid
        // out; a person scrolls on until the oldest one shows.
        const QString oldest = QString::fromStdString("Newsletter " + number(inboxSize));
        QVERIFY(scrollUntil(list(), [&] { return visibleText(window_, oldest) != nullptr; }));
        QVERIFY(wheel(list(), 10));
        drain();
        QCOMPARE(list()->property("count").toInt(), all);  // nothing further
        QCOMPARE(model_->listPages(), 3);
        picture(QStringLiteral("list-oldest.png"));
    }

    // Rows that scroll out of sight are kept for the rows that scroll in, so scrolling
    // makes and destroys no row items; each row still shows its own conversation.
    void scrolledRowsAreReused() {
        openInbox();
        std::vector<QPointer<QQuickItem>> seen;
        int destroyed = 0;
        const auto watchRows = [&] {
            for (QQuickItem* row : list()->property("contentItem").value<QQuickItem*>()->childItems()) {
                if (!row->property("tracker").isValid()) continue;
                if (std::find(seen.begin(), seen.end(), row) != seen.end()) continue;
                seen.emplace_back(row);
                connect(row, &QObject::destroyed, this, [&destroyed] { ++destroyed; });
            }
        };
        watchRows();
        const std::size_t first = seen.size();
        QVERIFY(first > 0);
        for (int i = 0; i < 30; ++i) {
            QVERIFY(wheel(list(), 3));
            watchRows();
        }
        QVERIFY(list()->property("contentY").toDouble() > 3 * list()->height());
        QCOMPARE(destroyed, 0);
        QVERIFY2(seen.size() <= 2 * first, qPrintable(QStringLiteral("%1 rows made for %2 in sight").arg(seen.size()).arg(first)));
        // A reused row shows the conversation it now stands for.
        int checked = 0;
        for (const QPointer<QQuickItem>& row : seen) {
            if (!row || !row->isVisible()) continue;
            const std::string id = row->property("threadID").toString().toStdString();
            const auto& threads = model_->threads();
            const auto thread = std::find_if(threads.begin(), threads.end(), [&](const auto& t) { return t.id() == id; });
            QVERIFY(thread != threads.end());
            std::vector<QQuickItem*> inside;
            collect(row, inside);
            const auto subject = std::find_if(inside.begin(), inside.end(), [](QQuickItem* item) {
                return item->objectName() == QLatin1String("wideSubject") && item->isVisible();
            });
            QVERIFY(subject != inside.end());
            QCOMPARE((*subject)->property("text").toString(), QString::fromStdString(thread->subject));
            ++checked;
        }
        QVERIFY(checked > 0);
        for (const QPointer<QQuickItem>& row : seen)
            if (row) disconnect(row, &QObject::destroyed, this, nullptr);
    }

    // New mail keeps the list where the user scrolled it, the selection, and an open menu.
    void newMailKeepsThePlaceTheSelectionAndAnOpenMenu() {
        openInbox();
        QVERIFY(scrollUntil(list(), [this] { return list()->property("contentY").toDouble() > 1000; }));
        // A row in the middle of the view, selected, with its menu open.
        QString id;
        for (QQuickItem* candidate : shownRows()) {
            const QPointF at = candidate->mapToItem(list(), QPointF(0, candidate->height() / 2));
            if (at.y() > list()->height() * 0.4 && at.y() < list()->height() * 0.6) id = candidate->property("threadID").toString();
        }
        QVERIFY(!id.isEmpty());
        model_->select(id.toStdString());
        drain();
        QVERIFY(QTest::qWaitFor([&] { return settled(threadRow(window_, id.toStdString())); }, qtHangGuardMs));  // once the reader has arrived
        QQuickItem* row = threadRow(window_, id.toStdString());
        QVERIFY(row);
        const double before = rowTop(row);
        QTest::mouseClick(window_, Qt::RightButton, {}, row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
        QTRY_VERIFY(menuItem(window_, QStringLiteral("Archive")));

        f_->insert(FolderRole::inbox, 5000, mailFrom("new@x", "Just arrived", "Lee <lee@example.com>", now - 1));
        f_->reload();
        QCOMPARE(model_->threads().front().subject, std::string("Just arrived"));
        QCOMPARE(threadRow(window_, id.toStdString()), row);  // the same row, not a new one
        QCOMPARE(rowTop(row), before);
        QVERIFY(menuItem(window_, QStringLiteral("Archive")));
        QCOMPARE(model_->selectedThreadID(), std::optional<std::string>(id.toStdString()));
        picture(QStringLiteral("list-after-new-mail.png"));
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!menuItem(window_, QStringLiteral("Archive")));
        model_->select(std::nullopt);
        drain();
    }

    // New mail that joins the first date group while the list is scrolled a little way down,
    // its header just above the view or further, leaves the rows in sight where they are.
    void newMailAtTheTopKeepsTheRowsInSight_data() {
        QTest::addColumn<int>("below");  // how far the list's top is above the view
        for (int below : {100, 200, 300, 358, 400})
            QTest::newRow(qPrintable(QString::number(below))) << below;
    }
    void newMailAtTheTopKeepsTheRowsInSight() {
        QFETCH(int, below);
        static std::uint32_t uid = 5300;
        openInbox();
        list()->setProperty("contentY", list()->property("originY").toDouble() + below);
        layOutAsDrawn();
        QQuickItem* row = nullptr;
        for (QQuickItem* candidate : shownRows())
            if (rowTop(candidate) > list()->height() / 3 && rowTop(candidate) < list()->height() * 2 / 3) row = candidate;
        QVERIFY(row);
        const double rowAt = rowTop(row);
        ++uid;
        f_->insert(FolderRole::inbox, uid,
                   mailFrom(number(int(uid)) + "@x", "Came in at the top", "Lee <lee@example.com>", now - 2 + 0.001 * (uid - 5300)));
        f_->reload();
        layOutAsDrawn();
        QCOMPARE(rowTop(row), rowAt);
    }

    // A row clicked low in a wide list stays in view once the reader opens beside the list
    // and the rows grow to two lines.
    void theSelectedRowStaysInViewAsTheReaderOpens() {
        openInbox();
        QTRY_VERIFY(!item("reader"));
        QQuickItem* low = nullptr;
        for (QQuickItem* candidate : shownRows()) {
            const double y = rowTop(candidate);
            if (y > list()->height() * 0.8 && y + candidate->height() < list()->height()) low = candidate;
        }
        QVERIFY(low);
        const std::string id = low->property("threadID").toString().toStdString();
        QTest::mouseClick(window_, Qt::LeftButton, {}, low->mapToScene(QPointF(low->width() / 3, low->height() / 2)).toPoint());
        QTRY_COMPARE(model_->selectedThreadID(), std::optional<std::string>(id));
        QTRY_VERIFY(item("reader"));
        QTRY_COMPARE(threadRow(window_, id)->height(), 54.0);
        QVERIFY(QTest::qWaitFor([&] { return settled(threadRow(window_, id)); }, qtHangGuardMs));  // once the reader has arrived
        QQuickItem* row = threadRow(window_, id);
        QVERIFY(row);
        QVERIFY2(rowTop(row) >= 0 && rowTop(row) + row->height() <= list()->height(),
                 qPrintable(QString::number(rowTop(row))));
        picture(QStringLiteral("selected-row-in-view.png"));
        model_->select(std::nullopt);
        drain();
    }

    // Starring or marking read changes the header: the open cards stay as they are, and
    // so does the reader's place.
    void aFlagChangeLeavesTheReaderAsItIs() {
        openInbox();
        model_->select(*f_->threadID(thread_.front()));
        QQuickItem* column = nullptr;
        QTRY_VERIFY((column = item("conversationColumn")) && column->property("count").toInt() == 3);
        // The message cards, each once its body shows.
        const auto cardsShown = [this] {
            std::vector<QQuickItem*> cards;
            for (QQuickItem* candidate : items(window_))
                if (candidate->property("messageID").isValid() && candidate->property("webHeight").isValid() &&
                    candidate->property("hasBody").toBool())
                    cards.push_back(candidate);
            return cards;
        };
        QTRY_COMPARE(cardsShown().size(), std::size_t(3));
        std::vector<QPointer<QQuickItem>> cards;
        for (QQuickItem* card : cardsShown()) cards.emplace_back(card);
        QVERIFY(scrollUntil(column, [column] { return column->property("contentY").toDouble() > 0; }));
        const double place = column->property("contentY").toDouble();

        window_->requestActivate();
        QTest::keyClick(window_, Qt::Key_S);  // star
        drain();
        f_->reload();
        QVERIFY(model_->selectedThread() && model_->selectedThread()->flagged);
        QTest::keyClick(window_, Qt::Key_U);  // and mark unread
        drain();
        f_->reload();
        QVERIFY(model_->selectedThread()->unreadCount > 0);
        for (const auto& card : cards) QVERIFY(card);  // not rebuilt
        QCOMPARE(column->property("contentY").toDouble(), place);
        model_->select(std::nullopt);
        drain();
    }

    // Archive lists read conversations: no number beside its title, as an inbox without
    // unread mail shows none.
    void theNumberBesideTheTitleCountsUnreadConversations() {
        model_->open(Mailbox::scope(MailboxScope::role(FolderRole::archive)));
        drain();
        QTRY_COMPARE(list()->property("count").toInt(), 3);
        QTRY_COMPARE(item("listTitle")->property("text").toString(), QStringLiteral("Archive"));
        QVERIFY(!item("listCount"));
        openInbox();
        QTRY_VERIFY(item("listCount"));
        QCOMPARE(item("listCount")->property("text").toString(), QString::number(model_->scopedUnread()));
    }

    // A search says nothing about its results until its answer is in: no "No matches"
    // before the rows of a search that finds some; and the number beside its title is
    // the number of results, read or not.
    void aSearchSaysNothingBeforeItsAnswer_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("results");
        QTest::newRow("finds read conversations") << QStringLiteral("Filed") << 3;
        QTest::newRow("finds nothing") << QStringLiteral("zebracrossing") << 0;
    }
    void aSearchSaysNothingBeforeItsAnswer() {
        QFETCH(QString, words);
        QFETCH(int, results);
        openInbox();
        const QString noMatches = QStringLiteral("No matches");
        bool saidNoMatches = false;
        const auto look = [&] { saidNoMatches = saidNoMatches || visibleText(window_, noMatches); };
        QObject watching;  // every frame while the test runs
        QObject::connect(window_, &QQuickWindow::afterAnimating, &watching, look);
        model_->open(Mailbox::search(words.toStdString()));
        look();  // at once, before any answer
        if (results > 0) {
            QTRY_VERIFY(list() && list()->property("count").toInt() == results);
            QVERIFY(!saidNoMatches);
            // The number of results, not of unread ones (these are all read).
            QTRY_VERIFY(item("listCount"));
            QCOMPARE(item("listCount")->property("text").toString(), QString::number(results));
        } else {
            QTRY_VERIFY(visibleText(window_, noMatches));
            QVERIFY(!item("listCount"));
        }
        openInbox();
    }

    // A check for mail that ends at once, as an idle app's checks do, leaves the refresh
    // button and the status mark in place and starts no animation; one that takes a
    // moment shows both spinners.
    void onlyACheckForMailThatTakesAMomentSpins() {
        openInbox();
        auto named = [this](const char* name) -> QQuickItem* {
            for (QQuickItem* candidate : items(window_))
                if (candidate->objectName() == QLatin1String(name)) return candidate;
            return nullptr;
        };
        auto spinning = [](QQuickItem* spinner) {
            for (QQuickItem* child : spinner->childItems())
                if (child->inherits("QQuickBusyIndicator")) return child->property("running").toBool() && child->isVisible();
            return false;
        };
        QQuickItem* listSpinner = named("listSyncSpinner");
        QQuickItem* railSpinner = named("railSyncSpinner");
        QVERIFY(listSpinner && railSpinner);
        // Moves the app's time on until the check has ended. A check waits for the account's
        // own attempt, which runs on its session's thread, not on the workers: on a busy
        // machine the attempt may still be under way once they are done, and the check then
        // polls on; left so, it would spin on through the tests that follow.
        const auto checkEnded = [this] {
            return QTest::qWaitFor([this] {
                drain();
                f_->time->advance(1);
                return !model_->isSyncing();
            }, qtHangGuardMs);
        };

        model_->refresh();
        QVERIFY(model_->isSyncing());
        QVERIFY(item("refreshButton"));
        QVERIFY(!spinning(listSpinner) && !spinning(railSpinner));
        QVERIFY(checkEnded());
        QVERIFY(item("refreshButton"));
        QVERIFY(!spinning(listSpinner) && !spinning(railSpinner));

        model_->refresh();
        QTRY_VERIFY(spinning(listSpinner) && spinning(railSpinner));
        QVERIFY(!item("refreshButton"));
        QVERIFY(checkEnded());
        QTRY_VERIFY(item("refreshButton"));
        QVERIFY(!spinning(listSpinner) && !spinning(railSpinner));
    }

    // Space, Shift+Space, Page Up, Page Down, Home and End page through the open
    // conversation, as typed in the window; the selection stays.
    void pagingKeysScrollTheOpenConversation() {
        openInbox();
        const std::string id = *f_->threadID(longMail_);
        model_->select(id);
        drain();
        QQuickItem* column = nullptr;
        QTRY_VERIFY((column = item("conversationColumn")) && column->property("count").toInt() == 1);
        QTRY_VERIFY(column->property("contentHeight").toDouble() > 4 * column->height());
        window_->requestActivate();
        const auto at = [column] { return column->property("contentY").toDouble(); };
        const auto top = [column] { return column->property("atYBeginning").toBool(); };
        const auto bottom = [column] { return column->property("atYEnd").toBool(); };
        QVERIFY(top());
        struct Step {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int pages;  // +1 a page on, -1 a page back, 0 to an end
        };
        for (const Step step : {Step{Qt::Key_Space, {}, 1}, Step{Qt::Key_Space, {}, 1}, Step{Qt::Key_Space, Qt::ShiftModifier, -1},
                                Step{Qt::Key_PageDown, {}, 1}, Step{Qt::Key_PageUp, {}, -1}, Step{Qt::Key_End, {}, 0},
                                Step{Qt::Key_Home, {}, 0}}) {
            const double before = at();
            QTest::keyClick(window_, step.key, step.modifiers);
            const QString what = QKeySequence(step.key | step.modifiers).toString();
            if (step.pages > 0)
                QTRY_VERIFY2(at() > before + column->height() / 2, qPrintable(what));
            else if (step.pages < 0)
                QTRY_VERIFY2(at() < before - column->height() / 2, qPrintable(what));
            else if (step.key == Qt::Key_End)
                QTRY_VERIFY2(bottom(), qPrintable(what));
            else
                QTRY_VERIFY2(top(), qPrintable(what));
            QCOMPARE(model_->selectedThreadID(), std::optional<std::string>(id));
        }
        model_->select(std::nullopt);
        drain();
    }

    // With no conversation open, End and Home go to the last and the first conversation.
    void homeAndEndGoToTheEndsOfTheList() {
        openInbox();
        window_->requestActivate();
        // The last row shown: selecting it may bring the next page in.
        const std::string last = model_->threads().back().id();
        QTest::keyClick(window_, Qt::Key_End);
        QTRY_COMPARE(model_->selectedThreadID(), std::optional<std::string>(last));
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!model_->selectedThreadID());
        QTest::keyClick(window_, Qt::Key_Home);
        QTRY_COMPARE(model_->selectedThreadID(), std::optional<std::string>(model_->threads().front().id()));
        model_->select(std::nullopt);
        drain();
    }

    // Plain-text mail keeps its spaces and tabs, wrapping long lines.
    void plainTextKeepsItsSpacing() {
        openInbox();
        model_->select(*f_->threadID(spaced_));
        QQuickItem* part = nullptr;
        QTRY_VERIFY((part = item("plainTextPart")) && !shownText(part).isEmpty());
        QVERIFY2(shownText(part).contains(QStringLiteral("Column A    Column B")), qPrintable(shownText(part)));
        QVERIFY(shownText(part).contains(QStringLiteral("\tindented by a tab")));
        picture(QStringLiteral("plain-text-spacing.png"));
        model_->select(std::nullopt);
        drain();
    }

    // A message of megabytes of text shows its beginning at once, with the notice at its
    // end; the rest follows when the user asks, and reads in order at every moment while it
    // comes: the parts drawn follow one another line after line, without a gap or one drawn
    // over another, at the end where the text grows and at the top after Home, and the
    // notice stays until the last line is there. No text item ever holds much more than a part.
    void aLongPlainTextReadsInOrderWhileTheWholeComes() {
        openInbox();
        model_->select(*f_->threadID(longMail_));
        QTRY_VERIFY_WITH_TIMEOUT(item("showWholeMessage") != nullptr, qtHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(!all("plainTextPart").empty(), qtHangGuardMs);
        // The parts in the places they are drawn at (a part made a moment ago is placed at the
        // next layout), and the first filled.
        QTRY_VERIFY_WITH_TIMEOUT((layOutAsDrawn(), shownText(drawnPlainParts().front())
                                                       .startsWith(QStringLiteral("line 0  of the nightly job's output"))),
                                 qtHangGuardMs);
        picture(QStringLiteral("long-plain-text.png"));

        QStringList faults;
        int looks = 0;
        QTimer looking;
        QObject::connect(&looking, &QTimer::timeout, &looking, [&] {
            ++looks;
            const QString fault = plainTextOutOfOrder();
            if (!fault.isEmpty() && faults.size() < 5) faults << fault;
        });
        looking.start(20);
        showTheWholeMessage();
        // Read on at the end while it grows: the notice stays in sight where the text shown
        // ends, above the reply row, as lines are added; then from the top.
        QTest::keyClick(window_, Qt::Key_End);
        reader::StreamedText* feed = feedOf(item("plainText"));
        QVERIFY(feed && !feed->caughtUp());  // megabytes take many steps
        // A look after each step that adds parts, while the text is still coming: each look
        // is made whatever the machine's speed, the text cannot catch up unseen.
        int looked = 0;
        QString endFault;
        const auto endInSight = [&] {
            layOutAsDrawn();
            if (feed->caughtUp() || looked >= 20 || !endFault.isEmpty()) return;
            ++looked;
            QQuickItem* column = item("conversationColumn");
            QQuickItem* notice = visibleWithText(window_, "QQuickText", QStringLiteral("This message is long: only its beginning is shown."));
            if (!notice) {
                endFault = QStringLiteral("look %1: no notice").arg(looked);
                return;
            }
            const double top = notice->mapToItem(column, QPointF(0, 0)).y();
            const double lastLine = drawnPlainParts().back()->mapToItem(column, QPointF(0, drawnPlainParts().back()->height())).y();
            if (top < 0 || top + notice->height() > column->height() || top < lastLine)
                endFault = QStringLiteral("look %1: the notice at %2, the text ending at %3, in a column of %4")
                               .arg(looked).arg(top).arg(lastLine).arg(column->height());
        };
        {
            QObject eachStep;  // its looks not yet made go with it
            connect(feed->partsModel(), &QAbstractItemModel::rowsInserted, &eachStep, endInSight, Qt::QueuedConnection);
            QTRY_VERIFY_WITH_TIMEOUT(looked >= 20 || !endFault.isEmpty() || feed->caughtUp(), qtHangGuardMs);
        }
        QVERIFY2(endFault.isEmpty(), qPrintable(endFault));
        QVERIFY2(looked >= 20, qPrintable(QStringLiteral("the text caught up after %1 looks").arg(looked)));
        QTest::keyClick(window_, Qt::Key_Home);
        QTRY_VERIFY2_WITH_TIMEOUT(plainTextWhole(), qPrintable(faults.join(QStringLiteral("; "))), qtHangGuardMs);
        layOutAsDrawn();
        QTest::keyClick(window_, Qt::Key_End);
        QTRY_VERIFY_WITH_TIMEOUT(item("conversationColumn")->property("atYEnd").toBool(), qtHangGuardMs);
        QTest::qWait(100);
        looking.stop();
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("in %1 looks: %2").arg(looks).arg(faults.join(QStringLiteral("; ")))));

        // All of it is there, in order, its last line in sight above the reply row.
        QVERIFY2(differenceFromText(longMail_).isEmpty(), qPrintable(differenceFromText(longMail_)));
        for (QQuickItem* part : all("plainTextPart")) QVERIFY(shownText(part).size() < 40'000);
        QQuickItem* last = drawnPlainParts().back();
        QVERIFY(shownText(last).contains(QStringLiteral("the last line")));
        QVERIFY(item("replyBar")->mapToScene(QPointF(0, 0)).y() >= last->mapToScene(QPointF(0, last->height())).y());
        model_->select(std::nullopt);
        drain();
    }

    // Select All and Copy in a plain-text mail, with the text pressed anywhere, select and
    // copy every line of it, byte for byte: a mail of a thousand lines (three parts) and,
    // once shown whole, the long log of megabytes (over a hundred parts).
    void selectAllCopiesTheWholePlainText() {
        openInbox();
        for (const MessageSummary& mail : {thousandLines_, longMail_}) {
            model_->select(*f_->threadID(mail));
            QTRY_VERIFY_WITH_TIMEOUT(!all("plainTextPart").empty(), qtHangGuardMs);
            if (mail.id == longMail_.id) showTheWholeMessage();
            QTRY_VERIFY_WITH_TIMEOUT(plainTextWhole(), qtHangGuardMs);
            QVERIFY(feedOf(item("plainText"))->parts() >= 3);
            // The whole text as the reader shows it: its lines ended by line feeds, its last
            // line ending the text.
            QString expected = QString::fromStdString(model_->prepared().at(mail.id).linkedText->text);
            expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            while (expected.endsWith(QLatin1Char('\n'))) expected.chop(1);
            // Pressed in the middle of the column, in whichever part is there.
            layOutAsDrawn();
            QQuickItem* column = item("conversationColumn");
            if (mail.id == longMail_.id) column->setProperty("contentY", column->property("contentHeight").toDouble() / 2);
            layOutAsDrawn();
            const QPointF middle = column->mapToScene(QPointF(column->width() / 2, column->height() / 2));
            QTRY_VERIFY(std::ranges::any_of(drawnPlainParts(), [&](QQuickItem* part) {
                return part->contains(part->mapFromScene(middle));
            }));
            window_->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(window_, nimbra::testing::qtHangGuardMs));
            QTest::mouseClick(window_, Qt::LeftButton, {}, middle.toPoint());
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
            QVERIFY2(copyDifference(expected).isEmpty(), qPrintable(copyDifference(expected)));
            model_->select(std::nullopt);
            drain();
        }
    }

    // What is selected in the beginning of a long plain text stays selected once "Show the
    // whole message" is clicked and the whole has come: highlighted as it is selected, and
    // copied by Ctrl+C as highlighted. Select All then takes the whole text; a range dragged
    // over the beginning stays that range.
    void aSelectionHoldsAsTheWholeComes_data() {
        QTest::addColumn<bool>("selectAll");
        QTest::newRow("Select All") << true;
        QTest::newRow("a dragged range") << false;
    }
    void aSelectionHoldsAsTheWholeComes() {
        QFETCH(bool, selectAll);
        openInbox();
        model_->select(*f_->threadID(longMail_));
        QTRY_VERIFY_WITH_TIMEOUT(item("showWholeMessage") != nullptr && feedOf(item("plainText")), qtHangGuardMs);
        const reader::StreamedText* feed = feedOf(item("plainText"));
        QTRY_VERIFY_WITH_TIMEOUT(feed->caughtUp(), qtHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT((layOutAsDrawn(), !drawnPlainParts().empty() &&
                                                       shownText(drawnPlainParts().front()).startsWith(QStringLiteral("line 0 "))),
                                 qtHangGuardMs);
        QQuickItem* first = drawnPlainParts().front();
        // Where a line of the first part begins, in the window.
        const auto lineStart = [&](int line) {
            const int at = int(shownText(first).indexOf(QStringLiteral("line %1 ").arg(line)));
            QRectF box;
            QMetaObject::invokeMethod(first, "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, at));
            return std::pair{at, first->mapToScene(QPointF(box.left() + 1, box.center().y())).toPoint()};
        };
        const auto [from, pressAt] = lineStart(3);
        const auto [to, releaseAt] = lineStart(9);
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_, nimbra::testing::qtHangGuardMs));
        drag(pressAt, releaseAt);
        if (selectAll) QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
        const QString beginning = model_->bodyText(longMail_.id, false);
        const QString range = shownText(first).mid(from, to - from);
        QCOMPARE(QGuiApplication::clipboard()->text(), selectAll ? beginning : range);

        showTheWholeMessage();
        QTRY_VERIFY_WITH_TIMEOUT(plainTextWhole(), qtHangGuardMs);
        const QString expected = selectAll ? model_->bodyText(longMail_.id, true) : range;
        // Highlighted as selected where the text begins and where it ends now: every part drawn
        // in full under Select All, the range's lines alone otherwise.
        const auto highlightFault = [&]() -> QString {
            layOutAsDrawn();
            for (QQuickItem* part : drawnPlainParts()) {
                const int start = part->property("selectionStart").toInt(), end = part->property("selectionEnd").toInt();
                const bool isFirst = part->property("part").toInt() == 0;
                const int length = part->property("length").toInt();
                const bool right = selectAll ? start == 0 && end == length
                                             : (isFirst ? start == from && end == to : start == end);
                if (!right)
                    return QStringLiteral("part %1 highlights %2-%3 of %4").arg(part->property("part").toInt()).arg(start).arg(end).arg(length);
            }
            return {};
        };
        QTest::keyClick(window_, Qt::Key_Home);
        QTRY_VERIFY2_WITH_TIMEOUT(highlightFault().isEmpty(), qPrintable(highlightFault()), qtHangGuardMs);
        QTest::keyClick(window_, Qt::Key_End);
        QTRY_VERIFY_WITH_TIMEOUT(item("conversationColumn")->property("atYEnd").toBool(), qtHangGuardMs);
        QTRY_VERIFY2_WITH_TIMEOUT(highlightFault().isEmpty(), qPrintable(highlightFault()), qtHangGuardMs);
        QGuiApplication::clipboard()->setText(QStringLiteral("copied before"));
        QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
        QVERIFY2(copyDifference(expected).isEmpty(), qPrintable(copyDifference(expected)));
        model_->select(std::nullopt);
        drain();
    }

    // The same in a long HTML mail, whose whole replaces its beginning in a page of its own:
    // what was selected in the beginning is selected in the whole, highlighted there as it
    // is selected, and copied by Ctrl+C as highlighted.
    void aPageSelectionHoldsAsTheWholeComes_data() { aSelectionHoldsAsTheWholeComes_data(); }
    void aPageSelectionHoldsAsTheWholeComes() {
        QFETCH(bool, selectAll);
        QQuickItem* web = openMail(wideReport_);
        if (!web) return;
        // Where the second and the fifth note begin, in the window.
        const auto noteStart = [&](int note) {
            const QStringList box = pageAnswer(web, QStringLiteral("((r) => r.left + ' ' + (r.top + r.bottom) / 2)(") +
                                                        pageAll(QStringLiteral("p")) +
                                                        QStringLiteral("[%1].getBoundingClientRect())").arg(note))
                                        .split(QLatin1Char(' '));
            const double zoom = web->property("view").value<QObject*>()->property("zoomFactor").toDouble();
            return box.size() == 2 ? web->mapToScene(QPointF(box[0].toDouble() * zoom + 2, box[1].toDouble() * zoom)).toPoint()
                                   : QPoint();
        };
        const QPoint pressAt = noteStart(2), releaseAt = noteStart(5);
        QVERIFY(!pressAt.isNull() && !releaseAt.isNull());
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_, nimbra::testing::qtHangGuardMs));
        drag(pressAt, releaseAt);
        const QString selected = QStringLiteral("getSelection().toString()");
        if (selectAll) {
            QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT(pageAnswer(web, selected).startsWith(QStringLiteral("Here are the figures")), qtHangGuardMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(pageAnswer(web, selected).startsWith(QStringLiteral("Note 2:")), qtHangGuardMs);
        }
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->text().isEmpty(), qtHangGuardMs);
        const QString before = QGuiApplication::clipboard()->text();
        QVERIFY2(!before.contains(QStringLiteral("WORDS-END")), qPrintable(before.right(40)));

        showTheWholeMessage();
        QTRY_VERIFY_WITH_TIMEOUT((web = item("messageWeb")) && !web->property("replacing").toBool() &&
                                     web->property("loaded").toString().contains(QStringLiteral("WORDS-END")),
                                 qtHangGuardMs);
        // What the page highlights: its selection's length, beginning and end.
        const QJsonArray shape = QJsonDocument::fromJson(
            pageAnswer(web, QStringLiteral("((s) => JSON.stringify([s.length, s.slice(0, 20), s.slice(-20)]))(%1)").arg(selected)).toUtf8()).array();
        const QString highlighted = QStringLiteral("%1|%2|%3").arg(shape.at(0).toInt()).arg(shape.at(1).toString(), shape.at(2).toString());
        QGuiApplication::clipboard()->setText(QStringLiteral("copied before"));
        QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY2_WITH_TIMEOUT(QGuiApplication::clipboard()->text() != QStringLiteral("copied before"),
                                  qPrintable(QStringLiteral("nothing copied of the selection %1 (%2)")
                                                 .arg(highlighted, pageAnswer(web, nimbra::app::reader::MessageWeb::selectionReader()))),
                                  qtHangGuardMs);
        const QString copied = QGuiApplication::clipboard()->text();
        const QString copiedShape = QStringLiteral("%1|%2|%3").arg(copied.size()).arg(copied.left(20), copied.right(20));
        QCOMPARE(copiedShape, highlighted);
        if (selectAll) QVERIFY2(copied.trimmed().endsWith(QStringLiteral("WORDS-END.")), qPrintable(copied.right(40)));
        else QCOMPARE(copied, before);
        model_->select(std::nullopt);
        drain();
    }

    // Select All in a long mail's beginning stays Select All once the whole is shown, whatever
    // the mail begins with: Ctrl+C copies what Select All in the whole copies, its last words
    // too.
    void selectAllHoldsAsTheWholeComes_data() {
        QTest::addColumn<QString>("mail");
        QTest::newRow("a style sheet first") << QStringLiteral("styled");
        QTest::newRow("a hidden preheader first") << QStringLiteral("preheader");
        QTest::newRow("a paragraph after a long table") << QStringLiteral("statement");
    }
    void selectAllHoldsAsTheWholeComes() {
        QFETCH(QString, mail);
        QQuickItem* web = openMail(mail == "styled" ? styledReport_ : mail == "preheader" ? preheaderReport_ : statement_);
        if (!web) return;
        clickInPage(web);
        if (QTest::currentTestFailed()) return;
        QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
        const QString beginning = copied();
        QVERIFY2(beginning.startsWith(QStringLiteral("FIRST-WORDS")) && !beginning.contains(QStringLiteral("LAST-WORDS")),
                 qPrintable(beginning.left(40) + QStringLiteral("…") + beginning.right(40)));

        showTheWholeMessage();
        QTRY_VERIFY_WITH_TIMEOUT((web = item("messageWeb")) && !web->property("replacing").toBool() && web->property("ready").toBool() &&
                                     web->property("shown") == web->property("published") &&
                                     web->property("loaded").toString().contains(QStringLiteral("LAST-WORDS")) &&
                                     pageAnswer(web, QStringLiteral("window.tandorRows ? window.tandorRows.pending : false")) ==
                                         QStringLiteral("false"),
                                 qtHangGuardMs);
        const QString carried = copied();
        QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
        const QString whole = copied();
        const QString lastWords = mail == "statement" ? QStringLiteral("LAST-WORDS of the statement.") : QStringLiteral("LAST-WORDS of the report.");
        QVERIFY2(whole.startsWith(QStringLiteral("FIRST-WORDS")) && whole.trimmed().endsWith(lastWords), qPrintable(whole.right(40)));
        const qsizetype differs = std::ranges::mismatch(carried, whole).in1 - carried.begin();
        QVERIFY2(carried == whole, qPrintable(QStringLiteral("%1 units copied of %2, the first differing at %3: \"%4\"")
                                                  .arg(carried.size()).arg(whole.size()).arg(differs).arg(carried.mid(differs - 20, 40))));
        model_->select(std::nullopt);
        drain();
    }

    // What is selected in a mail whose remote pictures are blocked stays selected once they
    // are loaded, and Ctrl+C copies it: the page with the pictures takes the keys too.
    void aSelectionHoldsAsThePicturesLoad() {
        // The reader reads the setting where the window reads every setting.
        Prefs::shared().setBlockRemoteImages(true);
        const auto unblock = qScopeGuard([] { Prefs::shared().setBlockRemoteImages(false); });
        QQuickItem* web = openMail(pictures_);
        if (!web) return;
        QVERIFY(!web->property("allowsRemoteImages").toBool());
        clickInPage(web);
        if (QTest::currentTestFailed()) return;
        QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
        const QString blocked = copied();
        QVERIFY2(blocked.contains(QStringLiteral("FIRST-WORDS")) && blocked.contains(QStringLiteral("LAST-WORDS")),
                 qPrintable(blocked));

        QQuickItem* load = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (load = visibleText(window_, QStringLiteral("Images are blocked. Load them"))) && settled(load); },
                                 qtHangGuardMs));
        QTest::mouseClick(window_, Qt::LeftButton, {}, load->mapToScene(QPointF(load->width() / 2, load->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT((web = item("messageWeb")) && web->property("allowsRemoteImages").toBool() &&
                                     web->property("loadedImages").toBool() && !web->property("replacing").toBool() &&
                                     web->property("shown") == web->property("published"),
                                 qtHangGuardMs);
        QCOMPARE(copied(), blocked);
        model_->select(std::nullopt);
        drain();
    }

    // A line of 640 KB (a key dump in hex) is drawn in many blocks, and reads as one line:
    // no block ends its visual line before the layout would wrap it, at the window's width
    // and at another, at its beginning and at its end.
    void aHugeLineReadsAsOneLine() {
        openInbox();
        model_->select(*f_->threadID(hexLine_));
        showTheWholeMessage();
        QTRY_VERIFY_WITH_TIMEOUT(plainTextWhole(), qtHangGuardMs);
        const auto breaks = [this] {
            QStringList found;
            for (QQuickItem* part : drawnPlainParts()) {
                auto* document = part->property("textDocument").value<QQuickTextDocument*>();
                if (document) found << earlyBreaks(*document->textDocument());
            }
            return found.join(QStringLiteral("; "));
        };
        QVERIFY2(differenceFromText(hexLine_).isEmpty(), qPrintable(differenceFromText(hexLine_)));
        QVERIFY2(breaks().isEmpty(), qPrintable(breaks()));
        picture(QStringLiteral("huge-line-beginning.png"));
        layOutAsDrawn();
        QTest::keyClick(window_, Qt::Key_End);
        QTRY_VERIFY_WITH_TIMEOUT(item("conversationColumn")->property("atYEnd").toBool(), qtHangGuardMs);
        QTRY_VERIFY2(breaks().isEmpty(), qPrintable(breaks()));
        const int width = window_->width();
        const double shown = item("plainText")->width();
        window_->setWidth(width - 170);
        QTRY_VERIFY2_WITH_TIMEOUT(item("plainText")->width() < shown && breaks().isEmpty(), qPrintable(breaks()), qtHangGuardMs);
        picture(QStringLiteral("huge-line-end-narrower.png"));
        window_->setWidth(width);
        model_->select(std::nullopt);
        drain();
    }

    // A table of thousands of rows (megabytes of markup) shows its beginning: the view is
    // given the document up to the end of a row and draws its first rows, and the whole
    // follows when the user asks.
    void aBigHTMLMailShowsItsBeginningThenTheWhole() {
        // Rows drawn: how many, the text of the first and the last, and whether each has all its cells.
        const QString rows = QStringLiteral(
            "((rows) => rows.length + '|' + rows[0].cells[0].innerText + '|' + rows[rows.length - 1].cells[0].innerText"
            "  + '|' + [...rows].every((r) => r.cells.length === 3))(") + pageAll(QStringLiteral("tr")) + QStringLiteral(")");
        openInbox();
        model_->select(*f_->threadID(bigTable_));
        QQuickItem* web = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((web = item("messageWeb")) && web->property("ready").toBool(), qtHangGuardMs);
        QVERIFY(!web->property("loaded").toString().contains(QStringLiteral("Order 19999<")));
        const QStringList first = pageAnswer(web, rows).split(QLatin1Char('|'));
        QCOMPARE(first.size(), 4);
        QVERIFY2(first[0].toInt() > 100 && first[0].toInt() < bigTableRows, qPrintable(first.join('|')));
        QCOMPARE(first[1], QStringLiteral("Order 0"));
        QCOMPARE(first[2], QStringLiteral("Order %1").arg(first[0].toInt() - 1));
        QCOMPARE(first[3], QStringLiteral("true"));
        picture(QStringLiteral("big-html-beginning.png"));

        // End shows where the beginning ends: the notice with its button right below the
        // last row shown, above the reply row.
        QQuickItem* column = item("conversationColumn");
        // Where the page on screen has its document scrolled to, as last drawn: the page
        // follows the conversation a while after it moves.
        const auto pageTop = [&] { return web->property("view").value<QObject*>()->property("scrollPosition").toPointF().y(); };
        window_->requestActivate();
        QTest::keyClick(window_, Qt::Key_End);
        QTRY_VERIFY_WITH_TIMEOUT(column->property("atYEnd").toBool() && pageTop() > 0, qtHangGuardMs);
        const QRectF inView(column->mapToScene(QPointF(0, 0)), column->size());
        QQuickItem* atEnd = all("showWholeMessage").back();
        const QRectF end = atEnd->mapRectToScene(atEnd->boundingRect());
        QVERIFY2(inView.contains(end), qPrintable(QStringLiteral("the notice at %1 is out of sight").arg(end.top())));
        QVERIFY(end.top() >= web->mapToScene(QPointF(0, web->height())).y());
        QVERIFY(item("replyBar")->mapToScene(QPointF(0, 0)).y() >= end.bottom());
        picture(QStringLiteral("big-html-beginning-end.png"));
        QTest::keyClick(window_, Qt::Key_Home);
        QTRY_VERIFY_WITH_TIMEOUT(column->property("atYBeginning").toBool() && pageTop() == 0, qtHangGuardMs);

        // While the whole loads, the beginning stays on screen: its first row's square is
        // seen in every look at the conversation until the whole is there.
        const auto squareInSight = [&] {
            const QImage shot = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
            const QRect sight = QRectF(column->mapToScene(QPointF(0, 0)), column->size()).toRect() & shot.rect();
            int seen = 0;
            for (int y = sight.top(); y <= sight.bottom(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
                for (int x = sight.left(); x <= sight.right(); ++x) seen += line[x] == marked.rgb() ? 1 : 0;
            }
            return seen >= 40 * 40 / 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(squareInSight(), qtHangGuardMs);
        int looks = 0, blank = 0;
        QTimer looking;
        QObject::connect(&looking, &QTimer::timeout, &looking, [&] {
            ++looks;
            blank += squareInSight() ? 0 : 1;
        });
        looking.start(50);
        showTheWholeMessage();
        const QString orders =
            pageAll(QStringLiteral("td:first-child")) + QStringLiteral(".filter((c) => c.textContent.startsWith('Order ')).length");
        QTRY_COMPARE_WITH_TIMEOUT(pageAnswer(web, orders), QString::number(bigTableRows), qtHangGuardMs);
        looking.stop();
        QVERIFY2(blank == 0, qPrintable(QStringLiteral("the beginning left the screen in %1 of %2 looks").arg(blank).arg(looks)));
        // The whole is on screen, its notice gone, and reads to its last row.
        QVERIFY(!visibleWithText(window_, "QQuickText", QStringLiteral("This message is long: only its beginning is shown.")));
        QTRY_VERIFY_WITH_TIMEOUT(squareInSight(), qtHangGuardMs);
        QTest::keyClick(window_, Qt::Key_End);
        QTRY_VERIFY_WITH_TIMEOUT(column->property("atYEnd").toBool(), qtHangGuardMs);
        const auto lastRow = [&] {
            const QStringList box = pageAnswer(web, QStringLiteral(
                "((r) => r ? r.getBoundingClientRect().top + scrollY + ' ' + r.getBoundingClientRect().height : '')(") +
                pageAll(QStringLiteral("tr")) + QStringLiteral(".find((r) => r.cells[0] && r.cells[0].textContent === 'Order %1'))")
                                                    .arg(bigTableRows - 1)).split(QLatin1Char(' '));
            if (box.size() != 2 || box[1].toDouble() <= 0) return QRectF();
            const double zoom = web->property("view").value<QObject*>()->property("zoomFactor").toDouble();
            return QRectF(web->mapToScene(QPointF(0, box[0].toDouble() * zoom)), QSizeF(web->width(), box[1].toDouble() * zoom));
        };
        QTRY_VERIFY_WITH_TIMEOUT(!lastRow().isEmpty(), qtHangGuardMs);
        const QRectF sight(column->mapToScene(QPointF(0, 0)), column->size());
        const QRectF last = lastRow();
        QVERIFY2(sight.contains(last), qPrintable(QStringLiteral("the last row at %1 is out of sight").arg(last.top())));
        QVERIFY(item("replyBar")->mapToScene(QPointF(0, 0)).y() >= last.bottom());
        picture(QStringLiteral("big-html-whole-end.png"));
        model_->select(std::nullopt);
        drain();
    }

    // A mail far taller than a picture may be drawn reads to its last line, by the End key
    // and by the wheel, with the reply row after it; amid a conversation, so does the
    // message after it.
    void aTallHTMLMailReadsToItsLastLine_data() {
        QTest::addColumn<bool>("byWheel");
        QTest::addColumn<bool>("amid");  // a conversation of three, the tall mail the second
        QTest::newRow("End") << false << false;
        QTest::newRow("the wheel") << true << false;
        QTest::newRow("End, amid a conversation") << false << true;
        QTest::newRow("the wheel, amid a conversation") << true << true;
    }
    void aTallHTMLMailReadsToItsLastLine() {
        QFETCH(bool, byWheel);
        QFETCH(bool, amid);
        openInbox();
        model_->select(*f_->threadID(amid ? tallThread_.front() : tallTable_));
        // The web view of the message whose document holds a marked square.
        const auto showing = [this](const QString& id) -> QQuickItem* {
            for (QQuickItem* web : all("messageWeb"))
                if (web->property("loaded").toString().contains(QStringLiteral("id=\"%1\"").arg(id)) &&
                    web->property("ready").toBool() && web->property("shown") == web->property("published"))
                    return web;
            return nullptr;
        };
        QQuickItem* web = nullptr;
        // Once its document has loaded, its height is known.
        QTRY_VERIFY_WITH_TIMEOUT((web = showing(QStringLiteral("last"))) && web->height() > 30'000, qtHangGuardMs);
        // The key is pressed once every page in the column has loaded and measured all its
        // rows, so that nothing above the end changes its height after the column got there
        // (however long the pages take on a busy machine).
        // A card may be dropped while a page answers: each is held by a guarded pointer.
        const auto pagesMeasured = [this] {
            std::vector<QPointer<QQuickItem>> pages;
            for (QQuickItem* page : all("messageWeb")) pages.emplace_back(page);
            for (const QPointer<QQuickItem>& page : pages)
                if (!page || !page->property("ready").toBool() || page->property("shown") != page->property("published") ||
                    pageAnswer(page, QStringLiteral("!!(window.tandorRows && window.tandorRows.pending)")) != QStringLiteral("false"))
                    return false;
            return !pages.empty() && std::ranges::all_of(pages, [](const QPointer<QQuickItem>& page) { return !page.isNull(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(pagesMeasured(), qtHangGuardMs);
        QQuickItem* column = item("conversationColumn");
        const auto atEnd = [column] { return column->property("atYEnd").toBool(); };
        window_->requestActivate();
        if (byWheel) {
            QVERIFY(scrollUntil(column, atEnd));
        } else {
            QTest::keyClick(window_, Qt::Key_End);
        }
        // Come to rest there: what ends the conversation is drawn in sight above the reply
        // row, and amid a conversation the tall mail's last row just above it (a card the
        // column dropped on the way would be made anew and grow again from its top).
        const QRectF sight(column->mapToScene(QPointF(0, 0)), column->size());
        const auto drawnInSight = [&](const QString& id) {
            QQuickItem* view = showing(id);
            const QRectF square = view ? squareInWindow(view, id) : QRectF();
            QQuickItem* reply = item("replyBar");
            return !square.isEmpty() && sight.contains(square) && reply && reply->mapToScene(QPointF(0, 0)).y() >= square.bottom() &&
                   window_->grabWindow().pixelColor(square.center().toPoint()) == marked;
        };
        // What the column and the marked squares stand at, said when the wait runs out.
        const auto where = [&] {
            QString said = QStringLiteral("column at %1 of %2, at its end: %3")
                               .arg(column->property("contentY").toDouble())
                               .arg(column->property("contentHeight").toDouble() - column->height())
                               .arg(atEnd());
            for (const QString& id : {QStringLiteral("last"), QStringLiteral("end")}) {
                QQuickItem* view = showing(id);
                const QRectF square = view ? squareInWindow(view, id) : QRectF();
                said += QStringLiteral("; square %1 %2 at %3,%4 in a sight of %5-%6")
                            .arg(id, view ? QStringLiteral("shown") : QStringLiteral("not shown"))
                            .arg(square.left()).arg(square.top()).arg(sight.top()).arg(sight.bottom());
            }
            return said;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(atEnd() && drawnInSight(amid ? QStringLiteral("end") : QStringLiteral("last")) &&
                                      (!amid || drawnInSight(QStringLiteral("last"))),
                                  qPrintable(where()), qtHangGuardMs);
        picture(QStringLiteral("tall-html-end-%1%2.png").arg(byWheel ? "by-wheel" : "by-key", amid ? "-amid" : ""));
        model_->select(std::nullopt);
        drain();
    }

    // A copy of a long table holds every row it selects, those laid out away from sight
    // too, in order, as the page reads them when all are laid out; and the page is left as
    // it was: the rows away from sight stay out of its layout.
    void aLongTableCopiesEveryRowItSelects_data() {
        QTest::addColumn<bool>("selectAll");  // else from within the sixth row into the 15,001st
        QTest::newRow("Select All") << true;
        QTest::newRow("a range into rows out of sight") << false;
    }
    void aLongTableCopiesEveryRowItSelects() {
        QFETCH(bool, selectAll);
        openInbox();
        model_->select(*f_->threadID(bigTable_));
        showTheWholeMessage();
        QQuickItem* web = nullptr;
        // The whole is on screen and has measured its rows.
        QTRY_VERIFY_WITH_TIMEOUT((web = item("messageWeb")) && !web->property("replacing").toBool() && web->property("ready").toBool() &&
                                     web->property("shown") == web->property("published") &&
                                     web->property("loaded").toString().contains(QStringLiteral("Order %1<").arg(bigTableRows - 1)) &&
                                     pageAnswer(web, QStringLiteral("window.tandorRows ? window.tandorRows.pending : 'none'")) ==
                                         QStringLiteral("false"),
                                 qtHangGuardMs);
        // How the page stands: the rows laid out (those with a box: a row left out of the
        // layout has none, and asking for boxes lays the page out once, where asking each
        // row for its style would work out the style of every row left out), and its height.
        const QString layout = pageAll(QStringLiteral("tr")) +
            QStringLiteral(".filter((r) => r.getClientRects().length > 0).length"
                           " + ' ' + document.body.getBoundingClientRect().height");
        const QString before = pageAnswer(web, layout);
        QVERIFY2(before.section(QLatin1Char(' '), 0, 0).toInt() < bigTableRows / 2, qPrintable(before));
        // Every row's text as the page reads it laid out: its cells a tab apart.
        QStringList rows;
        for (int row = 0; row < bigTableRows; ++row)
            rows << QStringLiteral("Order %1\t%2\t9.99").arg(row).arg(QString(120, QLatin1Char('x')));
        // The first row's marked square is a block: a line ends before it.
        rows.front().replace(QLatin1Char('\t'), QLatin1Char('\n')).replace(QStringLiteral("\n9.99"), QStringLiteral("\t9.99"));
        QString expected;
        // The page takes the keys once clicked; the click is waited for, lest it arrive after
        // the selection a script makes and undo it.
        clickInPage(web);
        if (QTest::currentTestFailed()) return;
        if (selectAll) {
            QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT(pageAnswer(web, QStringLiteral("getSelection().toString().slice(0, 20)")).startsWith(QStringLiteral("Order 0")),
                                     qtHangGuardMs);
            expected = rows.join(QLatin1Char('\n'));
        } else {
            QCOMPARE(pageAnswer(web, QStringLiteral(
                                         "((rows) => (getSelection().setBaseAndExtent(rows[5].cells[0].firstChild, 4,"
                                         "  rows[15000].cells[1].firstChild, 10), getSelection().rangeCount))(") +
                                         pageAll(QStringLiteral("tr")) +
                                         QStringLiteral(".filter((r) => r.cells[0].textContent.startsWith('Order ')))")),
                     QStringLiteral("1"));
            rows = rows.mid(5, 14996);
            rows.front() = rows.front().mid(4);
            rows.back() = rows.back().left(rows.back().indexOf(QLatin1Char('\t')) + 11);
            expected = rows.join(QLatin1Char('\n'));
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("copied before"));
        QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text() != QStringLiteral("copied before"), qtHangGuardMs);
        const QStringList copied = QGuiApplication::clipboard()->text().trimmed().split(QLatin1Char('\n'));
        const QStringList wanted = expected.split(QLatin1Char('\n'));
        // The first line that differs, with its number.
        qsizetype line = 0;
        while (line < copied.size() && line < wanted.size() && copied[line] == wanted[line]) ++line;
        QVERIFY2(line == copied.size() && line == wanted.size(),
                 qPrintable(QStringLiteral("line %1 of %2 copied, of %3 selected: \"%4\" where \"%5\"")
                                .arg(line + 1).arg(copied.size()).arg(wanted.size())
                                .arg(copied.value(line).left(30), wanted.value(line).left(30))));
        // Its markup holds those rows, as the mail wrote them: none of the page's own rows or marks.
        const QString html = QGuiApplication::clipboard()->mimeData()->html();
        QCOMPARE(html.count(QStringLiteral("<tr")), selectAll ? bigTableRows : 14996);
        QVERIFY(html.contains(QStringLiteral("<tr><td>Order 15000</td>")) && !html.contains(QStringLiteral("tandor")));
        QCOMPARE(pageAnswer(web, layout), before);
        model_->select(std::nullopt);
        drain();
    }

    // The notice of a long message keeps its button whole, its label unshortened and inside
    // the message's width, in a narrow window as in a wide one: the notice's sentence gives
    // way instead.
    void theLongMessageNoticeKeepsItsButtonWhole_data() {
        QTest::addColumn<bool>("html");
        QTest::addColumn<int>("windowWidth");  // 0: the narrowest the window may be
        QTest::newRow("plain text, 1100 wide") << false << 1100;
        QTest::newRow("plain text, narrowest") << false << 0;
        QTest::newRow("HTML, narrowest") << true << 0;
    }
    void theLongMessageNoticeKeepsItsButtonWhole() {
        QFETCH(bool, html);
        QFETCH(int, windowWidth);
        const int width = window_->width();
        window_->setWidth(windowWidth > 0 ? windowWidth : window_->minimumWidth());
        openInbox();
        model_->select(*f_->threadID(html ? bigTable_ : longMail_));
        QTRY_VERIFY_WITH_TIMEOUT(item("showWholeMessage") != nullptr, qtHangGuardMs);
        // The message's own width: that of its text, or of its page.
        QQuickItem* body = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((body = item(html ? "messageWeb" : "plainText")) && body->width() > 0, qtHangGuardMs);
        QQuickItem* column = item("conversationColumn");
        const auto outside = [&]() -> QString {
            layOutAsDrawn();
            const QRectF card = body->mapRectToScene(body->boundingRect());
            const QRectF sight = column->mapRectToScene(column->boundingRect());
            QStringList faults;
            for (QQuickItem* button : all("showWholeMessage")) {
                const QRectF at = button->mapRectToScene(button->boundingRect());
                auto* label = button->property("contentItem").value<QQuickItem*>();
                if (at.left() < card.left() || at.right() > card.right() || at.right() > sight.right())
                    faults << QStringLiteral("the button spans %1-%2, the message %3-%4, the reader %5-%6")
                                  .arg(at.left()).arg(at.right()).arg(card.left()).arg(card.right())
                                  .arg(sight.left()).arg(sight.right());
                if (!label || label->property("truncated").toBool() || label->width() < label->implicitWidth())
                    faults << QStringLiteral("the button's label is cut");
            }
            return faults.join(QStringLiteral("; "));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(outside().isEmpty(), qPrintable(outside()), qtHangGuardMs);
        picture(QStringLiteral("long-message-notice-%1-%2.png").arg(html ? "html" : "plain").arg(window_->width()));
        window_->setWidth(width);
        model_->select(std::nullopt);
        drain();
    }

    // A wide mail whose last element runs over many rows, a paragraph of 150 words or a
    // long link, is drawn to its last row at its end, above the reply row, at two widths
    // of the reader, opened afresh each time: shown whole at once, or grown to its whole
    // from its beginning by "Show the whole message"; and the engine's view is the page's
    // size. The engine draws only what it takes its view to be: should it ever be left with
    // a view smaller than the page it draws in (a resize it did not take), the rows below
    // stay blank though they are there; the page then hands it its size again. In the rows
    // that halve it, the view the engine is given is made half as tall as the page under it,
    // as a resize it missed leaves it, on screen or, for a mail grown to its whole, behind
    // its beginning while the whole loads: the engine's view comes back to the page's size
    // and the end of the last row is drawn.
    void aWideMailIsDrawnToItsLastRow_data() {
        QTest::addColumn<QString>("ending");  // "words", "link", or "grown": the long report grown to its whole
        QTest::addColumn<int>("narrower");    // the window this much narrower
        QTest::addColumn<bool>("halved");     // the engine's view made half as tall
        for (const int narrower : {0, 200}) {
            const QString width = narrower ? QStringLiteral("%1 narrower").arg(narrower) : QStringLiteral("full width");
            for (const char* ending : {"words", "link", "grown"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(ending), width)))
                    << QString::fromLatin1(ending) << narrower << false;
            for (const char* ending : {"words", "grown"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, the engine's view halved").arg(QLatin1String(ending), width)))
                    << QString::fromLatin1(ending) << narrower << true;
        }
    }
    void aWideMailIsDrawnToItsLastRow() {
        QFETCH(QString, ending);
        QFETCH(int, narrower);
        QFETCH(bool, halved);
        const bool grown = ending == QLatin1String("grown");
        const MessageSummary& mail = grown ? wideReport_ : ending == QLatin1String("link") ? wideLink_ : wideWords_;
        openInbox();
        const int width = window_->width();
        const auto restore = qScopeGuard([&] { window_->setWidth(width); });
        window_->setWidth(width - narrower);
        model_->select(std::nullopt);
        drain();
        model_->select(*f_->threadID(mail));
        QQuickItem* web = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((web = item("messageWeb")) && web->property("ready").toBool(), qtHangGuardMs);
        // The whole of a long mail loads behind its beginning: there, the engine is left
        // with a view half as tall as the page that comes on screen.
        int shortenedBehind = 0;
        QTimer behind;
        QObject::connect(&behind, &QTimer::timeout, &behind, [&] {
            QQuickItem* view = item("messageWeb");
            auto* incoming = view ? view->property("incoming").value<QQuickItem*>() : nullptr;
            if (!incoming || shortenedBehind) return;
            for (QQuickItem* child : incoming->childItems())
                if (QByteArray(child->metaObject()->className()).contains("RenderWidgetHostViewQtDelegate") &&
                    incoming->height() > 0) {
                    child->setHeight(incoming->height() / 2);
                    ++shortenedBehind;
                }
        });
        if (grown && halved) behind.start(0);
        if (grown) showTheWholeMessage();
        QTRY_VERIFY_WITH_TIMEOUT((web = item("messageWeb")) && !web->property("replacing").toBool() &&
                                     web->property("loaded").toString().contains(QStringLiteral("id=\"end\"")),
                                 qtHangGuardMs);
        behind.stop();
        if (grown && halved) QCOMPARE(shortenedBehind, 1);
        window_->requestActivate();
        QTest::keyClick(window_, Qt::Key_End);
        QQuickItem* column = item("conversationColumn");
        const QRectF sight(column->mapToScene(QPointF(0, 0)), column->size());
        // The page on screen and the item the engine takes its view's size from.
        const auto page = [&]() -> QQuickItem* {
            QQuickItem* view = item("messageWeb");
            return view ? view->property("view").value<QQuickItem*>() : nullptr;
        };
        const auto engineView = [](QQuickItem* shownPage) -> QQuickItem* {
            if (!shownPage) return nullptr;
            for (QQuickItem* child : shownPage->childItems())
                if (QByteArray(child->metaObject()->className()).contains("RenderWidgetHostViewQtDelegate")) return child;
            return nullptr;
        };
        QString state;
        const auto drawnWhole = [&] {
            const QPointer<QQuickItem> view = item("messageWeb");
            QQuickItem* shownPage = page();
            QQuickItem* engine = engineView(shownPage);
            if (!view || !shownPage || !engine || !settled(view)) return false;
            const QRectF square = squareInWindow(view, QStringLiteral("end"));
            // The engine's own view, in the window's device pixels.
            const QString viewport = pageAnswer(view, QStringLiteral("innerWidth * devicePixelRatio + ' ' + innerHeight * devicePixelRatio"));
            const QColor drawn = square.isEmpty() ? QColor() : window_->grabWindow().pixelColor(square.center().toPoint());
            QQuickItem* reply = item("replyBar");
            QQuickItem* bar = view->findChild<QQuickItem*>(QStringLiteral("wideMailBar"));
            state = QStringLiteral("%1 wide: page %2x%3, the engine's item %4x%5, its view %6; the end of the last row at %7,%8, "
                                   "drawn %9, in a sight of %10-%11")
                        .arg(window_->width()).arg(shownPage->width()).arg(shownPage->height()).arg(engine->width())
                        .arg(engine->height()).arg(viewport).arg(square.x()).arg(square.y()).arg(drawn.name())
                        .arg(sight.top()).arg(sight.bottom());
            const QStringList size = viewport.split(QLatin1Char(' '));
            const double scale = window_->devicePixelRatio();
            const bool aboveBar = !bar || !bar->isVisible() || bar->mapToScene(QPointF(0, 0)).y() >= square.bottom() - 0.5;
            return size.size() == 2 && qAbs(size[0].toDouble() / scale - shownPage->width()) <= 1.5 &&
                   qAbs(size[1].toDouble() / scale - shownPage->height()) <= 1.5 && !square.isEmpty() &&
                   sight.contains(square) && aboveBar && reply && reply->mapToScene(QPointF(0, 0)).y() >= square.bottom() &&
                   drawn == marked;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(drawnWhole(), qPrintable(state), qtHangGuardMs);
        if (halved && !grown) {
            // The engine is left with a view half as tall as the page, its last rows out of it.
            QQuickItem* engine = engineView(page());
            QVERIFY(engine);
            engine->setHeight(page()->height() / 2);
            QTRY_VERIFY2_WITH_TIMEOUT(drawnWhole(), qPrintable(state), qtHangGuardMs);
        }
        picture(QStringLiteral("wide-mail-end-%1-%2%3.png").arg(window_->width()).arg(ending).arg(halved ? "-halved" : ""));
        model_->select(std::nullopt);
        drain();
    }

    // Once a conversation is on screen and nothing in it moves, the window draws nothing: a
    // frame over an unchanged picture keeps the processor busy for nothing. Read as a person
    // reads on with the reader open: a short conversation, then one whose message grows
    // long once its whole text is asked for, then a long HTML mail.
    void aShownConversationLeavesTheWindowIdle() {
        openInbox();
        const FrameCount count(*window_);
        const auto idle = [&count] { return QTest::qWaitFor([&count] { return count.quiet(); }, qtHangGuardMs); };
        model_->select(*f_->threadID(thread_.front()));
        QTRY_VERIFY_WITH_TIMEOUT(all("plainTextPart").size() == thread_.size(), qtHangGuardMs);
        QVERIFY(idle());

        model_->select(*f_->threadID(longMail_));
        showTheWholeMessage();
        QTRY_VERIFY_WITH_TIMEOUT(plainTextWhole(), qtHangGuardMs);
        QVERIFY(idle());

        model_->select(*f_->threadID(bigTable_));
        QQuickItem* web = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((web = item("messageWeb")) && web->property("ready").toBool(), qtHangGuardMs);
        QVERIFY(idle());
        model_->select(std::nullopt);
        drain();
    }

    // A flick that stalls ends where it stands. On a busy machine a flick back to the top,
    // re-aimed as the rows above are laid out at their real heights, can stop a pixel short
    // of the top; a turn of the wheel up from there starts a flick that never moves and never
    // ends: its scroll bar stays in sight, and new mail lands above the view, out of sight.
    // The list is put a pixel short of its top, as that flick leaves it, and the wheel turned.
    void aStalledFlickEndsAtTheTop() {
        openInbox();
        QMetaObject::invokeMethod(list(), "positionViewAtBeginning");
        QTRY_VERIFY2(list()->property("atYBeginning").toBool() && atRest(list()), qPrintable(motion(list())));
        const double top = list()->property("originY").toDouble();
        list()->setProperty("contentY", top + 1);
        drain();
        QCOMPARE(list()->property("originY").toDouble(), top);  // the rows above it were laid out already
        QVERIFY2(!list()->property("atYBeginning").toBool(), qPrintable(motion(list())));
        QVERIFY2(wheel(list(), -20), qPrintable(motion(list())));
        QVERIFY2(list()->property("atYBeginning").toBool(), qPrintable(motion(list())));
    }

    // New mail that lands above the rows of its date group while the user has scrolled
    // away joins the group: back at the top, one header over them, not a second one.
    void newMailJoinsItsDateGroup() {
        openInbox();
        // The titles of the list's group headers in sight, top to bottom.
        const auto headers = [this] {
            std::vector<std::pair<double, QString>> found;
            for (QQuickItem* candidate : items(window_))
                if (candidate->isVisible() && candidate->objectName() == QLatin1String("groupHeader") &&
                    list()->isAncestorOf(candidate)) {
                    const double top = candidate->mapToItem(list(), QPointF(0, 0)).y();
                    if (top >= 0 && top < list()->height()) found.emplace_back(top, candidate->property("title").toString());
                }
            std::sort(found.begin(), found.end());
            QStringList titles;
            for (const auto& [top, title] : found) titles << title;
            return titles;
        };
        const auto atTheTop = [this] { return list() && list()->property("atYBeginning").toBool(); };
        // Each turn must come to rest: a list that stops short of its top and never comes to
        // rest keeps its scroll bar in sight, and new mail lands above the view.
        const auto backToTheTop = [&] {
            for (int i = 0; i < 200 && !atTheTop(); ++i)
                if (!wheel(list(), -20)) return false;
            return atTheTop();
        };
        QVERIFY2(backToTheTop(), qPrintable(motion(list())));
        QTRY_VERIFY(!headers().isEmpty());
        const QString newest = headers().front();
        QVERIFY(!newest.isEmpty());
        for (const std::uint32_t uid : {5100u, 5101u}) {
            QVERIFY(list());
            QVERIFY2(scrollUntil(list(), [this] { return list() && list()->property("contentY").toDouble() > 3000; }),
                     qPrintable(motion(list())));
            const MessageSummary arrived =
                f_->insert(FolderRole::inbox, uid,
                           mailFrom("today" + number(int(uid)) + "@x", "Arrived " + number(int(uid)), "Lee <lee@example.com>",
                                    now - 0.6 + 0.3 * (uid - 5100)));
            f_->reload();
            QVERIFY2(backToTheTop(), qPrintable(motion(list())));
            QQuickItem* row = nullptr;
            QTRY_VERIFY((row = threadRow(window_, *f_->threadID(arrived))));  // the list has laid out the new row
            QVERIFY2(rowTop(row) >= 0, qPrintable(QStringLiteral("the new mail at %1, above the list").arg(rowTop(row))));
            const QStringList shown = headers();
            QVERIFY2(!shown.isEmpty() && shown.front() == newest && shown.count(newest) == 1,
                     qPrintable(shown.join(QStringLiteral(" | "))));
        }
        picture(QStringLiteral("list-new-mail-one-header.png"));
    }
};

QTEST_MAIN(ThreadListViewTest)
#include "thread_list_view_test.moc"
