// The app as a user meets it on a large mailbox, each figure beside its goal. The app runs
// in child processes of this one so that every launch is a cold process start and the
// memory measured is the client's alone: the app and the web helpers it starts.
//
// By default the mailbox is a store of 100,000 synthetic messages whose server cannot be
// reached, drawn offscreen. With --real it is an account on a local Dovecot holding 50,000
// messages, synced by the app's own engine (every body and the search index stored) and
// signed in while measured, with the window on a private X display drawn through OpenGL,
// as on a user's desktop; that run adds a long session of reading. Prints figures; never
// fails.
//
//   bench_app [--real] [--messages N] [--launches N] [--only start|calendar|long|scroll|read|ledger] [--hog] [--reuse] [--keep] [work directory]
//
// --only long (with --real): the start, then only the long session.
// --only scroll: the start, then only the scroll through the list.
// --only read: the start, then only the reading up to the reader closed and its memory, and the
// first composers of the session.
// --only ledger: no mailbox; the reader's web view on a ledger of 20,000 rows, its beginning
// and then the whole.
// --hog: only the launches, with a process spinning on every core meanwhile.
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppSession.h"
#include "BareWindow.h"
#include "BenchMailbox.h"
#include "CpuHog.h"
#include "LongMail.h"
#include "ProcessStats.h"
#include "RealMailbox.h"
#include "VirtualDisplay.h"

namespace fs = std::filesystem;
using namespace nimbra::bench;

namespace {

// The conversations of each kind the real mailbox holds bodies for: the long session opens
// them all.
constexpr std::size_t openedConversations = 100;

double steadyNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The "name value..." lines a child printed, by name, in order.
using Figures = std::multimap<std::string, std::vector<double>>;

Figures runChild(const std::string& mode, const fs::path& work) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::ostringstream command;
    command << "'" << self << "' " << mode << " '" << work.string() << "' ";
    const double started = steadyNow();
    command.precision(6);
    command << std::fixed << started << " 2>>'" << (work / "app.log").string() << "'";
    Figures figures;
    FILE* pipe = popen(command.str().c_str(), "r");
    if (!pipe) return figures;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string name;
        in >> name;
        std::vector<double> values;
        for (double v; in >> v;) values.push_back(v);
        if (!name.empty() && !values.empty()) figures.emplace(name, values);
    }
    const int status = pclose(pipe);
    if (status != 0) std::printf("  (the app ended with status %d; see %s)\n", status, (work / "app.log").c_str());
    return figures;
}

std::vector<double> all(const Figures& figures, const std::string& name, std::size_t at = 0) {
    std::vector<double> out;
    auto [from, to] = figures.equal_range(name);
    for (auto it = from; it != to; ++it)
        if (it->second.size() > at) out.push_back(it->second[at]);
    return out;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}
double median(const std::vector<double>& v) { return percentile(v, 0.5); }
double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
double first(const Figures& f, const std::string& name, std::size_t at = 0) {
    const auto v = all(f, name, at);
    return v.empty() ? 0 : v.front();
}

void row(const std::string& what, const std::string& measured, const std::string& goal, bool met) {
    std::printf("  %-52s %-26s %-24s %s\n", what.c_str(), measured.c_str(), goal.c_str(), met ? "met" : "NOT MET");
}

std::string format(const char* pattern, double a, double b = 0, double c = 0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
    return buffer;
}

constexpr const char* usage =
    "usage: bench_app [--real] [--messages N] [--launches N] [--only start|calendar|long|scroll|read|ledger]\n"
    "                 [--hog] [--reuse] [--keep] [WORK_DIRECTORY]\n"
    "\n"
    "Measures the app on a large mailbox and prints each figure beside its goal.\n"
    "  --real          an account on a local Dovecot, the window on a private X display\n"
    "  --messages N    the mailbox's size (100000; 54000 with --real)\n"
    "  --launches N    cold starts measured (5)\n"
    "  --only PART     start, calendar, long (with --real), scroll, read or ledger\n"
    "  --hog           only the launches, with every core kept busy meanwhile\n"
    "  --reuse         keep and reuse the mailbox of an earlier run (implies --keep)\n"
    "  --keep          leave the work directory in place afterwards\n"
    "  --help          this text\n"
    "WORK_DIRECTORY (a temporary folder by default) is emptied first with --real and removed\n"
    "at the end unless --keep or --reuse is given.\n";

