// Selection and navigation, and the mail actions that move a thread out of the list: the
// neighbour that is selected next, the toasts they show and the Undo they offer.
#include <QtTest>

#include "support/AppModelFixture.h"

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// A model over an inbox of `count` threads, newest first: "T0", "T1", …
struct Inbox {
    // Mail goes into the store before the model is made and reloaded, so a test starts with the
    // list already filled. A count of 0 gives an account with an empty inbox.
    explicit Inbox(int count) {
        f.addAccount("A", "me@example.com");
        // Each later message is 60 seconds older, so message 0 is dated 1'699'000'000 and message
        // 2 is dated 1'698'999'880. With the newest first, an index into `messages` is also the
        // starting row.
        for (int i = 0; i < count; ++i)
            messages.push_back(f.insert(FolderRole::inbox, static_cast<std::uint32_t>(i + 1),
                                        {.messageID = "m" + std::to_string(i) + "@x",
                                         .subject = "T" + std::to_string(i),
                                         .date = 1'699'000'000.0 - i * 60}));
        // Selecting a thread must not mark it read here, or the unread counts that tests rely on
        // would shift as a side effect.
        f.prefs->setMarkRead(MarkReadMode::manually);
        model = &f.makeModel();
        f.reload();
    }
    // `i` is the insertion index, not the current row: id(2) still means "T2" after a row above it
    // has left. It must be within `messages`.
    std::string id(int i) const { return *f.threadID(messages[static_cast<std::size_t>(i)]); }
    // Reads the list as it stands, without draining, so a test can check what changed before the
    // background work has finished.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& t : model->threads()) out.push_back(t.subject);
        return out;
    }
    AppModelFixture f;
    std::vector<MessageSummary> messages;
    // Not owned here: the fixture holds the model, so the pointer is good as long as `f` keeps
    // that model.
    AppModel* model = nullptr;
};

}  // namespace

// Each test builds its own fixture, so no selection, toast or stored mail carries over from one to
// the next.
class AppModelActionsTest : public QObject {
    Q_OBJECT
private slots:
    void archiveSelectsTheNeighbour_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("next");  // -1: nothing
        QTest::newRow("first of three") << 3 << 0 << 1;
        // `next` counts in insertion order: archiving T1 selects T2, which by then sits in row 1.
        QTest::newRow("middle of three") << 3 << 1 << 2;
        // With no row below, the selection falls back to the one above.
        QTest::newRow("last of three") << 3 << 2 << 1;
        QTest::newRow("the only row") << 1 << 0 << -1;
    }
    void archiveSelectsTheNeighbour() {
        QFETCH(int, count);
        QFETCH(int, selected);
        QFETCH(int, next);
        Inbox inbox(count);
        AppModel& model = *inbox.model;
        model.select(inbox.id(selected));
        // Lets the conversation finish opening, so that the checks after the archive see only what
        // the archive did.
        drain();
        model.archiveSelected();
        // The row leaves and the neighbour is selected before the core answers.
        QCOMPARE(model.threads().size(), static_cast<std::size_t>(count - 1));
        // Only the chosen branch is evaluated, so id() is never called with -1, which would index
        // far outside `messages`.
        QCOMPARE(model.selectedThreadID(), next < 0 ? std::nullopt : std::optional<std::string>(inbox.id(next)));
        drain();
        // QVERIFY returns from the test when it fails, so the lines below can dereference the
        // toast.
        QVERIFY(model.toast());
        QCOMPARE(model.toast()->text, std::string("Archived"));
        QVERIFY(model.toast()->canUndo());
        if (next < 0) QVERIFY(model.conversation().empty());
        // The store hid the thread: a reload keeps it out.
        inbox.f.reload();
        QCOMPARE(model.threads().size(), static_cast<std::size_t>(count - 1));
    }

    void undoBringsTheArchivedThreadBack() {
        Inbox inbox(2);
        AppModel& model = *inbox.model;
        model.select(inbox.id(0));
        drain();
        model.archiveSelected();
        drain();
        model.undo();
        // The toast goes within undo() itself, while the row's return is checked only after the
        // drain.
        QVERIFY(!model.toast());
        drain();
        QCOMPARE(inbox.rows(), (std::vector<std::string>{"T0", "T1"}));
    }

