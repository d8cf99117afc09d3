// Answering meeting invitations through the real send path: the REPLY reaches a local
// SMTP submission server (aiosmtpd) from the account that received the invitation, the
// answer is stored and remembered, the calendar hook is asked for accepted and tentative
// answers, and the toast tells what happened; in the window, pressing an answer twice
// quickly sends one reply.
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <QTemporaryDir>
#include <QThread>
#include <unicode/timezone.h>
#include <fstream>
#include <sstream>

#include "../support/Eventually.h"
#include "mime/MIMEParser.h"
#include "platform/Base64.h"
#include "platform/FolderCalendars.h"
#include "platform/Text.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"
#include "support/SubmissionAccount.h"

using nimbra::testing::qtHangGuardMs;

// Checks how a meeting answer travels from a call to respond(), or a press on the invitation card,
// to a delivered mail, a stored status, a calendar entry and a toast. One SMTP server serves the
// whole class, so tests that count mails compare with the number delivered before they began.
// build() fills a World with an account, one message and a model, and the test then answers and
// waits until answeringInvite() is empty before it looks at results. The tests that show QML need
// the plugin imported here, since they load its types from qrc.
Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;
using json::Json;

namespace {

// Builds the invitation most tests answer. The start is 2023-11-16 02:00 UTC and the end is 3600
// seconds later, which matches the DTSTART and DTEND of the mail body in
// aDoubleClickedAnswerSendsOneReply(). Pass std::nullopt to get an invitation with nobody to reply
// to.
MeetingInvite teamSync(std::optional<Address> organizer = Address{"Ann Organizer", "ann@example.com"}) {
    MeetingInvite invite;
    // The tests look up the stored status, the remembered answer and the set of running answers by
    // this UID, and the calendar texts written out below repeat it, so it has to change everywhere
    // at once.
    invite.uid = "uid-team-sync";
    invite.title = "Team sync";
    invite.start = Date{1'700'100'000};
    invite.end = Date{1'700'103'600};
    invite.location = "Room 4";
    invite.organizer = std::move(organizer);
    // The attendee has the address that the message in build() is sent to.
    invite.attendees = {Address{"Robin Vale", "tester@example.com"}};
    return invite;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The slots share the SMTP server and otherwise
// build their own model and store.
class AppModelInvitesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SubmissionServer> smtp_;

    // Everything one test needs, kept together because the calendar hook holds a reference to it.
    // A World must therefore stay where it was built: copying or moving it after build() would
    // leave the hook writing to the old object.
    struct World {
        std::vector<std::string> calendar;  // titles the calendar hook was asked to add
        std::vector<bool> calendarOnGuiThread;  // for each call, whether the window's thread made it
        // What the hook returns while realCalendars is empty: true stands for an event that was
        // added, false for a calendar that refused it. It is read at the time of the call, so a
        // test may set it before or after build().
        bool calendarAnswers = true;
        std::shared_ptr<SystemCalendars> realCalendars;  // when set, the hook adds to these
        MessageSummary message;
        // Points at the model made by the fixture below, so it is not deleted here and is of no
        // use once the fixture has gone.
        AppModel* model = nullptr;
        // Last, so it goes first: the model's workers may still call the calendar hook,
        // which writes into the members above, while it shuts down.
        AppModelFixture f;
    };

    // An account whose outgoing server is the local SMTP server; its IMAP port is closed,
    // and its provider files its own Sent copy, so sending needs SMTP only.
    void build(World& w, const SubmissionServer& smtp, const std::string& displayName = "Robin Vale",
               const std::string& invitationID = "inv1@example.com") {
        // The order matters: the account and the message go in first, then the hook is put in
        // place, and the model is made last so that its environment already contains the hook.
        AppModelFixture& f = w.f;
        sendThroughSubmission(f, smtp, smtp.port, displayName);
        // The message already refers to an earlier one, which lets the tests tell the two
        // threading headers apart: In-Reply-To names this message, while References must also keep
        // the earlier ID.
        w.message = f.insert(FolderRole::inbox, 1,
                             {.messageID = invitationID, .subject = "Invitation: Team sync",
                              .from = "Ann Organizer <ann@example.com>", .to = "tester@example.com",
                              .references = "<earlier@example.com>"});
        f.adjust = [&w](AppModelEnvironment& e) {
            e.addToCalendar = [&w](const MeetingInvite& invite) {
                // The call is recorded before the answer is worked out, so a refusing calendar
                // still counts as one call. No lock guards these vectors, which is why the tests
                // read them after the answering has ended.
                w.calendar.push_back(invite.title);
                // The application object lives in the thread that runs the window, so comparing
                // with its thread tells whether this call would have held up the interface.
                w.calendarOnGuiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
                return w.realCalendars ? w.realCalendars->add(invite) : w.calendarAnswers;
            };
        };
        w.model = &f.makeModel();
        f.reload();
    }

private slots:
    // Started once for all slots, so its list of delivered mails keeps growing from test to test.
    // A test that counts mails has to take the size first and compare with that.
    void initTestCase() { smtp_ = std::make_unique<SubmissionServer>(); }
    void cleanupTestCase() { smtp_.reset(); }

    // Each row gives the answer and the surroundings first, then the mail and toast they must lead
    // to. The onCalendar column is what the hook returns, whereas calendarCalls is how often it
    // may be asked.
    void answerIsMailedStoredRememberedAndCalendared_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("onCalendar");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("calendarCalls");
        QTest::newRow("accepted, on the calendar")
            << "ACCEPTED" << "Robin Vale" << true << "Accepted: Team sync"
            << "Robin Vale has accepted the invitation to \u201cTeam sync\u201d."
            << "Accepted. Ann Organizer has been told, and it is on your calendar." << 1;
        // The hook is asked once and says no. The answer still goes out as usual, and the toast
        // merely lacks its words about the calendar.
        QTest::newRow("tentative, calendar refused")
            << "TENTATIVE" << "Robin Vale" << false << "Maybe: Team sync"
            << "Robin Vale may attend the invitation to \u201cTeam sync\u201d."
            << "Maybe. Ann Organizer has been told." << 1;
        // The hook would say yes here, so the missing calendar words in the toast come from not
        // asking it. The empty display name also shows that the mail text falls back to the
        // account's address.
        QTest::newRow("declined never touches the calendar")
            << "DECLINED" << "" << true << "Declined: Team sync"
            << "tester@example.com has declined the invitation to \u201cTeam sync\u201d."
            << "Declined. Ann Organizer has been told." << 0;
    }
    void answerIsMailedStoredRememberedAndCalendared() {
        QFETCH(QString, answer);
        QFETCH(QString, displayName);
        QFETCH(bool, onCalendar);
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(QString, toast);
        QFETCH(int, calendarCalls);
        // Mails from earlier rows and slots are still in the list, so this test's single mail is
        // found as one more than this number and as the last entry.
        const std::size_t before = smtp_->delivered().size();
        World w;
        w.calendarAnswers = onCalendar;
        build(w, *smtp_, displayName.toStdString());
        // The result is dereferenced at once, so a new row has to use a raw value that
        // meetingAnswerFromRawValue() knows.
        const auto value = *meetingAnswerFromRawValue(answer.toStdString());

        w.model->respond(value, teamSync(), w.message);
        // This is checked before the event loop runs again, so respond() must mark the UID as
        // being answered before it returns. That mark is what makes the second call below find an
        // answer already under way.
        QVERIFY(w.model->answeringInvite().count("uid-team-sync"));
        w.model->respond(value, teamSync(), w.message);  // pressed twice: one reply
        // Waiting in the event loop is necessary, as the sending ends later and reports back to
        // this thread. An empty set means the answer is over, whether it succeeded or failed.
        QTRY_VERIFY_WITH_TIMEOUT(w.model->answeringInvite().empty(), qtHangGuardMs);
        drain();

        QCOMPARE(QString::fromStdString(w.model->toast() ? w.model->toast()->text : ""), toast);
        QVERIFY(!w.model->toast()->isError);
        // Take a copy in a named variable first: the references bound below point into it and
        // would dangle if they were bound to an element of a temporary list.
        const auto delivered = smtp_->delivered();
        QCOMPARE(delivered.size(), before + 1);
        const auto& [mail, recipients] = delivered.back();
        // The recipients come from the SMTP envelope rather than from the headers, so this proves
        // that the organiser alone is mailed, without the attendee.
        QCOMPARE(recipients, Json::array({"ann@example.com"}));
        QCOMPARE(QString::fromStdString(mail.headers.decoded("Subject").value_or("")), subject);
        QCOMPARE(mail.headers.raw("In-Reply-To").value_or(""), std::string("<inv1@example.com>"));
        // A search is used instead of a full comparison because the header may hold further IDs
        // next to the earlier one.
        QVERIFY(mail.headers.raw("References").value_or("").find("<earlier@example.com>") != std::string::npos);
        QCOMPARE(QString::fromStdString(text::trimmedWhitespaceAndNewlines(mail.text.value_or(""))), text);
        QCOMPARE(mail.attachments.size(), std::size_t(1));
        QCOMPARE(mail.attachments[0].filename, std::string("invite.ics"));
        QVERIFY(mail.attachments[0].mimeType.starts_with("text/calendar"));
        const std::string& ics = mail.attachments[0].data;
        QVERIFY(ics.find("METHOD:REPLY") != std::string::npos);
        // The raw value of the answer is also the iCalendar participation status, so the row's
        // text can be searched for as it stands, for example PARTSTAT=TENTATIVE.
        QVERIFY(ics.find("PARTSTAT=" + answer.toStdString()) != std::string::npos);

        // The answer is checked in two places: the store, which keeps it by account and UID, and
        // the model's own map, which is read through both its C++ and its string accessor.
        QCOMPARE(w.f.store->inviteStatus("A", "uid-team-sync"), std::optional<std::string>(answer.toStdString()));
        QCOMPARE(w.model->inviteAnswers().at("uid-team-sync"), value);
        QCOMPARE(w.model->inviteAnswer(QStringLiteral("uid-team-sync")), answer);
        QCOMPARE(static_cast<int>(w.calendar.size()), calendarCalls);
        // Calendar files are read and written off the window's thread, which never waits on them.
        QCOMPARE(w.calendarOnGuiThread, std::vector<bool>(std::size_t(calendarCalls), false));
    }

    // The whole way from the answer to the calendar file the calendar section reads.
    void acceptedInvitationLandsInTheCalendarFile() {
        // Declared before the World, so the folder is removed after the model has shut down and
        // can no longer write into it.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        auto calendars = std::make_shared<FolderCalendars>(folder.path().toStdString(), false);
        // Access is asked for before the model is involved, and the check that follows stops the
        // test early if the folder cannot be used, instead of letting it fail later with a
        // puzzling toast.
        calendars->ask();
        QVERIFY(calendars->allowed());
        World w;
        // From here on the hook passes the event to these calendars and returns their result, and
        // calendarAnswers plays no part.
        w.realCalendars = calendars;
        build(w, *smtp_);

        w.model->respond(MeetingInvite::Answer::accepted, teamSync(), w.message);
        QTRY_VERIFY_WITH_TIMEOUT(w.model->answeringInvite().empty(), qtHangGuardMs);
        drain();

        QCOMPARE(w.model->toast()->text,
                 std::string("Accepted. Ann Organizer has been told, and it is on your calendar."));
        // The range runs from 100,000 seconds before the start of the meeting to 96,400 seconds
        // after its end, so the event lies well inside it. Reading goes through the same object
        // that wrote it.
        const auto read = calendars->events(Date{1'700'000'000}, Date{1'700'200'000});
        QVERIFY(read.problems.empty());
        QCOMPARE(read.events.size(), std::size_t(1));
        QCOMPARE(read.events[0].title(), std::string("Team sync"));
        QCOMPARE(read.events[0].start, teamSync().start);
        QCOMPARE(read.events[0].end, teamSync().end);
        // The file is also opened directly, so the test does not rest on the calendar object
        // alone: the event must be on disk under the default file name.
        std::ifstream file(folder.path().toStdString() + "/" + FolderCalendars::defaultFileName);
        std::stringstream text;
        text << file.rdbuf();
        QVERIFY(text.str().find("SUMMARY:Team sync") != std::string::npos);
    }

    // With no organiser there is nobody to mail, so the delivered count must stay the same. The
    // answer is nevertheless stored and the calendar hook is still asked, as for an answer that
    // was sent.
    void invitationWithoutOrganiserIsAnsweredLocally() {
        const std::size_t before = smtp_->delivered().size();
        World w;
        build(w, *smtp_);
        w.model->respond(MeetingInvite::Answer::accepted, teamSync(std::nullopt), w.message);
        QTRY_VERIFY_WITH_TIMEOUT(w.model->answeringInvite().empty(), qtHangGuardMs);
        drain();
        // The hook said yes here as well, but the toast for this case does not mention the
        // calendar.
        QCOMPARE(w.model->toast()->text, std::string("Accepted (no organiser to tell)"));
        QCOMPARE(smtp_->delivered().size(), before);
        QCOMPARE(w.f.store->inviteStatus("A", "uid-team-sync"), std::optional<std::string>("ACCEPTED"));
        QCOMPARE(w.calendar, std::vector<std::string>{"Team sync"});
    }

    void invitationWithoutMessageIDIsAnsweredWithoutInReplyTo() {
        const std::size_t before = smtp_->delivered().size();
        World w;
        build(w, *smtp_, "Robin Vale", "");
        // Makes sure that the fixture kept the empty ID and did not invent one, because the header
        // checks below would otherwise test something else.
        QVERIFY(w.message.messageID.empty());
        w.model->respond(MeetingInvite::Answer::declined, teamSync(), w.message);
        QTRY_VERIFY_WITH_TIMEOUT(w.model->answeringInvite().empty(), qtHangGuardMs);
        const auto delivered = smtp_->delivered();
        QCOMPARE(delivered.size(), before + 1);
        const ParsedMessage& mail = delivered.back().first;
        // The header has to be absent altogether, not present with empty brackets. References is
        // then compared in full: nothing may be added to the earlier ID when the message has none
        // of its own.
        QVERIFY(!mail.headers.raw("In-Reply-To"));
        QCOMPARE(mail.headers.raw("References").value_or(""), std::string("<earlier@example.com>"));
    }

    // The organiser's address is one the server turns down. The calendar hook would have said yes,
    // so its empty list shows that it is not asked when the sending fails. The mark in
    // answeringInvite() must go away all the same, or the invitation could not be answered again.
    void refusedAnswerIsReportedAndNothingIsKept() {
        World w;
        build(w, *smtp_);
        w.model->respond(MeetingInvite::Answer::accepted, teamSync(Address{"", "refused@example.com"}), w.message);
        QTRY_VERIFY_WITH_TIMEOUT(w.model->answeringInvite().empty(), qtHangGuardMs);
        drain();
        QVERIFY(w.model->toast());
        QVERIFY(w.model->toast()->isError);
        QVERIFY(w.model->toast()->text.starts_with("Could not send your answer: "));
        QCOMPARE(w.f.store->inviteStatus("A", "uid-team-sync"), std::nullopt);
        QVERIFY(w.model->inviteAnswers().empty());
        QVERIFY(w.calendar.empty());
    }

    // An answer reads as an answer: the user's own reply (in Sent) and someone else's
    // reply say who answered what, the user's own invitation says it was sent, and only
    // an invitation the user received asks for an answer. The card then shows no buttons.
    void repliesAndOwnInvitationsAreStatementsNotQuestions() {
        // No mail is sent in this test, so it uses a bare fixture with one account instead of a
        // World.
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const std::string request = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:uid-team-sync\r\n"
                                    "DTSTART:20231116T100000Z\r\nSUMMARY:Team sync\r\n"
                                    "ORGANIZER:mailto:ORGANIZER\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:ORGANIZER\r\n"
                                    "END:VEVENT\r\nEND:VCALENDAR\r\n";
        const auto withOrganizer = [&](const std::string& email) { return text::replaceAll(request, "ORGANIZER", email); };
        // The expected statement also decides what the card shows: a text means the statement is
        // visible and the buttons are hidden, and an empty string means the opposite.
        const struct {
            FolderRole folder;
            std::string from;
            std::string calendar;
            std::string statement;
        } cases[] = {
            {FolderRole::sent, "Me <me@example.com>",
             teamSync().reply(MeetingInvite::Answer::accepted, {"Me", "me@example.com"}, Date{1'700'000'000}),
             "You answered: Accepted"},
            {FolderRole::inbox, "Dee <dee@example.com>",
             teamSync().reply(MeetingInvite::Answer::declined, {"Dee", "dee@example.com"}, Date{1'700'000'000}),
             "Dee answered: Declined"},
            {FolderRole::sent, "Me <me@example.com>", withOrganizer("me@example.com"), "You sent this invitation"},
            {FolderRole::inbox, "Ann <ann@example.com>", withOrganizer("ann@example.com"), ""},
        };
        std::vector<MessageSummary> messages;
        std::uint32_t uid = 0;
        for (const auto& c : cases) {
            ++uid;
            // The running number goes into the UID, the message ID and the subject. The subjects
            // still share the words that the search below looks for.
            const auto m = f.insert(c.folder, uid,
                                    {.messageID = "cal" + std::to_string(uid) + "@x", .subject = "Team sync " + std::to_string(uid),
                                     .from = c.from});
            f.saveBody(m, "From: " + c.from + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n",
                       "--b\r\nContent-Type: text/plain\r\n\r\nSee the calendar.\r\n--b\r\n"
                       "Content-Type: text/calendar; charset=utf-8\r\n\r\n" + c.calendar + "\r\n--b--\r\n");
            messages.push_back(m);
        }
        AppModel& model = f.makeModel();
        // A search is opened because the cases lie in two folders, Sent and the inbox, and the
        // loop needs to select messages from both.
        model.open(Mailbox::search("Team sync"));
        drain();

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The URL gives the inline QML a place inside qrc, where relative addresses in it would be
        // resolved. No file of that name has to exist.
        component.setData("import QtQuick\nimport Tandor\nInviteCard { width: 480 }", QUrl(QStringLiteral("qrc:/InviteScene.qml")));
        for (std::size_t i = 0; i < messages.size(); ++i) {
            model.select(f.threadID(messages[i]));
            drain();
            const QVariantMap invite = model.invite(qint64(messages[i].id)).toMap();
            QVERIFY2(!invite.isEmpty(), qPrintable(QString::number(i)));
            QCOMPARE(invite.value("statement").toString(), QString::fromStdString(cases[i].statement));

            // A new card for each case keeps the state of the previous one out of the checks. It
            // is declared after the component and the engine, so it is destroyed before them.
            std::unique_ptr<QObject> card(component.create());
            QVERIFY2(card, qPrintable(component.errorString()));
            card->setProperty("invite", invite);
            auto* answers = card->findChild<QQuickItem*>(QStringLiteral("inviteAnswers"));
            auto* statement = card->findChild<QQuickItem*>(QStringLiteral("inviteStatement"));
            QVERIFY(answers && statement);
            // isVisible() follows the visible flags of the item and its parents, so it gives the
            // right answer here although the card is never put into a window.
            QCOMPARE(answers->isVisible(), cases[i].statement.empty());
            QCOMPARE(statement->isVisible(), !cases[i].statement.empty());
        }
    }

    // The invitation card in the main window: a second press of Accept, as quick as a
    // double click on a server that answers at once, sends no second reply.
    void aDoubleClickedAnswerSendsOneReply() {
        // Settings kept under the XDG configuration directory go to a temporary folder, so the
        // window neither reads nor changes those of the person running the test. The variable has
        // to be set before the window is loaded.
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.filePath(QStringLiteral("config")).toUtf8());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        Prefs::shared().setShowSenderLogos(false);
        const std::size_t before = smtp_->delivered().size();
        World w;
        build(w, *smtp_);
        // The body carries the UID of teamSync() and names an organiser that the server accepts.
        // Here the model has to read the invitation out of the mail, as no test code hands it
        // over.
        w.f.saveBody(w.message, "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n",
                     "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nYou are invited to Team sync.\r\n"
                     "--b\r\nContent-Type: text/calendar; charset=utf-8; method=REQUEST\r\n\r\n"
                     "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n"
                     "UID:uid-team-sync\r\nSUMMARY:Team sync\r\nDTSTART:20231116T020000Z\r\n"
                     "DTEND:20231116T030000Z\r\nLOCATION:Room 4\r\n"
                     "ORGANIZER;CN=Ann Organizer:mailto:ann@example.com\r\n"
                     "ATTENDEE;CN=Robin Vale;PARTSTAT=NEEDS-ACTION:mailto:tester@example.com\r\n"
                     "END:VEVENT\r\nEND:VCALENDAR\r\n--b--\r\n");
        AppShell::shared().setModel(w.model);
        // Locals are destroyed in reverse order: the QML engine goes first, then the shared shell
        // lets go of the model, and then the World deletes it. The guard also runs when a failed
        // check leaves the test early.
        const auto unset = qScopeGuard([] { AppShell::shared().setModel(nullptr); });
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Tandor/shell/Main.qml")));
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
        w.model->select(*w.f.threadID(w.message));
        // The button is looked up afresh on each call, since the card replaces its buttons and a
        // kept pointer could refer to a deleted one. The result is null while no visible Accept
        // button exists.
        const auto accept = [&]() -> QQuickItem* {
            for (QQuickItem* item : items(window))
                if (item->objectName() == QLatin1String("inviteAnswer_ACCEPTED") && item->isVisible()) return item;
            return nullptr;
        };
        // Pressed where it stands once the card's row has laid it out: the answers are
        // made again when the answering ends, and a press aimed early lands beside them.
        const auto press = [&] {
            // This start value lies outside the window, so the first look cannot pass. If the
            // button is at (300, 420), the first look stores that point and the next one succeeds
            // if it has not moved and is inside the window.
            QPointF centre(-1, -1);
            QTRY_VERIFY([&] {
                QQuickItem* button = accept();
                if (!button) return false;
                const QPointF now = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
                const bool settled = now == centre && window->contentItem()->contains(now);
                centre = now;
                return settled;
            }());
            QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        };
        QTRY_VERIFY_WITH_TIMEOUT(accept() != nullptr, qtHangGuardMs);
        press();
        // The second press waits until the first answer is remembered. This differs from the
        // double call in the first test, where the second one arrives while the answer is still
        // being sent.
        QTRY_VERIFY_WITH_TIMEOUT(w.model->inviteAnswer(QStringLiteral("uid-team-sync")) == QStringLiteral("ACCEPTED"), qtHangGuardMs);
        QTRY_VERIFY(accept() != nullptr);  // the card offers its answers again, Accept chosen
        press();
        // The set may still be empty right after the press, and the wait below would then pass at
        // once. The pause gives a second answer time to begin, and the later one gives its mail
        // time to reach the server.
        QTest::qWait(300);
        QTRY_VERIFY_WITH_TIMEOUT(w.model->answeringInvite().empty(), qtHangGuardMs);
        QTest::qWait(500);
        QCOMPARE(smtp_->delivered().size(), before + 1);
    }

    // The card tells an invitation's time where the computer is: a call at 09:00 in Los
    // Angeles, from a desktop calendar that defines that zone itself, shows at 6 PM in
    // Berlin and at noon in New York.
    void theCardTellsTheTimeHere() {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.filePath(QStringLiteral("config")).toUtf8());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        Prefs::shared().setShowSenderLogos(false);
        // Opened in binary mode so that the line endings of the calendar file reach the mail body
        // unchanged.
        std::ifstream fixture(TANDOR_FIXTURES_DIR "/analysis/invites/desktop-pacific.ics", std::ios::binary);
        const std::string ics((std::istreambuf_iterator<char>(fixture)), {});
        QVERIFY(!ics.empty());
        // createDefault() returns a copy that the caller owns. setDefault() copies it back without
        // taking it over, so the pointer still has to free it, and it does so after the guard
        // below has run.
        const std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
        const auto restore = qScopeGuard([&] { icu::TimeZone::setDefault(*saved); });
        // 09:00 in Los Angeles in January is 17:00 UTC, hence 18:00 in Berlin and 12:00 in New
        // York. The expected texts contain a narrow no-break space before PM and an en dash
        // between the times, and ordinary characters would not match.
        const std::vector<std::pair<const char*, QString>> places = {
            {"Europe/Berlin", QStringLiteral("Thursday, January 15, 6:00\u202fPM \u2013 7:00\u202fPM")},
            {"America/New_York", QStringLiteral("Thursday, January 15, 12:00\u202fPM \u2013 1:00\u202fPM")},
        };
        for (const auto& [here, when] : places) {
            // adoptDefault() takes ownership of the new zone. It is set before the model and the
            // window are made, so that everything in this round is built under it, and each place
            // gets its own World and engine.
            icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(here));
            World w;
            build(w, *smtp_);
            // The calendar text is followed directly by the closing boundary, so the fixture file
            // has to end with a line break for the boundary to start a line.
            w.f.saveBody(w.message, "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n",
                         "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nYou are invited.\r\n"
                         "--b\r\nContent-Type: text/calendar; charset=utf-8; method=REQUEST\r\n\r\n" +
                             ics + "--b--\r\n");
            AppShell::shared().setModel(w.model);
            const auto unset = qScopeGuard([] { AppShell::shared().setModel(nullptr); });
            QQmlApplicationEngine engine;
            QQuickWindow* window = loadMainWindow(engine);
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
            w.model->select(*w.f.threadID(w.message));
            QTRY_VERIFY2_WITH_TIMEOUT(visibleText(window, when) != nullptr, qPrintable(QString::fromLatin1(here)), qtHangGuardMs);
        }
    }

    // The message names an account that does not exist. respond() must give up before marking the
    // UID, which is checked before the event loop runs, and must not show a toast afterwards
    // either.
    void messageOfAnUnknownAccountIsNotAnswered() {
        World w;
        build(w, *smtp_);
        MessageSummary stray = w.message;
        stray.accountID = "gone";
        w.model->respond(MeetingInvite::Answer::accepted, teamSync(), stray);
        QVERIFY(w.model->answeringInvite().empty());
        drain();
        QVERIFY(!w.model->toast());
    }
};

// Provides main() with an application object and runs the class. The include below is required
// because a class with Q_OBJECT declared in a .cpp file needs its generated code compiled into the
// same file.
QTEST_MAIN(AppModelInvitesTest)
#include "app_model_invites_test.moc"
