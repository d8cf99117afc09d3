// Sending with undo-send and quick replies: the message is built when Send is pressed and
// reaches the core only when the undo time is over (a service without a connection tells
// when it did, by failing); a quick reply is a reply draft sent the same way.
#include <QtTest>

#include "../support/Eventually.h"
#include "composer/DraftKeeper.h"
#include "platform/Base64.h"
#include "shell/SidebarLists.h"
#include "support/AppModelFixture.h"
#include "support/SubmissionAccount.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

const std::string notSent = "Could not send: This account is not connected.";

bool coreWasAsked(const AppModel& model) { return model.toast() && model.toast()->text == notSent; }

MessageSummary incoming(const std::string& subject, const std::string& messageID,
                        std::vector<std::string> references = {}) {
    MessageSummary m;
    m.accountID = "A";
    m.subject = subject;
    m.messageID = messageID;
    m.references = std::move(references);
    m.from = {"Ann Example", "ann@example.com"};
    return m;
}

// A model that sends at once through a local submission server; it starts with the drafts
// a former run left kept.
struct SendingAtOnce {
    explicit SendingAtOnce(const std::vector<ComposeDraft>& left = {}) {
        sendThroughSubmission(f, smtp, smtp.port);
        f.prefs->setUndoSeconds(0);
        for (const ComposeDraft& draft : left) f.store->saveDraft(DraftKeeper::saved(draft), true);
        model = &f.makeModel();
        f.reload();
        f.await([this](auto done) { model->restoreDrafts(done); });
    }
    // A new message's draft, open inline.
    std::string compose(const std::string& to, const std::string& subject, const std::string& body) {
        model->compose(to, subject, body);
        return *model->inlineComposeID();
    }
    void send(const std::string& draftID) {
        model->send(model->drafts().at(draftID));
        f.time->advance(0);
    }
    // Whether the store keeps the one draft, as far in its send as `stage`.
    bool keeps(const std::string& draftID, SavedDraft::Sending stage) const {
        const auto saved = f.store->savedDrafts();
        return saved.size() == 1 && saved.front().id == draftID && saved.front().sending == stage;
    }

    SubmissionServer smtp;
    AppModelFixture f;
    AppModel* model = nullptr;
};

}  // namespace

class AppModelSendingTest : public QObject {
    Q_OBJECT
private slots:
    void theCoreIsAskedOnlyOnceTheUndoTimeIsOver_data() {
        QTest::addColumn<double>("undoSeconds");
        QTest::addColumn<bool>("canUndo");
        QTest::newRow("five seconds") << 5.0 << true;
        QTest::newRow("one second") << 1.0 << true;
        QTest::newRow("no undo time") << 0.0 << false;
    }
    void theCoreIsAskedOnlyOnceTheUndoTimeIsOver() {
        QFETCH(double, undoSeconds);
        QFETCH(bool, canUndo);
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.prefs->setUndoSeconds(undoSeconds);
        AppModel& model = f.makeModel();
        f.reload();
        model.compose("ann@example.com", "Hi", "Hello");
        const std::string id = *model.inlineComposeID();
        model.send(model.drafts().at(id));
        QCOMPARE(QString::fromStdString(model.toast()->text), QStringLiteral("Sending\u2026"));
        QCOMPARE(model.toast()->canUndo(), canUndo);
        QVERIFY(model.hasPendingSend(id));  // a task also when there is nothing to wait for

        if (undoSeconds > 0) {
            f.time->advance(undoSeconds - 0.01);
            drain();
            QVERIFY(model.hasPendingSend(id));
            QVERIFY(!coreWasAsked(model));
        }
        f.time->advance(undoSeconds > 0 ? 0.02 : 0);
        QVERIFY(!model.hasPendingSend(id));
        // Until the core answers, the toast stays for its own time.
        QCOMPARE(QString::fromStdString(model.toast()->text), QStringLiteral("Sending\u2026"));
        drain();
        QVERIFY(coreWasAsked(model));
        QVERIFY(model.toast()->isError);
        QCOMPARE(model.inlineComposeID(), std::optional<std::string>(id));
    }

