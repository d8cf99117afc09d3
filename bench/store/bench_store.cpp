// Store ingestion and queries at 10,000 and 100,000 messages, beside notmuch indexing and
// searching the same messages written as a Maildir. Prints figures and ratios; never fails.
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SyntheticMail.h"
#include "store/Store.h"

namespace fs = std::filesystem;
using namespace nimbra;

namespace {

// Measures elapsed time, not processor time, so the work of a notmuch process started inside
// `work` is counted too.
double seconds(const std::function<void()>& work) {
    auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Median of several timed runs, in milliseconds.
double medianMs(int runs, const std::function<void()>& work) {
    // `runs` must be at least 1. With an odd count the element taken is the true median: 21 runs
    // give index 10, 5 runs give index 2. A slow first run with cold caches therefore hardly moves
    // the figure.
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(seconds(work) * 1000);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The largest resident size of a notmuch command so far, in kilobytes.
long commandPeakKB = 0;
// Empty until `benchmark` sets it, which has to happen before the first `runMeasured` call.
fs::path peakFile;

// Returns the command's exit status, or -1 when the shell can't be started or waited for, or was
// ended by a signal. The child inherits this process's output streams and environment, so callers
// redirect what they don't want printed.
int run(const std::string& command) {
    pid_t pid = 0;
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a command under GNU time to record its own peak memory (a child's rusage would
// count the pages it shared with this process).
int runMeasured(const std::string& command) {
    // Without GNU time the command still runs, but `commandPeakKB` is left as it was.
    bool timed = fs::exists("/usr/bin/time");
    // The figure goes to a file through `-o` because the redirections at the end of `command`
    // apply to GNU time as well, and would discard it with the rest of the output.
    int status = run(timed ? "/usr/bin/time -f %M -o '" + peakFile.string() + "' " + command : command);
    if (timed) {
        std::ifstream in(peakFile);
        std::string lineText, last;
        // When the command fails, GNU time writes a message about its exit status before the
        // figure, so only the last line that isn't empty is kept.
        while (std::getline(in, lineText))
            if (!lineText.empty()) last = lineText;
        // An empty `last` converts to 0, which leaves the maximum unchanged.
        commandPeakKB = std::max(commandPeakKB, std::atol(last.c_str()));
    }
    return status;
}

// Gives the command's standard output without its trailing line ends, so that it can be put into
// another command or a printed line. The result is empty if the pipe can't be opened.
std::string capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A high-water mark since the process started, in kilobytes on Linux. It never falls, so the
// figure for a later message count includes what the earlier one reached.
long peakKB(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// Names the Maildir folders by role, with the same names as the store's folders. The inbox search
// below asks for `folder:INBOX` and depends on this spelling.
const char* folderName(FolderRole role) {
    switch (role) {
        case FolderRole::inbox: return "INBOX";
        case FolderRole::archive: return "Archive";
        case FolderRole::sent: return "Sent";
        case FolderRole::trash: return "Trash";
        default: return "Projects";
    }
}

// The ratio is theirs over ours, so above 1 means the store took less time: 2 ms against 30 ms
// prints 15.00x.
void line(const char* what, double ours, double theirs, const char* unit) {
    std::printf("  %-34s %10.2f %-6s  notmuch %10.2f %-6s  ratio (notmuch/store) %7.2fx\n", what, ours, unit, theirs,
                unit, theirs / ours);
}

void benchmark(std::size_t count, const fs::path& root, bool withNotmuch) {
    std::printf("\n== %zu messages ==\n", count);
    const double end = 1'760'000'000;
    auto mail = bench::makeMail(count, end);
    fs::path storeDir = root / ("store-" + std::to_string(count));
    // A run that was interrupted may have left a store here, as the work folder is removed only at
    // the end of `main`.
    fs::remove_all(storeDir);

    // ---- the store ------------------------------------------------------------------------
    Store store(storeDir);
    Account account;
    account.id = "A";
    account.email = "me@example.com";
    store.save(account);
    auto folders = store.syncFolders("A", {{"INBOX", "Inbox", FolderRole::inbox},
                                           {"Archive", "Archive", FolderRole::archive},
                                           {"Sent", "Sent", FolderRole::sent},
                                           {"Trash", "Trash", FolderRole::trash},
                                           {"Projects", "Projects", FolderRole::other}});
    // The five folders above have five different roles, so a role is enough to find the folder for
    // a batch.
    std::map<FolderRole, Folder> byRole;
    for (const Folder& f : folders) byRole[f.role] = f;

    // Fetched as a header sync brings them: per folder, in batches of 500.
    std::map<FolderRole, std::vector<IMAPFetched>> pending;
    // Batches are put together before the clock starts, so building them isn't counted as
    // ingestion.
    std::vector<std::pair<FolderRole, std::vector<IMAPFetched>>> batches;
    for (const auto& m : mail) {
        IMAPFetched item;
        item.uid = m.uid;
        item.sequence = m.uid;
        item.header = m.header;
        item.internalDate = Date{m.date};
        // The size of the whole message, though only its header is handed to the store.
        item.size = static_cast<std::int64_t>(m.header.size() + m.body.size());
        item.flags = m.seen ? std::vector<std::string>{"\\Seen"} : std::vector<std::string>{};
        auto& list = pending[m.role];
        list.push_back(std::move(item));
        // Clearing after the move puts the list in a known empty state for reuse. A folder with
        // 1,234 messages gives two batches of 500 here, and its last 234 are added by the loop
        // below.
        if (list.size() == 500) batches.emplace_back(m.role, std::move(list)), list.clear();
    }
    for (auto& [role, list] : pending)
        if (!list.empty()) batches.emplace_back(role, std::move(list));

    double ingest = seconds([&] {
        for (const auto& [role, items] : batches) store.insertHeaders(byRole[role], items);
    });
    double ingestRate = static_cast<double>(count) / ingest;
    std::printf("  store ingestion: %.2f s, %.0f messages/s (threading, category, full-text row)\n", ingest, ingestRate);

    std::size_t inboxRows = 0;
    double inboxMs = medianMs(21, [&] { inboxRows = store.threads(MailboxScope::role(FolderRole::inbox), std::nullopt, 300).size(); });
    std::size_t peopleRows = 0;
    double peopleMs = medianMs(21, [&] {
        peopleRows = store.threads(MailboxScope::role(FolderRole::inbox), MailCategory::people, 300).size();
    });
    std::size_t commonRows = 0, rareRows = 0;
    double commonMs = medianMs(21, [&] { commonRows = store.search("meeting", 50).size(); });
    double rareMs = medianMs(21, [&] { rareRows = store.search("rareword1", 50).size(); });
    auto inbox = store.threads(MailboxScope::role(FolderRole::inbox), std::nullopt, 300);
    // The longest of the listed inbox conversations, by message count, serves for the conversation
    // figure here and for notmuch's later. The list must not be empty, since the result is
    // dereferenced.
    auto biggest = *std::max_element(inbox.begin(), inbox.end(),
                                     [](const auto& a, const auto& b) { return a.messageCount < b.messageCount; });
    std::size_t conversationRows = 0;
    double conversationMs = medianMs(21, [&] { conversationRows = store.conversation("A", biggest.threadKey).size(); });
    std::size_t unread = 0;
    double unreadMs = medianMs(21, [&] { unread = store.unreadCounts().size(); });

    std::printf("  store inbox list (300 rows):       %8.2f ms  (%zu rows)\n", inboxMs, inboxRows);
    std::printf("  store inbox, people tab:           %8.2f ms  (%zu rows)\n", peopleMs, peopleRows);
    std::printf("  store search, common word:         %8.2f ms  (%zu threads)\n", commonMs, commonRows);
    std::printf("  store search, rare word:           %8.2f ms  (%zu threads)\n", rareMs, rareRows);
    std::printf("  store conversation (%lld msgs):      %8.2f ms  (%zu copies)\n",
                static_cast<long long>(biggest.messageCount), conversationMs, conversationRows);
    std::printf("  store unread counts:               %8.2f ms\n", unreadMs);
    // The store is still open, so recent writes may be in the write-ahead log and not yet in the
    // main file. Both are added; a missing log counts as 0.
    std::printf("  database size: %.1f MB\n",
                static_cast<double>(fs::file_size(storeDir / "nimbra.sqlite") +
                                    (fs::exists(storeDir / "nimbra.sqlite-wal") ? fs::file_size(storeDir / "nimbra.sqlite-wal") : 0)) /
                    1e6);
    std::printf("  peak memory of this process so far: %.1f MB\n", static_cast<double>(peakKB(RUSAGE_SELF)) / 1024);
    if (!withNotmuch) return;

    // ---- notmuch on the same messages ------------------------------------------------------
    fs::path maildir = root / ("maildir-" + std::to_string(count));
    fs::remove_all(maildir);
    // A Maildir folder consists of these three subfolders, and `cur` must exist before the
    // messages are written into it.
    for (FolderRole role : {FolderRole::inbox, FolderRole::archive, FolderRole::sent, FolderRole::trash, FolderRole::other})
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir / folderName(role) / sub);
    std::size_t n = 0;
    for (const auto& m : mail) {
        // The counter runs across all folders, so names are unique. After `:2,` come the Maildir
        // flags, with S for seen: a first message already read becomes `1.bench:2,S`. The
        // temporary stream is closed at the end of the statement, so each file is complete before
        // notmuch reads it.
        std::ofstream(maildir / folderName(m.role) / "cur" / (std::to_string(++n) + ".bench:2," + (m.seen ? "S" : "")),
                      std::ios::binary)
            << m.header << m.body;
    }
    fs::path config = root / ("notmuch-config-" + std::to_string(count));
    std::ofstream(config) << "[database]\npath=" << maildir.string()
                          << "\n[user]\nname=Me\nprimary_email=me@example.com\n[new]\ntags=unread;inbox;\nignore=\n"
                             "[search]\nexclude_tags=\n[maildir]\nsynchronize_flags=false\n";
    // Inherited by each notmuch command started from here on. The last argument allows
    // overwriting, so the second message count replaces the first one's configuration.
    setenv("NOTMUCH_CONFIG", config.c_str(), 1);
    peakFile = root / "peak";
    double index = seconds([&] { runMeasured("notmuch new --quiet >/dev/null 2>&1"); });
    double notmuchRate = static_cast<double>(count) / index;
    std::printf("  notmuch new: %.2f s, %.0f messages/s (headers and a short body)\n", index, notmuchRate);
    std::printf("  ingestion ratio (store rate / notmuch rate): %.2fx\n", ingestRate / notmuchRate);

    // Each run also goes through `runMeasured`, so these searches count towards notmuch's peak
    // memory as well as the indexing does.
    auto timed = [&](const std::string& command) {
        return medianMs(5, [&] { runMeasured(command + " >/dev/null 2>&1"); });
    };
    double nmInbox = timed("notmuch search --limit=300 folder:INBOX");
    double nmCommon = timed("notmuch search --limit=50 meeting");
    double nmRare = timed("notmuch search --limit=50 rareword1");
    // Thread identifiers differ between the two programs, so the store's longest conversation is
    // looked up by subject: first one message, then the thread holding it. If no message is found,
    // the first thread of all mail is shown instead.
    std::string firstID = capture("notmuch search --output=messages --limit=1 'subject:\"" + biggest.subject + "\"' 2>/dev/null");
    std::string thread = capture("notmuch search --output=threads " + (firstID.empty() ? std::string("'*'") : firstID) +
                                 " 2>/dev/null | head -1");
    double nmConversation = timed("notmuch show --format=json --body=false " + thread);
    // Does little beyond starting up, so it shows how much of the other notmuch figures is process
    // start.
    double nmStartup = timed("notmuch count --output=messages '*'");

    line("inbox list (300 threads)", inboxMs, nmInbox, "ms");
    line("search, common word", commonMs, nmCommon, "ms");
    line("search, rare word", rareMs, nmRare, "ms");
    line("conversation", conversationMs, nmConversation, "ms");
    std::printf("  (each notmuch figure includes starting the notmuch process, and GNU time around it; a bare\n"
                "   `notmuch count` takes %.2f ms the same way)\n",
                nmStartup);
    // The captured strings are temporaries that live until the end of the whole call, so their
    // `c_str()` pointers stay valid while printing.
    std::printf("  notmuch search hits: common %s threads, rare %s threads\n",
                capture("notmuch count --output=threads meeting").c_str(),
                capture("notmuch count --output=threads rareword1").c_str());
    std::printf("  peak memory of notmuch: %.1f MB\n", static_cast<double>(commandPeakKB) / 1024);
}

}  // namespace

// bench_store [--store-only] [work directory]
int main(int argc, char** argv) {
    bool storeOnly = false;
    fs::path root = fs::temp_directory_path() / "bench_store";
    for (int i = 1; i < argc; ++i) {
        // The subfolder is added to a given directory because `root` is deleted at the end: with
        // `/data` only `/data/bench_store` goes, not what else is in `/data`.
        if (std::string(argv[i]) == "--store-only") storeOnly = true;
        else root = fs::path(argv[i]) / "bench_store";
    }
    // Line buffering makes each figure appear as soon as it is known, even when the output goes to
    // a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    fs::create_directories(root);
    // With `--store-only` the search for notmuch isn't made at all. `command -v` is built into the
    // shell, which `run` provides.
    bool notmuch = !storeOnly && run("command -v notmuch >/dev/null 2>&1") == 0;
    if (!notmuch && !storeOnly) std::printf("notmuch not found: store figures only\n");
    for (std::size_t count : {std::size_t{10'000}, std::size_t{100'000}}) benchmark(count, root, notmuch);
    std::printf("\npeak memory of bench_store: %.1f MB\n", static_cast<double>(peakKB(RUSAGE_SELF)) / 1024);
    fs::remove_all(root);
    return 0;
}
