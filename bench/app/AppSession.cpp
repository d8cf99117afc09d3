#include "AppSession.h"

#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "BenchCalendars.h"
#include "AppStart.h"
#include "BenchMailbox.h"
#include "Idle.h"
#include "MemoryReport.h"
#include "ProcessStats.h"
#include "RealMailbox.h"
#include "ai/ClaudeClient.h"
#include "kit/SenderLogos.h"
#include "model/AppModel.h"
#include "platform/FolderCalendars.h"
#include "platform/OfflineNetwork.h"
#include "platform/SceneRenderer.h"
#include "prefs/Prefs.h"
#include "reader/MessageWeb.h"
#include "sections/CalendarSection.h"
#include "shell/AppShell.h"
#include "shell/HeapTrim.h"
#include "kit/AfterNextFrame.h"
#include "shell/WebEngineStart.h"
#include "store/Store.h"
#include "sync/MailService.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

namespace nimbra::bench {

namespace {

using app::AppModel;

// How long after the list appears the benchmark opens the first message.
constexpr double reactionSeconds = 1.0;

double steadyNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void report(const char* name, double value) {
    std::printf("%s %.6f\n", name, value);
    std::fflush(stdout);
}

// A step of the start: seconds from the process start, and the processor time this
// process has used by then.
void reportPhase(const char* name, const SessionOptions& options) {
    std::printf("%s %.6f %.6f\n", name, steadyNow() - options.startedAt, processCpuSeconds());
    std::fflush(stdout);
}

void collect(QQuickItem* item, std::vector<QQuickItem*>& out) {
    out.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child, out);
}

QQuickItem* findItem(QQuickItem* top, const QString& name) {
    std::vector<QQuickItem*> all;
    collect(top, all);
    for (QQuickItem* item : all)
        if (item->objectName() == name) return item;
    return nullptr;
}

// Turns the event loop until `done` holds (checked every millisecond), then until the
// window has drawn a frame after that. False when `limit` seconds pass first.
bool waitDrawn(QQuickWindow& window, const std::function<bool()>& done, double limit = 60) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    bool met = false, drawn = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (clock.elapsed() > limit * 1000) loop.quit();
        if (!met && done()) {
            met = true;
            window.update();
        }
    });
    auto frames = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (met) {
            drawn = true;
            loop.quit();
        }
    });
    if (done()) {
        met = true;
        window.update();
    }
    poll.start();
    loop.exec();
    QObject::disconnect(frames);
    return drawn;
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

class Session {
public:
    Session(QQuickWindow& window, AppModel& model) : window_(window), model_(model) {}

    // Opens a conversation as a click on its row does and waits until every open card
    // shows its body (an HTML one rendered by its web view) on screen. Seconds taken.
    double open(const std::string& threadID) {
        const double started = steadyNow();
        model_.select(threadID);
        const bool drawn = waitDrawn(window_, [&] { return conversationShown(threadID); });
        if (!drawn) std::fprintf(stderr, "conversation %s did not show within the limit\n", threadID.c_str());
        return steadyNow() - started;
    }

    bool conversationShown(const std::string& threadID) {
        if (model_.conversationKey() != threadID) return false;
        if (!column_) column_ = findItem(window_.contentItem(), QStringLiteral("conversationColumn"));
        if (!column_ || !column_->isVisible()) return false;
        std::vector<QQuickItem*> all;
        collect(column_, all);
        int open = 0;
        for (QQuickItem* item : all) {
            if (!item->property("pageReady").isValid() || !item->property("messageID").isValid()) continue;
            if (!item->property("expanded").toBool()) continue;
            ++open;
            if (!item->property("error").toString().isEmpty()) continue;
            if (!item->property("hasBody").toBool()) return false;
            if (item->property("isHTML").toBool() && !item->property("pageReady").toBool()) return false;
        }
        return open > 0;
    }

