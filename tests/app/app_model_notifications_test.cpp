// The core's notifications as the model answers them, the outbox with its follow-up
// reminders and their timer, the saved daily brief and the manual refresh.
#include <QtTest>

#include "../support/Eventually.h"
#include "model/Notifications.h"
#include "platform/NotificationCenter.h"
#include "support/AppModelFixture.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

// Drives the model from outside and compares its visible state with what the user should be told.
// A test posts a core notification, or writes rows and settings to the store, then lets the queued
// work run with drain() or f.await before reading toasts, status and saved state from the model.
// System notifications and new-mail batches are recorded by the fixture in f.notes and
// f.announced. Stored rows are written before the model that should load them is made. The timer
// tests step the fixture's clock, so their limits are exact fractions of a second.
class AppModelNotificationsTest : public QObject {
    Q_OBJECT
private slots:
    void outboxNotificationsShowToastsAndSystemNotifications() {
        AppModelFixture f;
        AppModel& model = f.makeModel();
        ScheduledMessage sent;
        sent.id = "s1";
        // The entry has an id but no subject, so the toast has to fall back to "(no subject)"
        // between the quotation marks.
        NotificationCenter::defaultCenter().post(std::string(nimbraOutboxChanged), std::nullopt,
                                                 {{std::string(notificationKeySent), sent}});
        // The model's answer is read after the queued events have run; before this the toast may
        // not be there to dereference.
        drain();
        QCOMPARE(QString::fromStdString(model.toast()->text), QStringLiteral("Sent \u201c(no subject)\u201d"));
        // A successful send stays inside the app: it gives a toast but leaves no system
        // notification.
        QVERIFY(f.notes.empty());

        ScheduledMessage failed;
        failed.id = "s2";
        // The sent key carries a string where a ScheduledMessage is expected. Such a value has to
        // be passed over, so the failure in the same notification still decides the toast.
        NotificationCenter::defaultCenter().post(std::string(nimbraOutboxChanged), std::nullopt,
                                                 {{std::string(notificationKeyFailed), failed},
                                                  {std::string(notificationKeySent), std::string("wrong type")}});
        drain();
        QVERIFY(model.toast()->isError);
        QCOMPARE(model.toast()->text,
                 std::string("A scheduled message could not be sent. See Scheduled in the sidebar."));
        QCOMPARE(f.notes.size(), 1u);
        // The fields are title, body and identifier. The identifier is derived from the entry:
        // "s2" becomes "scheduled-s2", which ties the notification to one outbox entry.
        QCOMPARE(f.notes.front(), (Recorded{"Scheduled message not sent", "", "scheduled-s2"}));
    }

    void workTheServerRefusedIsToldInAnErrorToast() {
        // A move given up after its last refusal, and a scheduled send whose Sent copy had
        // no place: the row coming back or the send succeeding must not be all the user sees.
        AppModelFixture f;
        AppModel& model = f.makeModel();
        const std::string givenUp = "Couldn\u2019t move to Archive on the server, so the messages are back where they "
                                    "were. The mail server refused the request: Permission denied";
        // The text under notificationKeyError reaches the user word for word; the model adds no
        // prefix of its own.
        NotificationCenter::defaultCenter().post(std::string(nimbraOperationFailed), std::string("A"),
                                                 {{std::string(notificationKeyError), givenUp}});
        drain();
        QVERIFY(model.toast() && model.toast()->isError);
        QCOMPARE(model.toast()->text, givenUp);

        ScheduledMessage sent;
        sent.id = "s3";
        // The entry is reported as sent, yet the extra error turns the toast into an error with
        // that text instead of the usual "Sent" line.
        NotificationCenter::defaultCenter().post(
            std::string(nimbraOutboxChanged), std::nullopt,
            {{std::string(notificationKeySent), sent}, {"sentCopyError", std::string(SendOutcome::noSentFolder)}});
        drain();
        QVERIFY(model.toast()->isError);
        QCOMPARE(model.toast()->text, std::string(SendOutcome::noSentFolder));
    }