    void swipeOnAnotherRowKeepsTheSelection() {
        Inbox inbox(3);
        AppModel& model = *inbox.model;
        model.select(inbox.id(1));
        drain();
        const ThreadSummary other = model.threads()[2];
        // T1 is selected and T2 is swiped. There is no drain before the checks, so the row has to
        // leave within the call.
        model.perform(SwipeAction::archive, other);
        QCOMPARE(model.selectedThreadID(), std::optional<std::string>(inbox.id(1)));
        QCOMPARE(inbox.rows(), (std::vector<std::string>{"T0", "T1"}));
    }

    void archiveListsDoNothing() {
        Inbox inbox(0);
        AppModel& model = *inbox.model;
        inbox.f.insert(FolderRole::archive, 1, {.messageID = "old@x", .subject = "Old"});
        model.open(Mailbox::scope(MailboxScope::role(FolderRole::archive)));
        drain();
        QCOMPARE(model.threads().size(), 1u);
        model.select(model.threads()[0].id());
        drain();
        // Both routes are tried, the action on the selected thread and the swipe; neither may
        // remove the row or raise a toast.
        model.archiveSelected();
        model.perform(SwipeAction::archive, model.threads()[0]);
        drain();
        QCOMPARE(model.threads().size(), 1u);
        QVERIFY(!model.toast());
    }

    void noUndoWithoutAnUndoTime() {
        Inbox inbox(1);
        AppModel& model = *inbox.model;
        // The model already exists, so it has to take up the changed preference while running. The
        // toast still appears, only without its Undo.
        inbox.f.prefs->setUndoSeconds(0);
        model.select(inbox.id(0));
        drain();
        model.archiveSelected();
        drain();
        QVERIFY(model.toast());
        QVERIFY(!model.toast()->canUndo());
    }

    void moveSelectionSteps_data() {
        QTest::addColumn<int>("selected");  // -1: none
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("expected");
        // With nothing selected, a step in either direction lands on row 0. At the ends the
        // selection stays put: from 2, a step of 1 gives 2 again.
        QTest::newRow("none, down") << -1 << 1 << 0;
        QTest::newRow("none, up") << -1 << -1 << 0;
        QTest::newRow("down") << 0 << 1 << 1;
        QTest::newRow("down at the end") << 2 << 1 << 2;
        QTest::newRow("up at the start") << 0 << -1 << 0;
    }
    void moveSelectionSteps() {
        QFETCH(int, selected);
        QFETCH(int, step);
        QFETCH(int, expected);
        Inbox inbox(3);
        AppModel& model = *inbox.model;
        if (selected >= 0) model.select(inbox.id(selected));
        // When `selected` is -1, no select() follows this call, so moveSelection() alone has to
        // leave the assistant closed.
        model.showAssistant();
        if (selected >= 0) model.select(inbox.id(selected));
        model.moveSelection(step);
        QCOMPARE(model.selectedThreadID(), std::optional<std::string>(inbox.id(expected)));
        QVERIFY(!model.assistantOpen());
    }

    void searchSelectsItsFirstResultUnlessTheUserChoseOne() {
        Inbox inbox(3);
        AppModel& model = *inbox.model;
        model.open(Mailbox::search("T1"));
        // Opening a search empties the list at once; the results, and the selection of the first
        // one, arrive with the drain.
        QVERIFY(model.threads().empty());
        drain();
        QCOMPARE(model.selectedThreadID(), std::optional<std::string>(inbox.id(1)));

        model.open(Mailbox::search("nothing matches this"));
        drain();
        // The selection made by the previous search must not outlive a search that finds nothing.
        QVERIFY(!model.selectedThreadID());
    }