    // Scrolls the thread list a wheel step (three rows) a frame until `rows` rows have
    // passed or the list ends; returns each frame's time in milliseconds, and in
    // `threadCpu` the processor time this thread spent on each (the scene is drawn here,
    // so it tells the frame's cost apart from waiting for a busy machine).
    std::vector<double> scroll(int rows, int& reached, std::vector<double>& threadCpu) {
        std::vector<double> frames;
        QQuickItem* list = findItem(window_.contentItem(), QStringLiteral("threadList"));
        reached = 0;
        if (!list) return frames;
        double stalledSince = 0;
        while (reached < rows) {
            const double started = steadyNow();
            const double cpuStarted = threadCpuSeconds();
            const Step step = stepDown(list, 3 * 36, stalledSince);
            if (step == Step::ended) break;
            if (step == Step::waiting) continue;
            frames.push_back((steadyNow() - started) * 1000);
            threadCpu.push_back((threadCpuSeconds() - cpuStarted) * 1000);
            int index = -1;
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 10),
                                      Q_ARG(qreal, list->property("contentY").toDouble() + 10));
            reached = std::max(reached, index);
        }
        return frames;
    }

    // Scrolls the thread list a screenful a frame to its end, the pages loading on the
    // way, for at most `limit` seconds; returns the rows reached.
    int scrollToEnd(double limit) {
        QQuickItem* list = findItem(window_.contentItem(), QStringLiteral("threadList"));
        if (!list) return 0;
        const double started = steadyNow();
        double stalledSince = 0;
        while (steadyNow() - started < limit)
            if (stepDown(list, list->height(), stalledSince) == Step::ended) break;
        return list->property("count").toInt();
    }

private:
    enum class Step { moved, waiting, ended };

    // Moves the list `by` points down and waits for the frame. At the end it waits a frame
    // for the next page instead, and gives up once the end has stood still for 5 s.
    Step stepDown(QQuickItem* list, double by, double& stalledSince) {
        const double y = list->property("contentY").toDouble();
        const double bottom = list->property("originY").toDouble() + list->property("contentHeight").toDouble() -
                              list->height();
        if (y >= bottom - 0.5) {
            if (stalledSince == 0) stalledSince = steadyNow();
            if (steadyNow() - stalledSince > 5) return Step::ended;
            waitDrawn(window_, [] { return true; });
            return Step::waiting;
        }
        stalledSince = 0;
        list->setProperty("contentY", std::min(bottom, y + by));
        waitDrawn(window_, [] { return true; });
        return Step::moved;
    }

    QQuickWindow& window_;
    AppModel& model_;
    QQuickItem* column_ = nullptr;
};

// The calendar section over a busy set of calendars: the time from asking for the next
// month until that month's grid is drawn with its entries, for two years of months, one
// every 0.3 s or so as a person pages through them.
void measureCalendar(QQuickWindow& window, AppModel& model, const std::filesystem::path& work) {
    const std::filesystem::path folder = work / "calendars";
    std::filesystem::remove_all(folder);
    writeBusyCalendars(folder, static_cast<double>(std::time(nullptr)));
    model.setProperty("section", QStringLiteral("calendar"));
    app::CalendarSection* section = nullptr;
    waitDrawn(window, [&] {
        if (QQuickItem* view = findItem(window.contentItem(), QStringLiteral("calendarView")))
            section = view->findChild<app::CalendarSection*>(QStringLiteral("calendarSection"));
        return section != nullptr;
    });
    if (!section) return;
    section->setCalendars(std::make_shared<app::FolderCalendars>(folder, false));
    // Each month is shown once its load has landed: the entries are on the grid.
    auto shown = [&] { return section->showsMonth(); };
    waitDrawn(window, shown);
    for (int i = 0; i < 24; ++i) {
        idle(0.3);  // a person looks at the month before moving on
        const double started = steadyNow();
        section->shift(1);
        if (!waitDrawn(window, shown)) std::fprintf(stderr, "the calendar month did not show within the limit\n");
        report("calendarMonth", steadyNow() - started);
    }
    model.setProperty("section", QStringLiteral("mail"));
}

