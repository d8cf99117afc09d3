// The message editor's state over a small host: loading a draft with its quoted original,
// the writer's own text, recipients, the sender switch, attachments read from files,
// templates, reminders, sending with the forgotten-attachment question, and discarding.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <mutex>

#include "../support/Eventually.h"
#include "composer/AttachmentReading.h"
#include "composer/ComposerState.h"
#include "composer/ComposerText.h"
#include "prefs/Prefs.h"
#include "support/DocumentView.h"
#include "support/FakeComposeHost.h"
#include "support/ManualTime.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// An assistant that answers from a script, on the worker thread like the real one.
struct Script {
    // Handed to the sink in this order; a sink that returns false ends the call, and the rest of
    // the script is skipped.
    std::vector<std::string> pieces;
    std::optional<std::string> failure;  // thrown after the pieces
    bool waitForStop = false;            // after the pieces, until the run is stopped
    std::chrono::milliseconds pause{0};  // between two pieces, as a network would
    std::optional<std::string> subject;  // none: the suggestion fails
    // Held while a call records its arguments and counts itself, because those writes happen on a
    // worker thread.
    std::mutex mutex;
    std::string current, instruction;
    int drafts = 0, subjects = 0;
    // Calls still running on a worker: a stopped run goes on there after the composer has
    // let go of it, and must not outlive the script it reads.
    std::atomic<int> running = 0;

