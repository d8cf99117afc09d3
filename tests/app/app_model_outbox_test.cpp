// Scheduled sending and follow-up reminders over a real store and mail service: a draft
// handed to the outbox, taken back, moved and deleted (also while the scheduler holds it),
// and reminders set on a conversation, opened, announced, snoozed and stopped.
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "../support/Eventually.h"
#include "dates/Dates.h"
#include "composer/DraftKeeper.h"
#include "composer/StyledText.h"
#include "support/AppModelFixture.h"

using nimbra::testing::eventually;
using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// Takes messages through the outbox and reminders through their life, checking the model and the
// store side by side. A draft goes in by sendLater and becomes a stored entry, which can then be
// edited, moved, sent now or deleted, unless a sending claim made with beginSending holds it.
// Reminders hang on a sent message and are announced by a timer on the fixture's clock. The model
// learns of store changes through queued events, so a drain() or a timed wait stands between an
// action and the checks of its result.
constexpr double day = 86'400;

// Gives the time text expected in toasts. Locale and time zone are fixed, so the expected text
// does not vary with the settings of the machine.
std::string full(double at) { return Dates::full(Date{at}, LocalCalendar({"en_US", "UTC"})); }

// The first run of the outbox scheduler holds entries a former run left being sent; it is
// let run once, with nothing to hold, before a test claims an entry itself.
void settleScheduler(AppModelFixture& f) {
    // A test that claims an entry with beginSending calls this first; otherwise the scheduler's
    // first run could take that claim for one left over from an earlier process.
    f.service->restartScheduler();
    QTRY_VERIFY_WITH_TIMEOUT(!f.service->schedulerRunning(), qtHangGuardMs);
}

// Opens an inline draft and returns a copy of it. Changes to the copy reach the model when it is
// handed to sendLater, not before.
ComposeDraft draftFor(AppModel& model, const std::string& to, const std::string& subject, const std::string& body) {
    model.compose(to, subject, body);
    return model.drafts().at(*model.inlineComposeID());
}

}  // namespace

class AppModelOutboxTest : public QObject {
    Q_OBJECT
private slots:
    // ---- scheduled sending -----------------------------------------------------------

