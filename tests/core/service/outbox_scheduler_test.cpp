/*
 * Tests how scheduled messages come due, fail, are taken back and get a new time, without sending
 * anything. The scheduler works in the background on the fixture's clock, so a test schedules an
 * entry, calls settle(), advances the clock and polls with eventually(). Other tests write entries
 * straight to the store and use beginSending() and endSending() to reach states that a real send
 * would leave behind. Failures are checked twice over: as the error kept with the entry and as the
 * notification posted for it.
 */
#include <gtest/gtest.h>

#include <any>
#include <filesystem>

#include "support/ServiceFixture.h"

namespace nimbra {
namespace {

using testing::eventually;
using testing::ServiceTest;

// Compared word for word with the stored error, so a new wording in the service has to be repeated
// here.
const char* const quitText = "Tandor quit while sending this. Check your Sent folder before sending it again.";

// Remembers the "sent" and "failed" entries the service posts.
class OutboxPosts {
public:
    OutboxPosts()
        : registration_(NotificationCenter::defaultCenter(), std::string(nimbraOutboxChanged),
                        [this](const Notification& n) {
                            // Posts can arrive while the test thread is reading, so both sides
                            // take the lock. A notification with neither key adds nothing.
                            std::lock_guard lock(mutex_);
                            for (const auto& key : {notificationKeySent, notificationKeyFailed})
                                if (auto it = n.userInfo.find(std::string(key)); it != n.userInfo.end())
                                    posts_.emplace_back(std::string(key),
                                                        std::any_cast<ScheduledMessage>(it->second));
                        }) {}
    // Returns a copy made under the lock, so the caller can look through it while more entries
    // arrive.
    std::vector<std::pair<std::string, ScheduledMessage>> posts() const {
        std::lock_guard lock(mutex_);
        return posts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, ScheduledMessage>> posts_;
    // Declared last, so it is destroyed first: the observer is gone before the list and the mutex
    // that its callback uses.
    ObserverRegistration registration_;
};

class OutboxScheduler : public ServiceTest {
protected:
    // Tells three states apart: no value for an entry without an error, the error's text, or
    // "missing" when there is no such entry. A deleted entry therefore can't pass for a healthy
    // one.
    std::optional<std::string> errorOf(const std::string& id) {
        for (const auto& e : store->scheduledMessages())
            if (e.id == id) return e.error;
        return "missing";
    }
    bool exists(const std::string& id) {
        for (const auto& e : store->scheduledMessages())
            if (e.id == id) return true;
        return false;
    }
    // Waits until the scheduler has gone to sleep or ended.
    void settle() {
        // Call this before advancing the clock; otherwise the time may pass before the scheduler
        // has begun to wait for it. A failed assertion here leaves only this helper, and the test
        // goes on.
        ASSERT_TRUE(eventually([&] { return clock->sleepers() > 0 || !service->schedulerRunning(); }));
    }

