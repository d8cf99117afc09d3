// How long the window is held while a long AI answer fills a text view: a real window
// (the platform and scene graph backend the environment picks) shows StreamedTextView in
// a scroll view, the way the summary card and the Ask pane do, and is handed an answer
// either in pieces once a frame ("stream", a summary) or whole at once ("whole", an Ask
// answer), capped and noted as the app caps it. A timer every 20 ms records how late it
// fires (a click would wait as long), and every frame its time.
//
//   bench_streamed_text stream|whole SIZE_KB
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "answers/AnswerFeed.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

namespace {

// One piece of a long Markdown answer, as a streamed answer brings them.
std::string piece(int i) {
    const std::string words = "The **lease** renewal for unit " + std::to_string(i) + " is due in *June*; see https://example.com/p" +
                              std::to_string(i) + " and reply to Dana about the keys. ";
    std::string text;
    while (text.size() < 980) {
        text += words;
        if (text.size() % 3 == 0) text += "\n";
    }
    text.resize(990);
    return "## Part " + std::to_string(i) + "\n- " + text + "\n\n";
}

struct Figures {
    std::vector<double> pings;
    std::vector<double> frames;
    void print(const char* what) const {
        const auto worst = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
        const auto over = [](const std::vector<double>& v, double ms) { return std::count_if(v.begin(), v.end(), [&](double x) { return x > ms; }); };
        std::vector<double> sorted = frames;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        std::printf("%s: slowest ping %.0f ms (%ld over 100 ms, %ld over 200 ms); %zu frames, median %.0f ms, slowest %.0f ms "
                    "(%ld over 100 ms)\n",
                    what, worst(pings), over(pings, 100), over(pings, 200), frames.size(), median, worst(frames), over(frames, 100));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_streamed_text stream|whole SIZE_KB\n");
        return 2;
    }
    const bool whole = std::string(argv[1]) == "whole";
    const std::size_t size = std::stoul(argv[2]) * 1000;

    std::string answer;
    for (int i = 0; answer.size() < size; ++i) answer += piece(i);
    const std::string shown = nimbra::app::answers::shown(answer);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Tandor
        Window {
            width: 600; height: 800; visible: true
            property alias text: view.text
            property alias caughtUp: view.caughtUp
            Flickable {
                anchors.fill: parent
                id: flick
                contentHeight: view.height
                clip: true
                // Follows the end as the answer grows, as the card and the pane do.
                onContentHeightChanged: contentY = Math.max(0, contentHeight - height)
                StreamedTextView { id: view; width: parent.width; lineHeight: 1.3; pixelSize: 14 }
            }
        })",
                      QUrl(QStringLiteral("qrc:/bench/Streamed.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(root.get());

    Figures figures;
    QElapsedTimer frameClock;
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] { frameClock.start(); }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::afterRendering, window, [&] {
        if (frameClock.isValid()) figures.frames.push_back(frameClock.nsecsElapsed() / 1e6);
    }, Qt::DirectConnection);

    QElapsedTimer pingClock;
    QTimer ping;
    ping.setInterval(20);
    ping.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ping, &QTimer::timeout, [&] {
        if (pingClock.isValid()) figures.pings.push_back(std::max(0.0, pingClock.nsecsElapsed() / 1e6 - 20));
        pingClock.start();
    });

    // The first second: the window settles; then the answer comes.
    std::size_t handed = 0;
    QTimer feed;
    feed.setInterval(16);
    QElapsedTimer total;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        // The fake service sends far faster than the window takes it: each frame the feed
        // hands over all that gathered, here 64 kB.
        handed = whole ? shown.size() : std::min(shown.size(), handed + 64'000);
        root->setProperty("text", QString::fromStdString(shown.substr(0, handed)));
        if (handed == shown.size()) feed.stop();
    });
    QTimer::singleShot(1000, [&] {
        figures = {};
        ping.start();
        total.start();
        feed.start();
    });
    QTimer done;
    done.setInterval(50);
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (feed.isActive() || !root->property("caughtUp").toBool()) return;
        std::printf("%s %zu kB: shown in %.1f s\n", whole ? "whole" : "stream", size / 1000, total.elapsed() / 1000.0);
        figures.print(whole ? "whole" : "stream");
        app.quit();
    });
    QTimer::singleShot(1000, [&] { done.start(); });
    return app.exec();
}
