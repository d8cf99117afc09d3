// Drafts: the account and signature of a new message, mailto links, the recipients and
// subjects of replies and forwards, inline or windowed composers and the open drafts.
#include <QtTest>

#include <algorithm>

#include "composer/DraftKeeper.h"
#include "support/AppModelFixture.h"
#include "support/SubmissionAccount.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// An open thread whose last message is `mail`, in account "A" (me@example.com).
struct Answering {
    explicit Answering(const Mail& mail) {
        f.addAccount("A", "me@example.com");
        f.addAccount("B", "me@work.example");
        source = f.insert(FolderRole::inbox, 1, mail);
        model = &f.makeModel();
        f.reload();
        model->select(f.threadID(source));
        drain();
    }
    // The draft of the reply just asked for, once it has opened.
    const ComposeDraft& draft() const {
        drain();
        return model->drafts().at(*model->inlineComposeID());
    }
    AppModelFixture f;
    MessageSummary source;
    AppModel* model = nullptr;
};

}  // namespace

class AppModelDraftsTest : public QObject {
    Q_OBJECT
private slots:
    void noAccountShowsTheAccountSetup() {
        AppModelFixture f;
        AppModel& model = f.makeModel();
        f.reload();
        model.compose("", "", "");
        QVERIFY(model.showingAccountSetup());
        QVERIFY(model.drafts().empty());
    }

    void newMessageTakesTheSignatureAndTheDefaultAccount() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.addAccount("B", "me@work.example");
        f.prefs->setSignature(QStringLiteral("\n  Ann\n\n"), QStringLiteral("B"));
        f.prefs->setDefaultAccountID(QStringLiteral("B"));
        AppModel& model = f.makeModel();
        f.reload();
        model.compose("", "", "Hi");
        const ComposeDraft& draft = model.drafts().at(*model.inlineComposeID());
        QCOMPARE(draft.accountID, std::string("B"));
        QCOMPARE(draft.body, std::string("Hi\n\nAnn"));
        QVERIFY(!draft.hasContent());  // only the body: nothing to keep

