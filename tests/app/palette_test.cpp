// The command palette over a real model and store: which commands are listed for the
// selection, draft, assistant and accounts; how a query filters and orders the rows; the
// mail search's pause, account filter and limit; the keyboard; and what each command does
// to the model when it runs.
#include <QtTest>

#include "../support/Eventually.h"
#include "palette/CommandPaletteModel.h"
#include "palette/PaletteCommands.h"
#include "palette/PaletteRows.h"
#include "support/AppModelFixture.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// Each test starts from three threads in two accounts and a model over them, and checks the
// palette at two levels. The functions paletteCommands and commandRows are asked for rows
// directly; rows are found by id and their actions run, after which the model is read.
// CommandPaletteModel is driven as a view would drive it, by setting mode, query and selection and
// then calling run. Results that come later are awaited with drain() or a QTRY macro, and the
// search pause passes when a test advances the fixture's clock.
std::vector<std::string> ids(const std::vector<PaletteItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.id);
    return out;
}

// These lists are compared whole and in order, so a command that is added, dropped or moved must
// be changed here too. With "compose", the 11 ids here and the 10 in general make the 22 fixed
// entries.
const std::vector<std::string> navigation{"assistant", "go-inbox", "go-needs", "go-starred", "go-snoozed", "go-sent",
                                          "go-drafts", "go-archive", "go-spam", "go-trash", "all-accounts"};
const std::vector<std::string> general{"mark-all", "triage", "sync", "sidebar", "theme-light", "theme-dark",
                                       "theme-system", "shortcuts", "account", "settings"};
// Present only while a thread is selected, between "compose" and the navigation entries.
const std::vector<std::string> conversation{"reply", "replyall", "forward", "archive", "snooze", "trash",
                                            "read", "star", "spam", "inbox-move", "summarize"};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The pointer leads into the list passed in and is null when the id is absent. Calling it on a
