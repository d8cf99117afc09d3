/*
 * Keeps a small mail store in memory for tests, with raw messages as files in a temporary
 * directory. The constructor fills it through add(), and thread summaries are worked out from the
 * message list on demand, so a change made by move(), setRead() or setFlagged() shows in the next
 * listing. Verdicts and events sit in maps keyed by account ID, a bar and the thread key, which
 * has to equal ThreadSummary::id() for the lookups to meet. Downloads and mailbox actions are
 * logged in calls before they can fail, so tests can count attempts as well as successes.
 */
#include "FixtureMail.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "net/MailError.h"
#include "platform/Text.h"

namespace nimbra::testing {

namespace {

const Address robinWork{"Robin Vale", "robin@work.example"};
const Address robinHome{"Robin", "Robin.Vale@home.example"};
const Address dana{"Dana Kim", "dana@work.example"};
// No display name here, so a transcript shows the bare address; the context tests depend on that.
const Address billing{"", "billing@vendor.example"};
const Address legal{"Legal Team", "legal@partner.example"};
const Address news{"Weekly Digest", "news@digest.example"};
const Address sam{"Sam", "sam@work.example"};
const Address mom{"Mum", "mum@family.example"};
const Address airline{"Air Lusa", "noreply@airlusa.example"};
const Address shop{"", "orders@shop.example"};

// Builds a complete MIME message: header lines end in CR LF, and the empty line before the body is
// what separates the two. Text goes in unencoded as UTF-8, which the 8bit header announces.
std::string rawMessage(const MessageSummary& m, const std::string& body, bool html) {
    std::string to;
    for (const Address& a : m.to) to += (to.empty() ? "" : ", ") + a.full();
    return "From: " + m.from.full() + "\r\nTo: " + to + "\r\nSubject: " + m.subject + "\r\nMessage-ID: <" +
           m.messageID + ">\r\nMIME-Version: 1.0\r\nContent-Type: " + (html ? "text/html" : "text/plain") +
           "; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body + "\r\n";
}

// Junk counts as deleted along with trash. conversation() and search() apply this, while
// threadOf() does not.
bool isDeletedRole(FolderRole r) { return r == FolderRole::trash || r == FolderRole::junk; }

}  // namespace

FixtureMail::FixtureMail(bool populate) {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal. Each instance gets a directory of its own.
    char pattern[] = "/tmp/tandor-ai-fixture-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    // Has to be set before the first add(), which writes below it.
    dir_ = pattern;
    // An unpopulated store still has its directory, so a test can add its own messages.
    if (!populate) return;

    Account work;
    work.id = "acc-work";
    work.email = "robin@work.example";
    work.displayName = "Robin Vale";
    Account home;
    home.id = "acc-home";
    home.email = "Robin.Vale@home.example";
    home.displayName = "Robin";
    accountList = {work, home};

    using R = FolderRole;
    // Work account.
    add("acc-work", R::inbox, "t-deck", "Q3 deck", dana, {robinWork}, 50, "Hi Robin, can you send the Q3 deck?");
    // The number before the body is the age in hours, so this reply was sent ten hours after the
    // question. The attribution and quoted line give the quote stripping something to remove.
    add("acc-work", R::sent, "t-deck", "Re: Q3 deck", robinWork, {dana}, 40,
        "Sure, I will have it ready by Thursday.\n\nOn Mon, Dana Kim wrote:\n> can you send the Q3 deck?");
    add("acc-work", R::inbox, "t-deck", "Re: Q3 deck", dana, {robinWork}, 3,
        "Thanks! Please send the Q3 deck by Friday noon.\n\n> Sure, I will have it ready by Thursday.", Body::stored,
        false);
    // The snippet is taken from this markup as it stands, tags included.
    add("acc-work", R::inbox, "t-invoice", "Invoice 2291", billing, {robinWork}, 10,
        "<p>Your invoice <b>2291</b> for 120.00 EUR is due on 2026-03-12.</p>", Body::storedHTML, false);
    add("acc-work", R::inbox, "t-offsite", "Team offsite", sam, {robinWork, dana}, 30,
        "Offsite is on the 20th. Who is in?");
    add("acc-work", R::inbox, "t-offsite", "Re: Team offsite", dana, {sam, robinWork}, 20, "I'm in.");
    add("acc-work", R::inbox, "t-news-1", "Weekly digest #41", news, {robinWork}, 100, "This week in tools.");
    add("acc-work", R::inbox, "t-news-2", "Weekly digest #42", news, {robinWork}, 6, "This week in news.",
        Body::stored, false);
    add("acc-work", R::inbox, "t-news-3", "Weekly digest #43", news, {robinWork}, 2, "This week, again.",
        Body::stored, false);
    // Has no stored file, but download() can deliver it.
    add("acc-work", R::inbox, "t-contract", "Contract review", legal, {robinWork}, 8,
        "Please review and sign the contract by March 10.", Body::downloadOnly, false);
    // Neither stored nor downloadable, so the snippet is what remains to be shown.
    add("acc-work", R::inbox, "t-lunch", "Lunch?", sam, {robinWork}, 5, "Lunch at noon tomorrow?", Body::unreachable,
        false);
    add("acc-work", R::sent, "t-proposal", "Proposal for Kim", robinWork, {dana}, 70,
        "Hello Dana,\n\nAttached is the proposal we discussed. Let me know what you think.\n\nBest,\nRobin");
    add("acc-work", R::sent, "t-short", "Re: quick", robinWork, {sam}, 60, "Yes, fine by me.");
    add("acc-work", R::sent, "t-status", "Status update", robinWork, {dana, sam}, 150,
        "Hi both,\n\nThe migration finished last night and everything is green. I will watch it today.\n\nRobin");
    add("acc-work", R::archive, "t-old", "Old planning notes", dana, {robinWork}, 400, "Planning notes from January.");
    add("acc-work", R::inbox, "t-invoice-old", "Invoice 2101", billing, {robinWork}, 300,
        "<p>Invoice 2101 paid. Thank you.</p>", Body::storedHTML);
    // Home account.
    add("acc-home", R::inbox, "t-flight", "Your flight to Lisbon", airline, {robinHome}, 12,
        "Flight TP123 to Lisbon departs 2026-03-06 at 09:30.", Body::stored, false);
    add("acc-home", R::inbox, "t-dinner", "Dinner Saturday", mom, {robinHome}, 26, "Dinner on Saturday at 7?");
    add("acc-home", R::sent, "t-dinner", "Re: Dinner Saturday", robinHome, {mom}, 25,
        "Yes! I will bring dessert and the photos from the trip.");
    add("acc-home", R::inbox, "t-dinner", "Re: Dinner Saturday", mom, {robinHome}, 4,
        "Lovely. Can you also pick up Grandma on the way?", Body::stored, false);
    add("acc-home", R::inbox, "t-parcel", "Your parcel is on its way", shop, {robinHome}, 9,
        "Your parcel arrives on Friday.", Body::stored, false);
    add("acc-home", R::inbox, "t-reset", "Password reset", shop, {robinHome}, 1, "Use code 1234 to reset.",
        Body::stored, false);
    // The only copy is in the trash: search() passes over it and conversation() does so unless
    // asked for deleted mail, but threadOf() still finds it.
    add("acc-home", R::trash, "t-spam", "You won", shop, {robinHome}, 48, "Claim your prize.");
    add("acc-home", R::inbox, "t-invoice-home", "Invoice for March", billing, {robinHome}, 7,
        "Your invoice for March: 30 EUR.", Body::stored, false);
    add("acc-home", R::sent, "t-holiday", "Holiday plans", robinHome, {mom}, 200,
        "Hi Mum,\n\nWe are thinking of going to the coast in May. Would you like to come along for a week?\n\nLove,\nRobin");
    add("acc-home", R::inbox, "t-book", "Book club", mom, {robinHome}, 90, "Next book club meets on the 15th.");
    add("acc-home", R::inbox, "t-garden", "Garden", mom, {robinHome}, 120, "The roses are out.");
    add("acc-home", R::inbox, "t-school", "School trip form", mom, {robinHome}, 15,
        "Sign the school trip form by Monday.", Body::stored, false);

    FollowUp reminder;
    reminder.id = "fu-1";
    reminder.accountID = "acc-work";
    reminder.messageID = "proposal@work.example";
    reminder.subject = "Proposal for Kim";
    reminder.to = {dana};
    // The same age, 70 hours, as the sent proposal above.
    reminder.sent = Date{fixtureNow}.adding(-70 * 3600.0);
    // One hour before the fixture's present, so the reminder is already due.
    reminder.due = Date{fixtureNow}.adding(-3600);
    reminders.push_back(reminder);
}

FixtureMail::~FixtureMail() {
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// Creates one message, places its raw text according to kind and appends it to the list. Stored
// kinds get a file, downloadOnly an entry in downloadable, and unreachable neither. The returned
// reference lets a test adjust the message afterwards; do not keep it across another add() unless
// the container's push_back leaves references valid.
MessageSummary& FixtureMail::add(const std::string& accountID, FolderRole role, const std::string& threadKey,
                                 const std::string& subject, const Address& from, const std::vector<Address>& to,
                                 double hoursAgo, const std::string& body, Body kind, bool seen) {
    MessageSummary m;
    m.id = nextID_++;
    m.accountID = accountID;
    // The same role gets different folder numbers in the two accounts. An account other than
    // acc-work shares the offset 20.
    m.folderID = static_cast<std::int64_t>(role) + (accountID == "acc-work" ? 10 : 20);
    m.folderRole = role;
    m.uid = nextUID_++;
    // Built from the running number, so each message gets an ID of its own. To test the duplicate
    // handling in conversation(), a test has to change the ID through the returned reference.
    m.messageID = "m" + std::to_string(m.id) + "@" + accountID + ".example";
    m.threadKey = threadKey;
    m.subject = subject;
    m.from = from;
    m.to = to;
    // Larger values are older: 50 hours gives 180000 seconds before fixtureNow.
    m.date = Date{fixtureNow}.adding(-hoursAgo * 3600);
    m.seen = seen;
    // Counts whole characters, so an accented letter or emoji is not split at the limit.
    m.snippet = text::prefixGraphemes(body, 140);
    m.hasBody = kind == Body::stored || kind == Body::storedHTML;

    const std::string raw = rawMessage(m, body, kind == Body::storedHTML);
    if (m.hasBody) {
        // The path uses the account, folder and uid, so these fields must be filled in by now.
        const auto path = rawURL(m);
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps the CR LF pairs as they are. The temporary stream closes at the end of
        // the statement, so the text is on disk before a test reads it.
        std::ofstream(path, std::ios::binary) << raw;
    } else if (kind == Body::downloadOnly) {
        downloadable[m.id] = raw;
    }
    messages.push_back(m);
    return messages.back();
}

// Folder 11 and uid 7 in acc-work give acc-work/11-7.eml below the temporary directory. move()
// changes the role but not folderID, so a moved message still finds its file.
std::filesystem::path FixtureMail::rawURL(const MessageSummary& m) const {
    return dir_ / m.accountID / (std::to_string(m.folderID) + "-" + std::to_string(m.uid) + ".eml");
}

// Goes by the file alone and does not look at hasBody; a message without a file gives no value,
// which is the cue to try a download.
std::optional<std::string> FixtureMail::storedMessage(const MessageSummary& message) {
    std::ifstream in(rawURL(message), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns the thread's messages from oldest to newest, one for each message ID.
std::vector<MessageSummary> FixtureMail::conversation(const std::string& accountID, const std::string& threadKey,
                                                      bool includeDeleted) {
    std::vector<MessageSummary> out;
    std::set<std::string> seenIDs;
    for (const MessageSummary& m : messages) {
        if (m.accountID != accountID || m.threadKey != threadKey) continue;
        // Comes before the ID is recorded; otherwise a skipped copy in the trash would also hide
        // the inbox copy with the same ID.
        if (!includeDeleted && isDeletedRole(m.folderRole)) continue;
        // insert() reports whether the ID was new, so the copy added first is the one that is
        // kept.
        if (!seenIDs.insert(m.messageID).second) continue;
        out.push_back(m);
    }
    // Stable, so messages with equal dates stay in the order they were added.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    return out;
}

// Sums up a thread over its copies in whatever folder, trash and repeated IDs included, so
// messageCount can be higher than the number of messages conversation() returns.
std::optional<ThreadSummary> FixtureMail::threadOf(const std::string& accountID, const std::string& threadKey) {
    // Pointers into the message list, usable because nothing is added while this runs.
    std::vector<const MessageSummary*> copies;
    for (const MessageSummary& m : messages)
        if (m.accountID == accountID && m.threadKey == threadKey) copies.push_back(&m);
    if (copies.empty()) return std::nullopt;
    const MessageSummary* newest = copies.front();
    ThreadSummary t;
    t.accountID = accountID;
    t.threadKey = threadKey;
    for (const MessageSummary* m : copies) {
        // Strictly later, so of two copies with the same date the one added first stays the
        // newest.
        if (m->date > newest->date) newest = m;
        if (!m->seen) ++t.unreadCount;
        t.flagged = t.flagged || m->flagged;
    }
    t.messageCount = static_cast<std::int64_t>(copies.size());
    // Heading fields come from the newest copy. For t-deck that is the message three hours old, so
    // the subject is "Re: Q3 deck" while messageCount is 3.
    t.subject = newest->subject;
    t.from = newest->from;
    t.to = newest->to;
    t.snippet = newest->snippet;
    t.date = newest->date;
    // The verdict stays unset unless setTriage() stored one or a test put it in the map.
    if (auto it = triage.find(t.id()); it != triage.end()) t.triage = it->second;
    return t;
}

// Compares with single messages, exactly and in the order they were added. "Q3 deck" therefore
// finds t-deck, though the summary returned carries the newer subject "Re: Q3 deck".
std::optional<ThreadSummary> FixtureMail::threadWithSubject(const std::string& subject) {
    for (const MessageSummary& m : messages)
        if (m.subject == subject) return threadOf(m.accountID, m.threadKey);
    return std::nullopt;
}

// Walks the messages, tests the thread each belongs to and lists a matching thread once. The
// category argument has no name and no effect here.
std::vector<ThreadSummary> FixtureMail::threads(const MailboxScope& scope, std::optional<MailCategory>,
                                                std::int64_t limit) {
    std::vector<ThreadSummary> out;
    std::set<std::string> done;
    for (const MessageSummary& m : messages) {
        const std::string id = m.accountID + "|" + m.threadKey;
        // Only matched threads are recorded, so a thread that did not match is tested again at its
        // next message, with the same outcome.
        if (done.contains(id)) continue;
        bool match = std::visit(
            [&](const auto& s) -> bool {
                using S = std::decay_t<decltype(s)>;
                // Looks at the whole thread, not just the message at hand: a single sent reply is
                // enough to list t-deck under Sent.
                auto hasCopy = [&](FolderRole role, const std::optional<std::string>& acc) {
                    if (acc && *acc != m.accountID) return false;
                    return std::any_of(messages.begin(), messages.end(), [&](const MessageSummary& c) {
                        return c.accountID == m.accountID && c.threadKey == m.threadKey && c.folderRole == role;
                    });
                };
                if constexpr (std::is_same_v<S, MailboxScope::Role>) return hasCopy(s.role, s.accountID);
                else if constexpr (std::is_same_v<S, MailboxScope::Flagged>)
                    return (!s.accountID || *s.accountID == m.accountID) && threadOf(m.accountID, m.threadKey)->flagged;
                else if constexpr (std::is_same_v<S, MailboxScope::NeedsReply>) {
                    // Needs a verdict as well as a copy in the inbox, so a thread that was
                    // archived drops out even if it is still marked as needing a reply.
                    auto it = triage.find(id);
                    return hasCopy(FolderRole::inbox, std::nullopt) && it != triage.end() &&
                           (it->second.label == Triage::Label::needsReply || it->second.label == Triage::Label::needsAction);
                } else
                    return false;
            },
            scope.value);
        // Scope kinds not named above return false and so give an empty list.
        if (!match) continue;
        done.insert(id);
        out.push_back(*threadOf(m.accountID, m.threadKey));
    }
    const bool byPriority = std::holds_alternative<MailboxScope::NeedsReply>(scope.value);
    std::stable_sort(out.begin(), out.end(), [&](const ThreadSummary& a, const ThreadSummary& b) {
        // Reading triage without a check relies on the match above, which let a thread through
        // only when the map held its verdict. Higher priority comes first, and equal ones fall
        // back to the date.
        if (byPriority && a.triage->priority != b.triage->priority) return a.triage->priority > b.triage->priority;
        return a.date > b.date;
    });
    // Cut after sorting, so the first entries in the final order are the ones kept. The limit has
    // to be zero or more, as it is converted to an unsigned size.
    if (static_cast<std::int64_t>(out.size()) > limit) out.resize(static_cast<std::size_t>(limit));
    return out;
}

// Finds threads with one message that contains each of the words, ignoring case. Words spread over
// several messages of a thread do not match.
std::vector<ThreadSummary> FixtureMail::search(const std::string& query, std::int64_t limit) {
    std::vector<std::string> words;
    for (const std::string& w : text::split(text::lowercased(query), " ")) {
        const auto colon = w.find(':');
        // Drops an operator and keeps its value, so "from:dana" searches for "dana" anywhere in
        // the text, not just in the sender. "is:" leaves nothing and is skipped.
        const std::string word = colon == std::string::npos ? w : w.substr(colon + 1);
        if (!word.empty()) words.push_back(word);
    }
    // Needed because all_of is true for an empty list, so a blank query would otherwise match each
    // message.
    if (words.empty()) return {};
    std::vector<ThreadSummary> out;
    std::set<std::string> done;
    for (const MessageSummary& m : messages) {
        if (isDeletedRole(m.folderRole)) continue;
        // Recipients are not searched, nor is body text beyond the snippet.
        const std::string hay = text::lowercased(m.subject + " " + m.from.full() + " " + m.snippet);
        if (!std::all_of(words.begin(), words.end(), [&](const std::string& w) { return text::contains(hay, w); }))
            continue;
        // After the word test, so a message that fails it does not block a later one from the same
        // thread.
        if (!done.insert(m.accountID + "|" + m.threadKey).second) continue;
        out.push_back(*threadOf(m.accountID, m.threadKey));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.date > b.date; });
    if (static_cast<std::int64_t>(out.size()) > limit) out.resize(static_cast<std::size_t>(limit));
    return out;
}

std::vector<UpcomingItem> FixtureMail::upcoming(Date from, Date to, const std::optional<std::string>& accountID,
                                                std::int64_t limit) {
    std::vector<UpcomingItem> out;
    for (const auto& [id, event] : events) {
        // Splits the key at the first bar: "acc-home|t-flight" gives account acc-home and thread
        // t-flight. An account ID must not contain a bar itself, while a thread key may.
        const auto bar = id.find('|');
        UpcomingItem item{id.substr(0, bar), id.substr(bar + 1), event};
        if (accountID && item.accountID != *accountID) continue;
        // The range includes from and excludes to, so adjoining ranges do not report an event
        // twice.
        if (event.date < from || !(event.date < to)) continue;
        out.push_back(item);
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.event.date < b.event.date; });
    if (static_cast<std::int64_t>(out.size()) > limit) out.resize(static_cast<std::size_t>(limit));
    return out;
}

// Lists inbox threads, newest first, that have no verdict yet or have received mail since the last
// one.
std::vector<ThreadSummary> FixtureMail::threadsNeedingTriage(std::int64_t limit) {
    std::vector<ThreadSummary> out;
    for (ThreadSummary& t : threads(MailboxScope::role(FolderRole::inbox), std::nullopt, 1000)) {
        // Compares with the date given to setTriage(). An equal date counts as done; one later
        // message makes the thread due again.
        auto latest = triageLatest.find(t.id());
        if (latest == triageLatest.end() || latest->second < t.date) out.push_back(std::move(t));
    }
    if (static_cast<std::int64_t>(out.size()) > limit) out.resize(static_cast<std::size_t>(limit));
    return out;
}

// Stores a verdict with the date of the newest mail it covers.
void FixtureMail::setTriage(const std::string& accountID, const std::string& threadKey, const Triage& verdict,
                            Date latest) {
    // Counts the call before it may throw, so a test can make one chosen call fail. With
    // setTriageFailsAt at 2, the first verdict is stored, the second is lost and the third is
    // stored again.
    if (++setTriageCount == setTriageFailsAt) throw std::runtime_error("database is locked");
    triage[accountID + "|" + threadKey] = verdict;
    // Both maps are written together: the first feeds the summaries, the second decides whether
    // the thread is due again.
    triageLatest[accountID + "|" + threadKey] = latest;
}

// No event means the thread's entry is removed; removing one that was not there does nothing.
void FixtureMail::setEvent(const std::string& accountID, const std::string& threadKey,
                           const std::optional<MailEvent>& event) {
    if (event)
        events[accountID + "|" + threadKey] = *event;
    else
        events.erase(accountID + "|" + threadKey);
}

// Delivers only what add() stored as downloadOnly, unless a test fills the map itself. Other
// messages, those with a stored file included, fail as if the connection had dropped.
std::string FixtureMail::download(const MessageSummary& message) {
    calls.push_back("download|" + std::to_string(message.id));
    auto it = downloadable.find(message.id);
    if (it == downloadable.end()) throw MailError::connectionClosed();
    return it->second;
}

// Moves the thread's copies out of the folder named by the scope and leaves copies elsewhere
// alone, so archiving from the inbox does not touch the sent replies.
std::string FixtureMail::move(const ThreadSummary& thread, FolderRole to, const MailboxScope& from,
                              std::optional<double> delay) {
    // std::to_string writes six decimals, so a delay of 5 is logged as 5.000000.
    calls.push_back("move|" + thread.id() + "|" + rawValue(to) + "|" + (delay ? std::to_string(*delay) : "none"));
    // Thrown before the loop, so a failing thread is left unchanged though its attempt is logged.
    if (failingThreads.contains(thread.id())) throw MailError::commandFailed("Mailbox is read-only");
    // Null for scopes that are not a folder role; nothing is moved then.
    const auto* role = std::get_if<MailboxScope::Role>(&from.value);
    bool moved = false;
    for (MessageSummary& m : messages)
        if (m.accountID == thread.accountID && m.threadKey == thread.threadKey && role && m.folderRole == role->role &&
            m.folderRole != to) {
            m.folderRole = to;
            moved = true;
        }
    // The number is the log's length after this call, which keeps tokens distinct as long as the
    // log is not cleared. An empty string tells the caller that nothing moved.
    return moved ? "undo-" + std::to_string(calls.size()) : std::string();
}

// Changes the thread's copies in whatever folder and returns whether one of them was different
// before. Repeating the call therefore returns false but is logged again.
bool FixtureMail::setRead(bool read, const ThreadSummary& thread) {
    calls.push_back(std::string("setRead|") + thread.id() + "|" + (read ? "true" : "false"));
    if (failingThreads.contains(thread.id())) throw MailError::connectionClosed();
    bool changed = false;
    for (MessageSummary& m : messages)
        if (m.accountID == thread.accountID && m.threadKey == thread.threadKey && m.seen != read) {
            m.seen = read;
            changed = true;
        }
    return changed;
}

// Works like setRead() on the flag. Afterwards threadOf() reports the thread as flagged if one
// copy is, and the Flagged scope follows that.
bool FixtureMail::setFlagged(bool flagged, const ThreadSummary& thread) {
    calls.push_back(std::string("setFlagged|") + thread.id() + "|" + (flagged ? "true" : "false"));
    if (failingThreads.contains(thread.id())) throw MailError::connectionClosed();
    bool changed = false;
    for (MessageSummary& m : messages)
        if (m.accountID == thread.accountID && m.threadKey == thread.threadKey && m.flagged != flagged) {
            m.flagged = flagged;
            changed = true;
        }
    return changed;
}

}  // namespace nimbra::testing
