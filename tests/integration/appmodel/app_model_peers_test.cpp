// The app model's sending against Dovecot and the aiosmtpd submission server on loopback:
// a reply held for the undo time and then delivered, with the thread's triage set to
// waiting and the reminder the draft asked for; a scheduled message delivered at its time
// and announced; a conversation deleted from the Trash, gone from the server once its undo
// time is over and kept when undone. The model's and the core's time is a manual clock.
#include <QtTest>

#include "../../support/Eventually.h"
#include "PeerModel.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;
using nimbra::testing::ServicePeers;

namespace {

constexpr double day = 86'400;

}  // namespace

class AppModelPeersTest : public QObject {
    Q_OBJECT
    ServicePeers* peers_ = nullptr;

private slots:
    void initTestCase() { peers_ = &ServicePeers::shared(); }

    void aReplyGoesOutOnlyAfterTheUndoTimeAndThenWaitsForTheOtherSide() {
        PeerModel p(*peers_);
        QTRY_VERIFY_WITH_TIMEOUT(p.synced(), qtHangGuardMs);
        p.peers.dovecot.doveadm("save -u tester -m INBOX",
                                "From: Ann <ann@example.test>\r\nTo: tester@example.test\r\n"
                                "Subject: Quarterly numbers " + p.account.id + "\r\n"
                                "Message-ID: <ask." + p.account.id + "@example.test>\r\n"
                                "Date: Tue, 1 Jul 2025 10:52:37 +0200\r\n\r\nCan you send them?\r\n");
        const auto session = p.f.service->session(p.account.id);
        const auto cycles = session->completedCycles();
        p.f.service->syncNow(p.account.id);
        QTRY_VERIFY_WITH_TIMEOUT(session->completedCycles() > cycles, qtHangGuardMs);
        const auto threads = p.f.store->threads(MailboxScope::role(FolderRole::inbox, p.account.id), std::nullopt, 10);
        QCOMPARE(threads.size(), 1u);
        const ThreadSummary asked = threads.front();
        p.f.store->setTriage(p.account.id, asked.threadKey,
                             Triage{Triage::Label::needsReply, "Ann wants the numbers", 80, {"Work", "Finance"}},
                             asked.date);

        p.f.prefs->setUndoSeconds(5);
        AppModel& model = p.f.makeModel();
        p.f.reload();
        model.select(asked.id());
        drain();
        QCOMPARE(model.conversation().size(), 1u);
        model.reply(ReplyKind::reply, std::nullopt, std::string("Here they are."));
        drain();  // the draft opens once its quote is made
        QVERIFY(model.inlineComposeID());
        const std::string id = *model.inlineComposeID();
        model.editDraft(id, [](ComposeDraft& d) { d.remindDays = 2; });
        model.send(model.drafts().at(id));
        const std::string subject = "Re: Quarterly numbers " + p.account.id;

        p.f.time->advance(4.9);
        drain();
        QTest::qWait(300);
        QVERIFY(p.delivered(subject).empty());  // nothing reached a server yet
        const Date sentAround = p.f.time->now();
        p.f.time->advance(0.2);
        QTRY_COMPARE_WITH_TIMEOUT(p.delivered(subject).size(), 1u, qtHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(model.toast() && model.toast()->text == "Sent", qtHangGuardMs);
        QVERIFY(!model.drafts().count(id));
        const std::string data = p.delivered(subject).front();
        QVERIFY(data.find("In-Reply-To: <ask." + p.account.id + "@example.test>") != std::string::npos);
        QVERIFY(data.find("Here they are.") != std::string::npos);

        // The thread now waits for Ann: the whole triage was replaced.
        const auto after = p.f.store->thread(p.account.id, asked.threadKey);
        QVERIFY(after && after->triage);
        QCOMPARE(*after->triage, (Triage{Triage::Label::waiting, "You replied", 10, {}}));
        // The reminder the draft asked for, two days after the send.
        QTRY_COMPARE_WITH_TIMEOUT(model.followUps().size(), 1u, qtHangGuardMs);
        QCOMPARE(model.followUps().front().subject, subject);
        QVERIFY(model.followUps().front().due.timeIntervalSince(sentAround) >= 2 * day);
        QVERIFY(model.followUps().front().due.timeIntervalSince(sentAround) < 2 * day + 5);
    }

    void aScheduledMessageGoesOutAtItsTimeAndIsAnnounced() {
        PeerModel p(*peers_);
        QTRY_VERIFY_WITH_TIMEOUT(p.synced(), qtHangGuardMs);
        AppModel& model = p.f.makeModel();
        p.f.reload();
        const std::string subject = "Later " + p.account.id;
        model.compose("Ann <ann@example.test>", subject, "Sent by the scheduler.");
        const ComposeDraft draft = model.drafts().at(*model.inlineComposeID());
        model.sendLater(draft, Date{p.f.time->now().secondsSince1970 + 60});
        drain();
        QCOMPARE(model.scheduled().size(), 1u);
        QTest::qWait(300);
        QVERIFY(p.delivered(subject).empty());

        p.f.time->advance(61);
        QTRY_COMPARE_WITH_TIMEOUT(p.delivered(subject).size(), 1u, qtHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(model.scheduled().empty(), qtHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(model.toast() && model.toast()->text == "Sent \u201c" + subject + "\u201d", qtHangGuardMs);
    }

    // In the Trash, Move to Trash deletes for good: held for the undo time like a move,
    // kept on the server when undone, then expunged there.
    void deletingFromTheTrashRemovesTheConversationFromTheServer() {
        PeerModel p(*peers_);
        QTRY_VERIFY_WITH_TIMEOUT(p.synced(), qtHangGuardMs);
        for (const std::string subject : {"Old offer", "Old receipt"})
            p.peers.dovecot.doveadm("save -u tester -m Trash",
                                    "From: Shop <shop@example.test>\r\nTo: tester@example.test\r\n"
                                    "Subject: " + subject + "\r\nMessage-ID: <" + subject.substr(4) + "." + p.account.id +
                                    "@example.test>\r\nDate: Tue, 1 Jul 2025 10:52:37 +0200\r\n\r\nGone soon.\r\n");
        p.syncNow();
        p.f.prefs->setUndoSeconds(5);
        AppModel& model = p.f.makeModel();
        p.f.reload();
        model.open(Mailbox::scope(MailboxScope::role(FolderRole::trash, p.account.id)));
        drain();
        p.f.reload();
        QTRY_COMPARE(model.threads().size(), 2u);
        const auto inTrash = [&](const std::string& subject) {
            const auto& rows = model.threads();
            return std::any_of(rows.begin(), rows.end(), [&](const ThreadSummary& t) { return t.subject == subject; });
        };
        const auto selectSubject = [&](const std::string& subject) {
            for (const auto& t : model.threads())
                if (t.subject == subject) model.select(t.id());
            drain();
        };

        // Deleted, then undone while held: nothing reaches the server.
        selectSubject("Old receipt");
        model.trashSelected();
        QTRY_VERIFY(model.toast() && model.toast()->text == "Deleted forever");
        QVERIFY(model.toast()->canUndo());
        QVERIFY(!inTrash("Old receipt"));
        model.undo();
        drain();
        p.f.reload();
        QTRY_VERIFY(inTrash("Old receipt"));

        // Deleted and left alone: gone from the server after the undo time.
        selectSubject("Old offer");
        model.trashSelected();
        QTRY_VERIFY(model.toast() && model.toast()->text == "Deleted forever");
        p.f.time->advance(4.9);
        QTest::qWait(300);
        QCOMPARE(p.onServer("Trash").size(), 2u);
        p.f.time->advance(0.2);
        p.f.service->syncNow(p.account.id);
        QTRY_COMPARE_WITH_TIMEOUT(p.onServer("Trash"), std::vector<std::string>{"Old receipt"}, qtHangGuardMs);
        p.syncNow();
        p.f.reload();
        QVERIFY(!inTrash("Old offer"));  // and it does not come back
        QVERIFY(inTrash("Old receipt"));
    }
};

QTEST_MAIN(AppModelPeersTest)
#include "app_model_peers_test.moc"
