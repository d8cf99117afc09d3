// The words and lists the main window derives from the model: mailbox titles and counts,
// the place the search names, empty states, row texts, sign-in code lookups, tag colours,
// the sidebar's folders and cards, and the shortcut table.
#include <QtTest>

#include "keys/ShortcutLabel.h"
#include "keys/ShortcutTable.h"
#include "list/CodeCache.h"
#include "list/ListTexts.h"
#include "list/RowTexts.h"
#include "shell/FolderList.h"
#include "shell/SidebarLists.h"

using namespace nimbra;
using namespace nimbra::app;

// Lets a Mailbox sit in a QVariant, which is how the data tables below carry one from addColumn to
// QFETCH. The macro must stand outside every namespace, hence the full name.
Q_DECLARE_METATYPE(nimbra::app::Mailbox)

namespace {

// With no role given the folder counts as one of the user's own, the kind the sidebar lists. Ids
// must differ across accounts too, since lookups such as FolderList::find take the id alone.
Folder folder(std::int64_t id, const std::string& account, const std::string& name, FolderRole role = FolderRole::other) {
    Folder f;
    f.id = id;
    f.accountID = account;
    f.name = name;
    f.role = role;
    return f;
}

Account account(const std::string& id) {
    Account a;
    a.id = id;
    a.email = id + "@example.com";
    return a;
}

// Built on the first call and then shared by the title and place cases, which only read it. Folder
// 9 is "Receipts"; no folder has id 42, and the "removed folder" row depends on that.
const FolderList& someFolders() {
    static const auto list = FolderList::make(
        1, {account("A"), account("B")},
        {{"A", {folder(7, "A", "Projects"), folder(1, "A", "Inbox", FolderRole::inbox)}}, {"B", {folder(9, "B", "Receipts")}}});
    return *list;
}


// Without an account the mailbox spans all accounts, with one it is that account's alone.
Mailbox role(FolderRole r, std::optional<std::string> account = std::nullopt) {
    return Mailbox::scope(MailboxScope::role(r, std::move(account)));
}

// The subject doubles as the thread key, so conversations with different subjects are different
// threads to CodeCache. The date is the same for all, so a case that needs a newer message has to
// change it itself.
ThreadSummary conversation(const std::string& subject, const std::string& snippet = {}) {
    ThreadSummary t;
    t.accountID = "A";
    t.threadKey = subject;
    t.subject = subject;
    t.snippet = snippet;
    t.from = {"Ann", "ann@example.com"};
    t.date = Date{1'700'000'000};
    return t;
}

std::string fullDate(Date d) { return "at " + std::to_string(std::int64_t(d.secondsSince1970)); }

}  // namespace

// Qt Test runs the private slots in the order they stand, and calls a slot once per row when
// another of the same name with _data exists. The cases share nothing but the constant folder
// list, so they can be moved or run singly.
class MainWindowTextsTest : public QObject {
    Q_OBJECT
private slots:
    // The plain literals fit the QString columns because QTestData turns a const char* into a
    // QString, reading it as UTF-8; the curly quotes of the search row need that.
    void titlesAndPlaces_data() {
        QTest::addColumn<Mailbox>("mailbox");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("place");
        QTest::newRow("inbox of all") << role(FolderRole::inbox) << "Inbox" << "Inbox";
        QTest::newRow("inbox of one") << role(FolderRole::inbox, "A") << "Inbox" << "Inbox";
        QTest::newRow("all mail") << role(FolderRole::all) << "Archive" << "Archive";
        QTest::newRow("archive") << role(FolderRole::archive, "B") << "Archive" << "Archive";
        QTest::newRow("junk") << role(FolderRole::junk) << "Spam" << "Spam";
        // A role without a name of its own falls back to "Folder", the same word that a folder id
        // no longer in the list gets two rows below.
        QTest::newRow("other role") << role(FolderRole::other) << "Folder" << "Folder";
        QTest::newRow("known folder") << Mailbox::scope(MailboxScope::folder(9)) << "Receipts" << "Receipts";
        QTest::newRow("removed folder") << Mailbox::scope(MailboxScope::folder(42)) << "Folder" << "Folder";
        QTest::newRow("starred") << Mailbox::scope(MailboxScope::flagged()) << "Starred" << "Starred";
        QTest::newRow("snoozed") << Mailbox::scope(MailboxScope::snoozed()) << "Snoozed" << "Snoozed";
        QTest::newRow("needs reply") << Mailbox::scope(MailboxScope::needsReply()) << "Needs You" << "Needs You";
        // The one row where title and place differ: the title quotes the query, while the place is
        // just "Mail", as results belong to no single mailbox.
        QTest::newRow("search") << Mailbox::search("invoice") << "\u201Cinvoice\u201D" << "Mail";
    }
    void titlesAndPlaces() {
        QFETCH(Mailbox, mailbox);
        QFETCH(QString, title);
        QFETCH(QString, place);
        QCOMPARE(QString::fromStdString(listTitle(mailbox, someFolders())), title);
        QCOMPARE(QString::fromStdString(placeName(AppSection::mail, false, false, mailbox, someFolders())), place);
    }