        // A default naming a removed account falls back to the first account.
        f.prefs->setDefaultAccountID(QStringLiteral("gone"));
        model.compose("", "", "");
        QCOMPARE(model.drafts().at(*model.inlineComposeID()).accountID, std::string("A"));
        // The empty inline draft it replaced was dropped.
        QCOMPARE(model.drafts().size(), 1u);
    }

    // "Use in New Message" of a template saved from a message that had the signature: the
    // signature shows once, where the composer places it.
    void aTemplateSavedWithTheSignatureGetsItOnce() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.prefs->setSignature(QStringLiteral("Ann\nACME"), QStringLiteral("A"));
        f.prefs->setTemplates({MailTemplate::make("Thanks", "Thanks, {name}!\n\nAnn\nACME")});
        AppModel& model = f.makeModel();
        f.reload();
        const QString id = QString::fromStdString(f.prefs->templates().front().id);
        model.composeNew(QString(), QString(), f.prefs->fillTemplate(id, QString()));
        QCOMPARE(model.drafts().at(*model.inlineComposeID()).body, std::string("Thanks, there!\n\nAnn\nACME"));
        // Text that merely ends in the same words is not a signature.
        model.compose("", "", "Ask Ann\nACME");
        QCOMPARE(model.drafts().at(*model.inlineComposeID()).body, std::string("Ask Ann\nACME\n\nAnn\nACME"));
    }

    void mailtoLinks() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        model.compose(QUrl(QStringLiteral("MAILTO:ann%40example.com,bob@example.com?SUBJECT=Hello%20there&body=Line")));
        const ComposeDraft& draft = model.drafts().at(*model.inlineComposeID());
        QCOMPARE(draft.to, std::string("ann@example.com,bob@example.com"));
        QCOMPARE(draft.subject, std::string("Hello there"));
        QCOMPARE(draft.body, std::string("Line"));
        const auto before = model.drafts().size();
        model.compose(QUrl(QStringLiteral("https://example.com/?subject=x")));
        QCOMPARE(model.drafts().size(), before);
    }

    void replyToSomeoneElse() {
        Answering a({.messageID = "s@x", .subject = "re: FWD:  Budget", .from = "Ann <ann@example.com>",
                     .to = "Me <ME@example.com>, Bob <bob@example.com>",
                     .cc = "Carol <carol@example.com>, me@work.example, ANN@example.com",
                     .references = "<r0@x>"});
        a.model->reply(ReplyKind::replyAll);
        const ComposeDraft& d = a.draft();
        QCOMPARE(d.to, std::string("Ann <ann@example.com>"));
        // Own addresses go in any case; a recipient's address in other letters stays.
        QCOMPARE(d.cc, std::string("Bob <bob@example.com>, Carol <carol@example.com>, ANN@example.com"));
        QCOMPARE(d.subject, std::string("Re: Budget"));
        QCOMPARE(d.inReplyTo, std::optional<std::string>("s@x"));
        QCOMPARE(d.references, (std::vector<std::string>{"r0@x", "s@x"}));
        QVERIFY(d.quoted.has_value());
        QVERIFY(d.quoted->header.starts_with("On "));
        QVERIFY(d.quoted->header.ends_with(", Ann <ann@example.com> wrote:"));
    }

    // A bounce's sender is shown by name ("MAILER DAEMON <>"): a reply is never addressed
    // to it, nor to a recipient without a domain ("baz"), while the other recipients of a
    // reply to all stay.
    void replyToASenderWithoutAnAddress() {
        Answering a({.messageID = "s@x", .subject = "Undelivered Mail Returned to Sender", .from = "MAILER DAEMON <>",
                     .to = "Me <me@example.com>, Bob <bob@example.com>, baz"});
        QCOMPARE(a.source.to.back(), (Address{"", "baz"}));
        QCOMPARE(a.source.from, (Address{"MAILER DAEMON", ""}));
        a.model->reply(ReplyKind::reply);
        QCOMPARE(a.draft().to, std::string());
        a.model->reply(ReplyKind::replyAll);
        QCOMPARE(a.draft().to, std::string());
        QCOMPARE(a.draft().cc, std::string("Bob <bob@example.com>"));
    }

    void replyToOwnMessageWritesToItsRecipients() {
        Answering a({.messageID = "s@x", .subject = "Plan", .from = "Me <me@example.com>",
                     .to = "Bob <bob@example.com>", .cc = "Carol <carol@example.com>, me@example.com"});
        a.model->reply(ReplyKind::replyAll);
        QCOMPARE(a.draft().to, std::string("Bob <bob@example.com>"));
        QCOMPARE(a.draft().cc, std::string("Carol <carol@example.com>"));
    }

    void replyToHonoursReplyToOnceTheBodyIsLoaded() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto m = f.insert(FolderRole::inbox, 1,
                                {.messageID = "s@x", .subject = "List post", .from = "Ann <ann@example.com>",
                                 .extra = "Reply-To: List <list@example.com>\r\n"});
        f.saveBody(m, "From: Ann <ann@example.com>\r\nReply-To: List <list@example.com>\r\nSubject: List post\r\n",
                   "Body\r\n");
        AppModel& model = f.makeModel();
        f.reload();
        model.select(f.threadID(m));
        drain();
        model.reply(ReplyKind::reply, std::nullopt, std::string("Thanks!"));
        drain();
        const ComposeDraft& d = model.drafts().at(*model.inlineComposeID());
        QCOMPARE(d.to, std::string("List <list@example.com>"));
        QCOMPARE(d.body, std::string("Thanks!"));
        QVERIFY(d.edited);
        QVERIFY(d.hasContent());
    }

    void forwardKeepsTheOriginalSubjectInItsHeader() {
        Answering a({.messageID = "s@x", .subject = "re: FWD:  Budget", .from = "Ann <ann@example.com>",
                     .to = "Me <me@example.com>"});
        a.f.prefs->setQuoteOnReply(false);
        a.model->reply(ReplyKind::forward);
        const ComposeDraft& d = a.draft();
        QCOMPARE(d.subject, std::string("Fwd: Budget"));
        QVERIFY(d.to.empty());
        QVERIFY(!d.inReplyTo);
        QVERIFY(d.quoted.has_value());  // a forward always quotes
        QVERIFY(d.quoted->header.starts_with("---------- Forwarded message ----------\nFrom: Ann <ann@example.com>\nDate: "));
        QVERIFY(d.quoted->header.ends_with("\nSubject: re: FWD:  Budget\nTo: Me <me@example.com>"));
        a.model->reply(ReplyKind::reply);
        QVERIFY(!a.draft().quoted);  // quoting replies is off
    }

    // Quoting reads the whole message (its HTML turned into text, its markup cleaned),
    // which a huge or hostile message makes slow: the quote is made on a worker and the
    // draft opens with it, never while the window waits.
    void theQuoteIsMadeOffTheGuiThread() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto m = f.insert(FolderRole::inbox, 1, {.messageID = "q@x", .subject = "Report", .from = "Ann <ann@example.com>"});
        f.saveBody(m, "From: Ann <ann@example.com>\r\nSubject: Report\r\nContent-Type: text/html\r\n",
                   "<p>Quarterly <b>numbers</b></p>\r\n");
        AppModel& model = f.makeModel();
        f.reload();
        model.select(f.threadID(m));
        drain();
        QVERIFY(model.bodies().count(m.id));
        for (const ReplyKind kind : {ReplyKind::reply, ReplyKind::forward}) {
            const std::size_t before = model.drafts().size();
            model.reply(kind);
            QCOMPARE(model.drafts().size(), before);  // not yet: the quote is being made
            drain();
            QCOMPARE(model.drafts().size(), before + 1);
            const ComposeDraft& d = model.drafts().at(*model.inlineComposeID());
            QVERIFY(d.quoted);
            QCOMPARE(d.quoted->text, std::string("Quarterly numbers"));
        }
    }

    // A forward (or reply) of a message whose card was never opened reads its whole body
    // first, never the list's snippet; the sent message carries it whole, byte for byte
    // at the server. A body that cannot be had is said to be missing instead of included.
    void aForwardOfAMessageNotOpenedCarriesItsWholeBody() {
        SubmissionServer smtp;
        AppModelFixture f;
        sendThroughSubmission(f, smtp, smtp.port);
        f.prefs->setUndoSeconds(0);
        Mail earlier = mailFrom("one@x", "Plans", "Ann <ann@example.com>", 1'699'000'000);
        earlier.flags = {"\\Seen"};
        const auto first = f.insert(FolderRole::inbox, 1, earlier);
        Mail later = mailFrom("two@x", "Re: Plans", "Bo <bo@example.com>", 1'699'100'000);
        later.references = "<one@x>";
        const auto last = f.insert(FolderRole::inbox, 2, later);
        const std::string whole = "The whole plan, in words that run on well past any preview line of the list: " +
                                  std::string(300, 'w') + " and the last words.";
        f.saveBody(first, "Message-ID: <one@x>\r\nFrom: Ann <ann@example.com>\r\nSubject: Plans\r\n", whole + "\r\n");
        const auto notStored = f.insert(FolderRole::inbox, 3, mailFrom("three@x", "Elsewhere", "Cy <cy@example.com>",
                                                                      1'699'200'000));
        AppModel& model = f.makeModel();
        f.reload();
        model.select(f.threadID(last));
        drain();
        QVERIFY(!model.bodies().count(first.id));  // its card was never opened

        model.reply(ReplyKind::forward, first);
        drain();
        const ComposeDraft forward = model.drafts().at(*model.inlineComposeID());
        QVERIFY(forward.quoted);
        QCOMPARE(forward.quoted->text, whole);
        QVERIFY(!forward.quoted->missing);
        ComposeDraft addressed = forward;
        addressed.to = "dee@example.com";
        model.send(addressed);
        f.time->advance(0);
        QTRY_COMPARE_WITH_TIMEOUT(smtp.delivered().size(), std::size_t(1), qtHangGuardMs);
        QVERIFY(smtp.delivered().front().first.plainText().find(whole) != std::string::npos);

        // Its body is neither stored nor to be had from the server: the draft says so.
        model.select(f.threadID(notStored));
        drain();
        model.reply(ReplyKind::forward, notStored);
        QCOMPARE(QString::fromStdString(model.toast()->text), QStringLiteral("Downloading the message\u2026"));
        drain();
        const ComposeDraft missing = model.drafts().at(*model.inlineComposeID());
        QVERIFY(missing.quoted);
        QVERIFY(missing.quoted->text.empty());
        QVERIFY(missing.quoted->missing);
        QVERIFY(missing.quoted->missing->starts_with("Not downloaded: only the lines above go with your message. "));
    }

    // Steady typing never pauses long enough for the pause after the last change: the
    // draft is kept all the same, at the latest two seconds after a change.
    void steadyTypingIsKeptWhileItGoesOn() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        model.compose("ann@example.com", "Typing", "");
        const std::string id = *model.inlineComposeID();
        const auto keptBody = [&] {
            const auto back = DraftKeeper::read(*f.store);
            return back.empty() ? std::string() : back.front().body;
        };
        std::string typed;
        for (int key = 1; key <= 100; ++key) {  // 15 s at 150 ms a key
            typed += static_cast<char>('a' + key % 26);
            model.editDraft(id, [&](ComposeDraft& d) {
                d.body = typed;
                d.edited = true;
            });
            f.time->advance(0.15);
            if (key % 20 != 0) continue;
            // Everything typed up to two seconds ago is kept while the typing goes on.
            const std::string before = typed.substr(0, typed.size() - 14);
            QTRY_VERIFY_WITH_TIMEOUT(keptBody().starts_with(before), qtHangGuardMs);
        }
    }

    void composeInWindowLeavesTheSectionAndOpensAWindow() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.prefs->setComposeInWindow(true);
        AppModel& model = f.makeModel();
        f.reload();
        model.setSection(AppSection::notes);
        model.compose("ann@example.com", "", "");
        QVERIFY(model.pendingComposeID());
        QVERIFY(!model.inlineComposeID());
        QCOMPARE(model.section(), AppSection::notes);
    }

    // A draft has one editor. Popped out, its card (or Undo of its send) brings its window
    // forward instead of opening it inline beside the window; an inline draft asked for
    // with windows preferred stays inline; once its window has closed, it opens anew.
    void aDraftOpenedTwiceStaysInTheEditorThatHoldsIt() {
        using Editor = DraftEditors::Editor;
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        model.compose("ann@example.com", "Popped", "");
        const std::string popped = *model.inlineComposeID();
        model.popOutCompose(popped);
        QCOMPARE(model.editorOf(popped), std::optional(Editor::window));
        model.setPendingComposeID(std::nullopt);  // the window took it
        QCOMPARE(model.openDrafts().size(), 1u);   // its card stays

        model.compose("bo@example.com", "Inline", "");
        const std::string inlined = *model.inlineComposeID();
        model.resume(popped);  // its card clicked
        QCOMPARE(model.pendingComposeID(), std::optional(popped));
        QCOMPARE(model.inlineComposeID(), std::optional(inlined));
        QCOMPARE(model.editorOf(popped), std::optional(Editor::window));
        model.setPendingComposeID(std::nullopt);

        f.prefs->setComposeInWindow(true);
        model.resume(inlined);
        QCOMPARE(model.inlineComposeID(), std::optional(inlined));
        QCOMPARE(model.pendingComposeID(), std::nullopt);
        f.prefs->setComposeInWindow(false);

        // Sent from its window and taken back: the window closed as it sent, so Undo opens
        // it in one editor again.
        model.send(model.drafts().at(popped));
        QCOMPARE(model.editorOf(popped), std::nullopt);
        model.composeWindowClosed(QString::fromStdString(popped));
        model.undo();
        QCOMPARE(model.inlineComposeID(), std::optional(popped));
        QCOMPARE(model.pendingComposeID(), std::nullopt);

        // A window closed by the user lets its draft go: the card opens it inline.
        model.popOutCompose(popped);
        model.setPendingComposeID(std::nullopt);
        model.composeWindowClosed(QString::fromStdString(popped));
        model.resume(popped);
        QCOMPARE(model.inlineComposeID(), std::optional(popped));
        QCOMPARE(model.pendingComposeID(), std::nullopt);
    }

    void aDraftWithContentMovesToTheOpenDrafts() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        model.setSection(AppSection::notes);
        model.compose("ann@example.com", "", "");
        const std::string first = *model.inlineComposeID();
        QCOMPARE(model.section(), AppSection::mail);
        model.compose("", "", "");
        QCOMPARE(model.openDrafts().size(), 1u);
        QCOMPARE(model.openDrafts().front()->id, first);
        model.discardDraft(first);
        QVERIFY(model.openDrafts().empty());
    }

    // A draft with content is kept in the store a moment after each change, without the
    // composer closing, and a new model (the next launch, or one after a crash) lists it
    // again with everything it held; sending it or discarding it forgets it.
    void draftsBeingWrittenComeBackAtTheNextLaunch() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto source = f.insert(FolderRole::inbox, 1, mailFrom("m1@x", "Lunch", "Bo <bo@example.com>", 1'699'000'000));
        AppModel& model = f.makeModel();
        f.reload();
        model.select(f.threadID(source));
        drain();
        model.reply(ReplyKind::reply);
        drain();
        const std::string id = *model.inlineComposeID();
        model.editDraft(id, [](ComposeDraft& d) {
            d.body = "Friday works.\n\nMe";
            d.rich = R"([{"text":"Friday works.\n\nMe"}])";
            d.edited = true;
            d.remindDays = 3;
            d.attachments.emplace_back("menu.pdf", "application/pdf", std::string("%PDF\0\x01", 6));
            QVERIFY(d.quoted);
            OutgoingAttachment picture("logo.png", "image/png", "PNG");  // one the quote shows
            picture.contentID = "logo@x";
            d.quoted->images.push_back(picture);
        });
        QVERIFY(f.store->savedDrafts().empty());  // not at once: a short pause first
        f.time->advance(1);
        drain();
        QTRY_COMPARE(f.store->savedDrafts().size(), std::size_t(1));
        const ComposeDraft before = model.drafts().at(id);

        // Typing goes on: the text is kept again, the file stays as it was.
        model.editDraft(id, [](ComposeDraft& d) { d.body = "Friday works well.\n\nMe"; });
        f.time->advance(1);
        drain();
        QTRY_COMPARE(f.store->savedDrafts().front().content.find("works well") != std::string::npos, true);
        // The files: those attached, then the pictures the quote shows (whose content ids
        // the text keeps).
        std::vector<OutgoingAttachment> files = before.attachments;
        for (OutgoingAttachment picture : before.quoted->images) {
            picture.contentID.reset();
            files.push_back(std::move(picture));
        }
        QCOMPARE(f.store->savedDrafts().front().attachments, files);

        // The next launch (or the one after a crash) starts from what the store holds.
        const ComposeDraft last = model.drafts().at(id);
        AppModel& next = f.makeModel();
        f.reload();
        f.await([&](auto done) { next.restoreDrafts(done); });
        QCOMPARE(next.drafts().size(), std::size_t(1));
        const ComposeDraft& back = next.drafts().at(id);
        QCOMPARE(back.to, last.to);
        QCOMPARE(back.subject, last.subject);
        QCOMPARE(back.body, last.body);
        QCOMPARE(back.rich, last.rich);
        QCOMPARE(back.inReplyTo, last.inReplyTo);
        QCOMPARE(back.references, last.references);
        QCOMPARE(back.remindDays, std::int64_t(3));
        QCOMPARE(back.quoted, last.quoted);  // with the picture it shows
        QCOMPARE(back.quoted->images.size(), std::size_t(1));
        QCOMPARE(back.attachments, last.attachments);
        QVERIFY(back.replyThread && back.replyThread->id() == last.replyThread->id());
        QCOMPARE(next.openDrafts().size(), std::size_t(1));  // listed in the sidebar

        next.discardDraft(id);
        f.time->advance(1);
        drain();
        QTRY_VERIFY(f.store->savedDrafts().empty());
    }

    // Removing an account loses nothing the user wrote, and says so first: its drafts stay
    // and its scheduled messages come back as drafts (none goes at its time), with another
    // account as their sender, kept in the store under it. With the last account gone they
    // still stay, and Send says why it cannot send rather than doing nothing.
    void aRemovedAccountsDraftsStayToBeSentFromAnother() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.addAccount("B", "me@work.example");
        f.prefs->setDefaultAccountID(QStringLiteral("B"));  // the default goes: the other one takes over
        AppModel& model = f.makeModel();
        f.reload();
        model.compose("ann@example.com", "Plans", "");
        const std::string written = *model.inlineComposeID();
        QCOMPARE(model.drafts().at(written).accountID, std::string("B"));
        OutgoingMessage later(Address{"Me", "me@work.example"});
        later.to = {{"Bo", "bo@example.com"}};
        later.subject = "Later";
        later.text = "See you";
        f.service->schedule(later, "B", Date{f.time->now().secondsSince1970 + 86400}, 0);
        f.await([&](auto done) { model.refreshOutbox(done); });

        QCOMPARE(model.removalNote("B"),
                 std::string("Its 1 draft and 1 scheduled message stay as drafts, to send from me@example.com. "
                             "The scheduled message is not sent at its time."));
        QCOMPARE(model.removalNote("A"), std::string());
        f.await([&](auto done) { model.removeAccount("B", done); });
        QCOMPARE(model.accounts().size(), std::size_t(1));
        QVERIFY(f.store->scheduledMessages().empty());
        QCOMPARE(model.drafts().size(), std::size_t(2));
        for (const auto& [id, draft] : model.drafts()) QCOMPARE(draft.accountID, std::string("A"));
        QVERIFY(std::any_of(model.drafts().begin(), model.drafts().end(),
                            [](const auto& d) { return d.second.subject == "Later" && d.second.to == "Bo <bo@example.com>"; }));
        f.time->advance(1);
        drain();
        // Kept under the account that takes them over, once their saves have gone through.
        const auto keptUnderA = [&] {
            const auto saved = f.store->savedDrafts();
            return saved.size() == 2 &&
                   std::all_of(saved.begin(), saved.end(), [](const auto& d) { return d.accountID == "A"; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(keptUnderA(), nimbra::testing::qtHangGuardMs);

        f.await([&](auto done) { model.removeAccount("A", done); });
        QVERIFY(model.accounts().empty());
        QCOMPARE(model.drafts().size(), std::size_t(2));
        model.send(model.drafts().at(written));
        QVERIFY(model.toast());
        QCOMPARE(model.toast()->text, std::string("Not sent: add an account to send this from."));
        QCOMPARE(model.inlineComposeID(), std::optional<std::string>(written));  // open again to choose
        QCOMPARE(f.store->savedDrafts().size(), std::size_t(2));

        // A later account takes them over, at the next launch too.
        f.addAccount("C", "me@home.example");
        AppModel& next = f.makeModel();
        f.reload();
        f.await([&](auto done) { next.restoreDrafts(done); });
        QCOMPARE(next.drafts().size(), std::size_t(2));
        for (const auto& [id, draft] : next.drafts()) QCOMPARE(draft.accountID, std::string("C"));
    }

    void outgoingAppendsTheQuoteBelowTheSignature() {
        Answering a({.messageID = "s@x", .subject = "Budget", .from = "Ann <ann@example.com>"});
        a.model->reply(ReplyKind::reply, std::nullopt, std::string("Yes."));
        const ComposeDraft d = a.draft();
        const OutgoingMessage m = a.model->outgoing(d, *a.model->account("A"));
        QCOMPARE(m.to.size(), 1u);
        QCOMPARE(m.to.front().email, std::string("ann@example.com"));
        QVERIFY(m.text.starts_with("Yes.\n\nOn "));
        QVERIFY(m.html.has_value());
        ComposeDraft without = d;
        without.includeQuote = false;
        QCOMPARE(a.model->outgoing(without, *a.model->account("A")).text, std::string("Yes."));
    }
};

QTEST_MAIN(AppModelDraftsTest)
#include "app_model_drafts_test.moc"
