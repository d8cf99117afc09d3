#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "AppConfig.h"
#include "kit/SenderLogos.h"
#include "model/AppModel.h"
#include "model/Background.h"
#include "notch/NotchPanel.h"
#include "platform/OfflineNetwork.h"
#include "platform/SceneRenderer.h"
#include "platform/SingleInstance.h"
#include "platform/SystemCalendars.h"
#include "prefs/Prefs.h"
#include "reader/TemporaryCopies.h"
#include "settings/Updates.h"
#include "shell/AppShell.h"
#include "shell/DesktopHooks.h"
#include "shell/HeapTrim.h"
#include "kit/AfterNextFrame.h"
#include "shell/WebEngineStart.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra::app;

namespace {

// The desktop passes a mailto link when this app is the default mail application.
QString mailtoArgument(const QStringList& arguments) {
    for (const QString& argument : arguments.mid(1))
        if (argument.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) return argument;
    return {};
}

void bringToFront(QQmlApplicationEngine& engine) {
    for (QObject* root : engine.rootObjects())
        if (auto* window = qobject_cast<QQuickWindow*>(root); window && window->objectName().startsWith(QStringLiteral("main"))) {
            window->show();
            window->raise();
            window->requestActivate();
        }
}

// Quitting waits for the sends the model still holds for undo.
class ModelPendingSends final : public PendingSends {
public:
    explicit ModelPendingSends(AppModel& model) : model_(model) {}
    bool hasPendingSends() const override { return model_.hasPendingSends(); }
    void flushPendingSends(std::function<void()> done) override { model_.flushPendingSends(std::move(done)); }

private:
    AppModel& model_;
};

// The end of the process, when `main` leaves or the event loop has ended: no worker job
// runs on into the destruction of the process's static objects (patterns, tables, the
// pool) it may be using, and neither those nor the windows and the web engine are taken
// apart: freeing them object by object took seconds of a quit on a busy machine, and
// what holds the user's work is saved by then (the windows' editors as the loop ended,
// the model's drafts and store when it left, the settings here). The wait for workers is
// short; a job still running then (a sign-in waiting for the browser, say) ends with the
// process; the store's journal keeps its file whole.
class ProcessEnd {
public:
    // The event loop has ended with `status`: the wait is bounded from now.
    void quitting(int status) {
        status_ = status;
        deadline_ = QDeadlineTimer(quitWaitLimit);
    }
    [[noreturn]] void now() {
        workerPool().waitForDone(int(deadline_.remainingTime()));
        Prefs::shared().defaults().sync();
        std::fflush(nullptr);
        std::_Exit(status_);
    }
    ~ProcessEnd() { now(); }

private:
    static constexpr std::chrono::milliseconds quitWaitLimit{1000};
    int status_ = 0;
    QDeadlineTimer deadline_{QDeadlineTimer::Forever};
};

}  // namespace

int main(int argc, char* argv[]) {
    keepFewHeapArenas();  // before any thread
    ProcessEnd processEnd;
    configureWebEngine();
    QtWebEngineQuick::initialize();  // the message web view shares the GL context; before the app object
    EarlySceneRenderer earlyRenderer;  // where only software can draw, it is chosen before the app object
    QGuiApplication app(argc, argv);
    earlyRenderer.applicationMade();
    QGuiApplication::setApplicationName(QStringLiteral("Tandor"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tandor"));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(appconfig::version));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(appconfig::appID));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    const QString mailto = mailtoArgument(QCoreApplication::arguments());
    SingleInstance instance(QDBusConnection::sessionBus(), QString::fromLatin1(appconfig::appID));
    const auto role = instance.claim(mailto);
    if (role == SingleInstance::Role::secondary) return 0;
    chooseSceneRenderer();  // before the first window

    // Copies of attachments shown by other programs: what a run that crashed left goes
    // now, and this run's own when the app quits.
    const auto temporaryCopies = reader::TemporaryCopies::shared();

    AppShell& shell = AppShell::shared();
    // The app keeps running with its windows closed while a later launch can bring it back.
    shell.setCanReopen(role == SingleInstance::Role::primary);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // exit, not quit: quit first asks every window to close, and the main window answers a
    // close by asking to quit again, for ever.
    QObject::connect(&shell, &AppShell::quitReady, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);

    Prefs::shared().applyTheme();
    Updates::shared();  // the updater, where there is one, starts with the app

    // Notifications, the launcher badge and the browser, for as long as the model lives.
    DesktopHooks desktop(QDBusConnection::sessionBus(), Prefs::shared(), QString::fromLatin1(appconfig::appID));
    // Opens the store (or shows the alert and ends the process) and starts the mail engine.
    // New mail and the daily brief are offered to the notch panel first; what it does not
    // take is announced by the desktop.
    AppModelEnvironment environment = desktop.environment();
    auto notchModel = std::make_shared<QPointer<AppModel>>();
    connectNotch(environment, notchModel);
    // Accepted and tentatively accepted invitations are copied into the user's calendars.
    environment.addToCalendar = [](const nimbra::MeetingInvite& invite) { return SystemCalendars::shared()->add(invite); };
    // The mail engine signs in once the window shows the first lists, so they come sooner.
    AfterNextFrame listsShown;
    environment.afterListsShown = [&listsShown](std::function<void()> start) { listsShown.run(std::move(start)); };
    std::unique_ptr<AppModel> model = AppModel::create(std::move(environment));
    *notchModel = model.get();
    ModelPendingSends pendingSends(*model);
    shell.setModel(model.get());
    shell.setPendingSends(&pendingSends);
    // Logout and shutdown send the held messages too, as quitting does.
    shell.followSystemQuit();

    OfflineNetworkFactory offline;  // outlives the engine that uses it
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&offline);
    engine.addImportPath(QStringLiteral("qrc:/"));  // the Tandor module lives at qrc:/Tandor
    engine.addImageProvider(QStringLiteral("senderlogos"), new SenderLogoImages(SenderLogos::shared()));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Tandor/shell/Main.qml")));
    // The web engine starts once the window shows the mail, so the first HTML message is quick.
    std::unique_ptr<WebEngineStart> webEngine;
    if (auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first())) {
        listsShown.setWindow(window);
        webEngine = std::make_unique<WebEngineStart>(engine, *window, listsShown);
    }
    // What the first list and the closed reader's message views leave free goes back to the system.
    const HeapTrim heapTrim(*model);

    QObject::connect(&instance, &SingleInstance::activated, &shell, &AppShell::activate);
    QObject::connect(&shell, &AppShell::reopenRequested, &engine, [&engine] { bringToFront(engine); });
    if (!mailto.isEmpty())
        QMetaObject::invokeMethod(&shell, [&shell, mailto] { emit shell.openURLRequested(mailto); }, Qt::QueuedConnection);
    if (!shell.snapshot()) bringToFront(engine);
    // As the loop ends (aboutToQuit), the open editors put what they hold into the model.
    const int status = app.exec();
    processEnd.quitting(status);
    temporaryCopies->removeAll();
    model->leave(true);  // the drafts kept, the mail engine stopped
    processEnd.now();
}