    // Outside the mail section the section's name wins, whatever the flags and mailbox say. Inside
    // it, the first flag alone turns the place into "Mail"; with the second flag set as well, the
    // mailbox is named again.
    void placeFollowsSectionAndAssistant() {
        const Mailbox inbox = role(FolderRole::inbox);
        QCOMPARE(placeName(AppSection::notes, false, true, Mailbox::search("x"), someFolders()), std::string("Notes"));
        QCOMPARE(placeName(AppSection::cleanup, true, false, inbox, someFolders()), std::string("Cleanup"));
        QCOMPARE(placeName(AppSection::mail, true, false, inbox, someFolders()), std::string("Mail"));
        QCOMPARE(placeName(AppSection::mail, true, true, inbox, someFolders()), std::string("Inbox"));
    }

    // A mailbox counts its conversations with unread mail: an inbox all of its own, any
    // other those it shows; read conversations never make a number. A search counts its
    // results, read or not.
    void countIsUnreadConversationsOrSearchResults() {
        // Unread rows get the counts 1, 2, 3 and so on, so that adding up messages cannot pass for
        // counting conversations: listed(4, 20) holds 1+2+3+4 = 10 unread messages but must count
        // as 4.
        const auto listed = [](int unread, int read) {
            std::vector<ThreadSummary> threads(std::size_t(unread + read));
            for (int i = 0; i < unread; ++i) threads[std::size_t(i)].unreadCount = 1 + i;
            return threads;
        };
        // For an inbox the number passed in wins over the listed rows: 3 although only one of the
        // 40 rows is unread, and in the next check 0 although two are.
        QCOMPARE(listCount(role(FolderRole::inbox, "A"), 3, listed(1, 39)), 3);
        QCOMPARE(listCount(role(FolderRole::inbox), 0, listed(2, 38)), 0);
        // Any other mailbox ignores the 3 and counts its own rows, so 2728 read conversations give
        // 0.
        QCOMPARE(listCount(role(FolderRole::archive), 3, listed(0, 2728)), 0);
        QCOMPARE(listCount(role(FolderRole::archive), 3, listed(4, 20)), 4);
        QCOMPARE(listCount(Mailbox::scope(MailboxScope::flagged()), 3, listed(2, 10)), 2);
        QCOMPARE(listCount(Mailbox::search("x"), 3, listed(5, 0)), 5);
        // For a search the read rows count too: 2 + 6 = 8.
        QCOMPARE(listCount(Mailbox::search("x"), 3, listed(2, 6)), 8);
        QCOMPARE(listCount(Mailbox::search("x"), 3, listed(0, 0)), 0);
    }