    // The first start after an upgrade makes the search index again in the background: a
    // search finds the mail meanwhile and says its results may be incomplete, until the
    // index is whole.
    void aSearchSaysSoWhileTheIndexIsBeingRebuilt() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.insert(FolderRole::inbox, 1, {.messageID = "q@x", .subject = "Quarterly figures"});
        // The store opens on an index another version of the tokenizer made.
        f.store->setSetting("search.tokenizerVersion", "0");
        // Copied out first, because the store it comes from is released before the new one opens
        // the same directory.
        const auto directory = f.store->directory();
        // The service was built on the store, so it goes first; a remaining share in the old store
        // would keep it open beside the new one.
        f.service.reset();
        f.store.reset();
        f.store = std::make_shared<Store>(directory, f.time->coreClock());
        MailServiceEnvironment services;
        services.clock = f.time->coreClock();
        f.service = std::make_shared<MailService>(f.store, 5.0, Keychain::inMemory(), services);
        AppModel& model = f.makeModel();
        f.reload();

        model.open(Mailbox::search("quarterly"));
        f.reload();
        QCOMPARE(model.threads().size(), std::size_t(1));
        QCOMPARE(model.searchNote(), QStringLiteral("Results may be incomplete: the search index is still being rebuilt."));

        // Each call works through a limited batch, and its result says whether to go on, so the
        // loop ends once the index is whole.
        while (f.store->reindexSearch(100)) {
        }
        f.reload();
        QCOMPARE(model.searchNote(), QString());
        QCOMPARE(model.threads().size(), std::size_t(1));
    }

    void accountFilterReopensAFolderAsTheInbox() {
        Inbox inbox(1);
        AppModel& model = *inbox.model;
        const auto projects = inbox.f.store->folder("A", FolderRole::other);
        model.open(Mailbox::scope(MailboxScope::folder(projects->id)));
        // Set to something other than `all`, so that the reset made by the account filter can be
        // seen.
        model.setListFilter(ListFilter::starred);
        drain();
        model.setAccountFilter(std::string("A"));
        QCOMPARE(model.mailbox(), Mailbox::scope(MailboxScope::role(FolderRole::inbox, std::string("A"))));
        QCOMPARE(model.listFilter(), ListFilter::all);
        drain();
        // The spy starts after the first change, so it counts only the repeat: setting the same
        // account again must not announce a new mailbox.
        QSignalSpy mailbox(&model, &AppModel::mailboxChanged);
        model.setAccountFilter(std::string("A"));
        QCOMPARE(mailbox.count(), 0);
        model.setAccountFilter(std::nullopt);
        QCOMPARE(model.mailbox(), Mailbox::scope(MailboxScope::role(FolderRole::inbox)));
    }

    void markAllReadCountsTheUnreadRows() {
        Inbox inbox(3);
        AppModel& model = *inbox.model;
        // Written straight to the store, behind the model's back; the reload brings it into the
        // rows. That leaves T0 and T2 unread, hence the 2 in the toast.
        inbox.f.store->setSeen(true, {inbox.messages[1]});
        inbox.f.reload();
        model.markAllRead();
        drain();
        QCOMPARE(model.toast()->text, std::string("Marked 2 conversations as read"));
        inbox.f.reload();
        QCOMPARE(model.totalUnread(), 0);
        model.markAllRead();
        drain();
        QCOMPARE(model.toast()->text, std::string("Marked 2 conversations as read"));  // nothing new shown
    }

    void swipeSnoozeClearsTheReaderAndNamesTomorrowMorning() {
        Inbox inbox(2);
        AppModel& model = *inbox.model;
        model.select(inbox.id(0));
        drain();
        model.perform(SwipeAction::snooze, model.threads()[0]);
        // Unlike archiving, snoozing selects no neighbour, even though T1 is still in the list.
        QVERIFY(!model.selectedThreadID());
        QCOMPARE(inbox.rows(), (std::vector<std::string>{"T1"}));
        drain();
        // 2023-11-14 22:13 UTC: tomorrow at 08:00 is Wednesday 15 November.
        QCOMPARE(QString::fromStdString(model.toast()->text), QStringLiteral("Snoozed until Wed, Nov 15, 8:00\u202fAM"));
    }
};

// Supplies main(), which runs the private slots. The .moc include after it is needed because a
// Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(AppModelActionsTest)
#include "app_model_actions_test.moc"
