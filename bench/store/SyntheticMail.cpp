/*
 * Generates a mailbox from a seed and files its headers in a Store. makeMail first sets up fixed
 * casts of people and automated senders, then writes messages one by one, keeping recent ones from
 * people so that later ones can reply to them. All random choices come from one engine, so adding,
 * removing or moving a draw changes every message after it. addSyntheticAccount has to run before
 * storeSyntheticHeaders, which matches each message to the returned folders by role.
 */
#include "SyntheticMail.h"

#include <algorithm>
#include <array>

namespace nimbra::bench {
namespace {

// The sizes of these tables are written out, so a size larger than its list would leave null
// pointers at the end, and no string can be made from those. The accented names put non-ASCII text
// in the headers.
constexpr std::array<const char*, 24> firstNames{"Ann", "Bob", "Carol", "Dave", "Erin", "Frank", "Grace", "Heidi",
                                                 "Ivan", "Judy", "Mallory", "Niaj", "Olivia", "Peggy", "Rupert",
                                                 "Sybil", "Trent", "Victor", "Walter", "Zoë", "José", "Łukasz",
                                                 "Chloé", "Søren"};
constexpr std::array<const char*, 16> lastNames{"Smith", "Jones", "García", "Müller", "Rossi", "Kowalski", "Dubois",
                                                "Nakamura", "Silva", "Novak", "Larsen", "O'Brien", "Kim", "Ivanova",
                                                "Haddad", "Okafor"};
constexpr std::array<const char*, 12> domains{"example.com", "mail.example.org", "corp.example", "uni.example.edu",
                                              "startup.example.io", "agency.example.net", "example.co.uk",
                                              "studio.example", "lab.example", "shop.example", "bank.example",
                                              "travel.example"};
constexpr std::array<const char*, 10> automated{"noreply", "no-reply", "newsletter", "notifications", "updates",
                                                "billing", "receipts", "alerts", "digest", "marketing"};
constexpr std::array<const char*, 40> words{
    "project", "update", "budget",  "review",   "quarterly", "report",  "lunch",   "plans",   "invoice", "offer",
    "weekend", "trip",   "deploy",  "release",  "draft",     "contract", "design", "feedback", "launch", "agenda",
    "holiday", "photos", "receipt", "shipping", "order",     "question", "notes",  "slides",  "hiring",  "interview",
    "family",  "dinner", "tickets", "renewal",  "security",  "account", "password", "team",   "roadmap", "summary"};

}  // namespace

std::string rfc2822(double t) {
    // Day 0, 1 January 1970, was a Thursday, so the list starts there and day % 7 indexes it
    // directly.
    static const char* days[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Drops the fraction of a second. `t` must not be before 1970, or the remainders below would
    // turn negative and index outside the tables.
    std::int64_t s = static_cast<std::int64_t>(t);
    std::int64_t day = s / 86400, rem = s % 86400;
    // Civil date from days since 1970 (Howard Hinnant's algorithm).
    std::int64_t z = day + 719468, era = z / 146097, doe = z - era * 146097;
    // Years run from 1 March here, which puts the leap day last, and an era is 400 years or
    // 146,097 days. For t = 1,760,000,000, day is 20,370, era 5, doe 9,353 and yoe 25, so the year
    // is 2025.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400, doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    // mp counts months from March, so 0 to 9 are March to December, and 10 and 11 are January and
    // February. The same example has doy 222 and mp 7, giving 9 October: "Thu, 09 Oct 2025
    // 08:53:20 +0000".
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year that began in the calendar year before.
    if (m <= 2) ++y;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[day % 7], static_cast<int>(d),
                  months[m - 1], static_cast<int>(y), static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60),
                  static_cast<int>(rem % 60));
    return buffer;
}

