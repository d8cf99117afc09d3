// How long a key takes to show while the user types steadily into a composer: the message
// editor in a real window (the platform and scene graph backend the environment picks),
// its body empty and then about 1 MB long, and a key every 150 ms typed at the top of the
// body, where a reply is written. A thread of its own presses the keys on time, as a
// person would, whatever the window is doing; each key's time runs from its press to the
// end of the first frame that shows it. The draft is kept as the app keeps it meanwhile
// (its body copied into the draft after each pause and at least once a second).
//
//   bench_typing [SIZE_KB] [KEYS] [long]   (defaults 1024 and 100)
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/app/support/FakeComposeHost.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;

namespace {

constexpr auto keyEvery = std::chrono::milliseconds(150);

// Ordinary lines of about `bytes` bytes.
std::string body(std::size_t bytes) {
    const std::string line = "The quarterly figures are attached, with the notes from Tuesday's meeting.\n";
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes) text += line;
    return text;
}

struct Figures {
    double p50 = 0, p95 = 0, worst = 0;
};

Figures figuresOf(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    return {at(0.5), at(0.95), ms.back()};
}

// Types `keys` letters into the body of a composer holding `bytes` of text; the key-to-screen
// times in milliseconds.
std::vector<double> typeInto(QQmlEngine& engine, std::size_t bytes, int keys) {
    auto host = std::make_shared<testing::FakeHost>();
    host->preferences = std::make_unique<Prefs>(std::make_unique<QSettings>(QString(), QSettings::IniFormat));
    Account account;
    account.id = "A1";
    account.email = "ann@example.com";
    account.displayName = "Ann Lee";
    host->accountList = {account};
    ComposeDraft draft;
    draft.id = "D1";
    draft.accountID = "A1";
    draft.to = "Bo Smith <bo@example.com>";
    draft.subject = "Re: The figures";
    draft.body = body(bytes);
    host->drafts["D1"] = draft;

    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tandor\nWindow { width: 760; height: 700; visible: true; color: Theme.panelColor\n"
                      "  ComposeEditor { objectName: 'editor'; anchors.fill: parent } }",
                      QUrl(QStringLiteral("qrc:/bench/Typing.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return {};
    }
    auto* editor = window->findChild<QQuickItem*>(QStringLiteral("editor"));
    auto* composer = editor->property("composer").value<ComposerState*>();
    composer->setHost(host);
    composer->setDraftID(QStringLiteral("D1"));
    composer->load();
    auto* area = window->findChild<QQuickItem*>(QStringLiteral("composerBody"));

    // The window settles (the first layout of a long body, the spelling pass) before typing.
    QEventLoop settle;
    QTimer::singleShot(3000, &settle, &QEventLoop::quit);
    settle.exec();
    window->requestActivate();
    area->forceActiveFocus();
    QMetaObject::invokeMethod(area, "select", Q_ARG(int, 0), Q_ARG(int, 0));

    // Each key's press time, and the times once a frame has shown it.
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::vector<Clock::time_point> pressed;
    std::vector<double> shown;
    std::size_t handled = 0;  // keys the window has taken
    std::size_t synced = 0;   // keys the frame being drawn shows
    std::size_t drawn = 0;    // keys a finished frame shows
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&] {
            std::lock_guard lock(mutex);
            synced = handled;
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            const auto now = Clock::now();
            std::lock_guard lock(mutex);
            for (; drawn < synced; ++drawn)
                shown.push_back(std::chrono::duration<double, std::milli>(now - pressed[drawn]).count());
        },
        Qt::DirectConnection);
    struct KeyWatch : QObject {
        std::function<void()> onKey;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) onKey();
            return false;
        }
    } watch;
    watch.onKey = [&] {
        std::lock_guard lock(mutex);
        ++handled;
        window->update();  // a key that changes nothing on screen still ends at the next frame
    };
    window->installEventFilter(&watch);

    std::atomic<bool> typing = true;
    std::thread typist([&] {
        auto next = Clock::now();
        for (int i = 0; i < keys; ++i) {
            std::this_thread::sleep_until(next);
            const char letter = static_cast<char>('a' + i % 26);
            {
                std::lock_guard lock(mutex);
                pressed.push_back(Clock::now());
            }
            QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier,
                                                             QString(QLatin1Char(letter))));
            QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier,
                                                             QString(QLatin1Char(letter))));
            next += keyEvery;
        }
        typing = false;
    });
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        std::lock_guard lock(mutex);
        if (!typing && drawn == static_cast<std::size_t>(keys)) loop.quit();
    });
    check.start(20);
    loop.exec();
    typist.join();
    window->removeEventFilter(&watch);
    const QString typed = composer->editor()->plainText().left(keys);
    if (typed.size() != keys || typed.front() != QLatin1Char('a'))
        std::fprintf(stderr, "the keys did not reach the body: \"%s\"\n", qPrintable(typed.left(40)));
    composer->saveBody();
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const std::size_t kb = argc > 1 ? std::stoul(argv[1]) : 1024;
    const int keys = argc > 2 ? std::stoi(argv[2]) : 100;

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // "long" as a third argument skips the empty body (for a profiler started later).
    const bool longOnly = argc > 3 && std::string(argv[3]) == "long";
    const Figures empty = longOnly ? Figures{} : figuresOf(typeInto(engine, 0, keys));
    const Figures longBody = figuresOf(typeInto(engine, kb * 1024, keys));
    std::printf("key to screen, %d keys at 150 ms, ms:  p50     p95     slowest\n", keys);
    std::printf("  empty body                        %7.1f %7.1f %7.1f\n", empty.p50, empty.p95, empty.worst);
    std::printf("  %5zu KB body                      %7.1f %7.1f %7.1f\n", kb, longBody.p50, longBody.p95, longBody.worst);
    std::printf("  p95 ratio long/empty: %.2f  (goal: p95 of the long body <= 50 ms on a quiet machine)\n",
                empty.p95 > 0 ? longBody.p95 / empty.p95 : 0.0);
    return 0;
}
