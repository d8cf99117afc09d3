// Jumping to one conversation from outside the list (reminders, upcoming items, cited
// sources) and marking an upcoming item done.
#include <QtTest>

#include "support/AppModelFixture.h"

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// Follows the model as it jumps to a conversation by thread, by ID or from an upcoming item, and
// as an item is marked done. Checks stand on both sides of drain() on purpose: what is already at
// hand must change at once, while store lookups and conversation loading may show their result
// only afterwards. Messages are put in the fixture's store first, then the model is made and
// reloaded so that its list starts out in step with the store. This constant is in seconds, the
// unit the dates here count in.
constexpr double day = 86'400;

}  // namespace

class AppModelOpenThreadTest : public QObject {
    Q_OBJECT
private slots:
    void openingFromAnotherSectionShowsOnlyThatConversation() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto a = f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "Invoice"});
        f.insert(FolderRole::inbox, 2, {.messageID = "b@x", .subject = "Other"});
        AppModel& model = f.makeModel();
        f.reload();
        // The steps from here build a state far from the target: a narrowing filter, another
        // section, an open palette, an expanded reader and the other tab. The checks below then
        // tell what the jump resets from what it leaves alone.
        model.setListFilter(ListFilter::unread);
        drain();
        model.setSection(AppSection::contacts);
        model.setPalette(PaletteMode::commands);
        model.showAssistant();
        // Contacts is chosen again so that the jump starts outside the mail section whatever
        // showing the assistant did to it.
        model.setSection(AppSection::contacts);
        model.setReaderExpanded(true);
        model.setTab(InboxTab::other);
        drain();

        // The thread is passed in whole, so palette, section, mailbox, filter, list and selection
        // are checked with no drain() in between.
        model.openThread(*f.store->thread("A", a.threadKey));
        QVERIFY(!model.palette());
        QCOMPARE(model.section(), AppSection::mail);
        QVERIFY(model.mailbox() == Mailbox::opened(*f.store->thread("A", a.threadKey)));
        // The filter goes back to all; with unread left on, a conversation already read could drop
        // out of its own list.
        QCOMPARE(model.listFilter(), ListFilter::all);
        QCOMPARE(model.threads().size(), 1u);
        QCOMPARE(model.selectedThreadID(), f.threadID(a));
        // What the window shows beside the list is left as it was.
        QVERIFY(model.assistantOpen());
        QVERIFY(model.readerExpanded());
        QCOMPARE(model.tab(), InboxTab::other);
        QVERIFY(model.conversation().empty());  // loads in a task
        drain();
        QCOMPARE(model.conversation().size(), 1u);
        QCOMPARE(model.threads().size(), 1u);  // the list is not reloaded
    }

    // A conversation opened from outside the list stays listed and open through later
    // reloads, also when the search for its subject cannot find it (an empty subject).
    void anOpenedConversationStaysListedThroughReloads() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto blank = f.insert(FolderRole::inbox, 1, {.messageID = "n@x", .subject = ""});
        f.insert(FolderRole::inbox, 2, {.messageID = "o@x", .subject = "Other"});
        AppModel& model = f.makeModel();
        f.reload();
        model.openThread(*f.store->thread("A", blank.threadKey));
        drain();
        // Starring and then unstarring changes the stored row twice. The flag must follow each
        // time, so keeping the listed row as an old copy would fail here just as losing it would.
        for (const bool starred : {true, false}) {
            model.toggleStarSelected();
            drain();
            f.reload();
            QCOMPARE(model.threads().size(), 1u);
            QCOMPARE(model.threads().front().flagged, starred);
            QCOMPARE(model.selectedThreadID(), f.threadID(blank));
            // The selection and the loaded conversation are tracked apart, and both must still
            // name the same thread after the reload.
            QCOMPARE(model.conversationKey(), f.threadID(blank));
        }
        // Another mailbox lists what it lists.
        model.open(Mailbox::search(""));
        drain();
        QVERIFY(model.threads().empty());
    }

    void openingTheSelectedThreadLoadsItsConversationAgain() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto a = f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "Trip"});
        AppModel& model = f.makeModel();
        f.reload();
        model.select(*f.threadID(a));
        drain();
        QCOMPARE(model.conversation().size(), 1u);
        // The reply refers to a@x and so joins the same thread. There is no reload here, so the
        // model still shows one message.
        f.insert(FolderRole::inbox, 2, {.messageID = "b@x", .subject = "Re: Trip", .references = "<a@x>",
                                        .date = AppModelFixture::start + 60});
        const auto thread = f.store->thread("A", a.threadKey);
        // The selection does not change, so loading cannot depend on a change of selection; the
        // conversation must still grow from one message to two.
        model.openThread(*thread);
        QCOMPARE(model.selectedThreadID(), f.threadID(a));
        drain();
        QCOMPARE(model.conversation().size(), 2u);
    }

    void aThreadIsOpenedByIDFromTheListTheCitationsOrTheStore() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto a = f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "Listed"});
        // This one is in the archive, outside the loaded inbox list, so its ID has to be looked up
        // in the store.
        const auto b = f.insert(FolderRole::archive, 1, {.messageID = "b@x", .subject = "Archived"});
        AppModel& model = f.makeModel();
        f.reload();
        model.openThread(QString::fromStdString(*f.threadID(a)));
        QCOMPARE(model.selectedThreadID(), f.threadID(a));  // at once: it was listed

        // Until the store answers, the earlier selection stays; the window is not left without one
        // in between.
        model.openThread(QString::fromStdString(*f.threadID(b)));
        QCOMPARE(model.selectedThreadID(), f.threadID(a));
        drain();
        QCOMPARE(model.selectedThreadID(), f.threadID(b));
        QVERIFY(model.mailbox() == Mailbox::opened(*f.store->thread("A", b.threadKey)));

        // An ID is the account and the thread key joined by a bar. The first has a known account
        // with an unknown key, the second an unknown account; both leave the selection where it
        // was.
        model.openThread(QStringLiteral("A|no-such-thread"));
        model.openThread(QStringLiteral("nobody|x"));
        drain();
        QCOMPARE(model.selectedThreadID(), f.threadID(b));
    }

    void anUpcomingItemOpensItsConversationUnlessItIsGone() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto a = f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "Your bill"});
        const auto trashed = f.insert(FolderRole::trash, 1, {.messageID = "t@x", .subject = "Old bill"});
        AppModel& model = f.makeModel();
        f.reload();
        // The only message of this thread is in the trash. The item then opens nothing, and does
        // so without a toast.
        model.openUpcoming(UpcomingItem{"A", trashed.threadKey, {}});
        drain();
        QVERIFY(!model.selectedThreadID());
        QVERIFY(!model.toast());
        model.openUpcoming(UpcomingItem{"A", a.threadKey, {}});
        QVERIFY(!model.selectedThreadID());  // nothing changes before the store answers
        drain();
        QCOMPARE(model.selectedThreadID(), f.threadID(a));
    }

    void markingAnItemDoneTakesItOffAtOnceAndForGood() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto a = f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "Rent"});
        const auto b = f.insert(FolderRole::inbox, 2, {.messageID = "b@x", .subject = "Parcel"});
        // A bill and a delivery are paired with their messages. Each thread gets a triage result
        // as well as an event two days ahead, and both are then listed as upcoming.
        for (const auto& [m, kind] : {std::pair{a, MailEvent::Kind::bill}, std::pair{b, MailEvent::Kind::delivery}}) {
            f.store->setTriage("A", m.threadKey, Triage{Triage::Label::needsAction, "", 50, {}}, m.date);
            f.store->setEvent("A", m.threadKey, MailEvent{kind, Date{AppModelFixture::start + 2 * day}, false, "x", ""});
        }
        AppModel& model = f.makeModel();
        f.reload();
        QCOMPARE(model.upcoming().size(), 2u);
        // The row leaves the list before any event is handled, so the user does not wait for the
        // store.
        model.markUpcomingDone(QString::fromStdString(*f.threadID(a)));
        QCOMPARE(model.upcoming().size(), 1u);  // before the store has answered
        QCOMPARE(model.upcoming().front().threadKey, b.threadKey);
        drain();
        // Reading everything again shows that the mark was stored; a removal made in memory alone
        // would bring the rent item back here.
        f.reload();
        QCOMPARE(model.upcoming().size(), 1u);
        QCOMPARE(model.upcoming().front().threadKey, b.threadKey);
    }
};

QTEST_MAIN(AppModelOpenThreadTest)
#include "app_model_open_thread_test.moc"
