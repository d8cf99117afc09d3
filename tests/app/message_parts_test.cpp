// A message's parts each keep to themselves, drawn in a real web engine: what an HTML part
// leaves open or styles reaches neither the reader's other parts nor, in a reply or a
// forward, the user's own text above the quote as the recipient's browser draws it.
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include "mime/MIMEParser.h"
#include "mime/Quote.h"
#include "mime/RichText.h"
#include "reader/PreparedBody.h"
#include "support/MailPage.h"
#include "support/HeadlessWebTest.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app::reader;
using nimbra::app::testing::MailPage;

namespace {

// How long a test waits for the web engine: generous, for two loaded cores. A wait ends as
// soon as its condition holds.
constexpr int renderLimit = 90'000;

QString mimeMessage(const QList<QPair<QString, QString>>& parts) {
    QString message = QStringLiteral("From: Ann <ann@example.test>\r\nSubject: Parts\r\n"
                                     "Content-Type: multipart/mixed; boundary=b\r\n\r\n");
    for (const auto& [type, body] : parts)
        message += QStringLiteral("--b\r\nContent-Type: %1; charset=utf-8\r\n\r\n%2\r\n").arg(type, body);
    return message + QStringLiteral("--b--\r\n");
}

}  // namespace

class MessagePartsTest : public QObject {
    Q_OBJECT

    QQmlApplicationEngine engine_;
    std::unique_ptr<MailPage> page_;

    void show(const std::string& html) { QVERIFY(page_->show(html)); }
    QJsonObject probe(const QString& words) { return page_->probe(words); }

    // The words are drawn as written: on screen and uncovered, in the page's own text
    // colour (`colour`), fully opaque, in no link and no folded disclosure.
    void expectDrawnAsWritten(const QString& words, const QString& colour) {
        const QJsonObject found = probe(words);
        QVERIFY2(!found.isEmpty(), qPrintable(words + " is not in the page"));
        const QString seen = QString::fromUtf8(QJsonDocument(found).toJson(QJsonDocument::Compact));
        QVERIFY2(found["drawn"].toBool(), qPrintable(words + " is not drawn: " + seen));
        QVERIFY2(found["onTop"].toBool(), qPrintable(words + " is covered: " + seen));
        QVERIFY2(found["colour"].toString() == colour, qPrintable(words + " has another colour: " + seen));
        QVERIFY2(found["opacity"].toString() == QStringLiteral("1"), qPrintable(words + " is see-through: " + seen));
        QVERIFY2(!found["inLink"].toBool(), qPrintable(words + " is drawn as a link: " + seen));
        QVERIFY2(!found["folded"].toBool(), qPrintable(words + " is folded away: " + seen));
    }