// fresh paletteCommands() result works within one statement, because the temporary list lives to
// the statement's end; to use the item longer, keep the list in a variable.
const PaletteItem* find(const std::vector<PaletteItem>& items, const std::string& id) {
    for (const auto& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

// extra holds whole header lines, each ended by CRLF, to go with the message; the unsubscribe test
// depends on it.
Mail mail(const std::string& id, const std::string& subject, const std::string& from, double date, std::string extra = {}) {
    Mail m;
    m.messageID = id;
    m.subject = subject;
    m.from = from;
    m.date = date;
    m.extra = std::move(extra);
    return m;
}

}  // namespace

class PaletteTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppModelFixture> f_;
    // Points to the model that makeModel() returned from the fixture, so it is good only between
    // init() and cleanup().
    AppModel* model_ = nullptr;

    // Drains after selecting, so that callers can read the selection and its commands straight
    // away. The early return leaves QFAIL for the case where no subject matched.
    void selectFirst(const std::string& subject) {
        for (const auto& t : model_->threads())
            if (t.subject == subject) {
                model_->select(t.id());
                drain();
                return;
            }
        QFAIL("no such thread");
    }

private slots:
    // Runs before each test function and data row. The three mails have different subjects and
    // senders and become three threads, which the tests rely on. The third has no subject and
    // belongs to account B, while the other two name no account.
    void init() {
        f_ = std::make_unique<AppModelFixture>();
        f_->addAccount("A", "me@example.com");
        f_->addAccount("B", "work@example.org", "Work");
        const double now = AppModelFixture::start;
        f_->insert(FolderRole::inbox, 1, mail("1@x", "Quarterly numbers", "Dana Lee <dana@example.com>", now - 600));
        f_->insert(FolderRole::inbox, 2,
                   mail("2@x", "Weekly deals", "Shop <deals@shop.example>", now - 4000,
                        "List-Unsubscribe: <https://shop.example/u?id=1>\r\nList-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n"));
        f_->insert(FolderRole::inbox, 3, mail("3@x", "", "nobody@example.net", now - 90000), "B");
        // Accounts and mail go in first, then the model is made and reloaded, and the size check
        // stops a test early if the threads did not load.
        model_ = &f_->makeModel();
        f_->reload();
        QCOMPARE(model_->threads().size(), std::size_t(3));
    }
    void cleanup() { f_.reset(); }

    void commandListFollowsTheSelection() {
        // Nothing selected: 22 entries and one per account, in order.
        QCOMPARE(ids(paletteCommands(*model_)), concat({{"compose"}, navigation, {"account-A", "account-B"}, general}));
        QCOMPARE(find(paletteCommands(*model_), "account-B")->title, std::string("Show Only work@example.org"));

        selectFirst("Quarterly numbers");
        QCOMPARE(ids(paletteCommands(*model_)),
                 concat({{"compose"}, conversation, navigation, {"account-A", "account-B"}, general}));
        const auto list = paletteCommands(*model_);
        QCOMPARE(find(list, "snooze")->title, std::string("Snooze\u2026"));
        QCOMPARE(find(list, "sync")->key, std::string("Ctrl+Shift+R"));
        QCOMPARE(find(list, "settings")->key, std::string("Ctrl+,"));
        // Plain commands carry no detail text; that field is used by the search, snooze and thread
        // rows.
        for (const auto& item : list) QVERIFY(item.detail.empty());
    }

    void unsubscribeEntriesNeedOptionsAndAFreshSender() {
        selectFirst("Weekly deals");
        // The options turn up some time after the selection, so the test waits until there is an
        // entry for this thread before asking for the commands.
        QTRY_VERIFY_WITH_TIMEOUT(model_->unsubscribeOptions().count(model_->selectedThread()->id()) > 0, qtHangGuardMs);
        auto list = paletteCommands(*model_);
        // Both entries come directly after "compose", ahead of the other conversation commands, so
        // they are at 1 and 2. Their titles use the sender's name, "Shop", not the address.
        QCOMPARE(ids(list)[1], std::string("unsubscribe"));
        QCOMPARE(ids(list)[2], std::string("unsubscribe-all"));
        QCOMPARE(list[1].title, std::string("Unsubscribe from Shop"));
        QCOMPARE(list[2].title, std::string("Unsubscribe and Archive All from Shop"));
        // Another thread without options has none.
        selectFirst("Quarterly numbers");
        QVERIFY(!find(paletteCommands(*model_), "unsubscribe"));
    }

    void draftWithAINeedsTheInlineDraftAndTheAssistant() {
        model_->compose("", "", "");
        QVERIFY(model_->inlineComposeID());
        QVERIFY(!find(paletteCommands(*model_), "draft-ai"));  // no assistant yet
        // Both steps are needed: the client is set on the fixture first, and configureAssistant()
        // then makes the model take up an assistant.
        f_->client = ClaudeClient("test-key", "claude-haiku-5-5");
        model_->configureAssistant();
        auto list = paletteCommands(*model_);
        QCOMPARE(list[0].id, std::string("draft-ai"));
        QCOMPARE(list[1].id, std::string("compose"));
        list[0].action();
        const auto first = model_->composeAIRequest();
        QCOMPARE(first->draftID, *model_->inlineComposeID());
        QCOMPARE(first->instruction, std::string());
        list[0].action();  // every request is new
        // Draft and instruction are the same both times, so the token alone tells a repeated
        // request from the one already handled.
        QVERIFY(model_->composeAIRequest()->token != first->token);
    }

    // Mailboxes with a role take the current account filter: after "account-B", "go-inbox" opens
    // the inbox of B and "go-sent" the sent mail of B. Starred passes no account, and snoozed and
    // needs-reply scopes have none to pass.
    void accountFilterCommandsAndMailboxes() {
        auto list = paletteCommands(*model_);
        find(list, "account-B")->action();
        drain();
        QCOMPARE(model_->accountFilter(), std::optional<std::string>("B"));
        // Inbox follows the filter; Starred is always of all accounts.
        find(paletteCommands(*model_), "go-inbox")->action();
        QCOMPARE(model_->mailbox(), Mailbox::scope(MailboxScope::role(FolderRole::inbox, "B")));
        find(paletteCommands(*model_), "go-sent")->action();
        QCOMPARE(model_->mailbox(), Mailbox::scope(MailboxScope::role(FolderRole::sent, "B")));
        find(paletteCommands(*model_), "go-starred")->action();
        QCOMPARE(model_->mailbox(), Mailbox::scope(MailboxScope::flagged(std::nullopt)));
        find(paletteCommands(*model_), "go-snoozed")->action();
        QCOMPARE(model_->mailbox(), Mailbox::scope(MailboxScope::snoozed()));
        find(paletteCommands(*model_), "go-needs")->action();
        QCOMPARE(model_->mailbox(), Mailbox::scope(MailboxScope::needsReply()));
        find(paletteCommands(*model_), "all-accounts")->action();
        drain();
        QCOMPARE(model_->accountFilter(), std::optional<std::string>());
    }

    void windowAndPreferenceCommands() {
        // Builds the list anew for each command, so an entry is looked up in the state the
        // previous command left. The list is held in a variable because item points into it.
        auto run = [&](const std::string& id) {
            const auto list = paletteCommands(*model_);
            const PaletteItem* item = find(list, id);
            QVERIFY2(item, id.c_str());
            item->action();
        };
        run("shortcuts");
        QVERIFY(model_->showingShortcuts());
        run("account");
        QVERIFY(model_->showingAccountSetup());
        // The request is a counter, not a flag, so the check is for a rise of exactly one over the
        // earlier value.
        const qint64 before = model_->settingsRequest();
        run("settings");
        QCOMPARE(model_->settingsRequest(), before + 1);
        const bool sidebar = f_->prefs->sidebarVisible();
        run("sidebar");
        QCOMPARE(f_->prefs->sidebarVisible(), !sidebar);
        // Dark, light, system: the second and third commands each have to change the value left by
        // the one before, so a command that did nothing would show.
        run("theme-dark");
        QCOMPARE(f_->prefs->theme(), AppTheme::dark);
        run("theme-light");
        QCOMPARE(f_->prefs->theme(), AppTheme::light);
        run("theme-system");
        QCOMPARE(f_->prefs->theme(), AppTheme::system);
        run("assistant");
        QVERIFY(model_->assistantOpen());
    }

    void conversationCommandsActOnTheSelection() {
        selectFirst("Quarterly numbers");
        const std::string id = *model_->selectedThreadID();
        // Built while the thread is selected and kept, so that the same entries can be run again
        // below when there is no selection.
        const auto built = paletteCommands(*model_);
        find(built, "spam")->action();
        // Checked without draining first: the thread has to leave the visible list at once, while
        // the toast may come later.
        QVERIFY(std::none_of(model_->threads().begin(), model_->threads().end(),
                             [&](const ThreadSummary& t) { return t.id() == id; }));
        QTRY_VERIFY(model_->toast());
        QCOMPARE(model_->toast()->text, std::string("Marked as spam"));
        // Spam and Move to Inbox read the selection when they run: with it gone, nothing.
        drain();
        model_->select(std::nullopt);
        // A copy of the list, so the comparison below would notice a thread removed or altered by
        // either action.
        const auto before = model_->threads();
        find(built, "inbox-move")->action();
        find(built, "spam")->action();
        QCOMPARE(model_->threads(), before);
    }

    void rowsForAQuery_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("assistant");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blank query lists the commands") << "  " << true << QStringList{};
        QTest::newRow("one letter: matches, search, ask last")
            << "m" << true
            << QStringList{"compose", "go-spam", "account-A", "account-B", "mark-all", "sync", "theme-system", "search",
                           "ask"};
        QTest::newRow("case-insensitive title match") << "TRASH" << true << QStringList{"go-trash", "search", "ask"};
        QTest::newRow("question mark puts the ask row first") << "inbox?" << true << QStringList{"ask", "search"};
        QTest::newRow("five words put the ask row first")
            << "what did dana say today" << true << QStringList{"ask", "search"};
        QTest::newRow("no assistant, no ask row") << "inbox?" << false << QStringList{"search"};
        // Without an assistant the search row still closes the list, after the commands that
        // match.
        QTest::newRow("no assistant, short query") << "inbox" << false << QStringList{"go-inbox", "triage", "search"};
    }
    void rowsForAQuery() {
        QFETCH(QString, query);
        QFETCH(bool, assistant);
        QFETCH(QStringList, expected);
        if (assistant) {
            f_->client = ClaudeClient("test-key", "claude-haiku-5-5");
            model_->configureAssistant();
            QVERIFY(model_->assistant());
        }
        const auto rows = commandRows(*model_, query.toStdString(), {});
        // Blank input is only spaces here, so this also checks that the query is trimmed before it
        // is found to be empty; no search or ask row is added then.
        if (expected.isEmpty()) {
            QCOMPARE(ids(rows), ids(paletteCommands(*model_)));
            return;
        }
        QStringList got;
        for (const auto& id : ids(rows)) got << QString::fromStdString(id);
        QCOMPARE(got, expected);
        const PaletteItem* search = find(rows, "search");
        // The search row shows the query it would run, without the spaces around it.
        QCOMPARE(search->detail, query.trimmed().toStdString());
    }

    // Text counts as a question if it ends in a question mark or has at least five words. Runs of
    // spaces separate words once, so the second sample has five. The last has four words and its
    // mark at the front, so neither rule applies.
    void isQuestionCounts() {
        QVERIFY(isQuestion("why?"));
        QVERIFY(isQuestion("one two  three   four five"));
        QVERIFY(!isQuestion("one two three four"));
        QVERIFY(!isQuestion("? not the end"));
    }

    void snoozeRowsFilterAndUnsnooze() {
        CommandPaletteModel palette;
        palette.setAppModel(model_);
        palette.setMode(QStringLiteral("snooze"));
        // No selection: the four choices are still listed, with their wake times.
        QCOMPARE(ids(palette.items()), (std::vector<std::string>{"Later today", "Tomorrow morning", "This weekend", "Next week"}));
        QVERIFY(!palette.items()[1].detail.empty());
        // The query is trimmed and matched without regard to case: "tom" is found in "Tomorrow
        // morning", which the text with its spaces would not be.
        palette.setQuery(QStringLiteral(" tom "));
        QCOMPARE(ids(palette.items()), std::vector<std::string>{"Tomorrow morning"});
        // Choosing one without a selection only closes the palette.
        model_->setPalette(PaletteMode::snooze);
        palette.run();
        QCOMPARE(model_->palette(), std::optional<PaletteMode>());

        // A snoozed selection offers the way back to the inbox.
        selectFirst("Quarterly numbers");
        model_->snoozeSelected(SnoozeOption::tomorrow);
        drain();
        // The snoozed thread is looked up in the snoozed mailbox and selected there, because the
        // extra row depends on the selected thread having a wake time.
        model_->open(Mailbox::scope(MailboxScope::snoozed()));
        drain();
        QCOMPARE(model_->threads().size(), std::size_t(1));
        model_->select(model_->threads().front().id());
        drain();
        QVERIFY(model_->selectedThread()->snoozedUntil);
        // The query set earlier is still in force and would go on narrowing the rows.
        palette.setQuery({});
        QCOMPARE(ids(palette.items()).back(), std::string("unsnooze"));
        QCOMPARE(palette.items().back().title, std::string("Return to Inbox Now"));
    }

    void snoozeCommandKeepsThePaletteOpen() {
        selectFirst("Quarterly numbers");
        CommandPaletteModel palette;
        palette.setAppModel(model_);
        model_->setPalette(PaletteMode::commands);
        palette.setQuery(QStringLiteral("snooze"));
        QCOMPARE(palette.items().front().id, std::string("snooze"));
        // run() closes the palette and then performs the action, and the snooze command opens it
        // again in snooze mode. In the opposite order the closing would undo the new mode.
        palette.run();
        QCOMPARE(model_->palette(), std::optional<PaletteMode>(PaletteMode::snooze));
        // Changing the mode has to clear the query: none of the four choices contains "snooze", so
        // the old text would leave the list empty. The selected thread is not snoozed, hence four
        // rows and no "unsnooze".
        palette.setMode(QStringLiteral("snooze"));
        QCOMPARE(palette.query(), QString());
        QCOMPARE(palette.items().size(), std::size_t(4));
    }

    void keyboardSelectionStopsAtTheEnds() {
        CommandPaletteModel palette;
        palette.setAppModel(model_);
        palette.setQuery(QStringLiteral("go to t"));  // Go to Trash, Search mail
        QCOMPARE(palette.items().size(), std::size_t(2));
        palette.moveUp();
        QCOMPARE(palette.selection(), 0);
        // Two steps down with two rows: the selection goes from 0 to 1 and then stays at 1, with
        // no wrap to the top.
        palette.moveDown();
        palette.moveDown();
        QCOMPARE(palette.selection(), 1);
        // A new query puts the highlight back on the first row.
        palette.setQuery(QStringLiteral("go to tr"));
        QCOMPARE(palette.selection(), 0);
        // With no row at the selection, Return leaves the palette open.
        model_->setPalette(PaletteMode::commands);
        // Index 5 lies past the end of the rows, so run() must find no row and stop before it
        // closes anything.
        palette.setSelection(5);
        palette.run();
        QCOMPARE(model_->palette(), std::optional<PaletteMode>(PaletteMode::commands));
        // Return runs the highlighted row after closing the palette.
        palette.setSelection(0);
        palette.run();
        QCOMPARE(model_->palette(), std::optional<PaletteMode>());
        // No account filter is set in this test, so the trash scope names no account.
        QCOMPARE(model_->mailbox(), Mailbox::scope(MailboxScope::role(FolderRole::trash)));
    }

    void mailSearchWaitsThenListsTheFoundThreads() {
        CommandPaletteModel palette;
        palette.setAppModel(model_);
        palette.setQuery(QStringLiteral("quarterly"));
        // The two steps of 0.05 add up to 0.1. The search must not have run after the first and
        // must run after the second, so a pause changed to lie outside that range breaks this
        // test.
        f_->time->advance(0.05);
        drain();
        QVERIFY(palette.matches().empty());  // still in its pause
        f_->time->advance(0.05);
        drain();
        QTRY_COMPARE(palette.matches().size(), std::size_t(1));
        // Thread rows carry the thread's id behind "thread-", which keeps them apart from command
        // ids and lets a match be traced to its row.
        const PaletteItem* row = find(palette.items(), "thread-" + palette.matches().front().id());
        QVERIFY(row);
        QCOMPARE(row->title, std::string("Quarterly numbers"));
        QVERIFY(row->detail.starts_with("Dana Lee \u00b7 "));

        // While the next search waits, the earlier rows stay.
        palette.setQuery(QStringLiteral("quarterly n"));
        // The clock is not advanced here, so the new search has not run and the one match is still
        // that of the earlier query.
        QCOMPARE(palette.matches().size(), std::size_t(1));
        // A one-letter query clears them at once.
        palette.setQuery(QStringLiteral("q"));
        QVERIFY(palette.matches().empty());

        // Running a found thread opens it as the only row, selected.
        palette.setQuery(QStringLiteral("quarterly"));
        f_->time->advance(0.1);
        QTRY_COMPARE(palette.matches().size(), std::size_t(1));
        // The selection is an index over all rows, and other rows may stand before the thread, so
        // its position is worked out as the distance from the beginning.
        const auto threadRow = std::find_if(palette.items().begin(), palette.items().end(),
                                            [](const PaletteItem& i) { return i.id.starts_with("thread-"); });
        palette.setSelection(static_cast<int>(threadRow - palette.items().begin()));
        palette.run();
        drain();
        QCOMPARE(model_->threads().size(), std::size_t(1));
        QCOMPARE(model_->selectedThread()->subject, std::string("Quarterly numbers"));
        // Opening a found thread switches to a mailbox made for that thread, which is why the list
        // above holds just one.
        QCOMPARE(model_->mailbox(), Mailbox::opened(*model_->selectedThread()));
    }

    void searchKeepsTheFilteredAccountAndAtMostSeven() {
        // Ten invoices here and one more in account B, whose sender has the word, give more
        // candidates than the palette shows, so the limit has something to cut. Each uid is 100
        // further back in time than the one before.
        for (std::uint32_t uid = 10; uid < 20; ++uid)
            f_->insert(FolderRole::inbox, uid,
                       mail(std::to_string(uid) + "@x", "Invoice " + std::to_string(uid), "billing@example.com",
                            AppModelFixture::start - uid * 100));
        f_->insert(FolderRole::inbox, 30, mail("30@x", "", "Invoices <invoice@example.org>", AppModelFixture::start - 50), "B");
        CommandPaletteModel palette;
        palette.setAppModel(model_);
        palette.setQuery(QStringLiteral("invoice"));
        f_->time->advance(0.1);
        QTRY_VERIFY(!palette.matches().empty());
        drain();
        std::size_t threadRows = 0;
        // Each comparison adds 0 or 1, so command and search rows do not count toward the limit.
        for (const auto& item : palette.items()) threadRows += item.id.starts_with("thread-");
        QCOMPARE(threadRows, paletteThreadRows);

        // The filter is set before the query changes, so the search started by the new text runs
        // with B as its account.
        model_->setAccountFilter("B");
        drain();
        palette.setQuery(QStringLiteral("invoices"));
        f_->time->advance(0.1);
        QTRY_COMPARE(palette.matches().size(), std::size_t(1));
        QCOMPARE(palette.matches().front().accountID, std::string("B"));
        const PaletteItem* row = find(palette.items(), "thread-" + palette.matches().front().id());
        // The thread has an empty subject, so its row shows a placeholder title and is not left
        // blank.
        QCOMPARE(row->title, std::string("(no subject)"));
    }
};

QTEST_MAIN(PaletteTest)
#include "palette_test.moc"