    // The rows pin down which message wins when several conditions hold at once, so several of
    // them set more conditions than the expected text needs.
    void emptyStates_data() {
        QTest::addColumn<bool>("noAccounts");
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("hasLoaded");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<int>("unread");
        QTest::addColumn<Mailbox>("mailbox");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("troubled");
        // The filter travels through the table as an int and is cast back to ListFilter in
        // emptyStates().
        const int all = int(ListFilter::all), unread = int(ListFilter::unread);
        const Mailbox inbox = role(FolderRole::inbox);
        // Before the first load the accounts are not known yet: nothing is said.
        QTest::newRow("not loaded") << true << unread << false << true << 0 << inbox << "" << "" << true << false;
        // The unread filter and a running sync are set here as well: having no account outranks
        // both.
        QTest::newRow("no account") << true << unread << true << true << 0 << inbox << "Add an account to begin"
                                    << "Your mail stays on this computer." << true << false;
        // The mailbox is a search, yet the filter's message is expected: an active filter is
        // judged before the kind of mailbox.
        QTest::newRow("filter") << false << unread << true << false << 0 << Mailbox::search("x")
                                << "Nothing matches this filter" << "Choose All Mail to see everything." << true << false;
        QTest::newRow("inbox syncing") << false << all << true << true << 0 << inbox << "Fetching your mail\u2026"
                                       << "The first sync takes a moment." << true << false;
        // Differs from the row above only in the unread count. With 2 unread the text is no longer
        // about a first sync, even though syncing is still true.
        QTest::newRow("inbox syncing, unread elsewhere") << false << all << true << true << 2 << inbox << "Inbox zero"
                                                         << "Nothing left here." << true << false;
        QTest::newRow("inbox idle") << false << all << true << false << 0 << inbox << "Inbox zero" << "Nothing left here." << true << false;
        QTest::newRow("search") << false << all << true << true << 0 << Mailbox::search("x") << "No matches"
                                << "Try fewer or different words." << true << false;
        // A search (or mailbox) just opened says nothing until its first answer.
        QTest::newRow("search not answered") << false << all << true << true << 0 << Mailbox::search("x") << "" << ""
                                             << false << false;
        QTest::newRow("mailbox not answered") << false << all << true << false << 0 << role(FolderRole::sent) << "" << ""
                                              << false << false;
        QTest::newRow("needs reply") << false << all << true << false << 0 << Mailbox::scope(MailboxScope::needsReply())
                                     << "Nothing needs you" << "You are all caught up." << true << false;
        // An account in view never reached: its notice, not "Inbox zero"; a search or a
        // filter still says what it found in the mail that is here.
        QTest::newRow("inbox, account in trouble") << false << all << true << true << 0 << inbox << "" << "" << true << true;
        QTest::newRow("sent, account in trouble") << false << all << true << false << 0 << role(FolderRole::sent) << "" << ""
                                                  << true << true;
        QTest::newRow("search, account in trouble") << false << all << true << false << 0 << Mailbox::search("x")
                                                    << "No matches" << "Try fewer or different words." << true << true;
        QTest::newRow("filter, account in trouble") << false << unread << true << false << 0 << inbox
                                                    << "Nothing matches this filter" << "Choose All Mail to see everything."
                                                    << true << true;
        // Syncing is on here too, but only the inbox speaks of fetching mail. The detail stays
        // empty, so the title has to do alone.
        QTest::newRow("sent") << false << all << true << true << 0 << role(FolderRole::sent) << "Nothing here" << "" << true << false;
    }
    void emptyStates() {
        QFETCH(bool, noAccounts);
        QFETCH(int, filter);
        QFETCH(bool, hasLoaded);
        QFETCH(bool, syncing);
        QFETCH(int, unread);
        QFETCH(Mailbox, mailbox);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(bool, answered);
        QFETCH(bool, troubled);
        // The fields are filled by position and several are bool, so a changed order in the struct
        // could still compile and quietly test the wrong thing. Keep this list in step with the
        // declaration.
        const auto message =
            emptyListMessage({noAccounts, ListFilter(filter), hasLoaded, syncing, unread, mailbox, answered, troubled});
        // Notices take over only where trouble leaves no title: true for the troubled inbox and
        // sent rows, false for the troubled search and filter rows, which keep their own text. An
        // untitled row without trouble, such as an unanswered search, gives false as well.
        QCOMPARE(message.byNotices, troubled && title.isEmpty());
        QCOMPARE(QString::fromStdString(message.title), title);
        QCOMPARE(QString::fromStdString(message.detail), detail);
    }

