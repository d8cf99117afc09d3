// The message web view headless: documents served on the message scheme, the request
// guard (remote images only when allowed, nothing else remote ever), mail scripts that
// never run, the size report, and the zoom and height fitting.
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <algorithm>
#include <memory>
#include <vector>

#include "mime/MIMEParser.h"
#include "reader/MailHTML.h"
#include "reader/MessageWeb.h"
#include "reader/PreparedBody.h"
#include "reader/RemoteLoadGuard.h"
#include "reader/WebViewFit.h"
#include "support/NameLookups.h"
#include "support/PageParts.h"
#include "support/QuickItems.h"
#include "support/HeadlessWebTest.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app::reader;
using nimbra::app::testing::pageAll;
using nimbra::app::testing::pageElement;
namespace lookups = nimbra::app::testing::lookups;

namespace {

// A loopback HTTP server that counts the requests it gets and answers each with a
// 1-pixel GIF that sets a cookie meant for every site and may be cached for an hour, as a
// tracking host would.
class CountingServer : public QObject {
public:
    CountingServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (auto* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    paths << QString::fromLatin1(request.split(' ').value(1));
                    if (request.toLower().contains("\r\ncookie:")) withCookies << paths.last();
                    static const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nConnection: close\r\n"
                                  "Set-Cookie: visitor=" + QByteArray::number(paths.size()) + "; Max-Age=3600; SameSite=None; Secure\r\n"
                                  "Cache-Control: max-age=3600\r\nContent-Length: " +
                                  QByteArray::number(gif.size()) + "\r\n\r\n" + gif);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    QStringList paths;
    QStringList withCookies;  // the paths of requests that carried a cookie

private:
    QTcpServer server_;
};

// How long a test waits for the web engine to render: generous, because CI may run on two
// loaded cores. A test waits on its condition and goes on as soon as it holds.
constexpr int renderLimit = 90'000;

const char* viewQML = R"(
import QtQuick
import QtWebEngine
import Tandor
Window {
    width: 600; height: 700; visible: true
    property alias web: web
    // Runs a script in the app's own world of the page (page scripts stay off).
    function inspect(script) { web.view.runJavaScript(script, 1) }
    MessageWebView {
        id: web
        width: 600
        height: Math.max(contentHeight, 90)
        onHeightReported: (h) => contentHeight = h
        onReadyReported: ready = true
    }
}
)";

// The view inside a list that scrolls, below a header, as the conversation shows it.
const char* listQML = R"(
import QtQuick
import Tandor
Window {
    width: 600; height: 700; visible: true
    property alias web: web
    property alias list: list
    Flickable {
        id: list
        anchors.fill: parent
        contentHeight: web.y + web.height
        Rectangle { width: 600; height: 200; color: "white" }
        MessageWebView {
            id: web
            y: 200
            width: 600
            height: Math.max(contentHeight, 90)
            onHeightReported: (h) => contentHeight = h
            onReadyReported: ready = true
        }
    }
}
)";

// A list of one message card, as a conversation holds them; the test lets it go by
// setting the model to 0.
const char* cardListQML = R"(
import QtQuick
import Tandor
Window {
    id: cardWindow
    width: 600; height: 700; visible: true
    property alias cards: cards
    property string mail: "<p>A card.</p>"
    function leave(card) { card.view.runJavaScript("location.href = 'about:blank';", 1) }
    Column {
        Repeater {
            id: cards
            model: 1
            MessageWebView {
                width: 600
                height: 200
                html: cardWindow.mail
                onReadyReported: ready = true
            }
        }
    }
}
)";

// Bands of 500 CSS pixels, each its own colour (the next ten after ten again), optionally
// wider than the view.
QColor bandColour(int band) {
    return QColor(20 * (band % 10) + 10, 200 - 15 * (band % 10), (band % 20 < 10) == (band % 2 == 0) ? 220 : 40);
}

std::string bands(int count, int wideTo) {
    std::string html = "<html><body style=\"margin:0\">";
    if (wideTo > 0) html += "<div style=\"width:" + std::to_string(wideTo) + "px;height:1px\"></div>";
    for (int band = 0; band < count; ++band)
        html += "<div style=\"height:500px;background:" + bandColour(band).name().toStdString() + "\"></div>";
    return html + "</body></html>";
}

bool near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

}  // namespace

class MessageWebTest : public QObject {
    Q_OBJECT

    QQmlApplicationEngine engine_;
    QObject* window_ = nullptr;
    QQuickItem* web_ = nullptr;