// What draws the window: the scene graph's API and, for OpenGL, the driver's renderer
// string, as "renderer:NAME 1" (spaces as underscores).
void reportRenderer(QQuickWindow& window) {
    std::string name;
    switch (window.rendererInterface()->graphicsApi()) {
    case QSGRendererInterface::Software: name = "Qt Quick software rasteriser"; break;
    case QSGRendererInterface::OpenGL: name = "OpenGL"; break;
    default: name = "another graphics API"; break;
    }
    if (window.rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL) {
        // The driver's name is read on the render thread, where the context is current.
        std::mutex guard;
        std::string driver;
        const auto known = [&] {
            std::lock_guard lock(guard);
            return !driver.empty();
        };
        const auto read = QObject::connect(
            &window, &QQuickWindow::beforeRendering, &window,
            [&] {
                std::lock_guard lock(guard);
                if (QOpenGLContext* context = QOpenGLContext::currentContext(); context && driver.empty())
                    if (const auto* text = context->functions()->glGetString(GL_RENDERER))
                        driver = reinterpret_cast<const char*>(text);
            },
            Qt::DirectConnection);
        for (int frame = 0; frame < 10 && !known(); ++frame) waitDrawn(window, [] { return true; });
        QObject::disconnect(read);
        std::lock_guard lock(guard);
        if (!driver.empty()) name += " (" + driver + ")";
    }
    std::replace(name.begin(), name.end(), ' ', '_');
    std::printf("renderer:%s 1\n", name.c_str());
    std::fflush(stdout);
}

// A scroll through 2,000 rows of the list, a wheel step a frame: each frame's time and
// the GUI thread's processor time for it.
void measureScroll(Session& session) {
    int reached = 0;
    std::vector<double> threadCpu;
    const double scrollStarted = steadyNow();
    const auto frames = session.scroll(2000, reached, threadCpu);
    report("scrollSeconds", steadyNow() - scrollStarted);
    report("scrollRows", reached);
    report("scrollFrameP95", percentile(frames, 0.95));
    report("scrollFrameMax", frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end()));
    report("scrollCpuMedian", percentile(threadCpu, 0.5));
    report("scrollCpuP95", percentile(threadCpu, 0.95));
}

// The inline composer of a new message, as New Thread opens it: seconds from asking for it
// until the window has drawn its editor holding the draft, the editor closed again after;
// reported as `name`, and the window thread's processor time for it as `name`Cpu (the
// scene is drawn on this thread), which a busy machine changes far less than the seconds.
void openComposer(QQuickWindow& window, AppModel& model, const std::string& name) {
    const double started = steadyNow();
    const double cpuStarted = threadCpuSeconds();
    model.compose("", "", "");
    const QString draftID = QString::fromStdString(model.inlineComposeID().value_or(""));
    const auto shown = [&] {
        std::vector<QQuickItem*> all;
        collect(window.contentItem(), all);
        for (QQuickItem* item : all) {
            if (!QLatin1String(item->metaObject()->className()).startsWith(QLatin1String("ComposeEditor"))) continue;
            if (item->property("draftID").toString() != draftID || !item->isVisible()) continue;
            const auto* state = item->property("composer").value<QObject*>();
            return state && state->property("loaded").toBool();
        }
        return false;
    };
    const bool drawn = !draftID.isEmpty() && waitDrawn(window, shown);
    const double seconds = steadyNow() - started;
    const double cpu = threadCpuSeconds() - cpuStarted;
    if (!drawn) std::fprintf(stderr, "the composer did not show within the limit\n");
    model.closeInlineCompose();  // empty, so the draft goes with it
    waitDrawn(window, [] { return true; });
    report(name.c_str(), drawn ? seconds : 0);
    report((name + "Cpu").c_str(), drawn ? cpu : 0);
}

// A long session: the same conversations (plain and HTML, the big ones among them) opened
// one after another, the whole list scrolled and the reader closed, three times over;
// the memory after each pass, the reader closed a while.
void measureLongSession(QQuickWindow& window, AppModel& model, Session& session, const std::vector<std::string>& plain,
                        const std::vector<std::string>& html) {
    for (int pass = 1; pass <= 3; ++pass) {
        const double started = steadyNow();
        for (std::size_t i = 0; i < std::max(plain.size(), html.size()); ++i) {
            if (i < plain.size()) session.open(plain[i]);
            if (i < html.size()) session.open(html[i]);
        }
        const int rows = session.scrollToEnd(300);
        model.select(std::nullopt);
        waitDrawn(window, [] { return true; });
        report("longRows", rows);
        report("longSeconds", steadyNow() - started);
        idle(8);
        const std::string n = std::to_string(pass);
        reportMemory(("longPass" + n).c_str(), ("longHelpers" + n).c_str());
    }
}

}  // namespace

