// The web engine starts ahead of the first HTML message: not before the window has drawn
// the model's first lists, then in a hidden view whose page is frozen once loaded. Message views
// opened afterwards are drawn by the renderer process already running; none starts its own.
#include <unistd.h>

#include <QDir>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QWebEngineScript>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <map>
#include <set>

#include "reader/MailHTML.h"
#include "reader/MessageWeb.h"
#include "reader/RendererGarbage.h"
#include "shell/WebEngineStart.h"
#include "support/AppModelFixture.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::reader;

namespace {

// Generous: CI may run on two loaded cores. Each wait ends as soon as its condition holds.
constexpr int renderLimit = 90'000;

const char* windowQML = R"(
import QtQuick
import Tandor
Window {
    width: 600; height: 500; visible: true
    property bool readerAhead: false
    // The message view exists once a message is opened, as in the reader.
    property alias opened: reader.active
    property alias web: reader.item
    Loader {
        id: reader
        active: false
        sourceComponent: MessageWebView {
            width: 600
            height: 400
            onReadyReported: ready = true
        }
    }
}
)";

// The processes started by this one (the web engine's helpers), found through /proc.
std::set<pid_t> helperProcesses() {
    std::map<pid_t, pid_t> parents;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = name.toInt(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // The parent follows the state letter after the command name, which may hold spaces.
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1) parents[pid] = rest[1].toInt();
    }
    std::set<pid_t> out;
    for (const auto& [pid, parent] : parents)
        for (pid_t up = parent; up > 1; up = parents.count(up) ? parents[up] : 0)
            if (up == getpid()) {
                out.insert(pid);
                break;
            }
    return out;
}

}  // namespace

class WebEngineStartTest : public QObject {
    Q_OBJECT

private slots:
    void startsAfterTheFirstLoadAndServesLaterViewsFromTheSameRenderer() {
        app::testing::AppModelFixture f;
        f.addAccount("A", "me@example.com");
        // As in the app: what waits for the first lists runs once the window has drawn them.
        AfterNextFrame listsShown;
        f.adjust = [&listsShown](AppModelEnvironment& environment) {
            environment.afterListsShown = [&listsShown](std::function<void()> start) { listsShown.run(std::move(start)); };
        };
        AppModel& model = f.makeModel();

        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(windowQML, QUrl(QStringLiteral("qrc:/web_engine_start_test.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QVERIFY(window);

        listsShown.setWindow(window);
        WebEngineStart start(engine, *window, listsShown);
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
        QTest::qWait(300);
        // The window's start is not held up: nothing runs until the first list is in.
        QVERIFY(!start.view());
        QVERIFY(helperProcesses().empty());
        QVERIFY(!root->property("readerAhead").toBool());

        f.await([&](auto done) { model.start(done); });
        QTRY_VERIFY_WITH_TIMEOUT(start.view() && start.view()->property("ready").toBool(), renderLimit);
        QVERIFY(!start.view()->isVisible());
        // The window is told to make its reader pane ahead.
        QTRY_VERIFY(root->property("readerAhead").toBool());
        const QPointer<QObject> page = start.view()->property("view").value<QObject*>();
        QVERIFY(page);
        const QMetaEnum states = page->metaObject()->enumerator(page->metaObject()->indexOfEnumerator("LifecycleState"));
        QTRY_COMPARE_WITH_TIMEOUT(page->property("lifecycleState").toInt(), states.keyToValue("Frozen"), renderLimit);
        // The renderer and the zygote it was forked from; no second zygote waits for
        // processes outside the sandbox, which this app never starts.
        const std::set<pid_t> running = helperProcesses();
        QCOMPARE(running.size(), std::size_t(2));
        // One profile: the one the engine was started with is the views' own, as the
        // window's engine knows them.
        auto* views = engine.singletonInstance<MessageWeb*>(qmlTypeId("Tandor", 1, 0, "MessageWeb"));
        QCOMPARE(views, &MessageWeb::shared());
        QObject* profile = MessageWeb::shared().profile();
        QCOMPARE(page->property("profile").value<QObject*>(), profile);

        // Reading does not settle until the test says so.
        MessageWeb::shared().garbage().setSettle(std::chrono::hours(1));
        // Messages opened afterwards: each shows, with the same profile, and no process
        // starts for them.
        root->setProperty("opened", true);
        const QPointer<QQuickItem> web = root->property("web").value<QQuickItem*>();
        QVERIFY(web);
        const auto pageShown = [&web] { return QPointer<QObject>(web ? web->property("view").value<QObject*>() : nullptr); };
        const auto show = [&](const char* text) {
            const QString html = QString::fromStdString(MailHTML::document(text, false).html);
            web->setProperty("html", html);
            return html;
        };
        // The view shows that letter in the page on screen, none loading behind it.
        const auto showing = [&](const QString& html) {
            return web && web->property("loaded").toString() == html && !web->property("replacing").toBool() &&
                   web->property("ready").toBool();
        };
        for (const char* text : {"<p>First letter</p>", "<table><tr><td>Second</td></tr></table>"}) {
            web->setProperty("ready", false);
            const QString html = show(text);
            QTRY_VERIFY_WITH_TIMEOUT(showing(html), renderLimit);
            QCOMPARE(pageShown()->property("profile").value<QObject*>(), profile);
            QCOMPARE(helperProcesses(), running);
        }

        // The view reports its mail shown from the page it shows, and a moment later shows
        // the next letter in a page of its own.
        const QPointer<QObject> before = pageShown();
        web->setProperty("ready", false);
        QMetaObject::invokeMethod(before, "runJavaScript", Q_ARG(QString, QStringLiteral("window.tandorReport();")),
                                  Q_ARG(quint32, quint32(QWebEngineScript::ApplicationWorld)));
        QTRY_VERIFY_WITH_TIMEOUT(web && web->property("ready").toBool(), renderLimit);
        const QString third = show("<h1>Third</h1>");
        QTRY_VERIFY_WITH_TIMEOUT(showing(third) && !before, renderLimit);
        const QPointer<QObject> shown = pageShown();
        QCOMPARE(shown->property("profile").value<QObject*>(), profile);
        QCOMPARE(helperProcesses(), running);

        // Reading settles: the renderer is asked for a full collection of its garbage through
        // the page on screen then, in the app's own script world, and collects. The page's
        // collection is watched there, with an object nothing but a weak reference holds.
        QMetaObject::invokeMethod(shown, "runJavaScript", Q_ARG(QString, QStringLiteral(R"JS(
            (function () {
              var collect = gc, weak = new WeakRef({ garbage: new Array(100000).fill(7) });
              gc = function () {
                collect();
                document.title = 'collected, ' + (weak.deref() === undefined ? 'freed' : 'held');
              };
            })();)JS")),
                                  Q_ARG(quint32, quint32(QWebEngineScript::ApplicationWorld)));
        MessageWeb::shared().garbage().setSettle(std::chrono::milliseconds(0));
        QTRY_COMPARE_WITH_TIMEOUT(shown ? shown->property("title").toString() : QStringLiteral("the page is gone"),
                                  QStringLiteral("collected, freed"), renderLimit);
        QCOMPARE(pageShown(), shown);
    }
};

int main(int argc, char** argv) {
    nimbra::app::testing::guardQtTestProgram(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");  // no GL headless
    configureWebEngine();
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    WebEngineStartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_engine_start_test.moc"
