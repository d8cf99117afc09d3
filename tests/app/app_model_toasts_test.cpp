// Toasts: one at a time, how long each kind stays, and what Undo does for a toast that
// reports nothing undoable or a held send.
#include <QtTest>

#include "support/AppModelFixture.h"

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

// Shows toasts on a model whose clock is f.time, so time passes only when a test advances it and
// nothing waits for real seconds. undo() acts on the toast currently showing: it reverses the
// groups that toast lists or calls off the send it names. Results that arrive through queued work
// are read after drain().
class AppModelToastsTest : public QObject {
    Q_OBJECT
private slots:
    void durations_data() {
        QTest::addColumn<double>("undoSeconds");
        QTest::addColumn<bool>("canUndo");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<double>("stays");
        // The undo time of 10 is ignored because there is nothing to undo.
        QTest::newRow("plain") << 10.0 << false << false << 2.5;
        // An undoable toast stays for the longer of the undo time and 2.5 seconds, so 1.0 gives
        // 2.5 and 10.0 gives 10.0.
        QTest::newRow("undo time below the shortest") << 1.0 << true << false << 2.5;
        QTest::newRow("undo time above it") << 10.0 << true << false << 10.0;
        QTest::newRow("error") << 10.0 << false << true << 7.0;
    }
    void durations() {
        QFETCH(double, undoSeconds);
        QFETCH(bool, canUndo);
        QFETCH(bool, isError);
        QFETCH(double, stays);
        AppModelFixture f;
        f.prefs->setUndoSeconds(undoSeconds);
        AppModel& model = f.makeModel();
        // A non-empty group list is what makes the toast undoable. The name need not exist, as
        // undo() is not called here.
        model.show("Done", canUndo ? std::vector<std::string>{"group"} : std::vector<std::string>{}, std::nullopt,
                   isError);
        // Checks just before and just after the limit, for 2.5 at 2.49 and 2.51, so the result
        // does not hang on the exact instant.
        f.time->advance(stays - 0.01);
        QVERIFY(model.toast());
        f.time->advance(0.02);
        QVERIFY(!model.toast());
    }

    void aNewToastReplacesTheOldAndKeepsItsOwnTime() {
        AppModelFixture f;
        AppModel& model = f.makeModel();
        model.show("First");
        f.time->advance(1);
        model.show("Second");
        QCOMPARE(model.toast()->text, std::string("Second"));
        // The clock is now at 3. The first toast would have ended at 2.5, while the second, shown
        // at 1, lasts until 3.5 and is gone at 3.51.
        f.time->advance(2);  // the first toast's time is up; the second stays
        QCOMPARE(model.toast()->text, std::string("Second"));
        f.time->advance(0.51);
        QVERIFY(!model.toast());
    }

    void undoOfAToastWithNothingToUndoKeepsIt() {
        AppModelFixture f;
        AppModel& model = f.makeModel();
        model.show("Could not", {}, std::nullopt, true);
        // With no groups and no held send, undo() must leave the toast alone, or the user would
        // lose the error text.
        model.undo();
        QVERIFY(model.toast());
        QCOMPARE(model.toast()->text, std::string("Could not"));
    }

    void undoOfGroupsTakesBackEachInOrderAndReloadsOnce() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto a = f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "A"});
        const auto b = f.insert(FolderRole::inbox, 2, {.messageID = "b@x", .subject = "B"});
        AppModel& model = f.makeModel();
        f.reload();
        const auto inbox = MailboxScope::role(FolderRole::inbox);
        // Each move returns the group ID that undo() later needs. The service is called directly,
        // so the model sees the moves only after the reload below.
        const auto first = f.service->move(*f.store->thread("A", a.threadKey), FolderRole::archive, inbox, 5.0);
        const auto second = f.service->move(*f.store->thread("A", b.threadKey), FolderRole::trash, inbox, 5.0);
        f.reload();
        QVERIFY(model.threads().empty());
        // The unknown ID sits in the middle on purpose: it must not stop the group after it from
        // being taken back.
        model.show("Moved", {first, "not-a-group", second});
        model.undo();
        drain();
        QCOMPARE(model.threads().size(), 2u);
    }

    void undoOfAHeldSendBringsTheDraftBackAndSendsNothing() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.prefs->setUndoSeconds(5);
        AppModel& model = f.makeModel();
        f.reload();
        model.compose("ann@example.com", "Hi", "Hello");
        // Copied, because send() clears the inline compose ID and the checks below still need it.
        const std::string id = *model.inlineComposeID();
        model.send(model.drafts().at(id));
        QVERIFY(!model.inlineComposeID());
        QVERIFY(model.hasPendingSend(id));
        QVERIFY(model.openDrafts().empty());
        QCOMPARE(model.toast()->undoSendID, std::optional<std::string>(id));
        // Still inside the 5 second hold, so the send can be called off.
        f.time->advance(2);
        model.undo();
        QVERIFY(!model.hasPendingSend(id));
        QCOMPARE(model.inlineComposeID(), std::optional<std::string>(id));
        // Brings the clock to 12, well past the hold. A send that was still scheduled would have
        // run by now and, with no session for the account, left an error toast.
        f.time->advance(10);
        drain();
        QVERIFY(model.drafts().count(id));
        QVERIFY(!model.toast());
    }

    void aFailedSendShowsTheErrorAndTheDraftAgain() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.prefs->setUndoSeconds(1);
        AppModel& model = f.makeModel();
        f.reload();
        model.compose("ann@example.com", "Hi", "Hello");
        const std::string id = *model.inlineComposeID();
        model.send(model.drafts().at(id));
        // Exactly the undo time, which is enough to end the hold and let the send go ahead.
        f.time->advance(1);
        drain();  // the service has no session for the account
        QVERIFY(model.toast());
        QCOMPARE(QString::fromStdString(model.toast()->text),
                 QStringLiteral("Could not send: This account is not connected."));
        QVERIFY(model.toast()->isError);
        // The same ID as before: the failed draft itself is reopened, not a copy under a new one.
        QCOMPARE(model.inlineComposeID(), std::optional<std::string>(id));
    }

    void resumeOfAnUnknownDraftLeavesThePaletteOpen() {
        AppModelFixture f;
        AppModel& model = f.makeModel();
        model.setPalette(PaletteMode::commands);
        // The unknown ID has to be noticed before the palette is closed, otherwise the user would
        // be left with neither palette nor draft.
        model.resume("no-such-draft");
        QCOMPARE(model.palette(), std::optional<PaletteMode>(PaletteMode::commands));
    }
};

QTEST_MAIN(AppModelToastsTest)
#include "app_model_toasts_test.moc"