    void undoBeforeTheTimeLeavesTheCoreUntouched() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.prefs->setUndoSeconds(5);
        AppModel& model = f.makeModel();
        f.reload();
        model.compose("ann@example.com", "Hi", "Hello");
        const std::string id = *model.inlineComposeID();
        model.editDraft(id, [](ComposeDraft& d) { d.body = "Typed before sending"; });
        model.send(model.drafts().at(id));
        f.time->advance(4.9);
        model.undo();
        f.time->advance(60);
        drain();
        QVERIFY(!coreWasAsked(model));
        QVERIFY(!model.hasPendingSend(id));
        QCOMPARE(model.inlineComposeID(), std::optional<std::string>(id));
        QCOMPARE(model.drafts().at(id).body, std::string("Typed before sending"));
    }

    void undoAfterTheSendStartedStopsNothing() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.prefs->setUndoSeconds(1);  // the toast stays 2.5 s, longer than the send waits
        AppModel& model = f.makeModel();
        f.reload();
        model.compose("ann@example.com", "Hi", "Hello");
        const std::string id = *model.inlineComposeID();
        model.send(model.drafts().at(id));
        f.time->advance(1.5);  // handed to the core; the toast still offers Undo
        QVERIFY(!model.hasPendingSend(id));
        QVERIFY(model.toast()->canUndo());
        model.undo();
        drain();
        QVERIFY(coreWasAsked(model));
    }

    void sendingADraftOpenElsewhereLeavesTheInlineComposer() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.prefs->setUndoSeconds(5);
        AppModel& model = f.makeModel();
        f.reload();
        model.compose("ann@example.com", "First", "x");
        const ComposeDraft first = model.drafts().at(*model.inlineComposeID());
        model.compose("bob@example.com", "Second", "y");
        const std::string second = *model.inlineComposeID();
        model.send(first);
        QCOMPARE(model.inlineComposeID(), std::optional<std::string>(second));
        QVERIFY(model.hasPendingSend(first.id));
    }

    // A send still held for Undo when the app quits (Quit, logout, SIGTERM) goes out at once;
    // once it has gone its draft is gone too, so the next start does not offer it again. A
    // send that fails keeps its draft.
    void aHeldSendFlushedAtQuitLeavesADraftOnlyWhenItFailed_data() {
        QTest::addColumn<bool>("serverUp");
        QTest::newRow("sent") << true;
        QTest::newRow("not sent") << false;
    }
    void aHeldSendFlushedAtQuitLeavesADraftOnlyWhenItFailed() {
        QFETCH(bool, serverUp);
        SubmissionServer smtp;
        AppModelFixture f;
        sendThroughSubmission(f, smtp, serverUp ? smtp.port : 1);
        f.prefs->setUndoSeconds(10);
        AppModel& model = f.makeModel();
        f.reload();

        model.compose("ann@example.com", "Held at quit", "Goes out now.");
        const std::string id = *model.inlineComposeID();
        model.send(model.drafts().at(id));
        QVERIFY(model.hasPendingSend(id));
        bool flushed = false;
        model.flushPendingSends([&] { flushed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(flushed, qtHangGuardMs);
        QCOMPARE(smtp.delivered().size(), std::size_t(serverUp ? 1 : 0));
        QCOMPARE(model.drafts().count(id), std::size_t(serverUp ? 0 : 1));
    }

    // Once the server has taken a message its draft is gone for good, whenever the process
    // ends: here the server takes the message and never answers the goodbye after it, so the
    // send is still under way when the store is looked at, and the process ends then.
    void aDraftLeavesTheStoreTheMomentTheServerTakesItsMessage() {
        SendingAtOnce s;
        const std::string id = s.compose("unthanked@example.com", "Gone for good", "Sent once.");
        s.f.time->advance(5);  // kept, as it is while it is written
        QTRY_VERIFY_WITH_TIMEOUT(s.keeps(id, SavedDraft::Sending::none), qtHangGuardMs);

        s.send(id);
        QTRY_VERIFY_WITH_TIMEOUT(s.f.store->savedDrafts().empty() || !s.model->isDelivering(id), qtHangGuardMs);
        QVERIFY2(s.model->isDelivering(id), "the draft left only once the send had ended");
        QCOMPARE(s.smtp.delivered().size(), std::size_t(1));

        s.f.model.reset();  // the process ends; the send with it
        QVERIFY(s.f.store->savedDrafts().empty());
        QVERIFY(DraftKeeper::read(*s.f.store).empty());
    }

    // A process that ends while a message goes (a kill, a crash, a quit that does not wait)
    // brings its draft back saying how far the send went: stopped before the server had the
    // whole message, or may have been sent once it had. While it goes it is not offered as
    // a draft to open and send a second time.
    void aSendCutShortComesBackSayingHowFarItWent_data() {
        QTest::addColumn<QString>("to");  // the submission server stops answering at a "stalled" recipient,
                                          // and after the message to an "unanswered" one
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("note");
        QTest::newRow("before the message went") << "stalled@example.com" << int(SavedDraft::Sending::begun)
                                                 << "Sending was stopped"
                                                 << "Sending was stopped before this message went out: it was not sent.";
        QTest::newRow("once the server had it")
            << "unanswered@example.com" << int(SavedDraft::Sending::reachedServer) << "May have been sent"
            << "This message may have been sent. Check your Sent folder before sending it again.";
    }
    void aSendCutShortComesBackSayingHowFarItWent() {
        QFETCH(QString, to);
        QFETCH(int, stage);
        QFETCH(QString, card);
        QFETCH(QString, note);
        SendingAtOnce s;
        const std::string id = s.compose(to.toStdString(), "Cut short", "Did it go?");
        s.send(id);
        QTRY_VERIFY_WITH_TIMEOUT(s.keeps(id, SavedDraft::Sending(stage)), qtHangGuardMs);
        QVERIFY(s.model->isDelivering(id));
        QVERIFY(s.model->openDrafts().empty());

        s.f.model.reset();  // the process ends; the send with it
        const auto back = DraftKeeper::read(*s.f.store);
        QCOMPARE(back.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(back.front().sendNote().value_or("")), note);
        QCOMPARE(back.front().body, std::string("Did it go?"));
        const CardTexts shown = draftCard(back.front());
        QCOMPARE(QString::fromStdString(shown.detail), card);
        QCOMPARE(QString::fromStdString(shown.help), note);
        QVERIFY(shown.warning);
    }

    // The server had the whole message and its answer never came (here the account's settings
    // changed meanwhile): the draft opens again saying it may have been sent, and the store
    // says so too.
    void aSendWhoseAnswerIsLostOpensAgainSayingItMayHaveGone() {
        SendingAtOnce s;
        AppModel& model = *s.model;
        const std::string id = s.compose("unanswered@example.com", "Lost answer", "Went?");
        s.send(id);
        QTRY_VERIFY_WITH_TIMEOUT(s.keeps(id, SavedDraft::Sending::reachedServer), qtHangGuardMs);
        Account renamed = *model.account("A");
        renamed.username = "tester2";
        s.f.service->update(renamed);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isDelivering(id), qtHangGuardMs);
        drain();
        QVERIFY(model.toast()->isError);
        QVERIFY(model.toast()->text.find("whether this was sent") != std::string::npos);
        QCOMPARE(model.inlineComposeID(), std::optional<std::string>(id));
        QCOMPARE(model.drafts().at(id).cutShort, SavedDraft::Sending::reachedServer);
        QTRY_VERIFY_WITH_TIMEOUT(s.keeps(id, SavedDraft::Sending::reachedServer), qtHangGuardMs);
        QCOMPARE(DraftKeeper::read(*s.f.store).front().cutShort, SavedDraft::Sending::reachedServer);
    }

    // After a restart a draft that may have gone waits for the user: listed with its note,
    // never sent on its own, sent again only when the user sends it. Discard forgets it at
    // once, before any timer of the model has run, so no later start brings it back, also
    // after a kill.
    void aDraftThatMayHaveGoneWaitsForTheUser_data() {
        QTest::addColumn<bool>("sendAgain");
        QTest::newRow("sent again") << true;
        QTest::newRow("discarded") << false;
    }
    void aDraftThatMayHaveGoneWaitsForTheUser() {
        QFETCH(bool, sendAgain);
        ComposeDraft left;
        left.id = "D1";
        left.accountID = "A";
        left.to = "ann@example.com";
        left.subject = "Did it go?";
        left.body = "Maybe.";
        left.edited = true;
        left.cutShort = SavedDraft::Sending::reachedServer;
        SendingAtOnce s({left});  // the start after the send was cut short
        AppModel& model = *s.model;
        QCOMPARE(model.openDrafts().size(), std::size_t(1));
        QCOMPARE(model.openDrafts().front()->sendNote(),
                 std::optional<std::string>("This message may have been sent. Check your Sent folder before sending it again."));
        s.f.time->advance(60);
        drain();
        QVERIFY(s.smtp.delivered().empty());
        QVERIFY(!model.isDelivering(left.id) && !model.hasPendingSends());

        if (sendAgain) {
            s.send(left.id);
            QTRY_VERIFY_WITH_TIMEOUT(model.toast() && model.toast()->text == "Sent", qtHangGuardMs);
            QCOMPARE(s.smtp.delivered().size(), std::size_t(1));
        } else {
            model.discardDraft(left.id);
            QVERIFY(model.openDrafts().empty());
            QTRY_VERIFY_WITH_TIMEOUT(s.f.store->savedDrafts().empty(), qtHangGuardMs);
            QVERIFY(s.smtp.delivered().empty());
        }
        s.f.model.reset();
        AppModel& next = s.f.makeModel();
        s.f.reload();
        s.f.await([&](auto done) { next.restoreDrafts(done); });
        QVERIFY(next.drafts().empty());
    }

    // A forward of a message whose HTML shows a picture by cid: (beside three images and a
    // PDF it attaches) reaches the server with that picture as a related part under its
    // Content-ID and the files attached; a reply quoting the HTML carries the picture the
    // same way, and one without the quote carries nothing. A picture the message lacks
    // leaves no <img> behind.
    void forwardsAndRepliesCarryTheQuotedPictures_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("quote");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("forward") << int(ReplyKind::forward) << true
                                 << QStringList({"one.png", "two.png", "three.png", "report.pdf"});
        QTest::newRow("reply") << int(ReplyKind::reply) << true << QStringList();
        QTest::newRow("reply without the quote") << int(ReplyKind::reply) << false << QStringList();
    }
    void forwardsAndRepliesCarryTheQuotedPictures() {
        QFETCH(int, kind);
        QFETCH(bool, quote);
        QFETCH(QStringList, files);
        SubmissionServer smtp;
        AppModelFixture f;
        sendThroughSubmission(f, smtp, smtp.port);
        f.prefs->setUndoSeconds(0);
        const auto source = f.insert(FolderRole::inbox, 1, {.messageID = "pics@x", .subject = "Site photos",
                                                           .from = "Ann <ann@example.com>", .to = "tester@example.com"});
        const auto part = [](const std::string& headers, const std::string& bytes) {
            return headers + "Content-Transfer-Encoding: base64\r\n\r\n" + base64::encode(bytes, 76) + "\r\n";
        };
        const std::string logo = std::string("\x89PNG\r\n\x1a\n", 8) + "the logo";
        f.saveBody(source,
                   "Message-ID: <pics@x>\r\nFrom: Ann <ann@example.com>\r\nTo: tester@example.com\r\nSubject: Site photos\r\n"
                   "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=mix\r\n",
                   "--mix\r\nContent-Type: multipart/related; boundary=rel\r\n\r\n"
                   "--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                   "<html><body><p>Our logo: <img src=\"cid:logo@x\" alt=\"logo\"></p>"
                   "<p>Lost: <img src=\"cid:gone@x\"></p></body></html>\r\n--rel\r\n" +
                       part("Content-Type: image/png; name=logo.png\r\nContent-ID: <logo@x>\r\n"
                            "Content-Disposition: inline; filename=logo.png\r\n",
                            logo) +
                       "--rel--\r\n--mix\r\n" +
                       part("Content-Type: image/png\r\nContent-Disposition: attachment; filename=one.png\r\n", "PNG 1") +
                       "--mix\r\n" +
                       part("Content-Type: image/png\r\nContent-Disposition: attachment; filename=two.png\r\n", "PNG 2") +
                       "--mix\r\n" +
                       part("Content-Type: image/png\r\nContent-Disposition: attachment; filename=three.png\r\n", "PNG 3") +
                       "--mix\r\n" +
                       part("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=report.pdf\r\n",
                            "%PDF-1.4") +
                       "--mix--\r\n");
        AppModel& model = f.makeModel();
        f.reload();
        model.select(f.threadID(source));
        drain();
        model.reply(ReplyKind(kind));
        drain();
        const std::string id = *model.inlineComposeID();
        model.editDraft(id, [&](ComposeDraft& d) {
            if (d.to.empty()) d.to = "bob@example.com";
            d.includeQuote = quote;
        });
        model.send(model.drafts().at(id));
        f.time->advance(0.01);
        QTRY_VERIFY_WITH_TIMEOUT(smtp.deliveredBytes().size() == 1, 120000);

        const auto [bytes, recipients] = smtp.deliveredBytes().front();
        const ParsedMessage sent = MIMEParser::parse(bytes);
        QVERIFY(sent.html);
        QCOMPARE(sent.html->find("cid:gone@x"), std::string::npos);
        QStringList listed;
        for (const Attachment& a : sent.listedAttachments()) listed << QString::fromStdString(a.filename);
        QCOMPARE(listed, files);
        const auto picture = std::find_if(sent.attachments.begin(), sent.attachments.end(),
                                          [](const Attachment& a) { return a.contentID == "logo@x"; });
        if (!quote) {
            QCOMPARE(sent.html->find("cid:"), std::string::npos);
            QVERIFY(picture == sent.attachments.end());
            return;
        }
        QVERIFY(sent.html->find("<img src=\"cid:logo@x\" alt=\"logo\">") != std::string::npos);
        QVERIFY2(picture != sent.attachments.end(), bytes.c_str());
        QVERIFY(picture->isInline);
        QCOMPARE(picture->mimeType, std::string("image/png"));
        QCOMPARE(picture->data, logo);
        QVERIFY(bytes.find("Content-Type: multipart/related; type=\"text/html\"") != std::string::npos);
        QVERIFY(bytes.find("Content-ID: <logo@x>") != std::string::npos);
    }

    void quickReplySubjects_data() {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a run of prefixes") << "RE: Fwd: AW: Meeting" << "Re: Meeting";
        QTest::newRow("without spaces") << "Re:Re:x" << "Re: x";
        QTest::newRow("a word that starts like one") << "Reply: x" << "Re: Reply: x";
        QTest::newRow("forward and WG") << "FW: wg: Plan" << "Re: Plan";
        QTest::newRow("none") << "Lunch" << "Re: Lunch";
    }
    void quickReplySubjects() {
        QFETCH(QString, subject);
        QFETCH(QString, expected);
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        model.quickReply(incoming(subject.toStdString(), "m1@x"), "Sure");
        QCOMPARE(model.drafts().size(), 1u);
        QCOMPARE(QString::fromStdString(model.drafts().begin()->second.subject), expected);
    }

    void quickReplyDraft() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.prefs->setSignature(QStringLiteral("  Best,\nMe \n"), QStringLiteral("A"));
        f.prefs->setUndoSeconds(5);
        AppModel& model = f.makeModel();
        f.reload();
        model.quickReply(incoming("Lunch?", "m2@x", {"m0@x", "m1@x"}), "Sure, noon works.");
        const ComposeDraft& d = model.drafts().begin()->second;
        QCOMPARE(d.accountID, std::string("A"));
        QCOMPARE(d.to, std::string("Ann Example <ann@example.com>"));
        QVERIFY(d.cc.empty() && d.bcc.empty());
        QCOMPARE(d.body, std::string("Sure, noon works.\n\nBest,\nMe"));
        QCOMPARE(d.inReplyTo, std::optional<std::string>("m2@x"));
        QCOMPARE(d.references, (std::vector<std::string>{"m0@x", "m1@x", "m2@x"}));
        QVERIFY(!d.replyThread && !d.quoted && !d.rich && !d.html);
        QCOMPARE(d.remindDays, std::int64_t(0));
        QVERIFY(d.edited);
        // Sent like any other message: held for the undo time, with Undo.
        QVERIFY(model.hasPendingSend(d.id));
        QVERIFY(model.toast()->canUndo());
        const std::string id = d.id;
        model.undo();
        QCOMPARE(model.inlineComposeID(), std::optional<std::string>(id));
    }

    void quickReplyWithoutAMessageIDOrASignature() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        model.quickReply(incoming("Hi", "", {"m0@x"}), "Thanks!");
        const ComposeDraft& d = model.drafts().begin()->second;
        QVERIFY(!d.inReplyTo);
        QCOMPARE(d.references, (std::vector<std::string>{"m0@x"}));
        QCOMPARE(d.body, std::string("Thanks!"));
        QCOMPARE(d.to, std::string("Ann Example <ann@example.com>"));
    }

    void quickReplyFromAnAccountThatIsGoneDoesNothing() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        MessageSummary m = incoming("Hi", "m@x");
        m.accountID = "gone";
        model.quickReply(m, "Thanks!");
        QVERIFY(model.drafts().empty());
        QVERIFY(!model.toast());
    }
};

QTEST_MAIN(AppModelSendingTest)
#include "app_model_sending_test.moc"
