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
        QVERIFY(QTest::qWaitForWindowExposed(window));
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
        auto* page = start.view()->property("view").value<QObject*>();
        QVERIFY(page);
        const QMetaEnum states = page->metaObject()->enumerator(page->metaObject()->indexOfEnumerator("LifecycleState"));
        QTRY_COMPARE_WITH_TIMEOUT(page->property("lifecycleState").toInt(), states.keyToValue("Frozen"), renderLimit);
        // The renderer and the zygote it was forked from; no second zygote waits for
        // processes outside the sandbox, which this app never starts.
        const std::set<pid_t> running = helperProcesses();
        QCOMPARE(running.size(), std::size_t(2));

        // Messages opened afterwards: each shows, and no process starts for them.
        // The views' own instance, as the window's engine made it.
        auto* views = engine.singletonInstance<MessageWeb*>(qmlTypeId("Tandor", 1, 0, "MessageWeb"));
        QVERIFY(views);
        QSignalSpy asked(&views->garbage(), &RendererGarbage::asked);
        root->setProperty("opened", true);
        auto* web = root->property("web").value<QQuickItem*>();
        QVERIFY(web);
        for (const char* text : {"<p>First letter</p>", "<table><tr><td>Second</td></tr></table>", "<h1>Third</h1>"}) {
            web->setProperty("ready", false);
            web->setProperty("html", QString::fromStdString(MailHTML::document(text, false).html));
            QTRY_VERIFY_WITH_TIMEOUT(web->property("ready").toBool(), renderLimit);
            QCOMPARE(helperProcesses(), running);
        }

        // Once reading settles, the renderer is asked for a full collection of its garbage
        // through the page on screen, in the app's own script world, where the engine
        // offers it.
        QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty(), renderLimit);
        auto* collecting = asked.last().at(0).value<QObject*>();
        QVERIFY(collecting);
        QMetaObject::invokeMethod(collecting, "runJavaScript", Q_ARG(QString, QStringLiteral("document.title = typeof gc;")),
                                  Q_ARG(quint32, 1));
        QTRY_COMPARE_WITH_TIMEOUT(collecting->property("title").toString(), QStringLiteral("function"), renderLimit);
    }
};

int main(int argc, char** argv) {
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
