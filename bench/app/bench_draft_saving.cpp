// What keeping a draft costs while the user types steadily in a long body: a key alone
// (the editor's own work and the save's rescheduling); the body's forms for the draft made
// at once (as closing the composer does) and the share of a second of typing they would
// take; the copy of the body's characters that steady typing costs the window's thread
// instead (once a second; a worker makes the forms); then the draft's kept form for the
// store, which the keeper's writer makes off that thread (once every second and a half).
//
//   bench_draft_saving [SIZE_KB]   (default 1024)
#include <QGuiApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../../tests/app/support/DocumentView.h"
#include "../../tests/app/support/FakeComposeHost.h"
#include "../../tests/app/support/ManualTime.h"
#include "composer/DraftKeeper.h"

using namespace nimbra;
using namespace nimbra::app;

namespace {

// A body of ordinary lines of about `bytes` bytes.
QString body(std::size_t bytes) {
    const QString line = QStringLiteral("The quarterly figures are attached, with the notes from Tuesday's meeting.\n");
    QString text;
    text.reserve(static_cast<qsizetype>(bytes + line.size()));
    while (static_cast<std::size_t>(text.size()) < bytes) text += line;
    return text;
}

// The median of `runs` timings of `work`, in milliseconds.
template <typename Work>
double medianMs(int runs, Work work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work(i);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const std::size_t kb = argc > 1 ? std::stoul(argv[1]) : 1024;

    auto host = std::make_shared<testing::FakeHost>();
    host->preferences = std::make_unique<Prefs>(std::make_unique<QSettings>(QString(), QSettings::IniFormat));
    auto time = std::make_shared<testing::ManualTime>(1'700'000'000);
    host->time = time;
    ComposeDraft draft;
    draft.id = "D1";
    draft.accountID = "A1";
    draft.to = "ann@example.com";
    host->drafts["D1"] = draft;

    ComposerState composer;
    composer.setHost(host);
    composer.setDraftID(QStringLiteral("D1"));
    composer.load();
    auto view = std::make_unique<testing::DocumentView>();
    testing::DocumentView* raw = view.get();
    composer.editor()->attach(std::move(view));
    composer.editor()->loadPlain(body(kb * 1024));
    raw->cursor.movePosition(QTextCursor::End);

    // A key alone: the save is only rescheduled (the time never moves here).
    const double key = medianMs(200, [&](int) { raw->cursor.insertText(QStringLiteral("x")); });
    // The body into the draft, as a pause or the longest wait of steady typing does it.
    const double intoDraft = medianMs(15, [&](int) {
        raw->cursor.insertText(QStringLiteral("y"));
        composer.saveBody();
    });
    // What steady typing costs the window's thread instead: a copy of the characters, whose
    // forms for the draft a worker makes.
    const double snapshot = medianMs(15, [&](int) {
        raw->cursor.insertText(QStringLiteral("z"));
        (void)composer.editor()->snapshot();
    });
    // The draft's kept form for the store (made on the GUI thread, written on a worker).
    const ComposeDraft full = host->drafts["D1"];
    std::printf("draft body kept: %zu bytes\n", full.body.size());
    const double kept = medianMs(15, [&](int) { (void)DraftKeeper::saved(full); });

    std::printf("body of %zu KB\n", kb);
    std::printf("a key alone:                    %8.3f ms\n", key);
    std::printf("the body into the draft:        %8.3f ms  (its forms made at once, as on closing the composer)\n",
                intoDraft);
    std::printf("share of the window's time:     %8.2f %%  (were it made there while typing without a pause)\n",
                100.0 * intoDraft / 1000.0);
    std::printf("the body's copy for the worker: %8.3f ms  (window's thread, at most once a second of typing)\n",
                snapshot);
    std::printf("the draft's kept form:          %8.3f ms  (the keeper's writer, off the window's thread)\n", kept);
    return 0;
}