    void show(const std::string& html, bool allowRemote) {
        web_->setProperty("ready", false);
        web_->setProperty("contentHeight", 60);
        web_->setProperty("allowsRemoteImages", allowRemote);
        web_->setProperty("html", QString::fromStdString(html));
        // Ready alone can be a late report of the document being replaced: wait for the new
        // one to be handed over and on screen too, or a script run next would land in the old one.
        const QString text = QString::fromStdString(html);
        QTRY_VERIFY_WITH_TIMEOUT(web_->property("ready").toBool() && web_->property("loaded").toString() == text &&
                                     !web_->property("replacing").toBool() && web_->property("published").toUrl().isValid() &&
                                     web_->property("shown") == web_->property("published"),
                                 renderLimit);
    }
    // A view in a list that scrolls (listQML), made anew.
    struct Listed {
        std::unique_ptr<QObject> top;
        QQuickWindow* window = nullptr;
        QQuickItem* web = nullptr;
        QQuickItem* list = nullptr;
    };
    Listed inList() {
        QQmlComponent component(&engine_);
        component.setData(listQML, QUrl(QStringLiteral("qrc:/message_web_list_test.qml")));
        Listed listed{std::unique_ptr<QObject>(component.create())};
        if (!listed.top) {
            qWarning() << component.errorString();
            return listed;
        }
        listed.window = qobject_cast<QQuickWindow*>(listed.top.get());
        listed.web = listed.top->property("web").value<QQuickItem*>();
        listed.list = listed.top->property("list").value<QQuickItem*>();
        return listed;
    }
    QString pageTitle() {
        QObject* view = web_->property("view").value<QObject*>();
        return view ? view->property("title").toString() : QString();
    }

private slots:
    void initTestCase() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        engine_.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine_);
        component.setData(viewQML, QUrl(QStringLiteral("qrc:/message_web_test.qml")));
        window_ = component.create();
        QVERIFY2(window_, qPrintable(component.errorString()));
        web_ = window_->property("web").value<QQuickItem*>();
        QVERIFY(web_);
    }
    void cleanupTestCase() { delete window_; }

    // A card a list lets go loses its QML context at once and is deleted a moment later;
    // a navigation its page had under way then must not call back into the page.
    void aCardReleasedWhileItsPageNavigatesGoesQuietly() {
        QQmlComponent component(&engine_);
        component.setData(cardListQML, QUrl(QStringLiteral("qrc:/message_web_released.qml")));
        std::unique_ptr<QObject> top(component.create());
        QVERIFY2(top, qPrintable(component.errorString()));
        auto* cards = top->property("cards").value<QQuickItem*>();
        for (int round = 0; round < 24; ++round) {
            cards->setProperty("model", 1);
            QQuickItem* card = nullptr;
            const auto shown = [&] {
                card = nullptr;
                QMetaObject::invokeMethod(cards, "itemAt", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, 0));
                return card && card->property("ready").toBool();
            };
            QTRY_VERIFY_WITH_TIMEOUT(shown(), renderLimit);
            // The page leaves for another document just as the list lets the card go.
            QMetaObject::invokeMethod(top.get(), "leave", Q_ARG(QVariant, QVariant::fromValue(card)));
            QTest::qWait(round % 8 * 2);
            cards->setProperty("model", 0);
            QTest::qWait(300);
        }
    }

    // A card a list lets go ends its pages, the one on screen and one just loading the
    // next document behind it, and nothing they emit on their way out reaches anyone: the
    // end of a load, or a page leaving its parent and window, would reach the card's
    // handlers and the engine's own while the page is half deleted, and send it on.
    void aCardsPagesEndSilently() {
        QQmlComponent component(&engine_);
        component.setData(cardListQML, QUrl(QStringLiteral("qrc:/message_web_ended.qml")));
        std::unique_ptr<QObject> top(component.create());
        QVERIFY2(top, qPrintable(component.errorString()));
        auto* cards = top->property("cards").value<QQuickItem*>();
        QQuickItem* card = nullptr;
        QMetaObject::invokeMethod(cards, "itemAt", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, 0));
        QVERIFY(card);
        QTRY_VERIFY_WITH_TIMEOUT(card->property("ready").toBool(), renderLimit);
        top->setProperty("mail", QStringLiteral("<p>The next document.</p>"));
        // Handed over: the page behind is made at once (and may take the place on screen
        // as soon as it has loaded).
        QTRY_VERIFY_WITH_TIMEOUT(card->property("loaded").toString().startsWith(QStringLiteral("<p>The next")), renderLimit);
        QList<QPointer<QObject>> pages;
        for (const char* name : {"view", "incoming"})
            if (auto* page = card->property(name).value<QObject*>()) pages << page;
        // Every signal but the one that tells watchers an object is gone.
        std::vector<std::unique_ptr<QSignalSpy>> heard;
        for (QObject* page : pages) {
            const QMetaObject* meta = page->metaObject();
            for (int i = 0; i < meta->methodCount(); ++i)
                if (meta->method(i).methodType() == QMetaMethod::Signal && meta->method(i).name() != "destroyed")
                    heard.push_back(std::make_unique<QSignalSpy>(page, meta->method(i)));
        }

        cards->setProperty("model", 0);
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(pages.begin(), pages.end(), [](const auto& page) { return !page.isNull(); }),
                                 renderLimit);
        for (const auto& spy : heard) QVERIFY2(spy->isEmpty(), spy->signal().constData());
    }

    void guardDecisions() {
        MessageDocuments documents;
        RemoteLoadGuard guard(documents);
        const QUrl blocked = documents.publish("<p>a</p>", false);
        const QUrl allowed = documents.publish("<p>a</p>", true);
        QVERIFY(blocked != allowed);
        const QUrl image(QStringLiteral("https://cdn.example/x.png"));
        QVERIFY(guard.allows(blocked, false, blocked));
        QVERIFY(guard.allows(QUrl(QStringLiteral("data:image/png;base64,AA==")), true, blocked));
        QVERIFY(!guard.allows(image, true, blocked));
        QVERIFY(guard.allows(image, true, allowed));
        QVERIFY(!guard.allows(QUrl(QStringLiteral("https://cdn.example/x.css")), false, allowed));
        QVERIFY(!guard.allows(QUrl(QStringLiteral("file:///etc/passwd")), true, allowed));
        QVERIFY(!guard.allows(QUrl(QStringLiteral("ftp://cdn.example/x.png")), true, allowed));
        QVERIFY(!guard.allows(image, true, QUrl(QStringLiteral("https://evil.example/"))));
    }

    void documentsAreServedWhileHeldAndDroppedOnceReleased() {
        MessageDocuments documents;
        // Every document a view holds is served, however many are held.
        std::vector<QUrl> held;
        for (int i = 0; i < 100; ++i) held.push_back(documents.publish(QByteArray::number(i), false));
        for (int i = 0; i < 100; ++i) QCOMPARE(documents.find(held[i])->html, QByteArray::number(i));
        QVERIFY(!documents.find(QUrl(QStringLiteral("https://x.example/") + held[0].path())));

        // The same text held by two views: the same address, kept until both release it.
        const QUrl a = documents.publish("a", false);
        QCOMPARE(documents.publish("a", false), a);
        documents.release(a);
        QCOMPARE(documents.find(a)->html, QByteArray("a"));
        documents.release(a);
        QVERIFY(!documents.find(a));
        documents.release(a);  // once more: nothing to release, nothing breaks
        documents.release(QUrl());
        QCOMPARE(documents.publish("a", false), a);  // published again after it was dropped
        QCOMPARE(documents.find(a)->html, QByteArray("a"));
    }

    // A view holds the document it shows, and only that one: another document in its
    // place releases the first, and the view's going releases its own.
    void aViewHoldsTheDocumentItShowsUntilItGoes() {
        // The instance the views use: the one their QML engine made.
        QQmlExpression expression(qmlContext(window_), window_, QStringLiteral("MessageWeb"));
        auto* web = expression.evaluate().value<MessageWeb*>();
        QVERIFY(web);
        const MessageDocuments& documents = web->documents();
        show("<p>first</p>", false);
        const QUrl first = web_->property("published").toUrl();
        QVERIFY(documents.find(first));
        show("<p>second</p>", false);
        const QUrl second = web_->property("published").toUrl();
        QVERIFY(documents.find(second));
        QVERIFY(!documents.find(first));

        QQmlComponent component(&engine_);
        component.setData(viewQML, QUrl(QStringLiteral("qrc:/message_web_other.qml")));
        std::unique_ptr<QObject> other(component.create());
        QVERIFY2(other, qPrintable(component.errorString()));
        auto* view = other->property("web").value<QQuickItem*>();
        view->setProperty("html", QStringLiteral("<p>third</p>"));
        QTRY_VERIFY_WITH_TIMEOUT(view->property("ready").toBool(), renderLimit);
        const QUrl third = view->property("published").toUrl();
        QVERIFY(documents.find(third));
        other.reset();
        QVERIFY(!documents.find(third));
        QVERIFY(documents.find(second));
    }

    void fitting_data() {
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("cw");
        QTest::addColumn<double>("vw");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("fitted");
        QTest::addColumn<QVariant>("newZoom");
        QTest::addColumn<QVariant>("newHeight");
        QTest::newRow("narrow mail") << 400.0 << 602.0 << 600.0 << 600.0 << 1.0 << 0.0 << QVariant() << QVariant(400.0);
        QTest::newRow("tiny mail") << 5.0 << 100.0 << 600.0 << 600.0 << 1.0 << 600.0 << QVariant() << QVariant(20.0);
        QTest::newRow("newsletter") << 900.0 << 1000.0 << 600.0 << 600.0 << 1.0 << 0.0 << QVariant(0.6) << QVariant();
        QTest::newRow("newsletter zoomed") << 900.0 << 1000.0 << 1000.0 << 600.0 << 0.6 << 600.0 << QVariant() << QVariant(540.0);
        QTest::newRow("wide table") << 900.0 << 2000.0 << 600.0 << 600.0 << 1.0 << 600.0 << QVariant(0.6) << QVariant();
        QTest::newRow("pane widened") << 900.0 << 1000.0 << 1333.0 << 800.0 << 0.6 << 600.0 << QVariant(1.0) << QVariant();
        QTest::newRow("stale") << 900.0 << 600.0 << 500.0 << 600.0 << 1.0 << 600.0 << QVariant() << QVariant();
    }
    void fitting() {
        QFETCH(double, h);
        QFETCH(double, cw);
        QFETCH(double, vw);
        QFETCH(double, width);
        QFETCH(double, zoom);
        QFETCH(double, fitted);
        QFETCH(QVariant, newZoom);
        QFETCH(QVariant, newHeight);
        const auto step = fitStep({h, cw, vw}, {width, zoom, fitted, 60, false});
        QCOMPARE(step.zoom.has_value(), newZoom.isValid());
        if (step.zoom) QCOMPARE(*step.zoom, newZoom.toDouble());
        QCOMPARE(step.height.has_value(), newHeight.isValid());
        if (step.height) QVERIFY(qAbs(*step.height - newHeight.toDouble()) < 0.001);
    }

    // Whether the engine's view, as a report gives it in CSS pixels, is the page's size in the
    // window's points: at any zoom and screen scale, to a pixel of rounding.
    void theEngineFollowsThePage_data() {
        QTest::addColumn<double>("vw");
        QTest::addColumn<double>("ih");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("follows");
        QTest::newRow("as the page") << 600.0 << 400.0 << 1.0 << 1.0 << true;
        QTest::newRow("zoomed out") << 1000.0 << 667.0 << 0.6 << 1.0 << true;
        QTest::newRow("rounded") << 929.0 << 620.0 << 0.6459813 << 1.0 << true;
        QTest::newRow("a screen of scale 2, zoomed out") << 1000.0 << 667.0 << 1.2 << 2.0 << true;
        QTest::newRow("shorter than the page") << 600.0 << 270.0 << 1.0 << 1.0 << false;
        QTest::newRow("shorter, zoomed out") << 1000.0 << 450.0 << 0.6 << 1.0 << false;
        QTest::newRow("narrower than the page") << 500.0 << 400.0 << 1.0 << 1.0 << false;
        QTest::newRow("taller than the page") << 600.0 << 600.0 << 1.0 << 1.0 << false;
    }
    void theEngineFollowsThePage() {
        QFETCH(double, vw);
        QFETCH(double, ih);
        QFETCH(double, dpr);
        QFETCH(double, scale);
        QFETCH(bool, follows);
        QCOMPARE(nimbra::app::reader::engineFollows({100, vw, vw, ih, dpr}, 600, 400.3, scale), follows);
    }

    void sizeReportsAreReadStrictly() {
        const QString whole = QStringLiteral("tandor-size {\"h\":10,\"cw\":5,\"vw\":5,\"ih\":7,\"dpr\":0.6,\"framed\":true}");
        const QVariantMap report = MessageWeb::parseSizeReport(whole);
        QCOMPARE(report.value("h").toDouble(), 10.0);
        QCOMPARE(report.value("ih").toDouble(), 7.0);
        QCOMPARE(report.value("dpr").toDouble(), 0.6);
        QCOMPARE(report.value("framed").toBool(), true);
        QVERIFY(MessageWeb::parseSizeReport(QStringLiteral("tandor-size {\"h\":10,\"cw\":5,\"vw\":5,\"ih\":7,\"dpr\":1}")).isEmpty());
        QVERIFY(MessageWeb::parseSizeReport(QStringLiteral("tandor-size {\"h\":10,\"cw\":5,\"vw\":5}")).isEmpty());
        QVERIFY(MessageWeb::parseSizeReport(QStringLiteral("tandor-size {\"h\":10,\"cw\":5}")).isEmpty());
        QVERIFY(MessageWeb::parseSizeReport(QStringLiteral("tandor-size {\"h\":\"10\",\"cw\":5,\"vw\":1,\"ih\":1,\"dpr\":1,\"framed\":false}")).isEmpty());
        QVERIFY(MessageWeb::parseSizeReport(QStringLiteral("hello")).isEmpty());
    }

    void onlyOpenableLinksLeave() {
        QVERIFY(MessageWeb::isOpenableLink(QUrl(QStringLiteral("https://a.example"))));
        QVERIFY(MessageWeb::isOpenableLink(QUrl(QStringLiteral("MAILTO:bob@example.com"))));
        QVERIFY(!MessageWeb::isOpenableLink(QUrl(QStringLiteral("javascript:alert(1)"))));
        QVERIFY(!MessageWeb::isOpenableLink(QUrl(QStringLiteral("file:///etc/passwd"))));
        QVERIFY(!MessageWeb::shared().openLink(QUrl(QStringLiteral("smb://host/share"))));
    }

    void blockedDocumentLoadsNothingRemoteAndRunsNoScript() {
        CountingServer server;
        ParsedMessage message;
        message.html = "<p style=\"margin:0\">Hello there</p><div style=\"height:300px\"></div>"
                       "<img src=\"" + server.base().toStdString() + "/blocked.gif\">"
                       "<link rel=stylesheet href=\"" + server.base().toStdString() + "/style.css\">"
                       "<script>document.title = 'ran';</script>";
        const auto body = PreparedBody::make(message);
        QVERIFY(body.hasRemoteImages);
        show(body.blocked->html, false);
        QTRY_VERIFY_WITH_TIMEOUT(web_->property("contentHeight").toDouble() >= 300, renderLimit);
        QTest::qWait(300);
        QVERIFY2(server.paths.isEmpty(), qPrintable(server.paths.join(',')));
        QVERIFY(pageTitle() != QStringLiteral("ran"));
    }

    // A message whose images are blocked makes no name lookup for anything it names: not
    // its images in any of their forms, nor its links, style sheets, frames, media or
    // fonts, nor the engine's own guesses (name prefetch, preconnect, prefetch, preload).
    // A lookup alone tells whoever runs the name's server that the mail was opened. Then
    // a message with its images allowed looks up its image's host: lookups are seen at
    // all, and what the blocked message could have asked for was asked before that.
    void aBlockedMessageLooksUpNoName() {
        const std::string body =
            "<meta http-equiv=\"x-dns-prefetch-control\" content=\"on\">"
            "<link rel=\"dns-prefetch\" href=\"//prefetch.invalid\">"
            "<link rel=\"preconnect\" href=\"https://preconnect.invalid\">"
            "<link rel=\"prefetch\" href=\"https://prefetched.invalid/next.html\">"
            "<link rel=\"preload\" as=\"image\" href=\"https://preload.invalid/a.png\">"
            "<link rel=\"stylesheet\" href=\"https://style.invalid/a.css\">"
            "<style>@font-face { font-family: Mailed; src: url(https://font.invalid/a.woff2); }"
            " p { font-family: Mailed; } .hero { height: 40px; background: url(https://background.invalid/a.png); }</style>"
            "<p>Your weekly picks</p><div class=\"hero\"></div>"
            "<img src=\"https://image.invalid/banner.png\" width=\"600\" height=\"200\" alt=\"banner\">"
            "<img src=\"data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\" "
            "srcset=\"https://srcset.invalid/a.png 2x\" width=\"40\" height=\"40\">"
            "<picture><source srcset=\"https://picture.invalid/a.webp\"><img alt=\"p\" width=\"40\" height=\"40\"></picture>"
            "<table background=\"https://table.invalid/a.png\"><tr><td>cell</td></tr></table>"
            "<svg width=\"40\" height=\"40\"><image href=\"https://svg.invalid/a.png\" width=\"40\" height=\"40\"/></svg>"
            "<video poster=\"https://poster.invalid/a.png\" src=\"https://video.invalid/a.mp4\" width=\"40\"></video>"
            "<input type=\"image\" src=\"https://input.invalid/a.png\" alt=\"go\">"
            "<iframe src=\"https://frame.invalid/\" width=\"40\" height=\"40\"></iframe>"
            "<object data=\"https://object.invalid/a.swf\" width=\"40\" height=\"40\"></object>"
            "<p><a href=\"https://link.invalid/read\">Read more</a> <a href=\"http://plain-link.invalid/\">Home</a></p>"
            "<div style=\"height:300px\"></div>";
        ParsedMessage message;
        message.html = body;
        const auto prepared = PreparedBody::make(message);
        QVERIFY(prepared.hasRemoteImages);
        show(prepared.blocked->html, false);
        QTRY_VERIFY_WITH_TIMEOUT(web_->property("contentHeight").toDouble() >= 300, renderLimit);

        ParsedMessage allowed;
        allowed.html = "<p>After</p><img src=\"http://control.invalid/after.png\" width=\"50\" height=\"50\">";
        show(PreparedBody::make(allowed).allowed->html, true);
        QTRY_VERIFY2_WITH_TIMEOUT(lookups::lookedUp("control.invalid"),
                                  "no lookup seen at all: the engine resolves names some other way", renderLimit);
        QStringList leaked;
        for (const std::string& name : lookups::names())
            if (name != "control.invalid" && name.ends_with(".invalid")) leaked << QString::fromStdString(name);
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QStringLiteral(", "))));
    }

    void allowedDocumentLoadsItsImagesOnly() {
        CountingServer server;
        ParsedMessage message;
        message.html = "<p>Pictures</p><img src=\"" + server.base().toStdString() + "/allowed.gif\">"
                       "<link rel=stylesheet href=\"" + server.base().toStdString() + "/style.css\">"
                       "<iframe src=\"" + server.base().toStdString() + "/frame.html\"></iframe>";
        const auto body = PreparedBody::make(message);
        show(body.allowed->html, true);
        QTRY_VERIFY_WITH_TIMEOUT(server.paths.contains(QStringLiteral("/allowed.gif")), renderLimit);
        QTest::qWait(300);
        QCOMPARE(server.paths, QStringList{QStringLiteral("/allowed.gif")});
    }

    // A request of one message carries nothing that another left: the cookie an image
    // host sets is never sent back, and the same image is asked for again, not cached.
    void messagesShareNoCookieOrCache() {
        CountingServer server;
        const std::string base = server.base().toStdString();
        auto showImages = [&](const std::vector<std::string>& names) {
            std::string html = "<p>" + std::to_string(server.paths.size()) + "</p>";
            for (const auto& name : names) html += "<img src=\"" + base + "/" + name + "\">";
            ParsedMessage message;
            message.html = html;
            show(PreparedBody::make(message).allowed->html, true);
        };
        showImages({"photo.gif"});
        QTRY_COMPARE_WITH_TIMEOUT(server.paths.size(), 1, renderLimit);
        showImages({"photo.gif", "other.gif"});
        QTRY_VERIFY_WITH_TIMEOUT(server.paths.contains(QStringLiteral("/other.gif")), renderLimit);
        QVERIFY2(server.withCookies.isEmpty(), qPrintable(server.withCookies.join(',')));
        // The second message asks for the image again rather than finding it cached.
        QTRY_VERIFY2_WITH_TIMEOUT(server.paths.size() == 3 && server.paths.count(QStringLiteral("/photo.gif")) == 2,
                                  qPrintable(server.paths.join(',')), renderLimit);
        QVERIFY2(server.withCookies.isEmpty(), qPrintable(server.withCookies.join(',')));
    }

    // Mail reads in the sans-serif face, never the engine's serif standard face: without a
    // font of its own, and with the names of other systems' fonts this machine lacks.
    // Widths of the same words tell the faces apart.
    void mailReadsInASansSerifFace() {
        show(MailHTML::document("<p>Plain words</p>", false).html, false);
        QMetaObject::invokeMethod(window_, "inspect", Q_ARG(QVariant, QVariant(QStringLiteral(R"(
            const probe = (family, weight) => {
                const s = document.createElement('span');
                s.textContent = 'Hamburgefonstiv mmmm iiii WWWW 0123';
                if (family) s.style.fontFamily = family;
                if (weight) s.style.fontWeight = weight;
                document.body.appendChild(s);
                const width = s.getBoundingClientRect().width;
                s.remove();
                return width.toFixed(2);
            };
            document.title = 'widths ' + [probe('serif'), probe('sans-serif'), probe(''), probe('Arial'),
                probe('"Segoe UI", Helvetica'), probe('Verdana'), probe('Arial', 'bold'), probe('sans-serif', 'bold'),
                probe('Georgia, serif')].join(' ');
        )"))));
        QTRY_VERIFY_WITH_TIMEOUT(pageTitle().startsWith(QStringLiteral("widths ")), renderLimit);
        const QStringList widths = pageTitle().split(QLatin1Char(' ')).mid(1);
        QCOMPARE(widths.size(), 9);
        const QString serif = widths[0], sans = widths[1];
        QVERIFY2(sans != serif, qPrintable(pageTitle()));
        for (int i : {2, 3, 4, 5}) QVERIFY2(widths[i] == sans, qPrintable(pageTitle()));
        QVERIFY2(widths[6] == widths[7], qPrintable(pageTitle()));  // bold in the bold sans face
        QVERIFY2(widths[8] == serif, qPrintable(pageTitle()));     // a mail that asks for serif keeps it
    }

    // In the dark appearance, mail that sets no colours reads in the window's light text
    // with light links on the dark card; mail that sets its own keeps them on white; in
    // the light appearance nothing changes.
    void darkAppearanceKeepsMailReadable() {
        const auto colours = [this]() -> QString {
            QMetaObject::invokeMethod(window_, "inspect", Q_ARG(QVariant, QVariant(QStringLiteral(R"(
                const colour = (id) => getComputedStyle(document.getElementById(id)).color;
                document.title = 'colours ' + colour('t') + '|' + colour('l') + '|' + getComputedStyle(document.body).backgroundColor;
            )"))));
            if (!QTest::qWaitFor([this] { return pageTitle().startsWith(QStringLiteral("colours ")); }, renderLimit)) return {};
            return pageTitle().mid(8);
        };
        const std::string words = "<p id=t>Words and <a id=l href=\"https://x.example/\">a link</a></p>";
        const auto plain = MailHTML::document(words, false);
        const auto own = MailHTML::document("<div style=\"color:#123456\">" + words + "</div>", false);
        QVERIFY(!plain.forcesLight && own.forcesLight);

        web_->setProperty("dark", true);
        show(plain.html, false);
        QCOMPARE(colours(), QStringLiteral("rgb(242, 242, 245)|rgb(94, 170, 255)|rgba(0, 0, 0, 0)"));
        show(own.html, false);
        QCOMPARE(colours(), QStringLiteral("rgb(18, 52, 86)|rgb(10, 108, 255)|rgb(255, 255, 255)"));
        web_->setProperty("dark", false);
        show(plain.html, false);
        QCOMPARE(colours(), QStringLiteral("rgb(0, 0, 0)|rgb(10, 108, 255)|rgba(0, 0, 0, 0)"));
    }

    // A long mail in a list is drawn through a view about twice the list's height, and
    // wherever the list is scrolled to, the window shows the part of the mail that is
    // there: at page zoom 1 and scaled down for wide mail, down to the last line of mail
    // far taller than a picture may be drawn.
    void aLongMailInAListIsDrawnThroughAViewOfTheListsSize_data() {
        QTest::addColumn<int>("count");  // bands
        QTest::addColumn<int>("wideTo");
        QTest::addColumn<double>("band");  // a band's height in the view
        QTest::newRow("narrow mail") << 10 << 0 << 500.0;
        QTest::newRow("wide mail, scaled down") << 10 << 1000 << 300.0;
        QTest::newRow("narrow mail of 40,000 pixels") << 80 << 0 << 500.0;
        QTest::newRow("wide mail of 24,000 pixels, scaled down") << 80 << 1000 << 300.0;
    }
    void aLongMailInAListIsDrawnThroughAViewOfTheListsSize() {
        QFETCH(int, count);
        QFETCH(int, wideTo);
        QFETCH(double, band);
        const Listed listed = inList();
        QVERIFY(listed.top);
        QQuickWindow* window = listed.window;
        QQuickItem *web = listed.web, *list = listed.list;
        web->setProperty("html", QString::fromStdString(bands(count, wideTo)));
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(web->height() - count * band) < 2, qPrintable(QString::number(web->height())), renderLimit);
        QVERIFY(web->property("view").value<QQuickItem*>()->height() <= 2 * window->height());

        // The top, a place in the middle where both samples fall well inside a band, the bottom.
        const double middle = 200 + (count / 2 - 1) * band + 100, bottom = 200 + count * band - window->height();
        for (const double contentY : {0.0, middle, bottom}) {
            list->setProperty("contentY", contentY);
            const auto bandAt = [&](int y) { return bandColour(int((contentY + y - 200) / band)); };
            // Near the window's top (below the 200-pixel header while it shows) and bottom.
            for (const int y : {contentY > 0 ? 50 : 250, 650}) {
                QTRY_VERIFY2_WITH_TIMEOUT(near(window->grabWindow().pixelColor(300, y), bandAt(y)),
                                          qPrintable(QStringLiteral("at %1 of the list scrolled to %2: %3, not %4")
                                                         .arg(y).arg(contentY)
                                                         .arg(window->grabWindow().pixelColor(300, y).name(),
                                                              bandAt(y).name())),
                                          renderLimit);
            }
        }
    }

    // Mail wider than the view even scaled down shows that it goes on to the right: a scroll
    // bar at the bottom of what is in sight of it, wherever the list is scrolled, that
    // moves as the mail is turned sideways by a wheel turned with Shift held; scrolling
    // the list keeps the mail where it was turned to. Mail that fits has no bar.
    void wideMailShowsItGoesOnToTheRight() {
        const Listed listed = inList();
        QVERIFY(listed.top);
        QQuickWindow* window = listed.window;
        QQuickItem *web = listed.web, *list = listed.list;
        const auto bar = [web] { return web->findChild<QQuickItem*>(QStringLiteral("wideMailBar")); };
        QVERIFY(bar());
        // Drawn in the window, over the view, at the bottom of what is in sight of it.
        const auto barInSight = [&] {
            const QRectF box = bar()->mapRectToScene(bar()->boundingRect());
            return bar()->isVisible() && box.bottom() <= window->height() + 0.5 && box.bottom() >= window->height() - 30 &&
                   box.width() > 500;
        };
        const auto sideways = [web] { return web->property("view").value<QObject*>()->property("scrollPosition").toPointF().x(); };

        web->setProperty("html", QString::fromStdString(bands(20, 3000)));
        // As tall as the mail scaled down, and the bar's own room below it.
        QTRY_VERIFY_WITH_TIMEOUT(web->property("ready").toBool() && qAbs(web->height() - 20 * 300 - bar()->height()) < 2, renderLimit);
        QTRY_VERIFY_WITH_TIMEOUT(barInSight(), renderLimit);
        QVERIFY(bar()->property("size").toDouble() < 0.5);
        QCOMPARE(bar()->property("position").toDouble(), 0.0);

        const QPointF over = web->mapToScene(QPointF(300, 300));
        QWheelEvent turn(over, window->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
                         Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window, &turn);
        QTRY_VERIFY_WITH_TIMEOUT(sideways() > 10 && bar()->property("position").toDouble() > 0, renderLimit);
        QCOMPARE(list->property("contentY").toDouble(), 0.0);  // the list stayed

        // Far down the list the page is scrolled to the part in sight, and stays turned.
        const double turned = sideways();
        const auto down = [web] { return web->property("view").value<QObject*>()->property("scrollPosition").toPointF().y(); };
        list->setProperty("contentY", 3000);
        QTRY_VERIFY_WITH_TIMEOUT(barInSight() && down() > 1000, renderLimit);
        QVERIFY2(qAbs(sideways() - turned) < 2, qPrintable(QStringLiteral("turned to %1, now at %2").arg(turned).arg(sideways())));

        web->setProperty("html", QString::fromStdString(bands(20, 0)));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(web->height() - 20 * 500) < 2, renderLimit);
        QTRY_VERIFY_WITH_TIMEOUT(!bar()->isVisible(), renderLimit);
    }

    // The bar of wide mail takes room of its own below the mail: at the end of the list the
    // mail's last line is drawn whole above it, not under it.
    void wideMailsLastLineIsNotUnderItsBar() {
        const Listed listed = inList();
        QVERIFY(listed.top);
        QQuickItem *web = listed.web, *list = listed.list;
        std::string table = "<table>";
        for (int row = 0; row < 4; ++row) {
            table += "<tr>";
            for (int column = 0; column < 60; ++column) table += "<td style=\"border:1px solid #888\">Col " + std::to_string(column) + "</td>";
            table += "</tr>";
        }
        web->setProperty("html", QString::fromStdString(MailHTML::document("<p>Here are the figures for every region.</p>" + table +
                                                                                "</table><p id=last>After the wide table.</p>",
                                                                            false).html));
        QQuickItem* bar = web->findChild<QQuickItem*>(QStringLiteral("wideMailBar"));
        QVERIFY(bar);
        QTRY_VERIFY_WITH_TIMEOUT(web->property("ready").toBool() && bar->isVisible(), renderLimit);
        // At the end of the list, once the page has been scrolled to match.
        const auto atEnd = [&] {
            const double end = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
            list->setProperty("contentY", end);
            return nimbra::app::testing::settled(web);
        };
        QVERIFY(QTest::qWaitFor(atEnd, renderLimit));
        const QPointer<QObject> view = web->property("view").value<QObject*>();
        QVERIFY(view);
        static int asked = 0;
        const QString prefix = QStringLiteral("line %1 ").arg(++asked);
        QMetaObject::invokeMethod(view, "runJavaScript",
                                  Q_ARG(QString, QStringLiteral("document.title = '%1' + ((r) => (r.top + scrollY) + ' ' + (r.bottom + scrollY))"
                                                                "(document.getElementById('last').getBoundingClientRect());")
                                                     .arg(prefix)),
                                  Q_ARG(quint32, 1));
        QTRY_VERIFY_WITH_TIMEOUT(view && view->property("title").toString().startsWith(prefix), renderLimit);
        const QStringList box = view->property("title").toString().mid(prefix.size()).split(QLatin1Char(' '));
        QCOMPARE(box.size(), 2);
        const double zoom = view->property("zoomFactor").toDouble();
        const double lineBottom = web->mapToScene(QPointF(0, box[1].toDouble() * zoom)).y();
        const QRectF barBox = bar->mapRectToScene(bar->boundingRect());
        QVERIFY2(barBox.top() >= lineBottom - 0.5,
                 qPrintable(QStringLiteral("the last line ends at %1, the bar begins at %2").arg(lineBottom).arg(barBox.top())));
        QVERIFY2(barBox.bottom() <= web->mapToScene(QPointF(0, web->height())).y() + 0.5, "the bar hangs below the view");
    }

    // The view is as tall as the mail, also once the mail grows shorter (a hero image that
    // cannot load gives back its place): nothing is left blank below the last line.
    void aMailThatShrinksShrinksItsView_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<double>("height");  // the mail's height once shrunk
        QTest::newRow("no colours of its own")
            << QStringLiteral("<div id=hero style=\"height:900px\"></div><div style=\"height:150px\"></div>") << 150.0;
        QTest::newRow("its own colours, drawn padded on white")
            << QStringLiteral("<div style=\"color:#123456\"><div id=hero style=\"height:900px\"></div>"
                              "<div style=\"height:150px\"></div></div>")
            << 150.0 + 2 * 14;
        QTest::newRow("a floated picture last")
            << QStringLiteral("<div id=hero style=\"height:900px\"></div><div style=\"float:left;height:150px;width:50px\"></div>")
            << 150.0;
    }
    void aMailThatShrinksShrinksItsView() {
        QFETCH(QString, body);
        QFETCH(double, height);
        ParsedMessage message;
        message.html = body.toStdString();
        show(PreparedBody::make(message).blocked->html, false);
        QTRY_VERIFY_WITH_TIMEOUT(web_->property("contentHeight").toDouble() >= 900, renderLimit);
        QMetaObject::invokeMethod(window_, "inspect",
                                  Q_ARG(QVariant, QVariant(pageElement(QStringLiteral("hero")) + QStringLiteral(".style.height = '0px';"))));
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(web_->property("contentHeight").toDouble() - height) < 2,
                                  qPrintable(web_->property("contentHeight").toString()), renderLimit);
    }

    // Nothing in a mail moves its view to another page: a refresh, to any address or to the
    // document itself, in any spelling the engine reads, and links and forms to the
    // engine's own blank pages, which never ask the view first, leave the message on screen.
    void aMailNeverNavigatesItsView_data() {
        QTest::addColumn<QString>("markup");
        // The user clicks the top of the mail, whose event then must have its default (following
        // a link, sending a form) turned down; empty: no click.
        QTest::addColumn<QString>("turnedDown");
        const auto block = QStringLiteral(" style=\"display:block;width:100%;height:200px\"");
        QTest::newRow("a refresh to about:blank") << QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=about:blank\">") << QString();
        QTest::newRow("a refresh to itself") << QStringLiteral("<meta http-equiv=\"Refresh\" content=\"0\">") << QString();
        QTest::newRow("a refresh to a web page")
            << QStringLiteral("<meta http-equiv=refresh content=\"0; url=https://x.example/\">") << QString();
        QTest::newRow("upper case, after a slash") << QStringLiteral("<META/HTTP-EQUIV=REFRESH\nCONTENT='0;URL=about:blank'>") << QString();
        QTest::newRow("in a noscript, read as markup with scripts off")
            << QStringLiteral("<noscript><meta content=\"0;url=about:blank\" http-equiv=\"refresh\"></noscript>") << QString();
        QTest::newRow("in a table")
            << QStringLiteral("<table><meta http-equiv=\"refresh\" content=\"0;url=about:blank\"><tr><td>cell</td></tr></table>")
            << QString();
        QTest::newRow("a link to about:blank") << QStringLiteral("<a href=\"about:blank\"%1>Blank</a>").arg(block) << QStringLiteral("click");
        QTest::newRow("a link to about:srcdoc") << QStringLiteral("<a href=\"ABOUT:srcdoc\"%1>Blank</a>").arg(block) << QStringLiteral("click");
        QTest::newRow("a form sent to about:blank")
            << QStringLiteral("<form action=\"about:blank\"><input type=hidden name=q value=1><button%1>Send</button></form>").arg(block)
            << QStringLiteral("submit");
        QTest::newRow("a form sent to itself") << QStringLiteral("<form method=post><button%1>Send</button></form>").arg(block)
                                               << QStringLiteral("submit");
    }
    void aMailNeverNavigatesItsView() {
        QFETCH(QString, markup);
        QFETCH(QString, turnedDown);
        ParsedMessage message;
        // Each case's own document: what the mail does is taken out, so the rest must differ.
        message.html = markup.toStdString() + "<p id=words data-case=\"" + QTest::currentDataTag() + "\">Still here.</p>";
        show(PreparedBody::make(message).blocked->html, false);
        if (QTest::currentTestFailed()) return;
        const QPointer<QObject> view = web_->property("view").value<QObject*>();
        const QUrl document = web_->property("published").toUrl();
        QVERIFY(view);
        QCOMPARE(view->property("url").toUrl(), document);
        if (!turnedDown.isEmpty()) {
            // The page lists each event the click gives it as its dispatch ends, marked "!"
            // when its default was turned down: one that was can move the view nowhere.
            QMetaObject::invokeMethod(window_, "inspect", Q_ARG(QVariant, QVariant(QStringLiteral(
                "window.tandorEvents = [];"
                // A form's submission stays within the part's shadow root.
                "for (const type of ['click', 'submit']) for (const at of [window, ...window.tandorParts()])"
                "  at.addEventListener(type, (event) => {"
                "    tandorEvents.push(type + (event.defaultPrevented ? '!' : ''));"
                "    document.title = 'events ' + tandorEvents.join(' ');"
                "  });"
                "document.title = 'listening';"))));
            QTRY_COMPARE_WITH_TIMEOUT(pageTitle(), QStringLiteral("listening"), renderLimit);
            QTest::mouseClick(qobject_cast<QQuickWindow*>(window_), Qt::LeftButton, {}, QPoint(100, 100));
            const auto events = [this] { return pageTitle().split(QLatin1Char(' ')).mid(1); };
            QTRY_VERIFY_WITH_TIMEOUT(events().contains(turnedDown) || events().contains(turnedDown + QLatin1Char('!')),
                                     renderLimit);
            QVERIFY2(events().contains(turnedDown + QLatin1Char('!')), qPrintable(pageTitle()));
        } else {
            // The refresh is gone from the page the engine reads, so it can never run.
            QMetaObject::invokeMethod(window_, "inspect", Q_ARG(QVariant, QVariant(
                QStringLiteral("document.title = 'refreshes ' + ") + pageAll(QStringLiteral("meta")) +
                QStringLiteral(".filter((m) => m.httpEquiv.toLowerCase() === 'refresh').length;"))));
            QTRY_VERIFY_WITH_TIMEOUT(pageTitle().startsWith(QStringLiteral("refreshes ")), renderLimit);
            QCOMPARE(pageTitle(), QStringLiteral("refreshes 0"));
        }
        // The view still shows the mail, never having left it.
        QVERIFY2(view && web_->property("view").value<QObject*>() == view, "the page was replaced");
        QCOMPARE(view->property("url").toUrl(), document);
        QVERIFY(!view->property("canGoBack").toBool());
        QMetaObject::invokeMethod(window_, "inspect", Q_ARG(QVariant, QVariant(
            QStringLiteral("document.title = 'words ' + (") + pageElement(QStringLiteral("words")) + QStringLiteral(" || {}).textContent;"))));
        QTRY_VERIFY_WITH_TIMEOUT(pageTitle().startsWith(QStringLiteral("words ")), renderLimit);
        QCOMPARE(pageTitle(), QStringLiteral("words Still here."));
    }

    // Should the engine ever leave the document by a way that asks nobody (here a script of
    // the app's own), the view takes it back to the document.
    void aViewThatLeftItsDocumentReturnsToIt() {
        show(MailHTML::document("<p id=words>Still here.</p>", false).html, false);
        if (QTest::currentTestFailed()) return;
        const QPointer<QObject> view = web_->property("view").value<QObject*>();
        const QUrl document = web_->property("published").toUrl();
        QVERIFY(view);
        QMetaObject::invokeMethod(window_, "inspect", Q_ARG(QVariant, QVariant(QStringLiteral("location.href = 'about:blank';"))));
        QTRY_VERIFY_WITH_TIMEOUT(!view || view->property("canGoBack").toBool(), renderLimit);  // it left
        QVERIFY(view);
        QTRY_COMPARE_WITH_TIMEOUT(view->property("url").toUrl(), document, renderLimit);
        QTRY_VERIFY_WITH_TIMEOUT(!view->property("loading").toBool(), renderLimit);
        QMetaObject::invokeMethod(window_, "inspect", Q_ARG(QVariant, QVariant(QStringLiteral(
            "document.title = 'words ' + (document.getElementById('words') || {}).textContent;"))));
        QTRY_COMPARE_WITH_TIMEOUT(pageTitle(), QStringLiteral("words Still here."), renderLimit);
    }

    void largeDocumentShowsWhole() {
        // Past the size limit of page content set directly: served through the scheme.
        std::string html = "<div>";
        while (html.size() < 3'000'000) html += "<p>line of a very long message</p>";
        html += "<p id=end>end</p></div>";
        show(MailHTML::document(html, false).html, false);
        // It grows to the cap and scrolls inside from there.
        QTRY_COMPARE_WITH_TIMEOUT(web_->property("contentHeight").toDouble(), 16000.0, renderLimit);
    }
};

int main(int argc, char** argv) { return nimbra::app::testing::runHeadlessWebTest<MessageWebTest>(argc, argv); }

#include "message_web_test.moc"