std::vector<SyntheticMessage> makeMail(std::size_t count, double end, std::uint32_t seed) {
    std::mt19937 rng(seed);
    // Gives 0 to n - 1; n must not be 0, as it is a divisor.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };

    struct Person {
        std::string name, email;
    };
    std::vector<Person> people;
    for (std::size_t i = 0; i < 600; ++i) {
        // The last name moves on after each round of 24 first names, so person 25 is Bob Jones.
        // Names repeat after 24 * 16 = 384 people, but the index in the address keeps addresses
        // distinct.
        std::string first = firstNames[i % firstNames.size()], last = lastNames[(i / firstNames.size()) % lastNames.size()];
        std::string local;
        for (char c : first + "." + last + std::to_string(i))
            if (static_cast<unsigned char>(c) < 0x80 && c != '\'') local += static_cast<char>(std::tolower(c));
        people.push_back({first + " " + last, local + "@" + domains[i % domains.size()]});
    }
    std::vector<Person> robots;
    // Stepping by 7 through 12 domains visits them all. The pairing with 10 local parts repeats
    // after 60, so two services with different names share each address.
    for (std::size_t i = 0; i < 120; ++i)
        robots.push_back({std::string("Service ") + std::to_string(i),
                          std::string(automated[i % automated.size()]) + "@" + domains[(i * 7) % domains.size()]});

    struct Sent {
        std::string id, refs, subject;
    };
    // Messages from people only, oldest first; replies choose their parent here, so automated mail
    // is never answered.
    std::vector<Sent> history;
    std::vector<SyntheticMessage> out;
    out.reserve(count);
    const double span = 2 * 365 * 86400.0;
    // The last UID given out for each role, indexed by the role's numeric value, which must stay
    // below 8.
    std::uint32_t uids[8] = {};
    for (std::size_t i = 0; i < count; ++i) {
        SyntheticMessage m;
        // Dates advance evenly, with up to 599 seconds added. For 100,000 messages the step is
        // about 631 seconds and order holds; for 200,000 it is about 315, so neighbours can be out
        // of date order.
        m.date = end - span + span * static_cast<double>(i) / static_cast<double>(count) + pick(600);
        bool robot = chance(0.35);
        const Person& from = robot ? robots[pick(robots.size())] : people[pick(people.size())];
        // The index makes each Message-ID unique within a run, whatever the random number is.
        std::string id = "<" + std::to_string(i) + "." + std::to_string(rng()) + "@" +
                         from.email.substr(from.email.find('@') + 1) + ">";
        std::string subject, refs, inReplyTo;
        if (!robot && !history.empty() && chance(0.4)) {
            // Looks back over at most the latest 400 entries, which keeps replies fairly close in
            // time to their parents. The pick is below the history's size, so the subtraction
            // can't go under zero.
            const Sent& parent = history[history.size() - 1 - pick(std::min<std::size_t>(history.size(), 400))];
            subject = "Re: " + parent.subject;
            // The parent's own references followed by its ID: the thread's ancestors, oldest
            // first.
            refs = parent.refs.empty() ? parent.id : parent.refs + " " + parent.id;
            inReplyTo = parent.id;
        } else {
            // A new thread's subject has two to six words, and a word may repeat.
            std::size_t n = 2 + pick(5);
            for (std::size_t w = 0; w < n; ++w) subject += (w ? " " : "") + std::string(words[pick(words.size())]);
            if (chance(1.0 / 12)) subject += " meeting";
            // Messages 0, 997 and 1994 would get rareword0, rareword1 and rareword2, if they start
            // a thread. Replies inherit the word with the subject.
            if (i % 997 == 0) subject += " rareword" + std::to_string(i % 3);
        }
        // Stored without "Re: ", so a reply to a reply still carries the prefix only once.
        if (!robot) history.push_back({id, refs, subject.rfind("Re: ", 0) == 0 ? subject.substr(4) : subject});

        std::string to = "Me <me@example.com>";
        for (std::size_t r = pick(3); r > 0; --r) {
            const Person& p = people[pick(people.size())];
            to += ", " + p.name + " <" + p.email + ">";
        }
        std::string h = "Return-Path: <" + from.email + ">\r\nDate: " + rfc2822(m.date) + "\r\nFrom: " + from.name +
                        " <" + from.email + ">\r\nTo: " + to + "\r\nSubject: " + subject + "\r\nMessage-ID: " + id +
                        "\r\n";
        if (!refs.empty()) h += "References: " + refs + "\r\nIn-Reply-To: " + inReplyTo + "\r\n";
        if (robot) {
            h += "List-Unsubscribe: <https://" + from.email.substr(from.email.find('@') + 1) + "/u/" +
                 std::to_string(rng()) + ">\r\nPrecedence: bulk\r\n";
        }
        h += "MIME-Version: 1.0\r\nContent-Type: " + std::string(chance(0.15) ? "multipart/mixed; boundary=b" : "text/plain; charset=utf-8") + "\r\n";
        // The empty line ends the header block, so header and body joined make a whole message.
        m.header = h + "\r\n";
        m.body = "Hello,\r\n\r\nA few words about " + std::string(words[pick(words.size())]) + " and " +
                 words[pick(words.size())] + ".\r\n\r\n-- \r\n" + from.name + "\r\n";
        double roll = std::uniform_real_distribution<double>(0, 1)(rng);
        // One roll decides the folder. Automated mail goes 80% to the inbox and 20% to the trash;
        // other mail goes 50% to the inbox, 30% to the archive, 12% to sent and 8% elsewhere.
        m.role = robot ? (roll < 0.8 ? FolderRole::inbox : FolderRole::trash)
                       : roll < 0.5 ? FolderRole::inbox
                       : roll < 0.8 ? FolderRole::archive
                       : roll < 0.92 ? FolderRole::sent
                                     : FolderRole::other;
        // UIDs start at 1 and rise without gaps within each role, as in a folder of its own.
        m.uid = ++uids[static_cast<int>(m.role)];
        m.seen = chance(0.85);
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<Folder> addSyntheticAccount(Store& store) {
    Account account;
    account.id = "A";
    account.email = "me@example.com";
    // The account is saved before its folders are synced under the same ID, "A". The five folders
    // cover every role makeMail assigns; a role without a folder would have its mail left out when
    // headers are stored.
    store.save(account);
    return store.syncFolders("A", {{"INBOX", "Inbox", FolderRole::inbox},
                                   {"Archive", "Archive", FolderRole::archive},
                                   {"Sent", "Sent", FolderRole::sent},
                                   {"Trash", "Trash", FolderRole::trash},
                                   {"Projects", "Projects", FolderRole::other}});
}

void storeSyntheticHeaders(Store& store, const std::vector<Folder>& folders, const std::vector<SyntheticMessage>& mail,
                           const std::function<bool(std::size_t)>& alsoArchived) {
    for (const Folder& folder : folders) {
        std::vector<IMAPFetched> items;
        for (std::size_t i = 0; i < mail.size(); ++i) {
            const auto& m = mail[i];
            // Copies go only to the archive, and never for mail already filed there. An empty
            // `alsoArchived` tests false, so by default there are none.
            const bool copy = folder.role == FolderRole::archive && m.role != FolderRole::archive && alsoArchived &&
                              alsoArchived(i);
            if (m.role != folder.role && !copy) continue;
            IMAPFetched item;
            // Copies are numbered from a million up, clear of the archive's own UIDs as long as it
            // has fewer than a million messages: message 4 is copied as 1,000,004.
            item.uid = copy ? 1'000'000 + static_cast<std::uint32_t>(i) : m.uid;
            item.sequence = item.uid;
            item.header = m.header;
            item.internalDate = Date{m.date};
            item.size = static_cast<std::int64_t>(m.header.size() + m.body.size());
            items.push_back(std::move(item));
        }
        // 1,200 items go in as 500, 500 and 200; a folder with no mail makes no call at all.
        for (std::size_t at = 0; at < items.size(); at += 500)
            store.storeHeaders(folder, {items.begin() + std::ptrdiff_t(at),
                                        items.begin() + std::ptrdiff_t(std::min(items.size(), at + 500))});
    }
}

}  // namespace nimbra::bench