    // The line joins all recipients, using the address where the name is empty, while rowPerson
    // picks the first one. Only the sent and drafts roles ask for recipients; a search shows
    // senders.
    void rowsNameRecipientsOnlyInSentAndDrafts() {
        ThreadSummary t = conversation("Plans");
        t.to = {{"Bob", "bob@example.com"}, {"", "carol@example.com"}};
        QVERIFY(showsRecipients(role(FolderRole::sent, "A")));
        QVERIFY(showsRecipients(role(FolderRole::drafts)));
        QVERIFY(!showsRecipients(Mailbox::search("x")));
        QVERIFY(!showsRecipients(Mailbox::scope(MailboxScope::flagged())));
        QCOMPARE(rowPersonLine(t, true), std::string("To: Bob, carol@example.com"));
        QCOMPARE(rowPerson(t, true).email, std::string("bob@example.com"));
        QCOMPARE(rowPersonLine(t, false), std::string("Ann"));
        // With no recipients, as in a draft not yet addressed, both functions fall back to the
        // sender even though recipients were asked for.
        t.to.clear();
        QCOMPARE(rowPersonLine(t, true), std::string("Ann"));
        QCOMPARE(rowPerson(t, true).email, std::string("ann@example.com"));
    }

    void trailingTextPrefersSnoozeThenReason() {
        const Date now{1'700'000'000};
        ThreadSummary t = conversation("Plans", "line one\nline two");
        // The snippet keeps its line break in rowTrailingText; oneLine is what turns it into a
        // space. The fyi check below compares the raw text and so expects the break.
        QCOMPARE(oneLine(rowTrailingText(t, now, fullDate)), std::string("line one line two"));
        t.triage = Triage{Triage::Label::waiting, "Bob owes an answer", 10, {}};
        QCOMPARE(rowTrailingText(t, now, fullDate), std::string("Bob owes an answer"));
        // Waiting shows its reason but carries no action label, so having a reason does not imply
        // having a label.
        QVERIFY(!rowActionLabel(t));
        // The reason is still stored, but fyi does not show it and the snippet returns.
        t.triage->label = Triage::Label::fyi;
        QCOMPARE(rowTrailingText(t, now, fullDate), std::string("line one\nline two"));
        t.triage->label = Triage::Label::needsAction;
        QCOMPARE(rowActionLabel(t), std::optional(Triage::Label::needsAction));
        // A snooze that still lies ahead beats the reason. The text is "Back " followed by the
        // formatter's output, here for 1700000000 + 60.
        t.snoozedUntil = Date{now.secondsSince1970 + 60};
        QCOMPARE(rowTrailingText(t, now, fullDate), std::string("Back at 1700000060"));
        t.snoozedUntil = Date{now.secondsSince1970 - 60};  // woken already
        QCOMPARE(rowTrailingText(t, now, fullDate), std::string("Bob owes an answer"));
        QCOMPARE(rowSubject(conversation("")), std::string("(no subject)"));
    }

    // Several tags may share one colour. A tag without one yields an invalid QColor, so callers
    // have to test isValid() before painting with it.
    void tagColoursMatchExactly() {
        QCOMPARE(tagColor("Finance"), tagColor("Receipt"));
        QCOMPARE(tagColor("Finance"), QColor::fromRgbF(0.12f, 0.64f, 0.38f));
        QCOMPARE(tagColor("Calendar"), QColor::fromRgbF(0.75f, 0.35f, 0.90f));
        QVERIFY(tagColor("Work").isValid());
        QVERIFY(!tagColor("finance").isValid());  // case matters
        QVERIFY(!tagColor("Newsletter").isValid());
    }

    void codeCacheRunsTheDetectorOncePerThreadAndDate() {
        int runs = 0;
        // The detector counts its calls through a reference, so runs must be declared before the
        // cache and outlive it. It looks at the subject only.
        CodeCache cache([&](std::string_view subject, std::string_view) -> std::optional<std::string> {
            ++runs;
            if (subject == "Your code 482913") return std::string("482913");
            return std::nullopt;
        });
        ThreadSummary none = conversation("Lunch?");
        QVERIFY(!cache.code(none));
        // Finding nothing is an answer that is remembered too; otherwise every conversation
        // without a code would be searched again on each lookup.
        QVERIFY(!cache.code(none));
        QCOMPARE(runs, 1);
        ThreadSummary coded = conversation("Your code 482913");
        QCOMPARE(cache.code(coded), std::optional<std::string>("482913"));
        coded.date = Date{1'700'000'000.25};  // a newer message: a new lookup
        // The key is account, thread key and date joined by "|". The quarter second shows that
        // fractions count: two messages within one second still get separate lookups.
        QCOMPARE(CodeCache::key(coded), std::string("A|Your code 482913|1700000000.25"));
        QCOMPARE(cache.code(coded), std::optional<std::string>("482913"));
        // One run for the lunch thread, one for the coded thread and one more after its date
        // changed. Building a key runs nothing.
        QCOMPARE(runs, 3);
    }

    // The cache is tested for fullness before it stores. 2001 distinct keys all stay; the next new
    // one finds it over the limit, clears everything and is then the only entry. The subjects must
    // differ, as they make the keys.
    void codeCacheEmptiesWholeWhenFull() {
        CodeCache cache([](std::string_view, std::string_view) { return std::optional<std::string>(); });
        for (int i = 0; i < 2001; ++i) cache.code(conversation("t" + std::to_string(i)));
        QCOMPARE(cache.size(), std::size_t(2001));
        cache.code(conversation("one more"));
        QCOMPARE(cache.size(), std::size_t(1));
    }

    void realDetectorFindsACodeInTheSubject() {
        CodeCache cache;
        QCOMPARE(cache.code(conversation("Your verification code is 482913")), std::optional<std::string>("482913"));
    }

    void sidebarFoldersAreOwnFoldersSortedWithoutCase() {
        const std::vector<Account> accounts{account("A"), account("B")};
        const auto list = FolderList::make(
            1, accounts,
            {{"A", {folder(1, "A", "gamma"), folder(2, "A", "Inbox", FolderRole::inbox), folder(3, "A", "beta")}},
             {"B", {folder(4, "B", "Alpha"), folder(5, "B", "beta"), folder(6, "B", "All", FolderRole::all)}}});
        auto ids = [](const FolderList::Rows& rows) {
            std::vector<std::int64_t> out;
            for (const Folder* f : rows.folders) out.push_back(f->id);
            return out;
        };
        // Without regard to case the order is Alpha (4), beta (3), beta (5), gamma (1); by byte
        // values "Alpha" would sort the same, but the two betas show that A's row precedes B's on
        // a tie. Inbox (2) and All (6) have roles and are left out.
        QCOMPARE(ids(list->rowsInView(std::nullopt)), (std::vector<std::int64_t>{4, 3, 5, 1}));
        QCOMPARE(ids(list->rowsInView(std::string("B"))), (std::vector<std::int64_t>{4, 5}));
        // An account that is not in the list gives empty rows rather than an error.
        QVERIFY(list->rowsInView(std::string("Z")).folders.empty());
        // The rows of both accounts say whose each folder is (its short name, else its
        // address); one account's rows need not.
        QVERIFY(list->rowsInView(std::nullopt).severalAccounts);
        QVERIFY(!list->rowsInView(std::string("B")).severalAccounts);
        QCOMPARE(list->accountWord(*list->find(3)), std::string("A@example.com"));
        // Folders and rows are found by id, role folders too, without a walk.
        QCOMPARE(list->find(6)->name, std::string("All"));
        // An unknown id gives a null pointer, so the result has to be tested before it is used.
        QVERIFY(!list->find(99));
        // Row numbers start at zero and belong to one view: in 4, 3, 5, 1 folder 5 is row 2.
        // Folder 1 belongs to A, so in B's view it has no row.
        QCOMPARE(list->rowsInView(std::nullopt).rowOf(5), std::optional<std::size_t>(2));
        QCOMPARE(list->rowsInView(std::string("B")).rowOf(1), std::optional<std::size_t>());
        // Read again when the store's folders or the accounts change, and only then.
        QVERIFY(list->current(1, accounts));
        QVERIFY(!list->current(2, accounts));
        // The same accounts in another order count as a change, since that order also shapes the
        // rows.
        QVERIFY(!list->current(1, {account("B"), account("A")}));
    }

    void aFolderRowKeepsInSightWhatTellsItFromItsNeighbours() {
        // Sorted names; each row is cut where the word that differs from a neighbour begins.
        const std::vector<std::pair<std::vector<std::string_view>, std::vector<std::string>>> cases{
            {{"Projects/Client 00041 ppp", "Projects/Client 00042 ppp", "Projects/Client 00043 ppp"},
             {" 00041 ppp", " 00042 ppp", " 00043 ppp"}},
            {{"Projects/Alpha/Invoices", "Projects/Alpha/Receipts", "Projects/Beta/Invoices"},
             {"/Invoices", "/Receipts", "/Beta/Invoices"}},
            {{"Archive", "Archive-2023", "Work"}, {"Archive", "-2023", "Work"}},
            {{"abc", "abd"}, {"abc", "abd"}},  // no word before the difference: the whole name
            {{"Only"}, {"Only"}},
            {{"Same", "Same"}, {"Same", "Same"}},
            // Alike names of two accounts are cut against the names around them.
            {{"Projects/Client 00041 ppp", "Projects/Client 00042 ppp", "Projects/Client 00042 ppp",
              "Projects/Client 00043 ppp"},
             {" 00041 ppp", " 00042 ppp", " 00042 ppp", " 00043 ppp"}},
        };
        // A name is compared with both neighbours and the later cut wins.
        // "Projects/Alpha/Receipts" parts from the name below at offset 8 but from the one above
        // only at 14, so it starts at 14 and shows "/Receipts". The separator before the differing
        // word stays in the tail.
        for (const auto& [names, tails] : cases) {
            const auto starts = distinctStarts(names);
            // There is one start per name. This has to be checked before the loop, which uses the
            // same index for both lists; a failed QCOMPARE leaves the test.
            QCOMPARE(starts.size(), names.size());
            for (std::size_t i = 0; i < names.size(); ++i)
                QCOMPARE(std::string(names[i].substr(starts[i])), tails[i]);
        }
    }

    // Rows of one folder name from accounts whose addresses begin alike each keep in sight
    // where their account's name differs from those of the other rows of that name, whatever
    // the order of the accounts; an account that tells itself apart from its first letter, or
    // a row whose name alone tells it apart, shows its account whole.
    void rowsOfOneNameKeepInSightWhatTellsTheirAccountsApart() {
        const auto named = [](const std::string& id, const std::string& email) {
            Account a = account(id);
            a.email = email;
            return a;
        };
        const std::vector<Account> accounts{named("A", "tess.tester.london@example.com"), named("B", "ben@example.com"),
                                            named("C", "tess.tester.lonely@example.com")};
        const auto list = FolderList::make(1, accounts,
                                           {{"A", {folder(1, "A", "Projects"), folder(2, "A", "Receipts")}},
                                            {"B", {folder(3, "B", "Projects")}},
                                            {"C", {folder(4, "C", "Projects")}}});
        // The reference points into the list, so the list must stay alive while the rows are used.
        const FolderList::Rows& rows = list->rowsInView(std::nullopt);
        QCOMPARE(rows.accountCuts.size(), rows.folders.size());
        std::map<std::int64_t, std::string> tails;
        // The tails are gathered by folder id, so the checks below do not depend on the order of
        // the rows.
        for (std::size_t i = 0; i < rows.folders.size(); ++i)
            tails[rows.folders[i]->id] = list->accountWord(*rows.folders[i]).substr(rows.accountCuts[i]);
        QCOMPARE(tails[1], std::string(".london@example.com"));
        QCOMPARE(tails[3], std::string("ben@example.com"));
        QCOMPARE(tails[4], std::string(".lonely@example.com"));
        QCOMPARE(tails[2], std::string("tess.tester.london@example.com"));
        // With one account in view there are no cuts at all, not a row of zeros, so accountCuts
        // may be indexed only when several accounts are shown.
        QVERIFY(list->rowsInView(std::string("A")).accountCuts.empty());
    }

    // The input is deliberately out of order by date. A reminder due exactly now counts as due and
    // follows yesterday's. One a week ahead still gets a card, while the one 30 days ahead gets
    // none.
    void followUpCardsPutDueRemindersFirst() {
        const Date now{1'700'000'000};
        auto followUp = [](const std::string& id, double due) {
            FollowUp f;
            f.id = id;
            f.due = Date{due};
            return f;
        };
        const std::vector<FollowUp> list{followUp("tomorrow", now.secondsSince1970 + 86400),
                                         followUp("yesterday", now.secondsSince1970 - 86400),
                                         followUp("next week", now.secondsSince1970 + 7 * 86400),
                                         followUp("now", now.secondsSince1970),
                                         followUp("next month", now.secondsSince1970 + 30 * 86400)};
        std::vector<std::string> ids;
        for (const FollowUp& f : followUpCards(list, now)) ids.push_back(f.id);
        QCOMPARE(ids, (std::vector<std::string>{"yesterday", "now", "tomorrow", "next week"}));
    }

    void cardTexts() {
        // Both formatters ignore the date, so the texts reveal which one was used: the short form
        // goes into a card's detail, the full form into its help.
        const auto soon = [](Date) { return std::string("tomorrow 9 AM"); };
        const auto full = [](Date) { return std::string("Wed, Nov 15, 9:00 AM"); };
        ComposeDraft draft;
        QCOMPARE(draftCard(draft).title, std::string("New message"));
        QCOMPARE(draftCard(draft).detail, std::string("Draft"));
        draft.to = "bob@example.com";
        QCOMPARE(draftCard(draft).detail, std::string("To bob@example.com"));

        ScheduledMessage scheduled;
        scheduled.sendAt = Date{1000};
        scheduled.to = {{"Bob", "bob@example.com"}, {"Carol", "carol@example.com"}};
        CardTexts card = scheduledCard(scheduled, Date{900}, soon, full);
        QCOMPARE(card.title, std::string("(no subject)"));
        QCOMPARE(card.detail, std::string("Sends tomorrow 9 AM"));
        // Only the first recipient is named, although Carol is one too.
        QCOMPARE(card.help, std::string("Scheduled to Bob for Wed, Nov 15, 9:00 AM. Click to edit."));
        QVERIFY(!card.warning);
        // Its time has come: no longer "Sends …" a time that is past.
        card = scheduledCard(scheduled, Date{1000}, soon, full);
        QCOMPARE(card.detail, std::string("Sending\u2026"));
        // An attempt did not go out and it is tried again: it says so, and why.
        scheduled.retrying = "The mail server \u201Csmtp.example.com\u201D refused the connection on port 587.";
        card = scheduledCard(scheduled, Date{3000}, soon, full);
        QCOMPARE(card.detail, std::string("Not sent yet \u00B7 trying again"));
        QCOMPARE(card.help, "Scheduled to Bob for Wed, Nov 15, 9:00 AM. Not sent yet: " + *scheduled.retrying +
                                " It is tried again every minute.");
        QVERIFY(card.warning);
        // This reason lacks a closing full stop, unlike the one before. One is added so that the
        // sentence about trying again does not run into it.
        scheduled.retrying = "Could not connect to the mail server \u201Csmtp.example.com\u201D: Network is unreachable";
        QVERIFY(scheduledCard(scheduled, Date{3000}, soon, full).help.find("unreachable. It is tried") != std::string::npos);
        // The retry reason is still set, but a final error outranks it, and the help becomes the
        // error text alone.
        scheduled.error = "The mail server closed the connection.";
        card = scheduledCard(scheduled, Date{3000}, soon, full);
        QCOMPARE(card.detail, std::string("Not sent \u00B7 click to review"));
        QCOMPARE(card.help, *scheduled.error);
        QVERIFY(card.warning);

        FollowUp followUp;
        followUp.due = Date{100};
        // Due at 100 with now at 200: an overdue reminder warns and is not dimmed. With now at 50
        // below it is the reverse. The follow-up names nobody, hence "anyone".
        card = followUpCard(followUp, Date{200}, soon, full);
        QCOMPARE(card.detail, std::string("No reply from anyone"));
        QVERIFY(card.warning && !card.dimmed);
        card = followUpCard(followUp, Date{50}, soon, full);
        QCOMPARE(card.detail, std::string("Reminds tomorrow 9 AM"));
        QCOMPARE(card.help, std::string("You'll be reminded if anyone hasn't replied by Wed, Nov 15, 9:00 AM."));
        QVERIFY(card.dimmed);
    }

    void shortcutTableHasFourGroupsOfTwentyRows() {
        const auto& groups = shortcutGroups();
        QCOMPARE(groups.size(), std::size_t(4));
        std::vector<std::size_t> sizes;
        for (const auto& g : groups) sizes.push_back(g.rows.size());
        // The sizes add up to the twenty rows, 5 + 7 + 5 + 3. The checks below reach rows by
        // position, so moving a row in the table means changing them too.
        QCOMPARE(sizes, (std::vector<std::size_t>{5, 7, 5, 3}));
        // A row with two alternative keys joins them with two spaces.
        QCOMPARE(groups[1].rows[1].label(), std::string("#  Backspace"));
        QCOMPARE(groups[2].rows[4].label(), std::string("Ctrl+Return"));
    }

    // Every key is written the way this desktop writes it: modifier names, never glyphs.
    void shortcutLabelsNameTheModifiers_data() {
        QTest::addColumn<QString>("portable");
        QTest::addColumn<QString>("label");
        QTest::newRow("letter") << "Ctrl+K" << "Ctrl+K";
        // Modifiers come out in a fixed order, whatever order they were written in.
        QTest::newRow("two modifiers, any order") << "Shift+Ctrl+R" << "Ctrl+Shift+R";
        QTest::newRow("punctuation") << "Ctrl+," << "Ctrl+,";
        // The last plus is the key, not a separator, so a plain split at "+" would lose it.
        QTest::newRow("plus itself") << "Ctrl++" << "Ctrl++";
        QTest::newRow("alt") << "Ctrl+Alt+S" << "Ctrl+Alt+S";
        QTest::newRow("return") << "Ctrl+Return" << "Ctrl+Return";
        // Arrow keys are the exception that do become a symbol; the ban on glyphs below covers
        // modifiers only.
        QTest::newRow("arrow alone") << "Down" << "\u2193";
        QTest::newRow("arrow with a modifier") << "Alt+Up" << "Alt+\u2191";
        QTest::newRow("single character") << "?" << "?";
    }
    void shortcutLabelsNameTheModifiers() {
        QFETCH(QString, portable);
        QFETCH(QString, label);
        QCOMPARE(shortcutLabel(portable), label);
        // The whole shortcut table is searched for the four modifier glyphs, and again for each
        // data row, as this loop does not depend on the fetched values. On failure the label at
        // fault is printed.
        for (const auto& group : shortcutGroups())
            for (const auto& row : group.rows)
                for (const char* glyph : {"\u2318", "\u21E7", "\u2325", "\u2303"})
                    QVERIFY2(row.label().find(glyph) == std::string::npos, row.label().c_str());
    }
};

QTEST_GUILESS_MAIN(MainWindowTextsTest)
#include "main_window_texts_test.moc"
