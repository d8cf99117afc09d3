/*
 * Builds the mailbox for a local Dovecot, describes the account that reads it, and lets the app's
 * mail service sync it into a store. The server has to be started first, since its port and CA
 * file are read from the env file in its directory; then the mail is written, the account saved
 * and the sync run. These steps meet only through the work directory and the constants below: the
 * account id ties the store to the password, and the two subject prefixes let runRealSync find
 * again the conversations that writeRealMaildir wrote.
 */
#include "RealMailbox.h"

#include <grp.h>
#include <pwd.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "BenchMailbox.h"
#include "SyntheticMail.h"
#include "store/Store.h"

namespace fs = std::filesystem;

namespace nimbra::bench {

namespace {

constexpr const char* accountID = "real";
constexpr const char* user = "tester";
constexpr const char* password = "tester-password";  // the test server's, for every user
constexpr const char* letterSubject = "Bench letter ";
constexpr const char* newsletterSubject = "Bench newsletter ";

std::string script() { return std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/dovecot"; }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A long report as plain text: 3,000 lines.
std::string bigLetter() {
    std::string text = "Hi,\r\n\r\nThe full log of the migration follows.\r\n\r\n";
    for (int line = 1; line <= 3000; ++line)
        text += "Line " + std::to_string(line) + ": moved the records of batch " + std::to_string(line * 7) +
                " to the new cluster, checked and verified.\r\n";
    return text + "\r\nThanks,\r\nAnn\r\n";
}

// A 3 MB statement: the newsletter's style around a table of 20,000 rows.
std::string bigNewsletter() {
    std::string html = "<html><head><style>td{padding:2px 6px;font-family:Arial,sans-serif;font-size:12px}"
                       "tr:nth-child(even){background:#f4f4f4}</style></head><body><h2>Your yearly statement</h2>"
                       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">";
    // 10 + row % 90 stays between 10 and 99, so the cents have two digits: row 1 costs 1.11 and
    // row 1000 costs 3.20.
    for (int row = 1; row <= 20'000; ++row)
        html += "<tr><td>" + std::to_string(row) + "</td><td>Order " + std::to_string(100'000 + row) +
                " shipped to the warehouse in the north</td><td align=\"right\">" + std::to_string(row % 997) + "." +
                std::to_string(10 + row % 90) + "</td><td><a href=\"https://shop.example/o/" + std::to_string(row) +
                "\">details</a></td></tr>";
    return html + "</table></body></html>";
}

void writeFile(const fs::path& folder, const std::string& name, const std::string& content, double date) {
    const fs::path path = folder / "cur" / name;
    // The temporary stream closes at the end of this statement, so the content is on file before
    // utimes runs; a later write would replace the time set there.
    std::ofstream(path, std::ios::binary) << content;
    // The server takes a message's arrival time from its file.
    const timeval times[2] = {{static_cast<time_t>(date), 0}, {static_cast<time_t>(date), 0}};
    utimes(path.c_str(), times);
}

}  // namespace

// Waits for the script to finish. Only an exit status of 0 counts as running, and only then does
// the destructor call the script to stop the server.
RealServer::RealServer(fs::path directory) : directory_(std::move(directory)) {
    fs::create_directories(directory_);
    running_ = std::system((script() + " start " + quoted(directory_) + " >/dev/null").c_str()) == 0;
}

RealServer::~RealServer() {
    if (running_) std::system((script() + " stop " + quoted(directory_) + " >/dev/null 2>&1").c_str());
}

fs::path RealServer::maildir() const { return directory_ / "mail" / user / "Maildir"; }

// Each line is split at its first "=", so a value may hold more of them. A missing file, a port
// that is not a number or an absent CA path all end in no address.
std::optional<RealServerAddress> readRealServer(const fs::path& directory) {
    std::ifstream in(directory / "env");
    RealServerAddress address;
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "DOVECOT_TLS_PORT") address.tlsPort = std::atoi(value.c_str());
        if (key == "DOVECOT_CA") address.caFile = value;
    }
    if (address.tlsPort == 0 || address.caFile.empty()) return std::nullopt;
    return address;
}

// Deletes the old Maildir first. The opened conversations are part of `count`: for 54,000 with 100
// opened, 53,800 synthetic messages are asked for and 200 written on top. If `count` is below
// twice `opened`, only those 200 are written.
void writeRealMaildir(const fs::path& maildir, std::size_t count, std::size_t opened) {
    fs::remove_all(maildir);
    // The empty name is the Maildir itself, which is the inbox; the names with a dot are its
    // subfolders.
    const char* folders[] = {"", ".Archive", ".Sent", ".Trash", ".Projects"};
    for (const char* folder : folders)
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir / folder / sub);
    auto folderOf = [&](FolderRole role) {
        switch (role) {
        case FolderRole::inbox: return maildir;
        case FolderRole::archive: return maildir / ".Archive";
        case FolderRole::sent: return maildir / ".Sent";
        case FolderRole::trash: return maildir / ".Trash";
        default: return maildir / ".Projects";
        }
    };
    const double now = static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    const std::size_t ours = 2 * opened;
    std::size_t file = 0;
    auto name = [&](bool seen) {
        char buffer[64];
        // The counter makes each name unique, and its zero padding makes name order the order of
        // writing: unpadded, 10 would sort before 9. After ":2," come the Maildir flags, where S
        // marks a message as seen.
        std::snprintf(buffer, sizeof buffer, "1700000000.M%08zuP1.bench:2,%s", ++file, seen ? "S" : "");
        return std::string(buffer);
    };
    // Oldest first: the server numbers the files in name order.
    for (const auto& m : makeMail(count > ours ? count - ours : 0, now - 86'400))
        writeFile(folderOf(m.role), name(m.seen), m.header + m.body, m.date);
    // Counts down because a higher i is an older message. Odd ones are newsletters and even ones
    // letters, in pairs that share n. With 100 opened, 199 and 198 come first as the big pair, n =
    // 99, and 0 comes last, dated one hour ago; neighbours are 90 s apart.
    for (std::size_t i = ours; i-- > 0;) {
        const bool html = i % 2 == 1;
        const std::size_t n = i / 2;
        const bool big = n == opened - 1;
        const double date = now - 3600 - static_cast<double>(i) * 90;
        std::string raw = "Date: " + rfc2822(date) + "\r\nMessage-ID: <bench." + std::to_string(i) + "@example.com>\r\n";
        raw += html ? "From: Weekly News <news@shop.example>\r\nSubject: " + std::string(newsletterSubject)
                    : "From: Ann Smith <ann.smith@example.com>\r\nSubject: " + std::string(letterSubject);
        raw += std::to_string(n) + "\r\nTo: Me <tester@example.com>\r\nMIME-Version: 1.0\r\nContent-Type: text/" +
               (html ? "html" : "plain") + "; charset=utf-8\r\n\r\n";
        raw += html ? (big ? bigNewsletter() : benchNewsletter(n)) : (big ? bigLetter() : benchLetter(n));
        writeFile(maildir, name(false), raw, date);
    }
    const uid_t uid = getpwnam("nobody")->pw_uid;
    const gid_t gid = getgrnam("nogroup")->gr_gid;
    // The recursive iterator does not yield the directory it starts from, so the Maildir and its
    // parent are handled here. Giving files to another user takes root's rights.
    for (const fs::path& up : {maildir.parent_path(), maildir}) chown(up.c_str(), uid, gid);
    for (const auto& entry : fs::recursive_directory_iterator(maildir)) chown(entry.path().c_str(), uid, gid);
}

void saveRealAccount(const fs::path& storeDirectory, const RealServerAddress& server) {
    Store store(storeDirectory);
    Account account;
    account.id = accountID;
    account.email = std::string(user) + "@example.com";
    account.displayName = "Me";
    account.username = user;
    account.server = ServerConfig{"127.0.0.1", server.tlsPort, TransportSecurity::tls, "127.0.0.1", 1,
                                  TransportSecurity::tls};
    store.save(account);
}

// Held in memory, so the sync neither needs nor changes the system's keychain.
Keychain realKeychain() {
    Keychain keychain = Keychain::inMemory();
    keepRealPassword(keychain);
    return keychain;
}

// The key comes from an account with only its id set, so that id must be the one saveRealAccount
// stores.
void keepRealPassword(Keychain& keychain) {
    Account account;
    account.id = accountID;
    keychain.set(password, account.passwordKey());
}

MailServiceEnvironment realEnvironment(const RealServerAddress& server) {
    MailServiceEnvironment environment;
    environment.session.extraCAFile = server.caFile;
    return environment;
}

// Returns 0 when synced, 1 when the server's address cannot be read and 2 when the time limit
// passes.
int runRealSync(const fs::path& work, std::size_t opened) {
    const auto server = readRealServer(work / "dovecot");
    if (!server) return 1;
    const auto started = std::chrono::steady_clock::now();
    auto store = std::make_shared<Store>(work / "store");
    {
        // The service lives in its own block so that it is stopped and destroyed before the store
        // is read for the list below.
        MailService service(store, 5.0, realKeychain(), realEnvironment(*server));
        service.start();
        const auto limit = started + std::chrono::minutes(40);
        while (!service.searchIsComplete()) {
            if (std::chrono::steady_clock::now() > limit) {
                std::fprintf(stderr, "the sync did not complete within 40 minutes\n");
                return 2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        service.stop();
    }
    // Counted from before the store was opened until the service is gone, so it includes the
    // shutdown and up to half a second of waiting between two checks.
    std::printf("synced %.1f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());

    std::size_t messages = 0;
    // The first line of the list is the number of messages stored, summed over the account's
    // folders.
    for (const Folder& folder : store->folders(accountID)) messages += store->knownUIDs(folder.id, 0).size();
    std::ofstream out(work / "threads.txt");
    out << messages << "\n";
    // The limit leaves room for 100 more threads than the ones sought, 300 in all for 100 of each
    // kind. Synthetic mail among them is passed over, as its subject must start with neither
    // prefix.
    for (const auto& thread : store->threads(MailboxScope::role(FolderRole::inbox), std::nullopt,
                                             static_cast<std::int64_t>(2 * opened + 100))) {
        if (thread.subject.rfind(letterSubject, 0) == 0) out << "plain " << thread.id() << "\n";
        if (thread.subject.rfind(newsletterSubject, 0) == 0) out << "html " << thread.id() << "\n";
    }
    return 0;
}

}  // namespace nimbra::bench