struct Arguments {
    bool help = false, real = false, hog = false, reuse = false, keep = false;
    std::size_t messages = 0;  // 0: the default for the mode
    int launches = 5;
    std::string only;  // one part of the benchmark
    fs::path work;
};

// The options, or none when one is unknown, lacks its value or has a value out of range.
std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments a;
    const auto count = [](const char* text, long long least) -> std::optional<long long> {
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(text, &end, 10);
        if (errno != 0 || end == text || *end != '\0' || value < least) return std::nullopt;
        return value;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") a.help = true;
        else if (arg == "--real") a.real = true;
        else if (arg == "--hog") a.hog = true;
        else if (arg == "--reuse") a.reuse = a.keep = true;
        else if (arg == "--keep") a.keep = true;
        else if (arg == "--messages" && hasValue) {
            const auto n = count(argv[++i], 1);
            if (!n) return std::nullopt;
            a.messages = static_cast<std::size_t>(*n);
        } else if (arg == "--launches" && hasValue) {
            const auto n = count(argv[++i], 1);
            if (!n || *n > 1000) return std::nullopt;
            a.launches = static_cast<int>(*n);
        } else if (arg == "--only" && hasValue) {
            a.only = argv[++i];
            if (a.only != "start" && a.only != "calendar" && a.only != "long" && a.only != "scroll" && a.only != "read" &&
                a.only != "ledger")
                return std::nullopt;
        } else if (arg.starts_with("-") || !a.work.empty() || arg.empty()) {
            return std::nullopt;  // an unknown option, one without its value, or a second folder
        } else {
            a.work = arg;
        }
    }
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    // A child: a bare window with one web view, or one run of the app.
    if (argc == 4 && std::strcmp(argv[1], "--bare") == 0) {
        int qtArgc = 1;
        return runBareWindow(qtArgc, argv);
    }
    if (argc == 4 && std::strcmp(argv[1], "--sync") == 0) return runRealSync(argv[2], openedConversations);
    if (argc == 4 && std::strcmp(argv[1], "--ledger") == 0) {
        int qtArgc = 1;
        return runLongMail(qtArgc, argv);
    }
    const std::string childMode = argc == 4 ? argv[1] : "";
    if (childMode == "--session" || childMode == "--launch" || childMode == "--calendar" ||
        childMode == "--real-session" || childMode == "--real-launch" || childMode == "--real-long" ||
        childMode == "--scroll" || childMode == "--real-scroll" || childMode == "--read" || childMode == "--real-read") {
        SessionOptions options{argv[2],
                               std::strtod(argv[3], nullptr),
                               childMode.ends_with("-launch"),
                               childMode == "--calendar",
                               childMode.starts_with("--real-"),
                               childMode == "--real-long",
                               childMode.ends_with("scroll"),
                               childMode.ends_with("read")};
        std::printf("startMain %.6f %.6f\n", steadyNow() - options.startedAt, processCpuSeconds());
        int qtArgc = 1;
        return runAppSession(qtArgc, argv, options);
    }

    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes, also into a file
    // Anything this does not know starts nothing: a mistyped option taken as the work folder
    // would run the whole benchmark there and remove that folder afterwards.
    const auto arguments = parseArguments(argc, argv);
    if (!arguments) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    if (arguments->help) {
        std::printf("%s", usage);
        return 0;
    }
    std::size_t messages = arguments->messages;
    int launches = arguments->launches;
    const bool reuse = arguments->reuse, keep = arguments->keep, real = arguments->real, hog = arguments->hog;
    std::string only = arguments->only;
    fs::path work = arguments->work;

    if (hog) only = "start";  // the goals with every core busy are the start's
    // The app keeps only the last weeks of the trash: 54,000 on the server are 50,000 stored.
    if (messages == 0) messages = real ? 54'000 : 100'000;
    if (work.empty()) work = fs::temp_directory_path() / (real ? "tandor-bench-app-real" : "tandor-bench-app");

    // The app's environment: its settings and data in the work folder; headless, or on a
    // private X display drawn as on a desktop.
    std::optional<VirtualDisplay> display;
    if (real) display.emplace();
    if (display && !display->name().empty()) {
        setenv("DISPLAY", display->name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        if (real) std::printf("  (no X display could be started: the window is drawn offscreen)\n");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!getenv("QT_QUICK_BACKEND")) setenv("QT_QUICK_BACKEND", "software", 1);  // no GL headless
    }
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (work / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");

    if (only == "ledger") {
        fs::create_directories(work);
        std::printf("== the reader on one very long mail (%s) ==\n",
                    display && !display->name().empty() ? "X display" : "offscreen");
        const Figures f = runChild("--ledger", work);
        const bool measured = first(f, "ledgerRenderer", 3) > 0;
        const double beginning = first(f, "ledgerRenderer", 0), peak = first(f, "ledgerRenderer", 1);
        const double whole = first(f, "ledgerRenderer", 2), end = first(f, "ledgerRenderer", 3);
        std::printf("  %-52s %-26s %-24s\n", "what", "measured", "goal");
        std::printf("  %-52s %-26s\n", "a 3.5 MB ledger of 20,000 rows: its beginning shown",
                    format("%.2f s", first(f, "ledgerBeginning")).c_str());
        std::printf("  %-52s %-26s\n", "the whole shown after it was asked for", format("%.2f s", first(f, "ledgerWhole")).c_str());
        row("the page on screen blank (loading) meanwhile", format("%.2f s", first(f, "ledgerOnScreenLoading")),
            "0 s: the beginning stays", first(f, "ledgerWhole") > 0 && first(f, "ledgerOnScreenLoading") < 0.25);
        row("rows of the whole in its document", format("%.0f", first(f, "ledgerRows")), "20000",
            first(f, "ledgerRows") == 20'000);
        row("web renderer: the beginning, most while loading", format("%.0f MB, %.0f MB", beginning, peak), "<= 400 MB",
            measured && peak <= 400);
        row("web renderer: the whole shown, at its end", format("%.0f MB, %.0f MB", whole, end), "<= 400 MB",
            measured && whole <= 400 && end <= 400);
        if (!keep) fs::remove_all(work);
        return 0;
    }

    std::optional<RealServer> server;
    BenchMailbox box;
    if (real) {
        std::printf("== the app signed in to a local Dovecot holding %zu messages (%s) ==\n", messages,
                    display && !display->name().empty() ? "X display" : "offscreen");
        if (!reuse) fs::remove_all(work);
        server.emplace(work / "dovecot");
        const auto address = readRealServer(work / "dovecot");
        if (!server->running() || !address) {
            std::printf("  (the local Dovecot did not start)\n");
            return 0;
        }
        const fs::path filled = work / "filled.txt";
        std::size_t kept = 0;
        std::ifstream(filled) >> kept;
        box = readBenchMailbox(work);
        if (kept != messages || box.htmlThreads.size() < openedConversations) {
            fs::remove_all(work / "store");
            const double started = steadyNow();
            writeRealMaildir(server->maildir(), messages, openedConversations);
            saveRealAccount(work / "store", *address);
            const Figures synced = runChild("--sync", work);
            std::printf("  wrote the mailbox in %.1f s; the app's engine synced it (every body and the search index) in "
                        "%.1f s\n",
                        first(synced, "synced") > 0 ? steadyNow() - started - first(synced, "synced") : 0,
                        first(synced, "synced"));
            std::ofstream(filled) << messages << "\n";
            box = readBenchMailbox(work);
        }
        saveRealAccount(work / "store", *address);  // the server's port of this run
        std::printf("  %zu messages stored; %zu plain and %zu HTML conversations to open\n", box.messages,
                    box.plainThreads.size(), box.htmlThreads.size());
        if (box.htmlThreads.empty() || box.plainThreads.empty()) return 0;
    } else {
        std::printf("== the app over %zu messages (offscreen, %s drawing) ==\n", messages, getenv("QT_QUICK_BACKEND"));
        box = makeBenchMailbox(work, messages, 60, reuse);
    }
    setenv("NIMBRA_DATA_DIR", box.storeDirectory.c_str(), 1);
    auto finish = [&] {
        server.reset();
        if (!keep) fs::remove_all(work);
        return 0;
    };
    const std::string prefix = real ? "--real-" : "--";

    auto header = [] { std::printf("  %-52s %-26s %-24s\n", "what", "measured", "goal"); };
    auto calendarRow = [](const Figures& f) {
        const auto months = all(f, "calendarMonth");
        row(format("calendar month change, busy calendars (median, p95 of %.0f)", double(months.size())),
            format("%.3f s, %.3f s", median(months), percentile(months, 0.95)), "< 0.1 s",
            !months.empty() && percentile(months, 0.95) < 0.1);
    };
    if (only == "calendar") {
        header();
        calendarRow(runChild("--calendar", work));
        return finish();
    }

    std::vector<double> rows, firstHtml;
    std::vector<Figures> launchRuns;
    const bool onePart = only == "long" || only == "scroll" || only == "read";
    if (onePart) launches = 0;
    std::optional<CpuHog> cpuHog;
    if (hog) {
        cpuHog.emplace();
        std::printf("  every core busy: %zu processes spinning while the app starts\n", cpuHog->size());
    }
    for (int i = 0; i < launches; ++i) {
        const Figures& launch = launchRuns.emplace_back(runChild(prefix + "launch", work));
        for (double v : all(launch, "firstRows")) rows.push_back(v);
        for (double v : all(launch, "firstHtml")) firstHtml.push_back(v);
    }
    cpuHog.reset();
    const Figures s = only == "start" ? Figures() : runChild(prefix + (onePart ? only : "session"), work);
    std::vector<const Figures*> launchFigures{&s};
    for (const Figures& f : launchRuns) launchFigures.push_back(&f);
    for (double v : all(s, "firstRows")) rows.push_back(v);
    for (double v : all(s, "firstHtml")) firstHtml.push_back(v);

    std::vector<double> rowsCpu;
    for (const Figures* f : launchFigures)
        for (double v : all(*f, "firstRowsCpu")) rowsCpu.push_back(v);
    // Where the start goes: each phase's end, in seconds from the process start, and the
    // processor time the app had used by then (medians).
    const char* phaseNames[6] = {"startMain", "startApplication", "startModel", "startWindow", "startModelRows", "firstRows"};
    const char* phaseTitles[6] = {"main", "application", "model", "window loaded", "rows in the model", "rows drawn"};
    std::vector<double> phases[6], phaseCpu[6];
    for (const Figures* f : launchFigures)
        for (int p = 0; p < 6; ++p) {
            for (double v : all(*f, phaseNames[p])) phases[p].push_back(v);
            for (double v : all(*f, phaseNames[p], 1)) phaseCpu[p].push_back(v);
        }
    for (double v : rowsCpu) phaseCpu[5].push_back(v);
    std::printf("  start phases (median s from process start, CPU s used by then):");
    for (int p = 0; p < 6; ++p)
        std::printf("%s %s %.3f (%.2f)", p == 0 ? "" : ",", phaseTitles[p], median(phases[p]), median(phaseCpu[p]));
    std::printf("\n");

    const auto plain = all(s, "openPlain"), html = all(s, "openHtml");
    header();
    if (hog) {
        row(format("launch to first inbox rows, every core busy (median, worst of %.0f)", double(rows.size())),
            format("%.3f s, %.3f s; CPU %.2f s", median(rows), worst(rows), median(rowsCpu)), "< 2 s",
            !rows.empty() && worst(rows) < 2);
        row(format("first HTML message, 1 s after the rows, every core busy (median, worst of %.0f)",
                   double(firstHtml.size())),
            format("%.3f s, %.3f s", median(firstHtml), worst(firstHtml)), "< 1 s every time",
            !firstHtml.empty() && worst(firstHtml) < 1);
        return finish();
    }
    if (real)
        row(format("launch to first inbox rows (median, worst of %.0f)", double(rows.size())),
            format("%.3f s, %.3f s; CPU %.2f s", median(rows), worst(rows), median(rowsCpu)), "<= 0.85 s, <= 1.0 CPU s",
            !rows.empty() && worst(rows) <= 0.85 && worst(rowsCpu) <= 1.0);
    else
        row(format("cold start to first inbox rows (median, worst of %.0f)", double(rows.size())),
            format("%.3f s, %.3f s; CPU %.2f s", median(rows), worst(rows), median(rowsCpu)), "< 0.5 s",
            !rows.empty() && worst(rows) < 0.5);
    row(format("first HTML message, 1 s after the rows (median, worst of %.0f)", double(firstHtml.size())),
        format("%.3f s, %.3f s", median(firstHtml), worst(firstHtml)), "< 0.3 s every time",
        !firstHtml.empty() && worst(firstHtml) < 0.3);
    // The whole client, the app and every helper it started: its anonymous memory (each
    // shared page split between the processes sharing it) and its resident pages.
    auto wholeRow = [&](const char* what, const char* name, double pssLimit, double rssLimit) {
        const std::string key = std::string("whole:") + name;
        const double rss = first(s, key, 0), anon = first(s, key, 1);
        row(what, format("anon PSS %.0f MiB, RSS %.0f MiB", anon, rss),
            format("<= %.0f MiB, <= %.0f MiB", pssLimit, rssLimit), rss > 0 && anon <= pssLimit && rss <= rssLimit);
    };
    // The app process's own anonymous memory beside its idle figure.
    const double idleAnon = first(s, "memoryStarted", 7);
    auto growthRow = [&](const char* what, const char* name) {
        const double growth = first(s, name, 7) - idleAnon;
        row(what, format("%+.1f MiB (%.0f MiB)", growth, first(s, name, 7)), "within 5 MiB",
            idleAnon > 0 && growth <= 5);
    };
    // The helpers map much the same library pages, so the sum of their RSS counts those
    // pages once for each process: their memory is judged as one process's RSS is, each
    // resident page once, where this user may read page frames; by the RSS sum otherwise.
    const auto helpersHold = [&](const Figures& f, const char* name) {
        return all(f, name, 5).empty() ? first(f, name, 0) : first(f, name, 5);
    };
    auto helpersRow = [&](const char* what, const char* name, const char* goal, bool met) {
        const std::string measured =
            all(s, name, 5).empty()
                ? format("RSS %.0f MB (PSS %.0f MB)", first(s, name, 0), first(s, name, 1))
                : format("%.0f MB (RSS sum %.0f MB)", first(s, name, 5), first(s, name, 0));
        row(what, measured, goal, met);
    };
    if (only == "start") return finish();
    const double scrolled = first(s, "scrollRows");
    const auto scrollRow = [&] {
        row(format("scroll through 2,000 rows (%.0f reached, %.1f s)", scrolled, first(s, "scrollSeconds")),
            format("p95 frame %.1f ms, max %.0f ms", first(s, "scrollFrameP95"), first(s, "scrollFrameMax")),
            "frames < 16.7 ms", scrolled >= 2000 && first(s, "scrollFrameP95") < 16.7);
        std::printf("    the GUI thread's processor time a frame: median %.1f ms, p95 %.1f ms\n",
                    first(s, "scrollCpuMedian"), first(s, "scrollCpuP95"));
    };
    if (only == "scroll") {
        scrollRow();
        return finish();
    }
    if (only == "long") {
        wholeRow("whole client, idle with the inbox shown", "memoryStarted", 100, 400);
    } else {
        row(format("open a conversation, plain (median, p95 of %.0f)", double(plain.size())),
            format("%.3f s, %.3f s", median(plain), percentile(plain, 0.95)), "< 0.1 s",
            !plain.empty() && percentile(plain, 0.95) < 0.1);
        row(format("open a conversation, HTML (median, p95 of %.0f)", double(html.size())),
            format("%.3f s, %.3f s", median(html), percentile(html, 0.95)), "< 0.3 s",
            !html.empty() && percentile(html, 0.95) < 0.3);
        if (only != "read") scrollRow();
        wholeRow("whole client, idle with the inbox shown", "memoryStarted", 100, 400);
        wholeRow("whole client, after reading 20 HTML messages", "memoryRead20", 110, 430);
        growthRow("app anonymous memory after 20 HTML, beside idle", "memoryRead20");
        growthRow("app anonymous memory, reader closed, beside idle", "memoryReaderClosed");
        const double read20 = helpersHold(s, "helpersRead20"), closed = helpersHold(s, "helpersReaderClosed");
        helpersRow("web helpers, idle after start", "helpersStarted", "", true);
        helpersRow("web helpers, after reading 20 HTML messages", "helpersRead20", "< 150 MB", read20 > 0 && read20 < 150);
        helpersRow("web helpers, after the reader closed", "helpersReaderClosed", "falls back", closed > 0 && closed < read20);
        std::printf("  %-52s %-26s\n", "first composer of the session (New Thread), shown",
                    format("%.3f s", first(s, "composerFirst")).c_str());
        std::printf("  %-52s %-26s\n", "a later composer, shown", format("%.3f s", first(s, "composerLater")).c_str());
        std::printf("  %-52s %-26s\n", "  the window thread's processor time for each",
                    format("%.3f s, %.3f s", first(s, "composerFirstCpu"), first(s, "composerLaterCpu")).c_str());
        if (only != "read") {
            calendarRow(s);
            const double cpuApp = first(s, "idleCpu") * 100, cpuHelpers = first(s, "idleCpu", 1) * 100;
            row("CPU while idle, app + web helpers (60 s)", format("%.3f %% + %.3f %% of a core", cpuApp, cpuHelpers),
                "~0 (< 0.05 %)", !all(s, "idleCpu").empty() && cpuApp + cpuHelpers < 0.05);
            std::printf("    while idle: the app's threads woke %.1f times a second, the helpers' %.1f; the window drew %.2f "
                        "frames a second\n",
                        first(s, "idleWakeups"), first(s, "idleWakeups", 1), first(s, "idleWakeups", 2));
            // The threads that woke, busiest first.
            std::vector<std::pair<double, std::string>> wakers;
            for (const auto& [name, v] : s)
                if (name.rfind("idleWoke:", 0) == 0 && v[0] >= 0.01) wakers.emplace_back(v[0], name.substr(9));
            std::sort(wakers.rbegin(), wakers.rend());
            std::printf("    threads that woke (a second):");
            for (const auto& [rate, name] : wakers) std::printf(" %s %.2f;", name.c_str(), rate);
            std::printf("%s\n", wakers.empty() ? " none" : "");
        }
    }
    if (real && only != "read") {
        // Open the same conversations, scroll the whole list, close the reader; three times.
        const double idleRss = first(s, "memoryStarted");
        const auto passRss = all(s, "longPass1"), rows = all(s, "longRows"), seconds = all(s, "longSeconds");
        if (passRss.empty()) {
            std::printf("  (the long session did not finish)\n");
        } else {
            const double after = passRss.front(), second = first(s, "longPass2"), third = first(s, "longPass3");
            row(format("long session: %.0f conversations, %.0f rows scrolled, reader closed",
                       double(box.plainThreads.size() + box.htmlThreads.size()), rows.empty() ? 0 : rows.front()),
                format("app RSS %.0f MiB = %.2fx idle", after, idleRss > 0 ? after / idleRss : 0), "<= 1.25x idle",
                idleRss > 0 && after <= 1.25 * idleRss);
            row("long session: growth from the second pass to the third",
                format("%+.1f MiB (RSS %.0f -> %.0f)", third - second, second, third), "none (< 1 MiB)",
                second > 0 && third > 0 && third - second < 1);
            std::printf("    each pass took");
            for (double v : seconds) std::printf(" %.0f s;", v);
            std::printf(" whole client after each: ");
            for (const char* pass : {"whole:longPass1", "whole:longPass2", "whole:longPass3"})
                std::printf(" anon PSS %.0f, RSS %.0f MiB;", first(s, pass, 1), first(s, pass, 0));
            std::printf("\n");
        }
    }
    for (const auto& [name, v] : s)
        if (name.rfind("renderer:", 0) == 0) {
            std::string renderer = name.substr(9);
            std::replace(renderer.begin(), renderer.end(), '_', ' ');
            std::printf("  the window was drawn by %s\n", renderer.c_str());
        }

    // The web engine's own floor: the same newsletters in a bare window with one web view.
    const Figures bare = only == "long" || only == "read" ? Figures() : runChild("--bare", work);
    if (!bare.empty()) {
        std::printf("  for scale, a bare window with one web view showing the same newsletters (the web engine's floor):\n"
                    "    after one: app RSS %.0f MB, helpers %.0f MB (RSS sum %.0f MB); after 20: app RSS %.0f MB, helpers "
                    "%.0f MB (RSS sum %.0f MB)\n",
                    first(bare, "bareOne"), helpersHold(bare, "bareHelpersOne"), first(bare, "bareHelpersOne"),
                    first(bare, "bare20"), helpersHold(bare, "bareHelpers20"), first(bare, "bareHelpers20"));
    }

    // Where the memory is at each point: the app's resident pages by what they hold, and
    // each kind of web helper's.
    std::printf("  where the memory is (MB resident: anonymous / files / shared memory; PSS)\n");
    const std::pair<const char*, const char*> points[] = {{"memoryStarted", "helpersStarted"},
                                                          {"memoryRead20", "helpersRead20"},
                                                          {"memoryReaderClosed", "helpersReaderClosed"},
                                                          {"memoryComposed", "helpersComposed"},
                                                          {"memoryScrolled", "helpersScrolled"},
                                                          {"longPass1", "longHelpers1"},
                                                          {"longPass3", "longHelpers3"}};
    for (const auto& [app, helpers] : points) {
        const auto found = s.find(app);
        if (found == s.end() || found->second.size() < 7) continue;
        const auto& v = found->second;
        std::printf("    %-20s app %.0f / %.0f / %.0f (malloc holds %.0f, uses %.0f); PSS %.0f, anonymous %.0f\n", app,
                    v[2], v[3], v[4], v[5], v[6], v[1], v.size() > 7 ? v[7] : 0);
        const std::string whole = std::string("whole:") + app;
        std::printf("    %-20s whole client: RSS %.0f, anonymous PSS %.0f\n", "", first(s, whole, 0), first(s, whole, 1));
        if (const auto h = s.find(helpers); h != s.end() && h->second.size() >= 7)
            std::printf("    %-20s helpers hold %.0f MB together, %.0f MB of it not mapped by the app\n", "", h->second[5],
                        h->second[6]);
        const std::string prefix = std::string(helpers) + ":";
        for (const auto& [name, m] : s) {
            if (name.rfind(prefix, 0) != 0 || m.size() < 5) continue;
            std::printf("    %-20s %-9s %.0f / %.0f / %.0f; PSS %.0f\n", "", name.substr(prefix.size()).c_str(), m[2], m[3],
                        m[4], m[1]);
        }
    }

    return finish();
}