    OutboxPosts posts;
};

TEST_F(OutboxScheduler, AnEntryOfARemovedAccountFailsAtItsTime) {
    // Scheduling for an unknown account is accepted; the account is looked up only when the entry
    // comes due.
    const auto entry = service->schedule(outgoing(), "gone", Date{start + 3600}, 0);
    settle();
    EXPECT_TRUE(service->schedulerRunning());
    EXPECT_EQ(errorOf(entry.id), std::nullopt);  // not before its time
    clock->advance(3600);
    ASSERT_TRUE(eventually([&] { return errorOf(entry.id).has_value(); }));
    EXPECT_EQ(errorOf(entry.id), std::string(MailService::accountRemoved));
    // The failure is kept before it is announced.
    ASSERT_TRUE(eventually([&] { return posts.posts().size() == 1u; }));
    EXPECT_EQ(posts.posts()[0].first, "failed");
    EXPECT_EQ(posts.posts()[0].second, entry);
    // Nothing else waits, so the scheduler ends by itself.
    EXPECT_TRUE(eventually([&] { return !service->schedulerRunning(); }));
}

TEST_F(OutboxScheduler, AnAccountWithoutARunningSessionIsTriedAgainNotFailed) {
    // The entry is already due, but the test never started the service, so A has no session. That
    // can change, unlike a removed account, so the entry must go back to waiting with no error and
    // no post.
    const auto entry = service->schedule(outgoing(), "A", Date{start - 10}, 0);
    settle();
    EXPECT_EQ(errorOf(entry.id), std::nullopt);
    EXPECT_EQ(store->dueScheduled(clock->now()).size(), 1u);  // released, due again
    EXPECT_TRUE(posts.posts().empty());
    EXPECT_TRUE(service->schedulerRunning());
}

TEST_F(OutboxScheduler, UnreadableContentFailsTheEntry) {
    const auto entry = service->schedule(outgoing(), "A", Date{start + 60}, 0);
    // The entry's row and its content are stored apart, and only the content is removed. The 60
    // seconds ahead leave time to do this before the scheduler reads the file.
    std::filesystem::remove(dir.path() / "messages" / "scheduled" / (entry.id + ".json"));
    settle();
    clock->advance(60);
    ASSERT_TRUE(eventually([&] { return errorOf(entry.id).has_value(); }));
    EXPECT_EQ(errorOf(entry.id), std::string(MailService::unreadableMessage));
}

TEST_F(OutboxScheduler, SendsInterruptedByAQuitAreHeldOnceAndNeverSent) {
    const auto interrupted = store->schedule(outgoing("Crashed"), "A", Date{start - 60}, 0);
    ASSERT_TRUE(store->beginSending(interrupted.id));  // the previous run died while sending
    // A new service on the same store plays the next launch. Holding interrupted sends happens on
    // a service's first scheduler start, so the old object would not do.
    makeService();
    service->restartScheduler();
    ASSERT_TRUE(eventually([&] { return errorOf(interrupted.id).has_value(); }));
    EXPECT_EQ(errorOf(interrupted.id), std::string(quitText));

    // Later restarts leave a send that is under way alone.
    const auto busy = store->schedule(outgoing("Busy"), "A", Date{start + 600}, 0);
    // This send belongs to the running service, so neither of the next two calls may mistake it
    // for one left over from a quit.
    ASSERT_TRUE(store->beginSending(busy.id));
    service->restartScheduler();
    service->reconnect();
    settle();
    EXPECT_EQ(errorOf(busy.id), std::nullopt);
}

TEST_F(OutboxScheduler, TakingBackAndReschedulingNeverTouchAnEntryBeingSent) {
    const auto entry = store->schedule(outgoing(), "A", Date{start + 600}, 0);
    ASSERT_TRUE(store->beginSending(entry.id));
    EXPECT_EQ(service->cancelScheduled(entry.id), std::nullopt);
    EXPECT_TRUE(exists(entry.id));
    EXPECT_EQ(service->reschedule(entry.id, clock->now()), Store::RescheduleOutcome::beingSent);
    // The entry was set for 600 seconds and this asks about 10,000, so its time has passed. It is
    // left out because it is being sent, which keeps it from being picked up twice.
    EXPECT_TRUE(store->dueScheduled(Date{start + 10'000}).empty());
    EXPECT_EQ(service->reschedule("no-such-entry", clock->now()), Store::RescheduleOutcome::missing);
}

TEST_F(OutboxScheduler, TakingBackReturnsTheContentOfWaitingAndFailedEntries) {
    const auto message = outgoing("Take me back");
    const auto waiting = store->schedule(message, "A", Date{start + 600}, 0);
    EXPECT_EQ(service->cancelScheduled(waiting.id), message);
    EXPECT_FALSE(exists(waiting.id));

    const auto failed = store->schedule(message, "A", Date{start + 600}, 0);
    ASSERT_TRUE(store->beginSending(failed.id));
    // Ending a send with an error text turns the entry into a failed one, which can be taken back
    // like a waiting one.
    store->endSending(failed.id, "Sign-in failed: no");
    EXPECT_EQ(service->cancelScheduled(failed.id), message);
    EXPECT_FALSE(exists(failed.id));

    const auto unreadable = store->schedule(message, "A", Date{start + 600}, 0);
    std::filesystem::remove(dir.path() / "messages" / "scheduled" / (unreadable.id + ".json"));
    // Taking back what can't be read keeps the entry, with the reason, for the user to see;
    // deleting still removes it.
    EXPECT_THROW(service->cancelScheduled(unreadable.id), MailError);
    EXPECT_TRUE(exists(unreadable.id));
    EXPECT_EQ(errorOf(unreadable.id), "The scheduled message could not be read.");
    EXPECT_TRUE(service->deleteScheduled(unreadable.id));
    EXPECT_FALSE(exists(unreadable.id));
    // A second delete finds nothing and says so by returning false.
    EXPECT_FALSE(service->deleteScheduled(unreadable.id));
}

TEST_F(OutboxScheduler, ReschedulingAFailedEntryMakesItDueAgain) {
    const auto entry = store->schedule(outgoing(), "A", Date{start + 600}, 0);
    ASSERT_TRUE(store->beginSending(entry.id));
    store->endSending(entry.id, "The mail server refused the request: 554");
    // A new time also clears the old error; with the error still set, the entry would go on
    // showing as failed. The next date shows that it is waiting again.
    EXPECT_EQ(service->reschedule(entry.id, Date{start + 1200}), Store::RescheduleOutcome::rescheduled);
    EXPECT_EQ(errorOf(entry.id), std::nullopt);
    EXPECT_EQ(store->nextScheduledDate(), Date{start + 1200});
}

TEST_F(OutboxScheduler, SendingNeedsARunningSession) {
    try {
        service->send(outgoing(), "A", 3);
        FAIL() << "no session runs";
    } catch (const MailError& e) {
        EXPECT_STREQ(e.what(), MailService::notConnected);
    }
    // The refusal has to come before a follow-up is recorded, or the user would be reminded of a
    // message that never left.
    EXPECT_TRUE(store->followUps().empty());
}

TEST_F(OutboxScheduler, StopEndsTheScheduler) {
    // An entry an hour away keeps the scheduler asleep, since with nothing waiting it would end by
    // itself and stop() would have nothing to prove.
    service->schedule(outgoing(), "A", Date{start + 3600}, 0);
    settle();
    service->stop();
    // Checked without polling, so stop() must have ended the scheduler by the time it returns.
    EXPECT_FALSE(service->schedulerRunning());
}

}  // namespace
}  // namespace nimbra