int runAppSession(int argc, char** argv, const SessionOptions& options) {
    const BenchMailbox box = readBenchMailbox(options.workDirectory);

    // As the application starts.
    const AppStart start(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tandor"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tandor"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    reportPhase("startApplication", options);
    app::Prefs& prefs = app::Prefs::shared();
    prefs.setOnboarded(true);
    prefs.setShowSenderLogos(false);  // no network here
    prefs.applyTheme();

    auto store = std::make_shared<Store>(box.storeDirectory);
    std::shared_ptr<MailService> service;
    if (options.real) {
        const auto server = readRealServer(options.workDirectory / "dovecot");
        if (!server) return 4;
        service = std::make_shared<MailService>(store, 5.0, realKeychain(), realEnvironment(*server));
    } else {
        service = std::make_shared<MailService>(store, 5.0, Keychain::inMemory());
    }
    app::AppModelEnvironment environment;
    environment.observeWake = false;
    environment.keychain = Keychain::inMemory();
    environment.makeClient = [](AIProvider, const std::string&) { return std::optional<ClaudeClient>(); };
    app::AfterNextFrame listsShown;
    environment.afterListsShown = [&listsShown](std::function<void()> start) { listsShown.run(std::move(start)); };
    auto model = std::make_unique<AppModel>(service, prefs, std::move(environment));
    app::AppShell::shared().setModel(model.get());
    reportPhase("startModel", options);

    app::OfflineNetworkFactory offline;
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&offline);
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("senderlogos"), new app::SenderLogoImages(app::SenderLogos::shared()));
    engine.load(QUrl(QStringLiteral("qrc:/Tandor/shell/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;
    reportPhase("startWindow", options);
    listsShown.setWindow(window);
    app::WebEngineStart webEngine(engine, *window, listsShown);
    const app::HeapTrim heapTrim(*model);

    QQuickItem* list = nullptr;
    bool modelRows = false;
    const auto listShowsRows = [&] {
        if (!modelRows && !model->threads().empty()) {
            modelRows = true;
            reportPhase("startModelRows", options);
        }
        if (!list) list = findItem(window->contentItem(), QStringLiteral("threadList"));
        return list && list->isVisible() && list->property("count").toInt() > 0;
    };
    // The rows are on screen when the frame that drew them is handed over, so they are
    // timed there: what that frame lets start (the engines) can keep the event loop busy
    // before any poll would see them. The processor time is that of the whole client.
    double rowsShownAt = 0, rowsShownCpu = 0;
    const auto rowsShown = [&] {
        rowsShownAt = steadyNow();
        rowsShownCpu = cpuSecondsOf(getpid());
        for (pid_t helper : descendantsOf(getpid())) rowsShownCpu += cpuSecondsOf(helper);
    };
    const auto frames = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            // A renderer with its own thread hands frames over there, away from the model.
            if (QThread::currentThread() != window->thread()) return;
            if (rowsShownAt == 0 && listShowsRows()) rowsShown();
        },
        Qt::DirectConnection);
    const bool rows = waitDrawn(*window, listShowsRows);
    QObject::disconnect(frames);
    if (!rows) return 2;
    if (rowsShownAt == 0) rowsShown();
    report("firstRows", rowsShownAt - options.startedAt);
    report("firstRowsCpu", rowsShownCpu);

    // The conversations of each kind that the list holds, in the list's order.
    std::set<std::string> plainSet(box.plainThreads.begin(), box.plainThreads.end());
    std::set<std::string> htmlSet(box.htmlThreads.begin(), box.htmlThreads.end());
    std::vector<std::string> plain, html;
    for (const auto& thread : model->threads()) {
        if (plainSet.count(thread.id())) plain.push_back(thread.id());
        if (htmlSet.count(thread.id())) html.push_back(thread.id());
    }
    if (html.empty() || plain.empty()) return 3;

    // A person takes a moment to pick a message from the list that has just appeared.
    idle(reactionSeconds);
    Session session(*window, *model);
    report("firstHtml", session.open(html.front()));
    if (options.launchOnly) return 0;
    reportRenderer(*window);
    if (options.calendarOnly) {
        measureCalendar(*window, *model, options.workDirectory);
        app::AppShell::shared().setModel(nullptr);
        return 0;
    }

    if (options.scrollOnly) {
        model->select(std::nullopt);
        idle(5);
        measureScroll(session);
        app::AppShell::shared().setModel(nullptr);
        return 0;
    }
    idle(5);
    reportMemory("memoryStarted", "helpersStarted");
    if (options.longOnly) {
        measureLongSession(*window, *model, session, plain, html);
        app::AppShell::shared().setModel(nullptr);
        return 0;
    }

    for (std::size_t i = 0; i < plain.size() && i < 50; ++i) report("openPlain", session.open(plain[i]));
    for (std::size_t i = 1; i < html.size() && i <= 50; ++i) {
        report("openHtml", session.open(html[i]));
        if (i == 20) {
            idle(5);
            reportMemory("memoryRead20", "helpersRead20");
        }
    }
    model->select(std::nullopt);
    idle(8);
    reportMemory("memoryReaderClosed", "helpersReaderClosed");
    // The first composer of the session, then another a moment later, and what the
    // composing left held.
    openComposer(*window, *model, "composerFirst");
    idle(2);
    openComposer(*window, *model, "composerLater");
    idle(5);
    reportMemory("memoryComposed", "helpersComposed");
    if (options.readOnly) {
        app::AppShell::shared().setModel(nullptr);
        return 0;
    }
    // The web engine tidies up for a while after the last page closes; idle is what follows.
    idle(30);

    // Processor time of the app and its helpers over a stretch with nothing to do, how
    // often their threads woke and how many frames the window drew meanwhile: the wake-ups
    // and frames show what runs. A minute holds every timer of the app that runs while
    // idle (the list's clock, the sync loop's attempts to reach its closed port) in
    // proportion.
    const std::vector<pid_t> self{getpid()}, helpers = descendantsOf(getpid());
    const Wakeups appWakes = wakeupsOf(self), helperWakes = wakeupsOf(helpers);
    int idleFrames = 0;
    const auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, [&idleFrames] { ++idleFrames; });
    const double idleStarted = steadyNow();
    idle(60);
    const double idleSeconds = steadyNow() - idleStarted;
    const Wakeups appWoke = wakeupsOf(self), helpersWoke = wakeupsOf(helpers);
    QObject::disconnect(counting);
    std::printf("idleCpu %.6f %.6f\n", cpuSecondsBetween(appWakes, appWoke) / idleSeconds,
                cpuSecondsBetween(helperWakes, helpersWoke) / idleSeconds);
    // The benchmark's own timer that ends the stretch wakes the app once.
    std::printf("idleWakeups %.3f %.3f %.3f\n", wakeupsBetween(appWakes, appWoke) / idleSeconds,
                wakeupsBetween(helperWakes, helpersWoke) / idleSeconds, idleFrames / idleSeconds);
    // Which threads woke: "idleWoke:app:NAME" and "idleWoke:helpers:NAME", a second.
    auto byName = [idleSeconds](const char* who, const Wakeups& before, const Wakeups& after) {
        for (const auto& [threadName, woke] : wakeupsByName(before, after)) {
            std::string name = threadName;
            std::replace(name.begin(), name.end(), ' ', '_');
            std::printf("idleWoke:%s:%s %.3f\n", who, name.c_str(), woke / idleSeconds);
        }
    };
    byName("app", appWakes, appWoke);
    byName("helpers", helperWakes, helpersWoke);
    std::fflush(stdout);

    measureScroll(session);
    idle(3);
    reportMemory("memoryScrolled", "helpersScrolled");
    measureCalendar(*window, *model, options.workDirectory);
    if (options.real) measureLongSession(*window, *model, session, plain, html);
    app::AppShell::shared().setModel(nullptr);
    return 0;
}

}  // namespace nimbra::bench