    void schedulingTheInlineDraftClosesItAndTheOutboxHoldsIt() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com", "Me");
        AppModel& model = f.makeModel();
        f.reload();
        ComposeDraft draft = draftFor(model, "Ann <ann@example.com>", "Plans", "See you");
        draft.remindDays = 3;
        const double at = AppModelFixture::start + 3600;
        model.sendLater(draft, Date{at});
        // The composer closes at once while the draft stays in the model. Should the outbox fail
        // to take the message, there is still something to reopen.
        QVERIFY(!model.inlineComposeID());
        QVERIFY(model.drafts().count(draft.id));  // kept until the outbox holds it
        drain();
        QVERIFY(!model.drafts().count(draft.id));
        QCOMPARE(QString::fromStdString(model.toast()->text), QString::fromStdString("Scheduled for " + full(at)));
        // The toast offers no undo and nothing counts as a pending send: a scheduled message is
        // changed through its outbox entry instead.
        QVERIFY(!model.toast()->isError && !model.toast()->canUndo());
        QVERIFY(!model.hasPendingSends());
        QCOMPARE(model.scheduled().size(), 1u);
        const ScheduledMessage& entry = model.scheduled().front();
        QCOMPARE(entry.subject, std::string("Plans"));
        QCOMPARE(entry.sendAt, Date{at});
        // The reminder wish travels with the entry, since it can take effect only once the message
        // has gone out.
        QCOMPARE(entry.remindDays, std::int64_t(3));
        // The recipient was typed as one line of text and is stored as a separate name and
        // address.
        QCOMPARE(entry.to, (std::vector<Address>{{"Ann", "ann@example.com"}}));
        // The listed entry is a summary; sender and body are read from the stored content under
        // the same id.
        const auto stored = f.store->scheduledContent(entry.id);
        QVERIFY(stored);
        QCOMPARE(stored->from, (Address{"Me", "me@example.com"}));
        QCOMPARE(stored->text, std::string("See you"));
    }

    // Scheduling takes the kept draft's place in one step: the moment the outbox holds the
    // message, before the model has heard of it (as a process killed then would leave the
    // store), the draft is no longer kept, so the next start does not offer it to be sent a
    // second time.
    void aScheduledDraftLeavesTheStoreAsTheOutboxTakesIt() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        const ComposeDraft draft = draftFor(model, "ann@example.com", "Once", "Only once.");
        // Moving the clock lets the delayed save of the draft fall due. The write is then waited
        // for in real time, because the test needs a kept draft for the outbox to replace.
        f.time->advance(5);  // kept, as it is while it is written
        QTRY_COMPARE_WITH_TIMEOUT(f.store->savedDrafts().size(), std::size_t(1), qtHangGuardMs);

        const double at = AppModelFixture::start + 3600;
        model.sendLater(draft, Date{at});
        // The draft counts as being delivered from the call until the model hears the outcome,
        // which keeps it out of openDrafts in between.
        QVERIFY(model.isDelivering(draft.id));
        QVERIFY(model.openDrafts().empty());  // not offered to send while it goes in
        // Polled without handling events: the model hears nothing meanwhile.
        QVERIFY(eventually([&] { return !f.store->scheduledMessages().empty(); }));
        QVERIFY(f.store->savedDrafts().empty());
        // This wait handles events, so the model now hears of the entry, shows the toast and ends
        // the delivering state.
        QTRY_VERIFY_WITH_TIMEOUT(model.toast() && model.toast()->text == "Scheduled for " + full(at), qtHangGuardMs);
        QVERIFY(!model.isDelivering(draft.id));
        QCOMPARE(f.store->scheduledMessages().size(), std::size_t(1));

        // Destroying the model must not write the draft back on its way out. What DraftKeeper
        // reads afterwards is what the next start would offer.
        f.model.reset();  // the process ends
        QVERIFY(DraftKeeper::read(*f.store).empty());
        QCOMPARE(f.store->scheduledMessages().size(), std::size_t(1));
    }

    // A draft whose account went while it was open is not scheduled, and the user hears why.
    void aDraftWithoutItsAccountIsNotScheduled() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        ComposeDraft draft = draftFor(model, "ann@example.com", "Hi", "Hello");
        // The id is changed on the copy alone, so sendLater receives a draft that names an account
        // the model does not have.
        draft.accountID = "gone";
        model.sendLater(draft, Date{AppModelFixture::start + 60});
        drain();
        // The same draft is open again, moved to the remaining account A. It is not sent from
        // there by itself: the user has to confirm the new sender by sending again.
        QCOMPARE(model.inlineComposeID(), std::optional<std::string>(draft.id));
        QVERIFY(model.toast());
        QCOMPARE(model.toast()->text,
                 std::string("Not sent: its account was removed. It is now from me@example.com; send it again to send it from there."));
        QCOMPARE(model.drafts().at(draft.id).accountID, std::string("A"));
        QVERIFY(f.store->scheduledMessages().empty());
    }

    void aSchedulingFailureReopensTheSameDraft() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        // The outbox's folder cannot be made: a file stands where it belongs.
        const auto folder = f.store->rawDirectory() / "scheduled";
        // The parent folder must exist for the file to be written, and a folder already at that
        // path has to go first, since a file cannot be opened over a directory.
        std::filesystem::create_directories(f.store->rawDirectory());
        std::filesystem::remove_all(folder);
        std::ofstream(folder) << "in the way";
        AppModel& model = f.makeModel();
        f.reload();
        ComposeDraft draft = draftFor(model, "ann@example.com", "Hi", "Hello");
        draft.body = "Edited after it was opened";
        // The model's own draft is thrown away first. What reopens after the failure can then come
        // only from the copy given to sendLater, with the edited body.
        model.discardDraft(draft.id);
        model.sendLater(draft, Date{AppModelFixture::start + 60});
        drain();
        QVERIFY(model.toast()->isError);
        QVERIFY(model.toast()->text.starts_with("Could not schedule: "));
        // The draft returns under its old id, unlike a message taken back from the outbox, which
        // gets a new one.
        QCOMPARE(model.inlineComposeID(), std::optional<std::string>(draft.id));
        QCOMPARE(model.drafts().at(draft.id).body, draft.body);
        QVERIFY(model.scheduled().empty());
    }

    void editingTakesTheMessageBackIntoANewDraft() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        ComposeDraft draft = draftFor(model, "Ann <ann@example.com>, bob@example.com", "Plans", "Hello bold");
        // The fields from here on are given distinct values so that the way into the outbox and
        // back shows which of them survive.
        draft.cc = "Carol <carol@example.com>";
        draft.bcc = "dave@example.com";
        draft.html = "<p>Hello <b>bold</b></p>";
        draft.inReplyTo = "orig@x";
        draft.references = {"first@x", "orig@x"};
        draft.attachments.emplace_back("notes.txt", "text/plain", "some notes");
        draft.remindDays = 7;
        model.sendLater(draft, Date{AppModelFixture::start + day});
        drain();
        QCOMPARE(model.scheduled().size(), 1u);

        // Taking the message back empties the outbox as well as opening a draft; if the entry
        // stayed, the message could go out while it is being edited.
        model.editScheduled(model.scheduled().front());
        drain();
        QVERIFY(model.scheduled().empty());
        QVERIFY(f.store->scheduledMessages().empty());
        QVERIFY(model.inlineComposeID());
        const ComposeDraft& back = model.drafts().at(*model.inlineComposeID());
        // The draft is a new one built from the stored message, not the old one revived.
        QVERIFY(back.id != draft.id);
        QCOMPARE(back.accountID, std::string("A"));
        // The stored addresses are joined into one line again, with the name form for Ann and the
        // bare form for Bob, who has no name.
        QCOMPARE(back.to, std::string("Ann <ann@example.com>, bob@example.com"));
        QCOMPARE(back.cc, std::string("Carol <carol@example.com>"));
        QCOMPARE(back.bcc, std::string("dave@example.com"));
        QCOMPARE(back.subject, std::string("Plans"));
        QCOMPARE(back.body, std::string("Hello bold"));
        QVERIFY(!back.html);
        QCOMPARE(back.inReplyTo, std::optional<std::string>("orig@x"));
        QCOMPARE(back.references, (std::vector<std::string>{"first@x", "orig@x"}));
        QCOMPARE(back.attachments.size(), 1u);
        QCOMPARE(back.attachments.front(), draft.attachments.front());
        QCOMPARE(back.remindDays, std::int64_t(7));
        // The reply thread and the quoted original are not rebuilt; the tie to the conversation is
        // kept by inReplyTo and references above.
        QVERIFY(back.edited && back.includeQuote && !back.replyThread && !back.quoted);
        // The HTML part comes back as the composer's styled text.
        QVERIFY(back.rich);
        const auto runs = decode(*back.rich);
        QVERIFY(runs);
        // The plain body would match even if the formatting were lost, so this looks for a run
        // that both is bold and contains the word.
        QVERIFY(std::any_of(runs->begin(), runs->end(),
                            [](const RichRun& r) { return r.bold && r.text.find("bold") != std::string::npos; }));
    }

    void anEntryTheSchedulerHoldsIsLeftAloneByEveryOperation() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        settleScheduler(f);
        const double at = AppModelFixture::start + day;
        model.sendLater(draftFor(model, "ann@example.com", "Going out", "Now"), Date{at});
        drain();
        const ScheduledMessage entry = model.scheduled().front();
        // The claim is taken directly on the store, as the scheduler would take it, and must
        // succeed here for the refusals below to mean anything.
        QVERIFY(f.store->beginSending(entry.id));  // the scheduler is sending it right now
        // The count is kept to catch editScheduled opening a draft of a message that is already on
        // its way, which would invite a second copy.
        const std::size_t drafts = model.drafts().size();

        // Three operations are tried in a row on the claimed entry. None may move its time,
        // release it or open it for editing.
        model.reschedule(entry, Date{at + day});
        model.sendScheduledNow(entry);
        model.editScheduled(entry);
        drain();
        QCOMPARE(model.drafts().size(), drafts);
        // The toast from scheduling may still be up or may be gone; another text would mean that
        // one of the three had reported something.
        QVERIFY(!model.toast() || model.toast()->text.starts_with("Scheduled for "));
        // Deleting cannot stop it, and says so rather than report it deleted.
        model.deleteScheduled(entry);
        drain();
        QCOMPARE(QString::fromStdString(model.toast()->text),
                 QStringLiteral("Couldn't delete: the message is already being sent."));
        QVERIFY(model.toast()->isError);
        // Still there, at its time, and still claimed: it is sent once, never twice.
        const auto outbox = f.store->scheduledMessages();
        QCOMPARE(outbox.size(), 1u);
        QCOMPARE(outbox.front().sendAt, Date{at});
        // A second claim is refused while the first stands, so this shows that none of the four
        // operations released the entry.
        QVERIFY(!f.store->beginSending(entry.id));
        QVERIFY(f.store->scheduledContent(entry.id));
    }

    void rescheduleAndSendNowMakeAFailedEntryWaitAgain() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        settleScheduler(f);
        model.sendLater(draftFor(model, "ann@example.com", "Retry me", "x"), Date{AppModelFixture::start + day});
        drain();
        // The id is copied because the list is read again after store changes, and a reference
        // into it would not last.
        const std::string id = model.scheduled().front().id;
        QVERIFY(f.store->beginSending(id));
        // Ending an attempt with a text marks the entry as failed and leaves it in the outbox,
        // where the user can act on it.
        f.store->endSending(id, std::string("Mailbox full"));
        drain();
        QCOMPARE(model.scheduled().front().error, std::optional<std::string>("Mailbox full"));

        const double later = AppModelFixture::start + 2 * day;
        // This form takes the id and a QDateTime instead of the entry and a Date. A new time also
        // clears the error, so the entry waits like a fresh one.
        model.reschedule(QString::fromStdString(id), QDateTime::fromSecsSinceEpoch(static_cast<qint64>(later)));
        drain();
        QCOMPARE(model.scheduled().size(), 1u);
        QCOMPARE(model.scheduled().front().sendAt, Date{later});
        QVERIFY(!model.scheduled().front().error);
        QVERIFY(!model.toast() || model.toast()->text.starts_with("Scheduled for "));

        // Rescheduling cleared the error, so the failure is put back to let sending now start from
        // a failed entry too.
        f.store->endSending(id, std::string("Mailbox full"));
        drain();
        model.sendScheduledNow(model.scheduled().front());
        drain();
        // Sending now is a reschedule to the present moment of the fixture's clock, with the error
        // cleared.
        QCOMPARE(f.store->scheduledMessages().front().sendAt, f.time->now());
        QVERIFY(!f.store->scheduledMessages().front().error);
    }

    // Past its time, an attempt that did not go out is told at once, with the reason; while
    // the message is tried again the user is not told again.
    void aMessageThatHasNotGoneOutIsToldOnceWithTheReason() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        settleScheduler(f);
        model.sendLater(draftFor(model, "ann@example.com", "Quarterly report", "x"), Date{AppModelFixture::start + 60});
        drain();
        const std::string id = model.scheduled().front().id;
        const std::string refused = "The mail server \u201Csmtp.example.com\u201D refused the connection on port 587.";
        QVERIFY(f.store->beginSending(id));
        // Releasing with a reason differs from ending with an error: the entry goes back to
        // waiting, and the reason is kept under retrying rather than under error.
        f.store->releaseSending(id, refused);
        drain();
        QCOMPARE(model.scheduled().front().retrying, std::optional<std::string>(refused));
        QVERIFY(model.toast() && model.toast()->isError);
        QCOMPARE(QString::fromStdString(model.toast()->text),
                 QString::fromStdString("\u201cQuarterly report\u201d has not gone out yet: " + refused +
                                        " It is tried again every minute."));

        // Another toast replaces the first as a marker. If the second attempt were told as well,
        // this text would be gone at the end.
        model.show("Something else");
        QVERIFY(f.store->beginSending(id));
        f.store->releaseSending(id, std::string("The mail server closed the connection."));
        drain();
        // The entry takes the newest reason although no toast repeats it, so the list stays
        // current while the user is left in peace.
        QCOMPARE(model.scheduled().front().retrying, std::optional<std::string>("The mail server closed the connection."));
        QCOMPARE(model.toast()->text, std::string("Something else"));
    }

    void deletingRemovesTheEntryAndItsMessage() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        model.sendLater(draftFor(model, "ann@example.com", "Never mind", "x"), Date{AppModelFixture::start + day});
        drain();
        const std::string id = model.scheduled().front().id;
        model.deleteScheduled(QString::fromStdString(id));
        drain();
        QVERIFY(model.scheduled().empty());
        // The stored message goes together with its entry; otherwise its content would stay behind
        // with nothing in the list pointing to it.
        QVERIFY(!f.store->scheduledContent(id));
        QCOMPARE(QString::fromStdString(model.toast()->text), QStringLiteral("Scheduled message deleted"));
        QVERIFY(!model.toast()->isError);
    }

    // ---- follow-up reminders ----------------------------------------------------------

    void aReminderGoesOnTheUsersNewestMessageWithAnID() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        // The thread has a question from five days ago, the user's answer from three days ago and
        // a later message of theirs from yesterday. The reminder must settle on the middle one.
        f.insert(FolderRole::inbox, 1, {.messageID = "ask@x", .subject = "Budget", .date = AppModelFixture::start - 5 * day});
        // The user's answer, written with the address in capitals…
        const auto mine = f.insert(FolderRole::sent, 1,
                                   {.messageID = "mine@x", .subject = "Re: Budget", .from = "Me <ME@Example.com>",
                                    .to = "Ann <ann@example.com>", .cc = "bob@example.com", .references = "<ask@x>",
                                    .date = AppModelFixture::start - 3 * day});
        // …and a newer one of theirs without a Message-ID, which a reply could not name.
        f.insert(FolderRole::sent, 2,
                 {.subject = "Re: Budget", .from = "me@example.com", .to = "ann@example.com",
                  .references = "<ask@x> <mine@x>", .date = AppModelFixture::start - day});
        AppModel& model = f.makeModel();
        f.reload();
        const auto thread = f.store->thread("A", mine.threadKey);
        QVERIFY(thread);
        // The count confirms that the references joined all three into one thread; without that
        // the choice between the user's two messages would not be tested.
        QCOMPARE(thread->messageCount, std::int64_t(3));

        model.remindIfNoReply(*thread, 3);
        drain();
        // The days count from now and not from the sending. The message was sent three days ago,
        // so counting three days from then would make the reminder due at once.
        const double due = AppModelFixture::start + 3 * day;
        QCOMPARE(QString::fromStdString(model.toast()->text), QString::fromStdString("Reminder set for " + full(due)));
        QVERIFY(!model.toast()->isError);
        QCOMPARE(model.followUps().size(), 1u);  // read again after the store's change
        const FollowUp& reminder = model.followUps().front();
        // The user's capitalised address still counts as theirs, and the newer message is passed
        // over because it has no id by which a reply could be recognised.
        QCOMPARE(reminder.messageID, std::string("mine@x"));
        QCOMPARE(reminder.subject, std::string("Re: Budget"));
        // Recipients from To and Cc form one list in that order; an address without a name keeps
        // an empty name.
        QCOMPARE(reminder.to, (std::vector<Address>{{"Ann", "ann@example.com"}, {"", "bob@example.com"}}));
        QCOMPARE(reminder.sent, Date{AppModelFixture::start - 3 * day});
        QCOMPARE(reminder.due, Date{due});
        QVERIFY(!reminder.notified);
        QVERIFY(model.followUpTimerRunning());

        // Asked again, the message keeps one reminder, with the new time.
        model.remindIfNoReply(*thread, 1);
        drain();
        QCOMPARE(model.followUps().size(), 1u);
        // The second request asks for one day instead of three. The new time wins even though it
        // is earlier, and the count stays at one.
        QCOMPARE(model.followUps().front().due, Date{AppModelFixture::start + day});
    }

    void aReminderTheStoreCannotKeepIsReportedAsAFailure() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto mine = f.insert(FolderRole::sent, 1,
                                   {.messageID = "mine@x", .subject = "Offer", .from = "me@example.com",
                                    .to = "ann@example.com"});
        const auto database = std::filesystem::path(f.dir.path().toStdString()) / "store" / "nimbra.sqlite";
        const std::string sql = "CREATE TRIGGER refuse BEFORE INSERT ON followups BEGIN SELECT RAISE(ABORT, 'disk full'); END;";
        // The trigger goes in through the sqlite3 command-line program, which has to be installed
        // where the test runs. A result other than 0 ends the test here, before the model is
        // involved.
        QCOMPARE(std::system(("sqlite3 -batch '" + database.string() + "' \"" + sql + "\"").c_str()), 0);
        AppModel& model = f.makeModel();
        f.reload();
        model.remindIfNoReply(*f.store->thread("A", mine.threadKey), 3);
        drain();
        QVERIFY(model.toast()->isError);
        // The beginning of the text is compared, as the rest carries the reason passed up from the
        // store.
        QVERIFY(model.toast()->text.starts_with("Could not set the reminder: "));
        QVERIFY(f.store->followUps().empty());
    }

    // When the other side has answered the user's last message, no reminder exists and
    // the toast says so instead of naming a time.
    void aConversationAlreadyAnsweredGetsNoReminder() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto mine = f.insert(FolderRole::sent, 1,
                                   {.messageID = "mine@x", .subject = "Offer", .from = "me@example.com",
                                    .to = "ann@example.com", .date = AppModelFixture::start - 2 * day});
        // The answer names mine@x in its references and is a day newer than the user's message, so
        // nothing is left to wait for.
        f.insert(FolderRole::inbox, 2,
                 {.messageID = "reply@x", .subject = "Re: Offer", .from = "Ann <ann@example.com>",
                  .to = "me@example.com", .references = "<mine@x>", .date = AppModelFixture::start - day});
        AppModel& model = f.makeModel();
        f.reload();
        const auto thread = f.store->thread("A", mine.threadKey);
        QVERIFY(thread);
        QCOMPARE(thread->messageCount, std::int64_t(2));
        model.remindIfNoReply(*thread, 3);
        drain();
        QCOMPARE(QString::fromStdString(model.toast()->text),
                 QStringLiteral("No reminder set: your last message in this conversation already has a reply."));
        // This is an ordinary notice and not an error: the request was understood, and the reply
        // it would have watched for is already there.
        QVERIFY(!model.toast()->isError);
        QVERIFY(f.store->followUps().empty());
        QVERIFY(model.followUps().empty());
    }

    void aConversationWithOnlyIncomingMailGetsNoReminder() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto m = f.insert(FolderRole::inbox, 1, {.messageID = "in@x", .subject = "News"});
        AppModel& model = f.makeModel();
        f.reload();
        // This form takes the thread's ID. With no message from the user in the thread there is
        // nothing to attach a reminder to, and this time the toast is an error.
        model.remindIfNoReply(QString::fromStdString(*f.threadID(m)), 3);
        drain();
        QCOMPARE(QString::fromStdString(model.toast()->text),
                 QStringLiteral("You haven't sent anything in this conversation yet."));
        QVERIFY(model.toast()->isError);
        QVERIFY(f.store->followUps().empty());
    }

    void openingAReminderShowsItsConversationOrSaysItHasNotSynced() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto sent = f.insert(FolderRole::sent, 1,
                                   {.messageID = "mine@x", .subject = "Proposal", .from = "me@example.com",
                                    .to = "ann@example.com"});
        const auto here = f.store->addFollowUp("A", "mine@x", "Proposal", {{"", "ann@example.com"}},
                                               Date{AppModelFixture::start - day}, Date{AppModelFixture::start + day});
        // No stored message has the id other@x, so this reminder is known while its conversation
        // is not.
        const auto elsewhere = f.store->addFollowUp("A", "other@x", "Elsewhere", {},
                                                    Date{AppModelFixture::start - day}, Date{AppModelFixture::start + day});
        AppModel& model = f.makeModel();
        f.await([&](auto done) { model.refreshOutbox(done); });

        // The reminder holds a Message-ID and no thread key, so opening it means finding the
        // message first and then its thread.
        model.openFollowUp(QString::fromStdString(here.id));
        drain();
        QCOMPARE(model.selectedThreadID(), f.threadID(sent));
        QCOMPARE(model.threads().size(), 1u);
        QVERIFY(model.mailbox() == Mailbox::opened(*model.selectedThread()));
        QCOMPARE(model.conversation().size(), 1u);

        // The reminder itself is passed this time, not its id. Its message cannot be found, so an
        // error toast points to Sent.
        model.openFollowUp(elsewhere);
        drain();
        QCOMPARE(QString::fromStdString(model.toast()->text),
                 QStringLiteral("That message hasn't synced to this computer yet. Open Sent to find it."));
        QVERIFY(model.toast()->isError);
        QCOMPARE(f.store->followUps().size(), 2u);  // opening changes no reminder
    }

    void theTimerWaitsAtLeastASecondForAReminderAboutToFallDue() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        // Due at 0.2 s, the usual half second of delay would fire the timer at 0.7 s. The
        // one-second minimum overrides that, so nothing is announced at 0.95 s and the reminder
        // appears by 1.05 s.
        f.store->addFollowUp("A", "mine@x", "Soon", {}, Date{AppModelFixture::start - day},
                             Date{AppModelFixture::start + 0.2});
        AppModel& model = f.makeModel();
        f.await([&](auto done) { model.refreshOutbox(done); });
        f.time->advance(0.95);  // past the due moment and its half second, not yet a second
        drain();
        QVERIFY(f.notes.empty());
        f.time->advance(0.1);
        drain();
        QCOMPARE(f.notes.size(), 1u);
    }

    void aDueReminderIsAnnouncedAndSnoozingAnnouncesItAgainWhileDismissingEndsIt() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.store->addFollowUp("A", "mine@x", "Proposal", {{"Ann", "ann@example.com"}},
                             Date{AppModelFixture::start - day}, Date{AppModelFixture::start + 10});
        AppModel& model = f.makeModel();
        f.await([&](auto done) { model.refreshOutbox(done); });
        QVERIFY(f.notes.empty());
        // This lands exactly on the timer: due at 10 s plus the half second of delay.
        f.time->advance(10.5);
        drain();
        QCOMPARE(f.notes.size(), 1u);
        QCOMPARE(f.notes[0].title, QStringLiteral("No reply from Ann"));
        // The announcement and the stored flag are separate steps. The flag is waited for in the
        // store, and the drain() after it lets the model read the reminder again.
        QTRY_VERIFY_WITH_TIMEOUT(f.store->followUps().front().notified, qtHangGuardMs);
        drain();
        QVERIFY(model.followUps().front().notified);

        // Snoozing clears the notified flag; left set, the reminder would count as already told
        // and stay silent on its new day.
        model.snoozeFollowUp(QString::fromStdString(model.followUps().front().id), 1);
        drain();
        QVERIFY(!model.followUps().front().notified);
        // The new time counts from now, 10.5 s after the start, and not from the old due moment at
        // 10 s.
        QCOMPARE(model.followUps().front().due, Date{f.time->now().secondsSince1970 + day});
        QVERIFY(model.followUpTimerRunning());
        f.time->advance(day + 0.5);
        drain();
        QCOMPARE(f.notes.size(), 2u);

        // Dismissing deletes the reminder from the store rather than marking it, and with no other
        // reminder waiting the timer stops.
        model.dismissFollowUp(model.followUps().front());
        drain();
        QVERIFY(model.followUps().empty());
        QVERIFY(f.store->followUps().empty());
        QVERIFY(!model.followUpTimerRunning());
        // Ten days are far beyond the snooze, so a timer or reminder that had survived the
        // dismissal would show up as a third notification.
        f.time->advance(10 * day);
        drain();
        QCOMPARE(f.notes.size(), 2u);
    }
};

QTEST_MAIN(AppModelOutboxTest)
#include "app_model_outbox_test.moc"
