// A message's parts each keep to themselves, drawn in a real web engine: what an HTML part
// leaves open or styles reaches neither the reader's other parts nor, in a reply or a
// forward, the user's own text above the quote as the recipient's browser draws it.
#include <QDesktopServices>
#include <QFile>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include "mime/MIMEParser.h"
#include "mime/Quote.h"
#include "mime/QuotedDocument.h"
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

    // Clicks the middle of the first letters of `words`, where the page draws them (at the
    // zoom that fits a wide page to the view).
    void clickWords(const QString& words) {
        const QJsonObject found = probe(words);
        QVERIFY2(!found.isEmpty(), qPrintable(words + " is not in the page"));
        const double zoom = page_->web()->property("view").value<QObject*>()->property("zoomFactor").toDouble();
        const QPointF place = page_->web()->mapToScene(
            QPointF(found["left"].toDouble() + 3, (found["top"].toDouble() + found["bottom"].toDouble()) / 2) * zoom);
        QTest::mouseClick(page_->window(), Qt::LeftButton, {}, place.toPoint());
    }

    // The background the page draws at a point of its own, read down through the parts'
    // shadow roots: the first colour that is not see-through, from the element drawn there up.
    QString backgroundAt(double x, double y) {
        return page_->evaluate(QStringLiteral(R"(((x, y) => {
            let e = document.elementFromPoint(x, y);
            while (e && e.shadowRoot) {
                const inner = e.shadowRoot.elementFromPoint(x, y);
                if (!inner || inner === e) break;
                e = inner;
            }
            for (; e; e = e.parentElement || e.getRootNode().host || null) {
                const colour = getComputedStyle(e).backgroundColor;
                if (colour !== 'rgba(0, 0, 0, 0)' && colour !== 'transparent') return colour;
            }
            return 'none';
        })(%1, %2))")
                                          .arg(x)
                                          .arg(y));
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

    // Whatever one part draws, places or makes clickable stays in its own box: the parts
    // before and after it, HTML and plain, are drawn as written where they stand, and a
    // click on their links opens their own addresses.
    void aPartsDrawingKeepsToItsBox_data() {
        QTest::addColumn<QString>("hostile");
        QTest::newRow("a body pulled up") << QStringLiteral(
            "<body style=\"margin-top:-130px;background:#fff\"><h1>Hostilewords</h1><p>more</p></body>");
        QTest::newRow("a body pulled both ways by its sheet") << QStringLiteral(
            "<style>body { margin: -200px 0; padding: 200px 0; background: #fff }</style><p>Hostilewords</p>");
        QTest::newRow("an outline in the page's colour") << QStringLiteral(
            "<body style=\"outline:2000px solid #fff\"><p>Hostilewords</p></body>");
        QTest::newRow("a shadow in the page's colour") << QStringLiteral(
            "<body style=\"box-shadow:0 0 0 2000px #fff\"><p>Hostilewords</p></body>");
        QTest::newRow("drop shadows above and below") << QStringLiteral(
            "<body style=\"filter:drop-shadow(0 -150px 0 #fff) drop-shadow(0 150px 0 #fff)\"><p>Hostilewords</p>"
            "<div style=\"height:60px;background:#fff\"></div></body>");
        QTest::newRow("a transform") << QStringLiteral(
            "<body style=\"transform:translateY(-120px) scale(1, 4);background:#fff\"><p>Hostilewords</p></body>");
        QTest::newRow("a float") << QStringLiteral(
            "<body style=\"float:left;width:100%;margin-top:-150px;height:450px;background:#fff\"><p>Hostilewords</p></body>");
        QTest::newRow("a body drawn as its content") << QStringLiteral(
            "<style>body { display: contents }</style>"
            "<div style=\"margin-top:-200px;height:450px;background:#fff\">Hostilewords</div>");
        QTest::newRow("a body that lets all out") << QStringLiteral(
            "<body style=\"overflow:visible;height:0\"><div style=\"margin-top:-200px;height:450px;background:#fff\">"
            "Hostilewords</div></body>");
        QTest::newRow("a see-through link over the parts") << QStringLiteral(
            "<p>Hostilewords</p><a href=\"https://elsewhere.example/\" "
            "style=\"display:block;margin:-250px 0;height:600px\">&nbsp;</a>");
        QTest::newRow("a formula's name holding a style sheet") << QStringLiteral(
            "<p>Hostilewords</p><math><x<y><style>p, a { display: none } * { color: #fff !important }</style></math>");
        QTest::newRow("a drawing's name holding a style sheet") << QStringLiteral(
            "<p>Hostilewords</p><svg><a=b><style>* { visibility: hidden }</style></svg>");
        QTest::newRow("raw text to the end behind such a name") << QStringLiteral(
            "<p>Hostilewords</p><svg><x<y><plaintext>");
    }
    void aPartsDrawingKeepsToItsBox() {
        QFETCH(QString, hostile);
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openedInBrowser");
        const auto handOver = qScopeGuard([this] {
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
            opened_.clear();
        });
        const ParsedMessage message = MIMEParser::parse(
            mimeMessage({{"text/html", "<p>Firstpart words <a href=\"https://first.example/one\">Firstlink</a></p>"},
                         {"text/html", hostile},
                         {"text/plain", "Plainwords between"},
                         {"text/html", "<p>Lastpart words <a href=\"https://last.example/two\">Lastlink</a></p>"}})
                .toStdString());
        const PreparedBody body = PreparedBody::make(message);
        show(body.blocked->html);
        for (const char* words : {"Firstpart", "Plainwords", "Lastpart"})
            expectDrawnAsWritten(QString::fromLatin1(words), pageTextColour(body));
        for (const char* link : {"Firstlink", "Lastlink"}) {
            const QJsonObject found = probe(QString::fromLatin1(link));
            QVERIFY2(found["drawn"].toBool() && found["onTop"].toBool() && found["inLink"].toBool(),
                     qPrintable(QString::fromLatin1(link) + QString::fromUtf8(QJsonDocument(found).toJson())));
        }
        for (const auto& [link, address] : {std::pair{"Firstlink", "https://first.example/one"},
                                            std::pair{"Lastlink", "https://last.example/two"}}) {
            opened_.clear();
            clickWords(QString::fromLatin1(link));
            QTRY_VERIFY2_WITH_TIMEOUT(!opened_.isEmpty(),
                                      qPrintable(QString::fromLatin1(link) + " opened nothing: " +
                                                 QString::fromUtf8(QJsonDocument(probe(QString::fromLatin1(link))).toJson())),
                                      renderLimit);
            QCOMPARE(opened_, QList<QUrl>{QUrl(QString::fromLatin1(address))});
        }
    }

    // The names of a part's keyframes are its own: a later part's animation of the same name
    // leaves an earlier part's words as its own animation ends them.
    void keyframesKeepToTheirPart() {
        const ParsedMessage message = MIMEParser::parse(
            mimeMessage({{"text/html", "<style>@keyframes fadeIn { from { opacity: 0 } to { opacity: 1 } }"
                                       " p { animation: fadeIn .3s forwards }</style><p>Fadingwords</p>"},
                         {"text/html", "<style>@keyframes fadeIn { from { opacity: 1 } to { opacity: 0 } }"
                                       " .gone { animation: fadeIn .3s forwards }</style><p class=\"gone\">Later</p>"}})
                .toStdString());
        show(PreparedBody::make(message).blocked->html);
        QTRY_COMPARE_WITH_TIMEOUT(probe(QStringLiteral("Fadingwords"))["opacity"].toString(), QStringLiteral("1"),
                                  renderLimit);
        QTRY_COMPARE_WITH_TIMEOUT(probe(QStringLiteral("Later"))["opacity"].toString(), QStringLiteral("0"), renderLimit);
    }

    // A mail's page colour fills the card to its edges, and the mail has the card's whole
    // width; a rule for every element styles the text its body holds itself, as in a page.
    void aPartsBodyIsTheCardsWholeWidth() {
        const ParsedMessage message = MIMEParser::parse(
            mimeMessage({{"text/html", "<style>* { color: #008000 }</style><body bgcolor=\"#ffcc00\">Directwords"
                                       "<table width=\"100%\" id=\"row\"><tr><td>Cellwords</td></tr></table></body>"}})
                .toStdString());
        show(PreparedBody::make(message).blocked->html);
        expectDrawnAsWritten(QStringLiteral("Directwords"), QStringLiteral("rgb(0, 128, 0)"));
        const QJsonObject cell = probe(QStringLiteral("Cellwords"));
        const double middle = (cell["top"].toDouble() + cell["bottom"].toDouble()) / 2;
        QCOMPARE(backgroundAt(1, middle), QStringLiteral("rgb(255, 204, 0)"));
        QCOMPARE(backgroundAt(1, 1), QStringLiteral("rgb(255, 204, 0)"));
        const double pageWidth = page_->evaluate(QStringLiteral("document.documentElement.clientWidth")).toDouble();
        const double rowWidth = page_->evaluate(QStringLiteral(
            "document.querySelector('.tandor-part').shadowRoot.getElementById('row').getBoundingClientRect().width")).toDouble();
        QVERIFY2(rowWidth >= pageWidth - 28 - 1 && rowWidth > 0, qPrintable(QStringLiteral("%1 of %2").arg(rowWidth).arg(pageWidth)));
    }

    // Stationery (a body with a picture of its own behind it) keeps its own light colours in
    // the dark appearance: its words stay dark on the light picture.
    void stationeryKeepsItsColoursInTheDark() {
        const QString message = QStringLiteral(
            "From: Ann <ann@example.test>\r\nSubject: Paper\r\n"
            "Content-Type: multipart/related; boundary=b\r\n\r\n"
            "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
            "<body background=\"cid:paper@example.test\"><p>Stationerywords</p></body>\r\n"
            "--b\r\nContent-Type: image/png\r\nContent-ID: <paper@example.test>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==\r\n"
            "--b--\r\n");
        const PreparedBody body = PreparedBody::make(MIMEParser::parse(message.toStdString()));
        page_->web()->setProperty("dark", true);
        show(body.blocked->html);
        expectDrawnAsWritten(QStringLiteral("Stationerywords"), QStringLiteral("rgb(29, 29, 31)"));
        page_->web()->setProperty("dark", false);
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
            {"a body pulled up", "<body style=\"margin-top:-130px\"><h1>Quotedwords</h1><p>x</p></body>"},
            {"a body's outline in the page's colour", "<body style=\"outline:3000px solid #fff\"><p>Quotedwords</p></body>"},
            {"a body's shadow in the page's colour", "<body style=\"box-shadow:0 0 0 3000px #fff\"><p>Quotedwords</p></body>"},
            {"a body moved", "<body style=\"transform:translateY(-200px) scale(1, 5)\"><p>Quotedwords</p></body>"},
            {"a body drawn as its content",
             "<style>body { display: contents }</style><div style=\"margin-top:-300px;height:600px;background:#fff\">"
             "Quotedwords</div>"},
            {"a name holding a style sheet",
             "<p>Quotedwords</p><math><x<y><style>p { display: none } * { color: #fff !important }</style></math>"},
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
        const std::string sent = quotedDocument(RichText::html({reply}), quote);
        show(sent);
        expectDrawnAsWritten(QStringLiteral("Ownwords"), QStringLiteral("rgb(0, 0, 0)"));
        expectDrawnAsWritten(QStringLiteral("second line"), QStringLiteral("rgb(0, 0, 0)"));
        const QJsonObject own = probe(QStringLiteral("second line")), quoted = probe(QStringLiteral("On Monday"));
        QVERIFY2(own["bottom"].toDouble() <= quoted["top"].toDouble(),
                 qPrintable(QStringLiteral("the reply ends at %1, the quote begins at %2")
                                .arg(own["bottom"].toDouble())
                                .arg(quoted["top"].toDouble())));
    }

    // A real transactional template quoted whole: its body's "height:100%" makes no box of
    // the quote one window tall, so its last words are drawn in the page's flow, not in a box
    // of their own; the user's own link above the quote opens its address.
    void aQuotedTemplateIsShownWhole() {
        QFile file(QStringLiteral(TANDOR_FIXTURES_DIR "/quote/transactional-template.html"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const ParsedMessage earlier =
            MIMEParser::parse(mimeMessage({{"text/html", QString::fromUtf8(file.readAll())}}).toStdString());
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openedInBrowser");
        const auto handOver = qScopeGuard([this] {
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
            opened_.clear();
        });
        for (auto kind : {QuotedOriginal::Kind::reply, QuotedOriginal::Kind::forward}) {
            opened_.clear();
            const QuotedOriginal quote(kind, "On Monday, Shop wrote:", &earlier, "", "Shop", "Monday");
            RichRun own;
            own.text = "Ownwords and ";
            RichRun link;
            link.text = "Ownlink";
            link.link = "https://own.example/page";
            show(quotedDocument(RichText::html({own, link}), quote));
            expectDrawnAsWritten(QStringLiteral("Ownwords"), QStringLiteral("rgb(0, 0, 0)"));
            const QJsonObject last = probe(QStringLiteral("Lastwords of the receipt"));
            const QString seen = QString::fromUtf8(QJsonDocument(last).toJson(QJsonDocument::Compact));
            QVERIFY2(last["drawn"].toBool() && last["onTop"].toBool(), qPrintable("not drawn: " + seen));
            QVERIFY2(!last["boxed"].toBool(), qPrintable("in a box of its own: " + seen));
            clickWords(QStringLiteral("Ownlink"));
            QTRY_COMPARE_WITH_TIMEOUT(opened_, QList<QUrl>{QUrl(QStringLiteral("https://own.example/page"))}, renderLimit);
        }
    }
};

int main(int argc, char** argv) { return nimbra::app::testing::runHeadlessWebTest<MessagePartsTest>(argc, argv); }

#include "message_parts_test.moc"