    // The colour the page draws text in that sets none of its own.
    QString pageTextColour(const PreparedBody& body) {
        return body.blocked->forcesLight ? QStringLiteral("rgb(29, 29, 31)") : QStringLiteral("rgb(0, 0, 0)");
    }

public slots:
    // Stands in for the desktop's browser.
    void openedInBrowser(const QUrl& url) { opened_.append(url); }

private:
    QList<QUrl> opened_;

private slots:
    void initTestCase() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        engine_.addImportPath(QStringLiteral("qrc:/"));
        page_ = std::make_unique<MailPage>(engine_, renderLimit);
        QVERIFY(page_->ready());
    }

    // An HTML part that leaves an element open takes nothing of the plain part after it.
    void anElementLeftOpenKeepsToItsPart_data() {
        QTest::addColumn<QString>("first");
        QTest::newRow("a hidden preheader") << QStringLiteral("<p>News</p><div style=\"display:none\">Preheader");
        QTest::newRow("a white font") << QStringLiteral("<p>News</p><font color=\"#ffffff\">White");
        QTest::newRow("a disclosure") << QStringLiteral("<p>News</p><details><summary>More</summary>Folded");
        QTest::newRow("a template") << QStringLiteral("<p>News</p><template>Templated");
        QTest::newRow("a link") << QStringLiteral("<p>News</p><a href=\"https://phish.example/login\">Sign in");
        QTest::newRow("a table cell") << QStringLiteral("<p>News</p><table><tr><td style=\"color:#fff\">Cell");
        QTest::newRow("an unfinished tag") << QStringLiteral("<p>News</p><div style=\"display:none\" title=\"x");
        QTest::newRow("a comment") << QStringLiteral("<p>News</p><!-- never closed");
        QTest::newRow("a style sheet") << QStringLiteral("<p>News</p><style>div { display: none }");
        QTest::newRow("a drawing") << QStringLiteral("<p>News</p><svg><g><text>Drawn");
    }
    void anElementLeftOpenKeepsToItsPart() {
        QFETCH(QString, first);
        const ParsedMessage message = MIMEParser::parse(
            mimeMessage({{"text/html", first}, {"text/plain", "Footerwords after the body"}}).toStdString());
        const PreparedBody body = PreparedBody::make(message);
        QVERIFY(body.isHTML());
        show(body.blocked->html);
        expectDrawnAsWritten(QStringLiteral("Footerwords"), pageTextColour(body));
    }

    // A part's style sheet styles its own content only: the plain parts before and after
    // it, and the HTML part before it, are drawn as written.
    void aStyleSheetKeepsToItsPart_data() {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("hides divisions") << QStringLiteral("div { display: none }");
        QTest::newRow("whitens divisions") << QStringLiteral("div { color: #fff !important }");
        QTest::newRow("whitens everything") << QStringLiteral("* { color: #ffffff; } body { color: #fff }");
        QTest::newRow("hides by the page's root") << QStringLiteral(":root div, html div, body div { display: none }");
        QTest::newRow("covers the page") << QStringLiteral(
            "body::after { content: ''; position: fixed; top: 0; left: 0; right: 0; bottom: 0; background: #fff }");
        QTest::newRow("hides the next part") << QStringLiteral("div + div, div ~ div { visibility: hidden }");
        QTest::newRow("inside media") << QStringLiteral("@media screen { div { display: none } }");
    }
    void aStyleSheetKeepsToItsPart() {
        QFETCH(QString, sheet);
        const ParsedMessage message = MIMEParser::parse(
            mimeMessage({{"text/plain", "Beforewords in plain"},
                         {"text/html", "<p>Firstpart shown</p>"},
                         {"text/html", "<style>" + sheet + "</style><div>Styledpart</div>"},
                         {"text/plain", "Afterwords in plain"}})
                .toStdString());
        const PreparedBody body = PreparedBody::make(message);
        show(body.blocked->html);
        for (const char* words : {"Beforewords", "Firstpart", "Afterwords"})
            expectDrawnAsWritten(QString::fromLatin1(words), pageTextColour(body));
    }

    // A mail's own access keys do nothing: the keys the user presses are the window's.
    void aMailsAccessKeysDoNothing() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openedInBrowser");
        const ParsedMessage message = MIMEParser::parse(
            mimeMessage({{"text/html",
                          "<p id=words style=\"font-size:30px\">Keywords to click on</p>"
                          "<a href=\"https://opened.example/signin\" accesskey=\"s\">Sign in</a>"
                          "<button accesskey=\"e\" onclick=\"document.title='pressed'\">Erase</button>"
                          "<input id=field accesskey=\"#\"><input id=other accesskey=\"3\">"}})
                .toStdString());
        const PreparedBody body = PreparedBody::make(message);
        show(body.blocked->html);
        QQuickWindow* window = page_->window();
        QQuickItem* web = page_->web();
        // A click on the mail's text puts the keys in its page.
        const QJsonObject words = probe(QStringLiteral("Keywords"));
        const QPointF place = web->mapToScene(QPointF(20, (words["top"].toDouble() + words["bottom"].toDouble()) / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, place.toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(web->property("view").value<QQuickItem*>()->hasActiveFocus(), renderLimit);
        const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
            {Qt::Key_S, Qt::AltModifier},
            {Qt::Key_E, Qt::AltModifier},
            {Qt::Key_NumberSign, Qt::AltModifier | Qt::ShiftModifier},
            {Qt::Key_3, Qt::AltModifier}};
        for (const auto& [key, modifiers] : keys) QTest::keyClick(window, key, modifiers);
        // Whatever the keys did has reached the page once a script run after them answers.
        QCOMPARE(page_->evaluate(QStringLiteral("document.activeElement ? document.activeElement.tagName : 'none'")),
                 QStringLiteral("BODY"));
        QVERIFY2(opened_.isEmpty(), qPrintable(opened_.isEmpty() ? QString() : opened_.first().toString()));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    // What a reply or a forward sends, as the recipient's browser draws it: the user's own
    // text as written, above the quote, whatever the quoted mail's style sheets and boxes do.
    void theUsersTextStaysAsWrittenAboveTheQuote_data() {
        QTest::addColumn<QString>("original");
        QTest::addColumn<bool>("forward");
        const QList<QPair<const char*, QString>> originals = {
            {"a sheet in the body", "<html><body><style>div, p { display: none }</style><p>Quotedwords</p></body></html>"},
            {"a sheet before the body",
             "<style>p, div { color: #ffffff !important }</style><body><p>Quotedwords</p></body>"},
            {"a sheet after the body", "<html><body><p>Quotedwords</p></body></html><style>div { visibility: hidden }</style>"},
            {"a sheet in the head", "<html><head><style>body > * { opacity: 0 }</style></head><body><p>Quotedwords</p>"},
            {"a box over the page",
             "<div style=\"position:absolute;top:0;left:0;width:100%;height:2000px;background:#fff\">Quotedwords</div>"},
            {"a fixed box", "<div style=\"position:fixed;top:0;left:0;right:0;bottom:0;background:#fff\">Quotedwords</div>"},
            {"a box pulled up", "<div style=\"margin-top:-400px;height:800px;background:#fff\">Quotedwords</div>"},
        };
        for (const auto& [name, html] : originals) {
            QTest::newRow((std::string("reply, ") + name).c_str()) << html << false;
            QTest::newRow((std::string("forward, ") + name).c_str()) << html << true;
        }
    }
    void theUsersTextStaysAsWrittenAboveTheQuote() {
        QFETCH(QString, original);
        QFETCH(bool, forward);
        const ParsedMessage earlier = MIMEParser::parse(mimeMessage({{"text/html", original}}).toStdString());
        const QuotedOriginal quote(forward ? QuotedOriginal::Kind::forward : QuotedOriginal::Kind::reply,
                                   "On Monday, Ann wrote:", &earlier, "", "Ann", "Monday");
        RichRun reply;
        reply.text = "Ownwords of the reply\nand a second line";
        const std::string sent = RichText::html({reply}) + quote.htmlPart();
        show(sent);
        expectDrawnAsWritten(QStringLiteral("Ownwords"), QStringLiteral("rgb(0, 0, 0)"));
        expectDrawnAsWritten(QStringLiteral("second line"), QStringLiteral("rgb(0, 0, 0)"));
        const QJsonObject own = probe(QStringLiteral("second line")), quoted = probe(QStringLiteral("On Monday"));
        QVERIFY2(own["bottom"].toDouble() <= quoted["top"].toDouble(),
                 qPrintable(QStringLiteral("the reply ends at %1, the quote begins at %2")
                                .arg(own["bottom"].toDouble())
                                .arg(quoted["top"].toDouble())));
    }
};

int main(int argc, char** argv) { return nimbra::app::testing::runHeadlessWebTest<MessagePartsTest>(argc, argv); }

#include "message_parts_test.moc"