    void newMailGoesToTheNotchFirstAndTheRestIsAnnounced() {
        AppModelFixture f;
        AppModel& model = f.makeModel();
        (void)model;
        // Three summaries with the ids 1 to 3 stand for one batch of new mail.
        std::vector<MessageSummary> messages(3);
        for (int i = 0; i < 3; ++i) messages[static_cast<std::size_t>(i)].id = i + 1;
        NotificationCenter::defaultCenter().post(std::string(nimbraNewMail), std::string("A"),
                                                 {{std::string(notificationKeyMessages), messages}});
        // This second notification has no messages with it and must announce nothing. One batch of
        // three is therefore expected below, not two batches.
        NotificationCenter::defaultCenter().post(std::string(nimbraNewMail), std::string("A"));
        drain();
        QCOMPARE(f.announced.size(), 1u);
        QCOMPARE(f.announced.front().size(), 3u);
    }

    void syncStatusWithAnAccountInTroubleStartsNothing() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        f.service->start();  // the account's server is a closed port: it goes offline
        // The connection attempt runs in real time, so this waits with the hang guard. The
        // emptiness check comes first because at("A") throws while no state is recorded.
        QTRY_VERIFY_WITH_TIMEOUT(!f.service->states().empty() &&
                                     f.service->states().at("A").kind == SyncState::Kind::offline, qtHangGuardMs);
        NotificationCenter::defaultCenter().post(std::string(nimbraSyncStatusChanged), std::string("A"));
        drain();
        QCOMPARE(model.syncStates().at("A").kind, SyncState::Kind::offline);
        // An account that went offline has not completed a sync, so there is no update time and
        // the status line reads "Offline" instead of "Updated".
        QVERIFY(!model.lastUpdated());
        QCOMPARE(QString::fromStdString(model.statusLine()), QStringLiteral("Offline"));
        // The detail opens with the account's address, which tells the user which account the
        // reason belongs to.
        QVERIFY(model.statusDetail()->starts_with("me@example.com: "));
        f.service->stop();
    }

    void dueRemindersAreAnnouncedOnceAndTheTimerWaitsForTheNext() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const double now = AppModelFixture::start;
        // The reminders are due 10 seconds ago, in 10 seconds and in an hour. Their recipients
        // also cover three titles: a bare address, a name, and "anyone" for an empty list.
        f.store->addFollowUp("A", "a@x", "Due already", {{"", "bob@example.com"}}, Date{now - 100}, Date{now - 10});
        f.store->addFollowUp("A", "b@x", "Due soon", {{"Carol", "carol@example.com"}}, Date{now - 100}, Date{now + 10});
        f.store->addFollowUp("A", "c@x", "Due later", {}, Date{now - 100}, Date{now + 3600});
        AppModel& model = f.makeModel();
        // One refresh reads the reminders, announces the one already due and sets the timer for
        // the next.
        f.await([&](auto done) { model.refreshOutbox(done); });
        QCOMPARE(f.notes.size(), 1u);
        QCOMPARE(f.notes[0].title, QStringLiteral("No reply from bob@example.com"));
        QCOMPARE(f.notes[0].body, QStringLiteral("Due already"));
        QVERIFY(f.notes[0].id.startsWith(QStringLiteral("followup-")));
        QVERIFY(model.followUpTimerRunning());

        // At 10.4 s the second reminder is past its due moment of 10 s, but the timer fires half a
        // second after it, at 10.5 s.
        f.time->advance(10.4);
        drain();
        QCOMPARE(f.notes.size(), 1u);
        f.time->advance(0.2);  // 0.5 s after the due moment
        drain();
        QCOMPARE(f.notes.size(), 2u);
        QCOMPARE(f.notes[1].title, QStringLiteral("No reply from Carol"));
        QVERIFY(model.followUpTimerRunning());

        // The clock now stands at 3610.6 s, past the last reminder. With none left to wait for,
        // the timer stops; a count of three also shows that the earlier ones were not announced
        // again.
        f.time->advance(3600);
        drain();
        QCOMPARE(f.notes.size(), 3u);
        QCOMPARE(f.notes[2].title, QStringLiteral("No reply from anyone"));
        QVERIFY(!model.followUpTimerRunning());
    }

    void savedBriefIsRestoredOnTheSameDayWithItsLivingSources() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto kept = f.insert(FolderRole::inbox, 1, {.messageID = "k@x", .subject = "Kept"});
        // The brief is restored because this day matches the day of the fixture's clock; the next
        // test saves the day before and gets nothing.
        f.store->setSetting("brief.day", "2023-11-14");
        f.store->setSetting("brief.text", "Two things need you today.");
        // The sources are rows of handle, account and thread key, all as strings. Row "1" is good,
        // "2" names a thread that does not exist, "x" is no number, and "+3" is read as 3. Two
        // rows survive, with handles 1 and 3: the gap is not closed by renumbering.
        f.store->setSetting("brief.sources", R"([["1","A",")" + kept.threadKey +
                                                 R"("],["2","A","gone"],["x","A",")" + kept.threadKey +
                                                 R"("],["+3","A",")" + kept.threadKey + R"("]])");
        AppModel& model = f.makeModel();
        f.await([&](auto done) { model.loadSavedBrief(done); });
        QVERIFY(model.brief());
        QCOMPARE(*model.brief()->answer, std::string("Two things need you today."));
        QCOMPARE(model.brief()->question, std::string("Daily brief"));
        QCOMPARE(model.brief()->sources.size(), 2u);
        QCOMPARE(model.brief()->sources[0].handle, 1);
        QCOMPARE(model.brief()->sources[1].handle, 3);
    }

    void briefOfAnotherDayOrWithBrokenSources() {
        {
            AppModelFixture f;
            f.store->setSetting("brief.day", "2023-11-13");
            f.store->setSetting("brief.text", "Yesterday");
            AppModel& model = f.makeModel();
            f.await([&](auto done) { model.loadSavedBrief(done); });
            QVERIFY(!model.brief());
        }
        {
            AppModelFixture f;
            f.store->setSetting("brief.day", "2023-11-14");
            f.store->setSetting("brief.text", "Today");
            // Unreadable sources cost the brief its sources but not its text.
            f.store->setSetting("brief.sources", "not json");
            AppModel& model = f.makeModel();
            f.await([&](auto done) { model.loadSavedBrief(done); });
            QVERIFY(model.brief());
            QVERIFY(model.brief()->sources.empty());
        }
    }

    void forcedAIRequestsWithoutAnAssistantSayItIsNotSetUp() {
        AppModelFixture f;
        AppModel& model = f.makeModel();
        // Without force the call stays silent when no assistant is set up; the forced call below
        // has to explain itself.
        model.runTriageIfNeeded(false);
        QVERIFY(!model.toast());
        model.runTriageIfNeeded(true);
        QCOMPARE(QString::fromStdString(model.toast()->text),
                 QStringLiteral("Tandor AI is not set up yet. Open Settings \u2192 Tandor AI."));
        QVERIFY(model.toast()->isError);
    }

    void manualRefreshRunsOnceAndLastsAtLeastItsFirstPause() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        const Date started = f.time->now();
        QSignalSpy refreshing(&model, &AppModel::isRefreshingChanged);
        model.refresh();
        // The second call comes while the first refresh is running and is absorbed, so the spy
        // counts one change, not two or more.
        model.refresh();
        QCOMPARE(refreshing.count(), 1);
        QVERIFY(model.isSyncing());
        drain();
        // The refreshing state lasts 0.9 s: it still holds at 0.89 s and has ended at 0.91 s.
        f.time->advance(0.89);
        QVERIFY(model.isRefreshing());
        f.time->advance(0.02);
        QVERIFY(!model.isRefreshing());
        QCOMPARE(refreshing.count(), 2);
        // The update time is the moment the pause ended, 0.9 s after the start, and not the 0.91 s
        // the clock shows by now.
        QCOMPARE(model.lastUpdated(), std::optional<Date>(started.adding(0.9)));
        QVERIFY(QString::fromStdString(model.statusLine()).startsWith(QStringLiteral("Updated ")));
    }
};

QTEST_MAIN(AppModelNotificationsTest)
#include "app_model_notifications_test.moc"
