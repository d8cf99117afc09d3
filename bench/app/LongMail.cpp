/*
 * Measures how the app's message view copes with one very long HTML mail. The mail is prepared as
 * the reader does it, then handed to the view in two steps: first its beginning alone, then the
 * whole document. The run prints the time each step takes to reach the screen and the renderer's
 * memory along the way, counts the rows in the page and scrolls to the end. Waiting is done by
 * turning the event loop until a condition on the view's properties holds. The exit status is 1
 * when the setup fails, 2 when the beginning does not appear and 3 when the whole does not.
 */
#include "LongMail.h"

#include <unistd.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "AppStart.h"
#include "Idle.h"
#include "ProcessStats.h"
#include "reader/PreparedBody.h"

namespace nimbra::bench {

namespace {

// The reader's width in the app's window, its view in a list that scrolls, the card
// taking the height the view reports.
constexpr const char* listWindow = R"(
import QtQuick
import QtQuick.Window
import Tandor

Window {
    width: 1360
    height: 840
    visible: true
    property alias view: view
    property alias list: list
    Flickable {
        id: list
        anchors.fill: parent
        anchors.leftMargin: 600
        contentWidth: width
        contentHeight: view.y + view.height + 100
        MessageWebView {
            id: view
            y: 150
            width: list.width - 64
            height: view.contentHeight
            onHeightReported: (h) => contentHeight = h
            onReadyReported: ready = true
        }
    }
}
)";

// 20,000 rows of a ledger, about 3.5 MB.
std::string ledger() {
    // The first cell of every row starts with "Row ", which the row count in runLongMail looks
    // for. The amount varies with the row: row 15 gives 105 % 100, so 5.99.
    std::string html = "<p>Start of the ledger</p><table border=1>";
    const std::string entry = "Ledger entry " + std::string(110, 'z');
    for (int row = 1; row <= 20'000; ++row)
        html += "<tr><td>Row " + std::to_string(row) + "</td><td>" + entry + "</td><td>" + std::to_string(row * 7 % 100) +
                ".99</td></tr>\r\n";
    return html + "</table><p>End of the ledger</p>";
}

// Looks only at processes descended from this one, and gives 0 when no renderer is among them.
double rendererMB() {
    const auto kinds = memoryByKind(descendantsOf(getpid()));
    const auto found = kinds.find("renderer");
    return found == kinds.end() ? 0 : found->second.rssMB;
}

// Turns the event loop until the condition holds, calling `meanwhile` every 50 ms; false
// after two minutes.
bool awaitCondition(const std::function<bool()>& condition, const std::function<void()>& meanwhile = {}) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before any waiting, so one that already holds returns at once and
    // `meanwhile` is not called. Times measured around this are therefore coarse by about 50 ms.
    while (!condition()) {
        if (clock.elapsed() > 120'000) return false;
        idle(0.05);
        if (meanwhile) meanwhile();
    }
    return true;
}

}  // namespace

int runLongMail(int argc, char** argv) {
    const AppStart start(argc, argv);
    // The style has to be chosen before any QML that uses Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.loadData(listWindow);
    if (engine.rootObjects().isEmpty()) return 1;
    QObject* window = engine.rootObjects().first();
    auto* view = window->property("view").value<QQuickItem*>();
    auto* list = window->property("list").value<QQuickItem*>();
    if (!view || !list) return 1;

    ParsedMessage mail;
    mail.html = ledger();
    const app::reader::PreparedBody body = app::reader::PreparedBody::make(mail);
    // Without a separate beginning there are no two steps to compare, so the run ends here.
    if (!body.blocked || body.blocked->beginning.empty()) return 1;
    // The document handed over is on screen: loaded by the page that shows it.
    const auto onScreen = [&](const std::string& html) {
        // Comparing the loaded text tells the whole document from the beginning shown before it.
        // The isValid test matters because two empty addresses would also compare equal.
        return view->property("loaded").toString() == QString::fromStdString(html) && !view->property("replacing").toBool() &&
               view->property("published").toUrl().isValid() && view->property("shown") == view->property("published");
    };

    QElapsedTimer clock;
    clock.start();
    view->setProperty("html", QString::fromStdString(body.blocked->beginning));
    if (!awaitCondition([&] { return onScreen(body.blocked->beginning); })) return 2;
    std::printf("ledgerBeginning %.3f\n", clock.elapsed() / 1000.0);
    // Lets the renderer settle, so the figure is not taken in the middle of the work after
    // loading.
    idle(5);
    const double beginningMB = rendererMB();

    // The peak starts from the figure for the beginning, so it is never printed below it.
    double peakMB = beginningMB, loadingSeconds = 0;
    QElapsedTimer sample;
    sample.start();
    clock.restart();
    view->setProperty("html", QString::fromStdString(body.blocked->html));
    const bool whole = awaitCondition([&] { return onScreen(body.blocked->html); }, [&] {
        // Called about every 50 ms, but measures only once 250 ms have passed, which keeps the
        // measuring itself from taking up much of the run.
        if (sample.elapsed() < 250) return;
        peakMB = std::max(peakMB, rendererMB());
        const auto* page = view->property("view").value<QObject*>();
        // The whole interval counts as loading if the page is loading when sampled: loading seen
        // at two samples 250 ms apart adds about 0.5 s.
        if (page && page->property("loading").toBool()) loadingSeconds += sample.elapsed() / 1000.0;
        sample.restart();
    });
    if (!whole) return 3;
    std::printf("ledgerWhole %.3f\n", clock.elapsed() / 1000.0);
    std::printf("ledgerOnScreenLoading %.3f\n", loadingSeconds);
    idle(5);
    const double wholeMB = rendererMB();

    // Every row is in the document (in the page or the parts it holds), and the list scrolls
    // to the last of them.
    auto* page = view->property("view").value<QObject*>();
    QString rows;
    // The script hands its result back through the page's title, which is polled below. It gathers
    // first cells from the document and from the parts tandorParts returns, if that function
    // exists, and counts those starting with "Row ".
    QMetaObject::invokeMethod(page, "runJavaScript", Q_ARG(QString, QStringLiteral("document.title = 'rows ' + [document, ...(window.tandorParts ? window.tandorParts() : [])]"
                                                             ".flatMap((root) => [...root.querySelectorAll('td:first-child')])"
                                                             ".filter((c) => c.textContent.startsWith('Row ')).length")),
                              Q_ARG(quint32, 1));
    awaitCondition([&] { return page->property("title").toString().startsWith(QStringLiteral("rows ")); });
    // Drops the five characters of "rows ", so "rows 20000" prints 20000.
    std::printf("ledgerRows %s\n", qPrintable(page->property("title").toString().mid(5)));
    // The largest offset that still fills the view: the content's height less the list's own.
    list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
    idle(5);
    // In order: after the beginning, the peak while the whole loaded, after the whole, and after
    // the scroll to the end.
    std::printf("ledgerRenderer %.1f %.1f %.1f %.1f\n", beginningMB, peakMB, wholeMB, rendererMB());
    std::fflush(stdout);
    return 0;
}

}  // namespace nimbra::bench