    // The body runs before the members are destroyed, so a worker still reading pieces or failure
    // finds them alive. The wait ends when the calls return, which for a script with waitForStop
    // means that the run must have been stopped before the script leaves its scope.
    ~Script() {
        while (running > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Counts one call for as long as it is in scope. The decrement sits in the destructor, so it
    // also happens when the call returns early because the sink refused a piece, or when it throws
    // the scripted failure.
    struct Running {
        explicit Running(std::atomic<int>& count) : count_(count) { ++count_; }
        ~Running() { --count_; }
        std::atomic<int>& count_;
    };

    // Both functions capture this, so the script must stay where it is for as long as the writer
    // can be called. The mutex and the atomic already make it impossible to copy or move.
    AIWriter writer() {
        AIWriter w;
        w.draft = [this](const std::string&, const std::optional<ThreadSummary>&, const std::string& instr,
                         const std::string& cur, const TextSink& sink, std::stop_token stop) {
            // Declared first and therefore destroyed last, so the count drops after the call has
            // finished with the script's other members.
            const Running call(running);
            {
                // The lock is released before the pieces go out; the sink and the pauses run
                // without it.
                std::lock_guard lock(mutex);
                ++drafts;
                current = cur;
                instruction = instr;
            }
            for (const auto& piece : pieces) {
                // Returning here also skips the wait for a stop and the failure, so a script with
                // both pieces and a failure throws only if the sink took every piece.
                if (!sink(piece)) return;
                std::this_thread::sleep_for(pause);
            }
            while (waitForStop && !stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // With waitForStop set as well, this would be reached after the stop request. The
            // composer shows the message as its error text.
            if (failure) throw std::runtime_error(*failure);
        };
        // The request is counted before the function can throw, so subjects tells how often a
        // suggestion was asked for, not how often one was given.
        w.subject = [this](const std::string&, std::stop_token) {
            const Running call(running);
            {
                std::lock_guard lock(mutex);
                ++subjects;
            }
            if (!subject) throw std::runtime_error("no subject");
            return *subject;
        };
        return w;
    }
};

// Every account gets the same display name, so labels of two accounts differ by their address
// alone.
Account account(std::string id, std::string email) {
    Account a;
    a.id = std::move(id);
    a.email = std::move(email);
    a.displayName = "Ann Lee";
    return a;
}

}  // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the test of the
// same name. A typical test fills a draft in the fake host, opens it, drives the composer through
// its public calls and then looks at what reached the host. The host and the composer are replaced
// before each run; the temporary folder is shared by the whole object.
class ComposerStateTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Shared with the composer, so a test can change or erase drafts behind the composer's back
    // and inspect what was sent.
    std::shared_ptr<FakeHost> host_;
    // Declared after host_, so it is destroyed before this class gives up its own hold on the
    // host.
    std::unique_ptr<ComposerState> composer_;
    // Counts the calls of onClose, so a test can tell one close from none or from two.
    int closed_ = 0;

    // Returns the entry stored in the host, not the local copy, so what a test sets through the
    // reference is what load() later reads. A draft that already has this id is overwritten.
    ComposeDraft& newDraft(std::string id = "D1") {
        ComposeDraft d;
        d.id = id;
        d.accountID = "A1";
        host_->drafts[id] = d;
        return host_->drafts[id];
    }
    // The id has to be set first, since load() takes the draft that it names. Fill the draft
    // before this call: a repeated load does not replace what the editor shows.
    void open(const std::string& id = "D1") {
        composer_->setDraftID(QString::fromStdString(id));
        composer_->load();
    }
    // Returns an empty string if the file can't be opened. Otherwise the QFile closes as it goes
    // out of scope, so the bytes are written out before the caller reads the path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(bytes);
        return file.fileName();
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so rows do not
    // share drafts or a composer.
    void init() {
        host_ = std::make_shared<FakeHost>();
        // The file is named after the running test function, which keeps one test's settings away
        // from the next. The rows of one data-driven test share a file, so a row must set the
        // preferences it depends on itself.
        host_->preferences = std::make_unique<Prefs>(
            std::make_unique<QSettings>(dir_.filePath(QStringLiteral("prefs-%1.ini").arg(QTest::currentTestFunction())),
                                        QSettings::IniFormat));
        // A1 is the account newDraft() uses; A2 gives the sender switch somewhere to go.
        host_->accountList = {account("A1", "ann@example.com"), account("A2", "ann@work.example")};
        composer_ = std::make_unique<ComposerState>();
        composer_->setHost(host_);
        closed_ = 0;
        composer_->onClose = [this] { ++closed_; };
    }

    void recipientsDecideWhetherItCanSend_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("bcc");
        QTest::addColumn<bool>("canSend");
        QTest::newRow("empty") << "" << "" << "" << false;
        QTest::newRow("cc only") << "" << "bo@example.com" << "" << true;
        QTest::newRow("bcc only") << "" << "" << "bo@example.com" << true;
        QTest::newRow("name without at") << "Bo Smith" << "" << "" << false;
        // Splitting at commas and semicolons leaves nothing but blank parts here, and a blank part
        // is no recipient.
        QTest::newRow("separators only") << " , ; ,, " << "" << "" << false;
        // Semicolons separate recipients as commas do, while the comma in "Lee, Bo" stands inside
        // a quoted name.
        QTest::newRow("semicolon and angle brackets") << "a@example.com; \"Lee, Bo\" <bo@example.com>" << "" << ""
                                                      << true;
        // A name alone is not enough: without an address between the brackets there is nobody to
        // send to.
        QTest::newRow("empty angle brackets") << "Bo <>" << "" << "" << false;
    }
    void recipientsDecideWhetherItCanSend() {
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, bcc);
        QFETCH(bool, canSend);
        newDraft();
        open();
        // Each setter writes through to the draft at once; no save is called before the draft is
        // compared below.
        composer_->setTo(to);
        composer_->setCc(cc);
        composer_->setBcc(bcc);
        QCOMPARE(composer_->canSend(), canSend);
        QCOMPARE(host_->drafts["D1"].to, to.toStdString());  // stored exactly as typed
    }

    void loadingAReplyWithItsQuote() {
        // The padding is deliberate. The body ends in a plain "Ann", so the own length of 0
        // expected below comes out only if the signature is compared without its surrounding
        // blanks.
        host_->preferences->setSignature(QStringLiteral("  Ann\n"), QStringLiteral("A1"));
        ComposeDraft& d = newDraft();
        d.to = "bo@example.com";
        // Cc stays empty, so it is the Bcc address alone that must open the Cc row on loading; a
        // filled field would otherwise be hidden from the writer.
        d.bcc = "boss@example.com";
        d.body = "\n\nAnn";
        d.quoted = QuotedOriginal(QuotedOriginal::Kind::reply, "On Mon, 3 Jun, Bo <bo@example.com> wrote:", nullptr,
                                  "Lunch?", "", "");
        ThreadSummary thread;
        d.replyThread = thread;
        // Created before the draft is opened so that no request is missed. The wait further down
        // needs a new signal, so the focus request has to arrive through the event loop after
        // load() has returned.
        QSignalSpy focus(composer_.get(), &ComposerState::bodyFocusRequested);
        open();
        QVERIFY(composer_->loaded());
        QCOMPARE(composer_->editor()->plainText(), QStringLiteral("\n\nAnn"));
        QVERIFY(composer_->showCc());
        QCOMPARE(composer_->title(), QStringLiteral("Reply"));
        QCOMPARE(composer_->ownLength(), 0);
        QVERIFY(!composer_->hasOwnText());
        const QVariantMap quoted = composer_->quotedValue().toMap();
        // The subtitle is the reply header without its leading "On " and its closing " wrote:".
        QCOMPARE(quoted.value("subtitle").toString(), QStringLiteral("Mon, 3 Jun, Bo <bo@example.com>"));
        QCOMPARE(quoted.value("forward").toBool(), false);
        QVERIFY(focus.wait(qtHangGuardMs));
        // An empty name means that no address field asks for the focus; in a reply it goes to the
        // body.
        QCOMPARE(composer_->focusField(), QString());

        // A second load keeps what is on screen.
        composer_->editor()->loadPlain(QStringLiteral("typed"));
        // The stored body is changed too, so a load that read the draft again would show "other"
        // and fail the comparison.
        host_->drafts["D1"].body = "other";
        composer_->load();
        QCOMPARE(composer_->editor()->plainText(), QStringLiteral("typed"));
    }

    void aNewMessageStartsInTheToField() {
        newDraft();
        open();
        QVERIFY(!composer_->showCc());
        // Polled, because the focus is not promised to be set by the time load() returns.
        QTRY_COMPARE_WITH_TIMEOUT(composer_->focusField(), QStringLiteral("to"), qtHangGuardMs);
    }

    void styledBodyIsRestoredAndSaved() {
        ComposeDraft& d = newDraft();
        RichRun bold;
        bold.text = "Hello";
        bold.bold = true;
        d.rich = encode({bold});
        // The styled form wins when a draft has both, so this text must not appear in the editor.
        d.body = "ignored";
        open();
        QCOMPARE(composer_->editor()->plainText(), QStringLiteral("Hello"));
        // No view is attached here, and the text goes in ahead of the loaded run: "Oh. " and
        // "Hello" give "Oh. Hello".
        composer_->editor()->insert(QStringLiteral("Oh. "));
        composer_->saveBody();
        QCOMPARE(host_->drafts["D1"].body, "Oh. Hello");
        const auto rich = decode(*host_->drafts["D1"].rich);
        QVERIFY(rich);
        // The last run must equal the loaded one in text and in style, so the inserted words may
        // not have been joined to the bold run.
        QCOMPARE(merged(*rich).back(), bold);

        composer_->popOut();
        QCOMPARE(host_->poppedOut, std::vector<std::string>{"D1"});
        composer_->close();
        QCOMPARE(host_->inlineClosed, 1);
    }

    void theFirstEditMarksTheDraftEdited() {
        newDraft();
        open();
        auto view = std::make_unique<DocumentView>();
        // attach() takes the view over, so this pointer is what the test types through. It is
        // valid as long as the editor keeps the view.
        DocumentView* raw = view.get();
        composer_->editor()->attach(std::move(view));
        // Neither loading nor attaching a view counts as an edit by the writer.
        QVERIFY(!host_->drafts["D1"].edited);
        // Typing goes through the view's own cursor and past the composer's methods, so the mark
        // has to come from watching the document.
        raw->cursor.insertText(QStringLiteral("x"));
        QVERIFY(host_->drafts["D1"].edited);
        host_->drafts.erase("D1");
        raw->cursor.insertText(QStringLiteral("y"));  // a gone draft is left alone
        QVERIFY(host_->drafts.empty());
    }

    // The body goes into the draft half a second after the last key, and while the writer
    // keeps typing, never pausing that long, at the latest a second after the first key not
    // in it yet.
    void steadyTypingReachesTheDraftWhileItGoesOn() {
        // Put in place before the draft is opened, so the save delays run on a clock that the test
        // moves itself.
        auto time = std::make_shared<ManualTime>(1'700'000'000);
        host_->time = time;
        newDraft();
        open();
        auto view = std::make_unique<DocumentView>();
        DocumentView* raw = view.get();
        composer_->editor()->attach(std::move(view));
        std::string typed;
        for (int key = 1; key <= 40; ++key) {  // 6 s at 150 ms a key
            // The letters run through the alphabet from 'b' on, so neighbouring keys differ and a
            // lost or swapped one shows up in the comparison.
            typed += static_cast<char>('a' + key % 26);
            raw->cursor.insertText(QString(QChar(typed.back())));
            // A step of 0.15 s stays under the half-second pause, so saves inside the loop must
            // come from the one-second limit. Ten keys, or 1.5 s, may be outstanding: after key 14
            // the first 4 letters must be in the draft. Up to key 10 the required prefix is empty
            // and the check passes by itself.
            time->advance(0.15);
            // Everything typed up to a second and a half ago is in the draft (its forms are
            // made on a worker, so they land a moment later).
            QTRY_VERIFY2(host_->drafts["D1"].body.starts_with(typed.substr(0, typed.size() - std::min<std::size_t>(typed.size(), 10))),
                         host_->drafts["D1"].body.c_str());
        }
        time->advance(0.5);  // a pause: the rest follows
        QTRY_COMPARE(host_->drafts["D1"].body, typed);
    }

    void ownTextEndsAtTheFirstMarker_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("own");
        // The blank line before the header belongs to the marker, so the own text is "Sure." with
        // no line ends after it.
        QTest::newRow("reply header") << "Sure.\n\nOn Monday, Bo wrote:\n> hi" << "" << "Sure.";
        // A paragraph beginning with "On " ends the own text even though no "wrote:" follows: the
        // result is "Hi", a length of 2.
        QTest::newRow("own paragraph beginning On") << "Hi\n\nOn second thought" << "" << "Hi";
        QTest::newRow("forward") << "FYI\n\n---------- Forwarded message ----------\nFrom: x" << "" << "FYI";
        // Both markers are present and the earlier one counts. The signature's blank line begins
        // at 3, so the own text is "FYI".
        QTest::newRow("signature above forward") << "FYI\n\nAnn\n\n---------- Forwarded message" << "Ann" << "FYI";
        // With no blank line before it, a signature's text is just a word of the message, here the
        // start of a sentence.
        QTest::newRow("signature at the very start") << "Ann says hi" << "Ann" << "Ann says hi";
        // A signature of blanks trims to nothing and must not match; otherwise the trailing blanks
        // would be taken for it.
        QTest::newRow("blank signature") << "Hi\n\n  " << "  \n" << "Hi\n\n  ";
        QTest::newRow("no marker") << "Just text" << "Ann" << "Just text";
    }
    void ownTextEndsAtTheFirstMarker() {
        QFETCH(QString, body);
        QFETCH(QString, signature);
        QFETCH(QString, own);
        // ownLength() returns a count from the start of the body, so left() turns it into the own
        // text itself.
        QCOMPARE(body.left(ownLength(body, signature)), own);
    }

    // Whether the writer has text of their own, read from the body's start alone, agrees
    // with the own text, also where that start is long: blank lines above a signature, a
    // quote header or words of the writer's own, in a view and without one.
    void hasOwnTextAgreesWithTheOwnText_data() {
        // Called first because it also adds the three columns that the extra rows below fill.
        ownTextEndsAtTheFirstMarker_data();
        const QString blanks = QString(3000, QLatin1Char('\n'));
        const QString far = QString(4000, QLatin1Char('x'));
        QTest::newRow("blanks, then the signature") << blanks + "Ann Lee\nExample Inc." << "Ann Lee\nExample Inc." << "";
        QTest::newRow("blanks, then a reply header") << blanks + "On Monday, Bo wrote:\n> hi" << "" << "";
        // The words come after 3000 line ends, so a check that gave up after a fixed stretch of
        // blanks would wrongly report no own text.
        QTest::newRow("blanks, then words") << blanks + "Sure." + blanks + "Ann" << "Ann" << blanks + "Sure." + blanks;
        QTest::newRow("only blanks") << blanks + "  \t" << "Ann" << blanks + "  \t";
        // Here the answer is settled by the first character, long before the signature is reached.
        QTest::newRow("a long paragraph, then the signature") << far + "\n\nAnn" << "Ann" << far;
    }
    void hasOwnTextAgreesWithTheOwnText() {
        QFETCH(QString, body);
        QFETCH(QString, signature);
        QFETCH(QString, own);
        host_->preferences->setSignature(signature, QStringLiteral("A1"));
        newDraft().body = body.toStdString();
        open();
        // This test needs to know only whether the expected own text is blank, so the blanks kept
        // in some rows make no difference.
        const bool expected = !trimmedWhitespace(own).isEmpty();
        QCOMPARE(composer_->hasOwnText(), expected);
        // Saving a template looks at the whole body, signature and quote included. In the row with
        // blanks and then a signature there is no own text, yet the body can be saved.
        QCOMPARE(composer_->canSaveTemplate(), !trimmedWhitespace(body).isEmpty());
        auto view = std::make_unique<DocumentView>();
        // With a view attached the same questions are asked again, and the answers must not
        // change.
        composer_->editor()->attach(std::move(view));
        QCOMPARE(composer_->hasOwnText(), expected);
        QCOMPARE(composer_->canSaveTemplate(), !trimmedWhitespace(body).isEmpty());
    }

    void switchingTheSenderSwapsTheSignature() {
        host_->preferences->setSignature(QStringLiteral("Ann Lee\nExample Inc."), QStringLiteral("A1"));
        host_->preferences->setSignature(QStringLiteral("Ann"), QStringLiteral("A2"));
        ComposeDraft& d = newDraft();
        // The signature stands between the writer's text and the quote header, so the swap must
        // find it in the middle and leave the text on both sides as it is.
        d.body = "Hi Bo,\n\nAnn Lee\nExample Inc.\n\nOn Mon, Bo wrote:";
        open();
        composer_->switchAccount(QStringLiteral("A2"));
        QCOMPARE(host_->drafts["D1"].accountID, "A2");
        QCOMPARE(composer_->editor()->plainText(), QStringLiteral("Hi Bo,\n\nAnn\n\nOn Mon, Bo wrote:"));
        composer_->switchAccount(QStringLiteral("A2"));  // already the sender: nothing
        // With the new sender's signature cleared, the old one is removed together with its blank
        // line: "Hi Bo,\n\nAnn\n\nOn Mon" becomes "Hi Bo,\n\nOn Mon" and no double gap stays
        // behind.
        host_->preferences->setSignature(QString(), QStringLiteral("A1"));
        composer_->switchAccount(QStringLiteral("A1"));
        QCOMPARE(composer_->editor()->plainText(), QStringLiteral("Hi Bo,\n\nOn Mon, Bo wrote:"));
        composer_->switchAccount(QStringLiteral("A2"));  // from no signature: nothing added
        QCOMPARE(composer_->editor()->plainText(), QStringLiteral("Hi Bo,\n\nOn Mon, Bo wrote:"));
    }

    void signatureSwapKeepsStyles() {
        RichRun a, b;
        a.text = "Hi";
        b.text = "\n\nAnn";
        b.italic = true;
        // The signature sits in the italic run, so its replacement must take that run's style and
        // not the plain one of "Hi".
        const auto swapped = swapSignature({a, b}, QStringLiteral("Ann"), QStringLiteral("A."));
        QVERIFY(swapped);
        QCOMPARE(plainText(*swapped), QStringLiteral("Hi\n\nA."));
        QVERIFY(swapped->back().italic);
        // A signature that is not in the text gives an empty result, which a caller can tell apart
        // from a swap that was made.
        QVERIFY(!swapSignature({a, b}, QStringLiteral("Bo"), QStringLiteral("A.")));
    }

    void attachmentsAreReadWithCleanNamesAndTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("mimeType");
        QTest::newRow("pdf") << "report.pdf" << "report.pdf" << "application/pdf";
        // The type is looked up without regard to case, while the file name keeps the case it had.
        QTest::newRow("upper-case extension") << "PHOTO.JPG" << "PHOTO.JPG" << "image/jpeg";
        QTest::newRow("no extension") << "README" << "README" << "application/octet-stream";
        // An unknown extension is treated like a missing one: the file is still attached, as plain
        // bytes.
        QTest::newRow("unknown extension") << "data.zzqx" << "data.zzqx" << "application/octet-stream";
        // The file on disk really has a carriage return and a line feed in its name. Both are
        // dropped, so "a\rb\nc.txt" is attached as "abc.txt", and its type still follows from the
        // extension.
        QTest::newRow("control characters") << "a\rb\nc.txt" << "abc.txt" << "text/plain";
    }
    void attachmentsAreReadWithCleanNamesAndTypes() {
        QFETCH(QString, name);
        QFETCH(QString, filename);
        QFETCH(QString, mimeType);
        // The literal keeps the zero byte in the middle: 5 + 1 + 4 makes 10 bytes.
        const QString path = writeFile(name, QByteArrayLiteral("bytes\0here"));
        QVERIFY(!path.isEmpty());
        const auto attachment = readAttachment(path);
        QVERIFY(attachment);
        QCOMPARE(QString::fromStdString(attachment->filename), filename);
        QCOMPARE(QString::fromStdString(attachment->mimeType), mimeType);
        // The length is given because a std::string built from the bare literal would stop at the
        // zero byte.
        QCOMPARE(attachment->data, std::string("bytes\0here", 10));
    }

    void attachingAndRemovingChips() {
        newDraft();
        open();
        const QString path = writeFile(QStringLiteral("notes.txt"), "n");
        // Five URLs go in: a readable file, a missing one, a folder, a web address and the first
        // file again. One that can't be read must not stop those after it.
        composer_->attachAll({QUrl::fromLocalFile(path), QUrl::fromLocalFile(dir_.filePath("missing.txt")),
                              QUrl::fromLocalFile(dir_.path()), QUrl(QStringLiteral("https://example.com/x.pdf")),
                              QUrl::fromLocalFile(path)});
        const QVariantList chips = composer_->attachmentList();
        QCOMPARE(chips.size(), 2);  // the same file twice; the unreadable ones skipped
        QCOMPARE(chips[0].toMap().value("filename").toString(), QStringLiteral("notes.txt"));
        QCOMPARE(chips[0].toMap().value("size").toLongLong(), 1);
        // Both chips carry the same file name, so only the id tells which of them to remove.
        composer_->removeAttachment(chips[1].toMap().value("id").toString());
        QCOMPARE(host_->drafts["D1"].attachments.size(), 1u);
        QCOMPARE(host_->drafts["D1"].attachments[0].id, chips[0].toMap().value("id").toString().toStdString());

        host_->drafts.clear();
        composer_->attach(QUrl::fromLocalFile(path));  // the draft is gone: nothing happens
        QVERIFY(composer_->attachmentList().isEmpty());
    }

    void sendingAsksAboutAForgottenAttachment() {
        ComposeDraft& d = newDraft();
        d.to = "bo@example.com";
        // The mention that counts is "attached" in the first line; the one in the quote is not the
        // writer's own.
        d.body = "I attached the plan.\n\nOn Mon, Bo wrote:\n> see attachment";
        open();
        composer_->sendNow();
        QVERIFY(composer_->hasMissingAttachment());
        // There are two levels here. The outer value says that the question is open; the inner one
        // holds the time to send at, and is empty for sending now.
        QVERIFY(!composer_->missingAttachment()->has_value());
        QVERIFY(host_->sent.empty());
        // Cancelling closes the question without sending, so the same draft can be tried again
        // below.
        composer_->cancelMissingAttachment();
        QVERIFY(!composer_->hasMissingAttachment());

        const QDateTime later = QDateTime::currentDateTime().addDays(1);
        composer_->sendAt(later);
        QVERIFY(composer_->hasMissingAttachment());
        // The time given to sendAt() is kept with the open question, so this answer schedules the
        // message instead of sending it now.
        composer_->sendAnyway();
        QCOMPARE(host_->scheduled.size(), 1u);
        // The host is given seconds and Qt counts milliseconds, hence the factor of 1000.
        QCOMPARE(qint64(host_->scheduled[0].second.secondsSince1970 * 1000), later.toMSecsSinceEpoch());
        const ComposeDraft& out = host_->scheduled[0].first;
        QCOMPARE(out.body, "I attached the plan.\n\nOn Mon, Bo wrote:\n> see attachment");
        // The HTML form is made on the way out: the draft had none, and its "> " lines come out as
        // a blockquote.
        QVERIFY(out.html && out.html->find("<blockquote") != std::string::npos);
        QVERIFY(out.rich);
        // One close for the whole test: neither opening the question nor cancelling it closed the
        // composer.
        QCOMPARE(closed_, 1);
    }

    void sendingWithAnAttachmentOrAQuotedMentionGoesStraightOut() {
        ComposeDraft& d = newDraft();
        d.to = "bo@example.com";
        // The only mention stands below the reply header, outside the writer's own text, so no
        // question is asked.
        d.body = "Here it is.\nOn Mon, Bo wrote:\n> attached?";
        open();
        composer_->sendNow();
        QVERIFY(!composer_->hasMissingAttachment());
        QCOMPARE(host_->sent.size(), 1u);
        QCOMPARE(closed_, 1);

        ComposeDraft& e = newDraft("D2");
        e.to = "bo@example.com";
        // The mention is the writer's own and is in capitals, but the draft has a file attached,
        // so nothing has been forgotten.
        e.body = "See the ATTACHMENT";
        e.attachments.emplace_back("a.txt", "text/plain", "x");
        // The same composer goes on to another draft after the first one was sent.
        open("D2");
        composer_->sendNow();
        QCOMPARE(host_->sent.size(), 2u);

        ComposeDraft& f = newDraft("D3");
        f.to = "bo@example.com";
        // "attachable" begins like the words that are looked for but is none of them, so the match
        // may not be on the beginning alone.
        f.body = "An attachable idea";
        open("D3");
        composer_->sendNow();
        QCOMPARE(host_->sent.size(), 3u);
    }

    void noRecipientsNoSend() {
        ComposeDraft& d = newDraft();
        // A name with no address does not count as a recipient, so both ways of sending must stop
        // short and leave the composer open.
        d.to = "Bo";
        open();
        composer_->sendNow();
        composer_->scheduleCustom();
        QVERIFY(host_->sent.empty() && host_->scheduled.empty());
        QCOMPARE(closed_, 0);
    }

    void aPastCustomTimeIsPushedFiveSecondsAhead() {
        ComposeDraft& d = newDraft();
        d.to = "bo@example.com";
        open();
        composer_->pickTime();
        QVERIFY(composer_->pickingTime());
        composer_->setCustomTime(QDateTime::currentDateTime().addSecs(-600));
        // Taken before the call, so whatever time the composer reads inside it is the same or
        // later and the comparison below can't fail through a slow run.
        const double before = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        composer_->scheduleCustom();
        QVERIFY(!composer_->pickingTime());
        QCOMPARE(host_->scheduled.size(), 1u);
        // Five seconds are expected; 4.9 leaves a tenth of a second for rounding between the two
        // clock readings.
        QVERIFY(host_->scheduled[0].second.secondsSince1970 >= before + 4.9);
    }

    void templatesSaveReplaceAndInsert() {
        ComposeDraft& d = newDraft();
        // The subject is offered as the name of a new template.
        d.subject = "Follow-up";
        d.to = "\"Bo Smith\" <bo@example.com>";
        d.body = "  Hi {name}, thanks!\n\n";
        open();
        composer_->beginSavingTemplate();
        QVERIFY(composer_->namingTemplate());
        QCOMPARE(composer_->templateName(), QStringLiteral("Follow-up"));
        composer_->saveTemplate();
        // The name is trimmed and compared without regard to case, so it meets "Follow-up" and
        // replaces that template, taking the new spelling. The blank name tried next saves
        // nothing, which leaves one template after three saves.
        composer_->setTemplateName(QStringLiteral("  FOLLOW-UP\t"));
        composer_->saveTemplate();
        composer_->setTemplateName(QStringLiteral("   "));
        composer_->saveTemplate();
        const auto& templates = host_->preferences->templates();
        QCOMPARE(templates.size(), 1u);
        QCOMPARE(templates[0].name, "FOLLOW-UP");
        // The body is saved without its surrounding blanks, and {name} stays as a placeholder
        // until the template is inserted.
        QCOMPARE(templates[0].body, "Hi {name}, thanks!");

        // Emptied first, so that what the editor shows afterwards comes from the template alone.
        composer_->editor()->loadPlain(QString());
        composer_->insertTemplate(QString::fromStdString(templates[0].id));
        QCOMPARE(composer_->editor()->plainText(), QStringLiteral("Hi Bo, thanks!"));
        // fromStdString() makes a copy of the id, so it stays valid while the template that held
        // it is being deleted.
        composer_->deleteTemplate(QString::fromStdString(templates[0].id));
        QVERIFY(host_->preferences->templates().empty());
    }

    // A template saved from a message ends with the signature, which the body holds already:
    // it goes in once. Into a body without the signature the template goes whole.
    void aTemplateEndingInTheSignatureInsertsItOnce() {
        host_->preferences->setSignature(QStringLiteral("Ann Lee\nExample Inc."), QStringLiteral("A1"));
        host_->preferences->setTemplates({MailTemplate::make("Thanks", "Thanks, {name}!\n\nAnn Lee\nExample Inc.")});
        const QString id = QString::fromStdString(host_->preferences->templates().front().id);
        ComposeDraft& d = newDraft();
        d.to = "Bo Smith <bo@example.com>";
        // An untouched new message: blank lines and then the signature. The template's own closing
        // signature is dropped and "Thanks, Bo!" goes in above the one already there.
        d.body = "\n\nAnn Lee\nExample Inc.";
        open();
        composer_->insertTemplate(id);
        QCOMPARE(composer_->editor()->plainText(), QStringLiteral("Thanks, Bo!\n\nAnn Lee\nExample Inc."));
        // The second case starts from an empty body, where the template's signature is the only
        // one and must stay.
        composer_->editor()->loadPlain(QString());
        composer_->insertTemplate(id);
        QCOMPARE(composer_->editor()->plainText(), QStringLiteral("Thanks, Bo!\n\nAnn Lee\nExample Inc."));
    }

    void remindersMoveTheCheck() {
        newDraft();
        open();
        composer_->setReminder(1, true);
        // There is a single reminder: switching on 3 days replaces the 1 day set before instead of
        // adding to it.
        composer_->setReminder(3, true);
        QCOMPARE(composer_->remindDays(), 3);
        QCOMPARE(composer_->reminderHelpText(), QStringLiteral("You'll be reminded if nobody replies in 3 days"));
        composer_->setReminder(3, false);
        QCOMPARE(composer_->remindDays(), 0);
        QCOMPARE(composer_->reminderHelpText(), QStringLiteral("Remind me if nobody replies"));
        // Not every number is spelled out: 3 gives "in 3 days", while 5 gives the general wording.
        QCOMPARE(reminderHelp(5), QStringLiteral("You'll be reminded if nobody replies in a few days"));
    }

    void discardingRemovesTheDraftAndCloses() {
        newDraft();
        open();
        // Closing is announced twice, by the onClose callback and by this signal, and each must
        // fire exactly once.
        QSignalSpy closing(composer_.get(), &ComposerState::closeRequested);
        composer_->discard();
        QCOMPARE(host_->discarded, std::vector<std::string>{"D1"});
        QCOMPARE(closed_, 1);
        QCOMPARE(closing.size(), 1);
        QVERIFY(!composer_->hasDraft());
        QCOMPARE(composer_->title(), QStringLiteral("New Message"));
        // With the draft gone, neither a setter nor a save may create it again in the host.
        composer_->setTo(QStringLiteral("x@example.com"));  // ignored
        composer_->saveBody();
        QVERIFY(host_->drafts.empty());
    }

    void titles_data() {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("reply");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("windowTitle");
        QTest::newRow("new") << "" << false << "New Message" << "New Message";
        QTest::newRow("reply") << "" << true << "Reply" << "Reply";
        // The prefix decides the short title, while the window title is the subject itself as soon
        // as there is one.
        QTest::newRow("forward") << "Fwd: Plan" << false << "Forward" << "Fwd: Plan";
        // The prefix is matched by case, so "fwd:" does not make the message a forward.
        QTest::newRow("lower-case prefix") << "fwd: Plan" << false << "New Message" << "fwd: Plan";
    }
    void titles() {
        QFETCH(QString, subject);
        QFETCH(bool, reply);
        QFETCH(QString, title);
        QFETCH(QString, windowTitle);
        ComposeDraft& d = newDraft();
        d.subject = subject.toStdString();
        // An empty summary will do, since having a thread at all is what makes the draft a reply.
        if (reply) d.replyThread = ThreadSummary{};
        open();
        QCOMPARE(composer_->title(), title);
        QCOMPARE(composer_->windowTitle(), windowTitle);
    }

    void quotedSubtitles_data() {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("subtitle");
        // Sender and date are preferred and joined with a middle dot; the header is then not
        // looked at.
        QTest::newRow("sender and date") << false << "On x wrote:" << "Bo" << "Mon 3 Jun" << "Bo \u00b7 Mon 3 Jun";
        QTest::newRow("sender alone") << false << "" << "Bo" << "" << "Bo";
        // The blank line at the top is skipped and one line is used: "On Mon, Bo wrote:" becomes
        // "Mon, Bo".
        QTest::newRow("reply header") << false << "\nOn Mon, Bo wrote:\nmore" << "" << "" << "Mon, Bo";
        // The closing "wrote:" is cut off even where there is no leading "On".
        QTest::newRow("reply header without On") << false << "Bo wrote:" << "" << "" << "Bo";
        // A forward takes the text after "From: " from its block and leaves out the lines around
        // it.
        QTest::newRow("forward From line") << true << "---------- Forwarded message\nFrom: Bo <b@x>\nDate: y" << ""
                                           << "" << "Bo <b@x>";
        // Neither a From line nor a sender gives an empty subtitle; the separator line itself is
        // not shown.
        QTest::newRow("forward without From") << true << "---------- Forwarded message" << "" << "" << "";
    }
    void quotedSubtitles() {
        QFETCH(bool, forward);
        QFETCH(QString, header);
        QFETCH(QString, sender);
        QFETCH(QString, date);
        QFETCH(QString, subtitle);
        QuotedOriginal q;
        q.kind = forward ? QuotedOriginal::Kind::forward : QuotedOriginal::Kind::reply;
        q.header = header.toStdString();
        q.sender = sender.toStdString();
        q.dateText = date.toStdString();
        QCOMPARE(quotedSubtitle(q), subtitle);
    }

    void writingWithoutAnAssistantDoesNothing() {
        newDraft();
        open();
        // The host has no assistant set, so the call must return without starting a run.
        composer_->write(QStringLiteral("say hi"), false);
        QVERIFY(!composer_->drafting());
        QVERIFY(!composer_->aiAvailable());
        QCOMPARE(composer_->aiUnavailableReason(), QStringLiteral("Add your Anthropic API key to turn on AI."));
    }

    void fromRowShowsInEveryComposer() {
        newDraft();
        open();
        QVERIFY(composer_->showFrom());
        // Changed in the host behind the composer, so the row has to stay visible even with nobody
        // to switch to.
        host_->accountList.pop_back();
        QVERIFY(composer_->showFrom());  // one account, in a window of its own
        composer_->setInline(true);
        QVERIFY(composer_->showFrom());
        QCOMPARE(composer_->fromAccount().toMap().value("title").toString(), QStringLiteral("Ann Lee <ann@example.com>"));
    }

    // ---- the AI writing run ----

    void aRewriteReplacesOnlyTheOwnText() {
        Script script;
        // The answer begins and ends with line ends. They are trimmed, so they don't add to the
        // blank line that the tail brings along.
        script.pieces = {"\n\nThanks", ", see you", " then!\n"};
        host_->ai = script.writer();
        ComposeDraft& d = newDraft();
        d.replyThread = ThreadSummary{};
        d.subject = "";
        RichRun own, tail;
        // The own text and the quote are separate runs with different styles, which shows where
        // the replacement stops.
        own.text = "sure";
        tail.text = "\n\nOn Mon, Bo wrote:\n> lunch?";
        tail.italic = true;
        d.rich = encode({own, tail});
        open();
        composer_->setInstruction(QStringLiteral("kept until the end"));
        QVERIFY(composer_->hasOwnText());
        composer_->write(QStringLiteral("Shorter"), true);
        QVERIFY(composer_->drafting());
        // A message must not go out with half an answer in it, so sending is held back during the
        // run.
        QVERIFY(!composer_->canSend());
        composer_->write(QStringLiteral("again"), true);  // ignored while a run goes on
        QTRY_VERIFY(!composer_->drafting());
        QCOMPARE(script.drafts, 1);
        // The assistant is given the writer's words as the current text, without the quote below
        // them.
        QCOMPARE(script.current, std::string("sure"));
        QCOMPARE(script.instruction, std::string("Shorter"));
        const StyledText body = merged(composer_->editor()->attributedText());
        QCOMPARE(plainText(body), QStringLiteral("Thanks, see you then!\n\nOn Mon, Bo wrote:\n> lunch?"));
        QVERIFY(body.back().italic);  // the tail keeps its style
        QVERIFY(!composer_->editor()->isReplacing());
        // The typed instruction is cleared after a run that worked, although write() was called
        // with another text.
        QCOMPARE(composer_->instruction(), QString());
        QCOMPARE(script.subjects, 0);  // a reply never gets a subject
        QVERIFY(host_->drafts["D1"].edited);
        QVERIFY(composer_->aiError().isEmpty());
    }

    void aNewMessageGetsASubjectWhenItHasNone() {
        host_->preferences->setSignature(QStringLiteral("Ann"), QStringLiteral("A1"));
        Script script;
        script.pieces = {"Hello Bo,", " lunch Friday?"};
        script.subject = "Lunch on Friday";
        host_->ai = script.writer();
        ComposeDraft& d = newDraft();
        // Blanks above a signature: the answer must take the place of the blanks and leave the
        // signature, one blank line further down.
        d.body = "   \n\nAnn";
        open();
        QVERIFY(!composer_->hasOwnText());  // blanks are no own text
        composer_->write(QString(), false);
        QTRY_VERIFY(!composer_->drafting());
        QCOMPARE(script.current, std::string());  // the blanks are not sent
        QCOMPARE(composer_->editor()->plainText(), QStringLiteral("Hello Bo, lunch Friday?\n\nAnn"));
        QCOMPARE(host_->drafts["D1"].subject, "Lunch on Friday");

        // A subject of blanks asks for a suggestion but keeps the blanks.
        host_->drafts["D1"].subject = "  ";
        composer_->write(QStringLiteral("more"), false);
        QTRY_VERIFY(!composer_->drafting());
        // One request for each of the two runs: the blank subject counted as missing and so led to
        // a second one.
        QCOMPARE(script.subjects, 2);
        QCOMPARE(host_->drafts["D1"].subject, "  ");
    }

    void aFailureBeforeAnyTextRestoresTheBody() {
        Script script;
        // There are no pieces, so the run fails before the editor has received any text.
        script.failure = "The AI service is busy. Try again in a moment.";
        host_->ai = script.writer();
        ComposeDraft& d = newDraft();
        RichRun bold;
        bold.text = "Keep me";
        bold.bold = true;
        d.rich = encode({bold});
        open();
        composer_->setInstruction(QStringLiteral("Make it pop"));
        composer_->write(composer_->instruction(), false);
        QTRY_VERIFY(!composer_->drafting());
        QCOMPARE(composer_->aiError(), QStringLiteral("The AI service is busy. Try again in a moment."));
        // The runs are compared, not just the words, so the bold style must have come back as
        // well.
        QCOMPARE(merged(composer_->editor()->attributedText()), (StyledText{bold}));
        // Unlike after a finished run, the instruction is kept, so the writer can try again
        // without typing it anew.
        QCOMPARE(composer_->instruction(), QStringLiteral("Make it pop"));
        QCOMPARE(script.subjects, 0);
    }

    void aFailureAfterSomeTextKeepsIt() {
        Script script;
        script.pieces = {"Partial"};
        script.failure = "Connection lost.";
        host_->ai = script.writer();
        newDraft();
        open();
        composer_->write(QStringLiteral("x"), false);
        QTRY_VERIFY(!composer_->drafting());
        // Text that did arrive stays, next to the error, and is not thrown away for the old body.
        QCOMPARE(composer_->editor()->plainText(), QStringLiteral("Partial"));
        QCOMPARE(composer_->aiError(), QStringLiteral("Connection lost."));
    }

    void stoppingKeepsWhatArrived() {
        Script script;
        script.pieces = {"First part"};
        // Keeps the run open after its piece, so that the stop below meets it midway.
        script.waitForStop = true;
        script.subject = "Never";
        host_->ai = script.writer();
        newDraft();
        open();
        composer_->setInstruction(QStringLiteral("go"));
        composer_->write(composer_->instruction(), false);
        // The stop has to wait until the piece is on screen; sent earlier, it could end the run
        // with no text at all.
        QTRY_COMPARE(composer_->editor()->plainText(), QStringLiteral("First part"));
        composer_->stop();
        // The composer is free at once, even though the worker may need a moment longer to notice
        // the stop.
        QVERIFY(!composer_->drafting());
        QVERIFY(!composer_->editor()->isReplacing());
        bool ended = false;
        // Can be set after stop(), because the end of the run is reported later, through the event
        // loop that the next line turns.
        composer_->onRunEnded = [&] { ended = true; };
        QTRY_VERIFY(ended);
        QCOMPARE(composer_->editor()->plainText(), QStringLiteral("First part"));
        // A stop clears the instruction as a finished run does. No subject is asked for, although
        // the script has one ready.
        QCOMPARE(composer_->instruction(), QString());
        QCOMPARE(script.subjects, 0);
        QCOMPARE(host_->drafts["D1"].subject, "");
    }

    // A rewrite that fails after part of its answer, is stopped then, or comes back whole
    // keeps its answer; one Undo brings back the body exactly as it was, and so does the
    // line's Restore.
    void aRewriteKeepsTheOldBodyOneUndoAway_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("the answer fails midway") << "fails";
        QTest::newRow("the user stops it") << "stopped";
        QTest::newRow("the answer comes whole") << "whole";
    }
    void aRewriteKeepsTheOldBodyOneUndoAway() {
        QFETCH(QString, ending);
        const bool stopped = ending == "stopped";
        Script script;
        script.pieces = {"Dear Bo,\n\nPartial", " answer"};
        if (stopped) script.waitForStop = true;
        else if (ending == "fails") script.failure = "The answer from Claude was cut off. Try again.";
        host_->ai = script.writer();
        ComposeDraft& d = newDraft();
        d.replyThread = ThreadSummary{};
        RichRun own, link, tail;
        own.text = "My own ";
        own.bold = true;
        link.text = "words";
        link.link = "https://example.com/w";
        tail.text = "\n\nOn Mon, Bo wrote:\n> lunch?";
        tail.italic = true;
        d.rich = encode({own, link, tail});
        // Undo needs a document, so a view is attached before loading. The reference to its
        // document stays good because attach() moves the pointer and not the view.
        auto view = std::make_unique<DocumentView>();
        QTextDocument& doc = view->doc;
        composer_->editor()->attach(std::move(view));
        open();
        // Two records of the starting point, the styled runs and the HTML, so a style lost by Undo
        // would be noticed.
        const std::string before = encode(composer_->editor()->attributedText());
        const QString beforeHTML = composer_->editor()->html();

        composer_->write(QStringLiteral("Rewrite"), true);
        QTRY_COMPARE(composer_->editor()->plainText(), QStringLiteral("Dear Bo,\n\nPartial answer\n\nOn Mon, Bo wrote:\n> lunch?"));
        if (stopped) {
            composer_->stop();
            // A stop is the user's choice and is told as a note; a failure goes to aiError()
            // instead.
            QCOMPARE(composer_->aiNote(), QStringLiteral("Stopped before the end of the answer."));
        } else {
            QTRY_VERIFY(!composer_->drafting());
            QCOMPARE(composer_->aiError(), ending == "fails" ? QStringLiteral("The answer from Claude was cut off. Try again.")
                                                             : QString());
        }
        bool ended = false;
        composer_->onRunEnded = [&] { ended = true; };
        QTRY_VERIFY(ended || !composer_->drafting());
        // The body with the answer in it, needed later to check that Redo and an undone Restore
        // bring exactly this back.
        const std::string partial = encode(composer_->editor()->attributedText());
        QVERIFY(partial != before);
        QVERIFY(composer_->canRestoreBody());

        // One step must take back the whole answer, however many pieces it came in. Loading the
        // draft and streaming the text may leave no steps of their own on the stack, or the check
        // for a further Undo would fail.
        composer_->editor()->undo();
        QCOMPARE(encode(composer_->editor()->attributedText()), before);
        QCOMPARE(composer_->editor()->html(), beforeHTML);
        QVERIFY(!doc.isUndoAvailable());  // one step, no more
        QVERIFY(!composer_->canRestoreBody());  // the text before is back already
        composer_->editor()->redo();
        QCOMPARE(encode(composer_->editor()->attributedText()), partial);
        // Whether Restore is offered depends on the text shown: gone after the Undo, back after
        // the Redo.
        QVERIFY(composer_->canRestoreBody());

        composer_->restoreBody();
        QCOMPARE(encode(composer_->editor()->attributedText()), before);
        QVERIFY(!composer_->canRestoreBody());
        composer_->editor()->undo();  // Restore is one step too
        QCOMPARE(encode(composer_->editor()->attributedText()), partial);
    }

    // An answer with no text leaves the body as it was and says so, instead of replacing
    // the writer's own text with nothing.
    void anEmptyAnswerLeavesTheBodyAsItWas_data() {
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("no text at all") << QStringList{};
        QTest::newRow("only line ends") << QStringList{"\n", "\n\n"};
        QTest::newRow("only blanks") << QStringList{"  \n", " "};
    }
    void anEmptyAnswerLeavesTheBodyAsItWas() {
        QFETCH(QStringList, pieces);
        Script script;
        for (const QString& piece : pieces) script.pieces.push_back(piece.toStdString());
        script.subject = "A subject";
        host_->ai = script.writer();
        ComposeDraft& d = newDraft();
        RichRun own;
        own.text = "My own words";
        own.italic = true;
        d.rich = encode({own});
        d.body = "My own words";
        composer_->editor()->attach(std::make_unique<DocumentView>());
        open();
        // The styled form is the measure, so a body with the right words but without its italics
        // would not pass.
        const std::string before = encode(composer_->editor()->attributedText());
        composer_->write(QStringLiteral("Make it shorter"), true);
        QTRY_VERIFY(!composer_->drafting());
        QCOMPARE(encode(composer_->editor()->attributedText()), before);
        // The empty answer is reported as a note and leaves aiError() empty: the call itself did
        // not fail.
        QCOMPARE(composer_->aiNote(), QStringLiteral("Claude sent an empty answer, so the text is as it was."));
        QVERIFY(composer_->aiError().isEmpty());
        QCOMPARE(host_->drafts["D1"].subject, std::string());  // nothing to name
    }

    // A composer that goes away while a write is under way, or whose app quits then, keeps
    // the body from before the write in its draft: part of an answer can no longer be
    // undone once the editor is gone.
    void closingMidWriteKeepsTheOldBody_data() {
        QTest::addColumn<bool>("quit");
        QTest::newRow("the editor closes") << false;
        QTest::newRow("the app quits") << true;
    }
    void closingMidWriteKeepsTheOldBody() {
        QFETCH(bool, quit);
        Script script;
        script.pieces = {"Dear Bo,\n\nPartial"};
        script.waitForStop = true;
        host_->ai = script.writer();
        ComposeDraft& d = newDraft();
        d.replyThread = ThreadSummary{};
        RichRun own;
        own.text = "My own words";
        own.bold = true;
        d.rich = encode({own});
        d.body = "My own words";
        composer_->editor()->attach(std::make_unique<DocumentView>());
        open();
        const std::string before = encode(composer_->editor()->attributedText());
        composer_->write(QStringLiteral("Rewrite"), true);
        // Part of the answer must be on screen first; otherwise the old body would still be there
        // and the test would prove nothing.
        QTRY_COMPARE(composer_->editor()->plainText(), QStringLiteral("Dear Bo,\n\nPartial"));
        if (quit) {
            // The event loop ends as a quit ends it; the editor is never taken apart.
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            // exit() works only on a running loop, hence the zero timer that fires once exec() has
            // started. Qt announces the coming quit as this loop ends, and the body has to be put
            // back at that point.
            QCoreApplication::exec();
        } else {
            composer_->disappear();
        }
        QVERIFY(!composer_->drafting());
        // Both forms in the draft must be those from before the write, even though the editor
        // showed part of an answer.
        QCOMPARE(host_->drafts["D1"].rich, before);
        QCOMPARE(host_->drafts["D1"].body, std::string("My own words"));
    }

    // The pieces of a long answer are added after what the editor shows: the text laid out
    // before is not written again with each piece.
    void aLongAnswerIsAppendedNotRewritten() {
        Script script;
        for (int i = 0; i < 400; ++i) script.pieces.push_back("Line " + std::to_string(i) + " of a long answer.\n");
        script.pause = std::chrono::milliseconds(1);  // the pieces come over several frames
        host_->ai = script.writer();
        ComposeDraft& d = newDraft();
        d.body = "\n\nAnn";
        host_->preferences->setSignature(QStringLiteral("Ann"), QStringLiteral("A1"));
        auto view = std::make_unique<DocumentView>();
        QTextDocument& doc = view->doc;
        composer_->editor()->attach(std::move(view));
        open();
        QString expected;
        for (int i = 0; i < 400; ++i) expected += QStringLiteral("Line %1 of a long answer.\n").arg(i);
        // The answer's last line end is trimmed by the composer, and the signature follows after
        // one blank line.
        expected.chop(1);
        expected += QStringLiteral("\n\nAnn");
        // Watched while the answer streams in; once whole, it is set one Undo away from the
        // body before it, which is no streaming.
        int lowest = std::numeric_limits<int>::max();
        // watching starts once the first line is in the document; whole is set when the text is
        // complete and ends the watch.
        bool watching = false, whole = false;
        QObject::connect(&doc, &QTextDocument::contentsChange, &doc, [&](int position, int, int) {
            if (whole) return;
            if (watching) lowest = std::min(lowest, position);
            else if (doc.toPlainText().startsWith(QStringLiteral("Line 0"))) watching = true;
            whole = doc.toPlainText() == expected;
        });
        composer_->write(QStringLiteral("Write a long one"), false);
        QTRY_VERIFY(!composer_->drafting());
        QCOMPARE(composer_->editor()->plainText(), expected);
        // Without this check the test could pass having seen nothing, as lowest would still hold
        // its huge starting value.
        QVERIFY(watching);
        QVERIFY2(lowest >= QStringLiteral("Line 0").size(), qPrintable(QString::number(lowest)));
    }

    // An answer past the cap is cut there: the editor takes its first part, says so, and
    // the assistant is told to stop.
    void anAnswerPastTheCapIsCut() {
        Script script;
        const std::string piece(10000, 'a');
        // 120 pieces of 10,000 bytes make 1,200,000 bytes, far beyond the 100 KB named in the
        // note.
        for (int i = 0; i < 120; ++i) script.pieces.push_back(piece);
        host_->ai = script.writer();
        newDraft();
        open();
        composer_->write(QStringLiteral("Long"), false);
        QTRY_VERIFY(!composer_->drafting());
        // The letter takes one byte, so the number of characters can be compared with a limit
        // given in bytes.
        QCOMPARE(composer_->editor()->plainText().size(), qsizetype(answers::composerMaxBytes));
        QVERIFY(composer_->aiNote().contains(QStringLiteral("100 KB")));
        QVERIFY(composer_->aiError().isEmpty());
    }

    void paletteRequestsWriteOnlyForTheirDraft() {
        Script script;
        script.pieces = {"From the palette"};
        host_->ai = script.writer();
        newDraft();
        newDraft("D2");
        open();
        // The request names D2 while this composer shows D1, so it must be left for another
        // composer.
        host_->request = ComposeAIRequest{"t1", "D2", ""};
        // The field was set directly, so the test sends the change signal itself.
        emit host_->composeAIRequestChanged();
        QVERIFY(!composer_->drafting());
        host_->request = ComposeAIRequest{"t2", "D1", ""};
        emit host_->composeAIRequestChanged();
        // The run has to begin within the signal, before the event loop turns again.
        QVERIFY(composer_->drafting());
        QTRY_VERIFY(!composer_->drafting());
        QCOMPARE(composer_->editor()->plainText(), QStringLiteral("From the palette"));
    }
};

// This supplies main() and the application object that the timers, the signal waits and the exec()
// call above depend on. The test class is declared in a .cpp file, so the moc output has to be
// included at the end for Q_OBJECT to link.
QTEST_MAIN(ComposerStateTest)
#include "composer_state_test.moc"
