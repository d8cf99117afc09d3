// Reload and list state: the debounce after store changes, the list filters and counts,
// the account filter and the repair of a selection that left the list.
#include <QtTest>
#include <functional>

#include "model/Notifications.h"
#include "support/AppModelFixture.h"

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {
std::vector<std::string> subjects(const AppModel& model) {
    std::vector<std::string> out;
    for (const auto& t : model.threads()) out.push_back(t.subject);
    return out;
}

// Turns the order of the model's results around: the first result that reaches the model
// waits until everything queued after it has been handled, and only then lands.
class FirstResultLast : public QObject {
public:
    // Runs when the held result is about to land.
    std::function<void()> releasing;

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MetaCall || held_) return false;
        held_ = true;
        drain();  // the later results land first
        if (releasing) releasing();
        return false;
    }

private:
    bool held_ = false;
};
}  // namespace

class AppModelReloadTest : public QObject {
    Q_OBJECT
private slots:
    void storeChangesReloadOnceAfterTheLastOfABurst() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        QCOMPARE(model.threads().size(), 0u);

        // Each insert posts a store change; they come 0.03 s apart.
        f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "One"});
        drain();
        f.time->advance(0.03);
        f.insert(FolderRole::inbox, 2, {.messageID = "b@x", .subject = "Two"});
        drain();
        f.time->advance(0.03);
        f.insert(FolderRole::inbox, 3, {.messageID = "c@x", .subject = "Three"});
        drain();
        f.time->advance(0.05);  // 0.11 s after the first change, 0.05 s after the last
        drain();
        QCOMPARE(model.threads().size(), 0u);
        f.time->advance(0.011);
        drain();
        QCOMPARE(subjects(model), (std::vector<std::string>{"Three", "Two", "One"}));
        QCOMPARE(f.time->pendingTimers(), 0u);
    }

    void unchangedReloadAnnouncesNothing() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.insert(FolderRole::inbox, 1, {.messageID = "a@x"});
        AppModel& model = f.makeModel();
        f.reload();
        QSignalSpy threads(&model, &AppModel::threadsChanged);
        QSignalSpy accounts(&model, &AppModel::accountsChanged);
        QSignalSpy counts(&model, &AppModel::unreadCountsChanged);
        f.reload();
        QCOMPARE(threads.count(), 0);
        QCOMPARE(accounts.count(), 0);
        QCOMPARE(counts.count(), 0);
    }

    void unreadFilterKeepsTheOpenThreadUntilAnotherIsSelected() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto a = f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "A", .date = 1'699'000'000});
        const auto b = f.insert(FolderRole::inbox, 2, {.messageID = "b@x", .subject = "B", .date = 1'699'000'100});
        f.prefs->setMarkRead(MarkReadMode::manually);
        AppModel& model = f.makeModel();
        f.reload();
        model.setListFilter(ListFilter::unread);
        drain();
        model.select(f.threadID(a));
        drain();
        f.store->setSeen(true, {a});  // read elsewhere
        f.reload();
        QCOMPARE(subjects(model), (std::vector<std::string>{"B", "A"}));
        model.select(f.threadID(b));
        f.reload();
        QCOMPARE(subjects(model), (std::vector<std::string>{"B"}));
    }

    void selectionLeavesWithItsThread() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto a = f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "A"});
        const auto b = f.insert(FolderRole::inbox, 2, {.messageID = "b@x", .subject = "B"});
        AppModel& model = f.makeModel();
        f.reload();
        model.select(f.threadID(a));
        drain();
        QCOMPARE(model.conversation().size(), 1u);
        f.service->move(*f.store->thread("A", a.threadKey), FolderRole::archive, MailboxScope::role(FolderRole::inbox), 5);
        f.reload();
        QVERIFY(!model.selectedThreadID());
        QVERIFY(model.conversation().empty());
        model.select(f.threadID(b));
        f.reload();
        QCOMPARE(model.selectedThreadID(), f.threadID(b));
    }

    void accountFilterAndCounts() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.addAccount("B", "me@work.example");
        const auto a = f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "A", .flags = {"\\Flagged"}}, "A");
        f.insert(FolderRole::inbox, 1, {.messageID = "b@x", .subject = "B", .flags = {"\\Flagged"}}, "B");
        f.insert(FolderRole::inbox, 2, {.messageID = "c@x", .subject = "C"}, "B");
        AppModel& model = f.makeModel();
        f.reload();
        QCOMPARE(model.starredCount(), 2);
        QCOMPARE(model.totalUnread(), 3);
        model.setAccountFilter(std::string("B"));
        drain();
        QCOMPARE(subjects(model), (std::vector<std::string>{"C", "B"}));
        QCOMPARE(model.starredCount(), 1);
        QCOMPARE(model.scopedUnread(), 2);
        QCOMPARE(f.badges.back(), std::optional<std::int64_t>(3));  // the badge counts every account
        (void)a;

        // A filter naming a removed account is cleared before the lists are read.
        model.open(Mailbox::scope(MailboxScope::flagged()));
        drain();
        QCOMPARE(subjects(model), (std::vector<std::string>{"B"}));
        f.service->remove("B");
        f.reload();
        QVERIFY(!model.accountFilter());
        QCOMPARE(subjects(model), (std::vector<std::string>{"A"}));
    }

    void noAccountsEmptiesEverything() {
        AppModelFixture f;
        AppModel& model = f.makeModel();
        f.reload();
        QVERIFY(model.accounts().empty());
        QVERIFY(model.syncStates().empty());
        QVERIFY(!model.lastUpdated());
        QCOMPARE(model.needsReplyCount(), 0);
        QCOMPARE(f.badges.back(), std::optional<std::int64_t>());
        QCOMPARE(QString::fromStdString(model.statusLine()), QStringLiteral("No accounts"));
    }

    void splitInboxTabs() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.insert(FolderRole::inbox, 1, {.messageID = "p@x", .subject = "From a person"});
        f.insert(FolderRole::inbox, 2,
                 {.messageID = "n@x", .subject = "Weekly news", .from = "News <news@list.example>",
                  .extra = "List-Unsubscribe: <https://list.example/u>\r\nList-Id: <news.list.example>\r\n"});
        f.prefs->setSplitInbox(true);
        AppModel& model = f.makeModel();
        f.reload();
        QVERIFY(model.isSplitInbox());
        QCOMPARE(subjects(model), (std::vector<std::string>{"From a person"}));
        QCOMPARE(model.otherTabCount(), 1);
        model.setTab(InboxTab::other);
        drain();
        QCOMPARE(subjects(model), (std::vector<std::string>{"Weekly news"}));
        QCOMPARE(model.otherTabCount(), 1);

        // Outside an inbox the other-tab count keeps its last value.
        model.open(Mailbox::scope(MailboxScope::role(FolderRole::sent)));
        drain();
        QVERIFY(!model.isSplitInbox());
        QCOMPARE(model.otherTabCount(), 1);
    }

    // Starred, then Inbox at once: the Starred rows, read first but arriving last, must not
    // land under the Inbox title.
    void aSlowEarlierReloadNeverLandsAfterALaterOne() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "In the inbox"});
        f.insert(FolderRole::archive, 2, {.messageID = "b@x", .subject = "Starred elsewhere", .flags = {"\\Flagged"}});
        AppModel& model = f.makeModel();
        f.reload();
        QCOMPARE(subjects(model), (std::vector<std::string>{"In the inbox"}));

        model.open(Mailbox::scope(MailboxScope::flagged()));
        workerPool().waitForDone();  // the Starred rows wait in the queue
        const Mailbox inbox = Mailbox::scope(MailboxScope::role(FolderRole::inbox));
        model.open(inbox);
        workerPool().waitForDone();  // the Inbox rows queue behind them
        FirstResultLast order;
        std::vector<std::string> beforeTheStarredRows;
        order.releasing = [&] { beforeTheStarredRows = subjects(model); };
        model.installEventFilter(&order);
        drain();
        model.removeEventFilter(&order);

        // The held result was the Starred one: the Inbox rows had landed when it came.
        QCOMPARE(beforeTheStarredRows, (std::vector<std::string>{"In the inbox"}));
        QCOMPARE(model.mailbox(), inbox);
        QCOMPARE(subjects(model), (std::vector<std::string>{"In the inbox"}));
        QCOMPARE(model.starredCount(), 1);
    }

    // A reload reads the accounts' states before the mail engine has started; it lands only
    // after the engine's start, the account's failed first attempt and the read of the
    // states that followed: the account stays offline, with the reason its notice gives.
    void aReloadReadBeforeANewerStatusLeavesThatStatus() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        QVERIFY(model.syncStates().empty());

        model.reload();
        workerPool().waitForDone();  // its states, read while no account has any, wait in the queue
        f.service->start();          // the account's server is a closed port: its attempt fails
        FirstResultLast order;
        bool offlineLanded = false;
        order.releasing = [&] {
            offlineLanded = QTest::qWaitFor([&] {
                const auto state = model.syncStates().find("A");
                return state != model.syncStates().end() && state->second.kind == SyncState::Kind::offline;
            }, nimbra::testing::qtHangGuardMs);
        };
        model.installEventFilter(&order);
        drain();
        model.removeEventFilter(&order);

        QVERIFY(offlineLanded);
        QCOMPARE(model.syncStates().size(), 1u);
        QCOMPARE(model.syncStates().at("A").kind, SyncState::Kind::offline);
        QCOMPARE(model.accountTroubles().size(), 1u);
        QVERIFY(model.statusDetail());
        QCOMPARE(model.statusLine(), std::string("Offline"));
    }

    // A reload whose result was superseded still reports that it finished, once, after
    // the latest one has landed; the latest one's rows are in place by then.
    void supersededReloadsFinishWithTheLatest() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "Only"});
        AppModel& model = f.makeModel();
        std::vector<std::vector<std::string>> seen;
        model.reload([&] { seen.push_back(subjects(model)); });
        workerPool().waitForDone();
        model.reload([&] { seen.push_back(subjects(model)); });
        workerPool().waitForDone();
        FirstResultLast order;
        model.installEventFilter(&order);
        drain();
        model.removeEventFilter(&order);
        QCOMPARE(seen.size(), 2u);
        for (const auto& rows : seen) QCOMPARE(rows, (std::vector<std::string>{"Only"}));
    }

    void snoozeWakeReloadsWhenTheThreadIsDue() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto a = f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "Later"});
        f.store->snooze("A", a.threadKey, Date{AppModelFixture::start + 0.2});
        AppModel& model = f.makeModel();
        f.reload();
        QVERIFY(model.threads().empty());
        QVERIFY(model.snoozeTimerRunning());
        f.time->advance(0.9);  // the shortest sleep is one second
        drain();
        QVERIFY(model.threads().empty());
        f.time->advance(0.2);
        drain();
        QCOMPARE(subjects(model), (std::vector<std::string>{"Later"}));
    }
};

QTEST_MAIN(AppModelReloadTest)
#include "app_model_reload_test.moc"
