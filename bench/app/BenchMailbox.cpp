/*
 * Builds the benchmark's mail store on disk, or keeps one that already fits. A fill saves one
 * account and its folders, inserts synthetic headers in batches, then stores bodies for the newest
 * inbox conversations, alternating plain letters and HTML newsletters. The ids of those
 * conversations go into a small text file beside the store, written last. Reading that file back
 * gives another process the same lists, and it also decides whether an existing store can be
 * reused.
 */
#include "BenchMailbox.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "SyntheticMail.h"
#include "store/Store.h"

namespace fs = std::filesystem;

namespace nimbra::bench {

namespace {

// The first line holds the message count; each later line holds a kind, a space and a thread id,
// such as "plain A|key".
constexpr const char* threadsFile = "threads.txt";

// Sender and subject come from the stored summary, so the body opens under the same ones the list
// shows. The empty line after Content-Type ends the headers; without it the body would be read as
// more headers.
std::string rawMessage(const MessageSummary& m, bool html, std::size_t n) {
    std::string raw = "From: " + m.from.name + " <" + m.from.email + ">\r\nTo: Me <me@example.com>\r\nSubject: " +
                      m.subject + "\r\nMIME-Version: 1.0\r\n";
    if (html) return raw + "Content-Type: text/html; charset=utf-8\r\n\r\n" + benchNewsletter(n);
    return raw + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + benchLetter(n);
}

}  // namespace

std::string benchLetter(std::size_t n) {
    std::string text = "Hi,\r\n\r\n";
    // Paragraphs are numbered under the letter: letter 7 has items 7.0 to 7.5.
    for (int p = 0; p < 6; ++p)
        text += "About item " + std::to_string(n) + "." + std::to_string(p) +
                ": the budget review went well and the draft is ready for feedback. Could you look at\r\n"
                "the slides before Thursday? The numbers for the quarterly report are in the shared notes,\r\n"
                "see https://example.com/notes/" + std::to_string(n) + " for the details.\r\n\r\n";
    return text + "Thanks,\r\nAnn\r\n";
}

std::string benchNewsletter(std::size_t n) {
    std::string html =
        "<html><head><style>body{margin:0;background:#f4f4f4;font-family:Arial,sans-serif}"
        ".card{background:#ffffff;border-radius:6px;padding:16px;margin:12px 0}"
        "h2{color:#222222;font-size:20px}p{color:#444444;line-height:1.5}</style></head><body>"
        "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" bgcolor=\"#f4f4f4\"><tr><td align=\"center\">"
        "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\">"
        "<tr><td><img src=\"http://127.0.0.1:9/banner" + std::to_string(n) +
        ".png\" width=\"600\" height=\"180\" alt=\"Banner\"></td></tr>";
    // Ten sections of four paragraphs give the forty paragraphs, and one photo each besides the
    // banner. Photo addresses and story links depend on the section alone, so issues share them;
    // the banner's address and the headings carry n.
    for (int section = 0; section < 10; ++section) {
        html += "<tr><td class=\"card\"><h2>Story " + std::to_string(section + 1) + " of issue " + std::to_string(n) +
                "</h2>";
        for (int p = 0; p < 4; ++p)
            html += "<p style=\"font-size:14px\">This week's <b>update</b> brings news about the project, the "
                    "quarterly review, the roadmap and the <a href=\"https://example.com/story/" +
                    std::to_string(section) + "\">launch plans</a>. Readers asked about shipping, tickets and "
                    "renewals; the team answers every question in the notes below, with a summary of the "
                    "feedback and the agenda for the next meeting.</p>";
        html += "<table width=\"100%\"><tr><td width=\"50%\"><img src=\"http://127.0.0.1:9/photo" +
                std::to_string(section) + ".jpg\" width=\"280\" height=\"160\" alt=\"\"></td>"
                "<td style=\"color:#0a6cff;font-weight:bold\">Read more &rarr;</td></tr></table></td></tr>";
    }
    html += "<tr><td style=\"font-size:11px;color:#888888\">You receive this because you subscribed. "
            "<a href=\"https://example.com/unsubscribe\">Unsubscribe</a></td></tr></table></td></tr></table>"
            "</body></html>";
    return html;
}

// With no file to read, the count stays 0 and both lists stay empty, which makeBenchMailbox takes
// as nothing to reuse for any count above 0.
BenchMailbox readBenchMailbox(const fs::path& directory) {
    BenchMailbox box;
    box.storeDirectory = directory / "store";
    std::ifstream in(directory / threadsFile);
    std::string line;
    if (std::getline(in, line)) box.messages = std::strtoull(line.c_str(), nullptr, 10);
    while (std::getline(in, line)) {
        // Splits at the first space only, so an id may hold spaces itself. Lines without a space
        // are skipped.
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        (line.compare(0, space, "html") == 0 ? box.htmlThreads : box.plainThreads).push_back(line.substr(space + 1));
    }
    return box;
}

// Unless a kept store fits, everything under the directory is deleted first, so it must be a
// folder that holds nothing else of value.
BenchMailbox makeBenchMailbox(const fs::path& directory, std::size_t count, std::size_t opened, bool reuse) {
    if (reuse) {
        BenchMailbox kept = readBenchMailbox(directory);
        // The count must match exactly, but the lists may be longer than asked: a store made for
        // 20 conversations of each kind also serves a run that opens 10. The returned lists are
        // not cut down to size.
        if (kept.messages == count && kept.htmlThreads.size() >= opened && kept.plainThreads.size() >= opened &&
            fs::exists(kept.storeDirectory / "nimbra.sqlite"))
            return kept;
    }
    fs::remove_all(directory);
    fs::create_directories(directory);
    BenchMailbox box;
    box.storeDirectory = directory / "store";
    box.messages = count;

    const auto started = std::chrono::steady_clock::now();
    const double end = static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    Store store(box.storeDirectory);
    Account account;
    // The same id is passed to syncFolders below, so the two change together.
    account.id = "A";
    account.email = "me@example.com";
    account.displayName = "Me";
    account.username = "me@example.com";
    // A closed local port: the sync engine fails at once and waits, as it does offline.
    account.server = ServerConfig{"127.0.0.1", 1, TransportSecurity::tls, "127.0.0.1", 1, TransportSecurity::tls};
    store.save(account);
    auto folders = store.syncFolders("A", {{"INBOX", "Inbox", FolderRole::inbox},
                                           {"Archive", "Archive", FolderRole::archive},
                                           {"Sent", "Sent", FolderRole::sent},
                                           {"Trash", "Trash", FolderRole::trash},
                                           {"Projects", "Projects", FolderRole::other}});
    // Each role appears once in the folder list, so it can serve as the key. A role that makeMail
    // uses needs a folder there too, as byRole[role] would otherwise make an empty Folder.
    std::map<FolderRole, Folder> byRole;
    for (const Folder& f : folders) byRole[f.role] = f;

    {
        // As a header sync brings them: per folder, in batches of 500.
        auto mail = makeMail(count, end);
        std::map<FolderRole, std::vector<IMAPFetched>> pending;
        auto flush = [&](FolderRole role) {
            auto& list = pending[role];
            if (!list.empty()) store.insertHeaders(byRole[role], list);
            list.clear();
        };
        for (auto& m : mail) {
            IMAPFetched item;
            item.uid = m.uid;
            item.sequence = m.uid;
            item.header = std::move(m.header);
            item.internalDate = Date{m.date};
            // Reads the size through item.header, because m.header has just been moved from.
            item.size = static_cast<std::int64_t>(item.header->size() + m.body.size());
            if (m.seen) item.flags = {"\\Seen"};
            pending[m.role].push_back(std::move(item));
            // With 1,200 messages for one role, two batches of 500 go out here and the last 200 in
            // the loop below.
            if (pending[m.role].size() == 500) flush(m.role);
        }
        // The roles are already keys of pending, so the lookup inside flush adds nothing to the
        // map being walked.
        for (auto& [role, list] : pending) flush(role);
    }

    // The newest inbox conversations, taken in turn as plain and HTML ones, with a body
    // for every message they hold.
    const auto inbox = store.threads(MailboxScope::role(FolderRole::inbox), std::nullopt, 2 * opened);
    std::size_t n = 0;
    for (const auto& thread : inbox) {
        // Even n is plain and odd n is HTML. For opened = 3, conversations 0, 2 and 4 become plain
        // and 1, 3 and 5 HTML. With only five in the inbox the HTML list ends up with two, and the
        // next run fills the store again instead of reusing it.
        const bool html = n % 2 == 1;
        for (const auto& m : store.conversation(thread.accountID, thread.threadKey, true))
            store.saveBody(m.id, rawMessage(m, html, n));
        (html ? box.htmlThreads : box.plainThreads).push_back(thread.id());
        ++n;
    }
    // Comes after the last body is saved: a fill that stops earlier leaves no list, so it is not
    // taken for a finished store.
    std::ofstream out(directory / threadsFile);
    out << count << "\n";
    for (const auto& id : box.plainThreads) out << "plain " << id << "\n";
    for (const auto& id : box.htmlThreads) out << "html " << id << "\n";
    std::printf("  filled a store with %zu messages in %.1f s\n", count,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return box;
}

}  // namespace nimbra::bench
