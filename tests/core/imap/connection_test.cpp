/*
 * Runs a real IMAPConnection over loopback against a scripted server and checks what the caller
 * gets back and which commands the server saw. The script's handler receives a parsed command and
 * answers through the peer, on another thread than the test, so tests that steer its timing use
 * promises. Command texts land in the server's log, where a literal appears as a placeholder such
 * as <0>. One rule runs through the tests: a NO leaves the connection usable, while a BYE, a
 * protocol error or a time-out closes it, and later commands then fail with connectionClosed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "../../support/Eventually.h"
#include "FakeIMAPServer.h"
#include "imap/IMAPConnection.h"
#include "net/MailError.h"
#include "net/TransportError.h"

namespace nimbra {
namespace {

using testing::Command;
using testing::FakeIMAPServer;
using testing::ok;
using testing::Peer;
using namespace std::chrono_literals;

// Since the greeting already lists the capabilities, the client need not ask for them, and the log
// starts with the test's own first command.
const char* greetingCaps = "* OK [CAPABILITY IMAP4rev1 IDLE AUTH=PLAIN] ready";

// Only a MailError is caught; another exception leaves the helper and fails the test. When nothing
// is thrown, the recorded failure is what counts, as the returned kind is a mere filler and could
// equal the expected one.
MailError::Kind errorKind(const std::function<void()>& f) {
    try {
        f();
    } catch (const MailError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no MailError";
    return MailError::Kind::notConfigured;
}

// Takes any standard exception, so it also serves where the kind of error is not the point. The
// text "no error" makes a missing exception show up in the caller's comparison.
std::string errorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

TEST(IMAPConnectionTest, GreetingCapabilitiesAreUsedWithoutAsking) {
    FakeIMAPServer server(greetingCaps, [](const Command& c, Peer& p) { ok(c, p); return true; });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    // Capability names are compared without regard to case: the server sent IDLE and IMAP4rev1.
    EXPECT_TRUE(connection.has("idle"));
    EXPECT_TRUE(connection.has("IMAP4REV1"));
    EXPECT_FALSE(connection.has("MOVE"));
    connection.noop();
    EXPECT_EQ(server.log(), std::vector<std::string>{"NOOP"});
    connection.close();
}

TEST(IMAPConnectionTest, PreauthSkipsSignIn) {
    FakeIMAPServer server("* PREAUTH [CAPABILITY IMAP4rev1] hi", [](const Command& c, Peer& p) { ok(c, p); return true; });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    EXPECT_TRUE(connection.isAuthenticated());
    // On a connection that the greeting has already authenticated this returns without sending
    // anything, so NOOP is the sole entry in the log.
    connection.authenticate("u", Credential::password("p"));
    connection.noop();
    EXPECT_EQ(server.log(), std::vector<std::string>{"NOOP"});
}

TEST(IMAPConnectionTest, ByeKeepsTheServersReasonForTheUser) {
    // Wherever the server says goodbye, its reason reaches the user: in the greeting,
    // in answer to a command, or while idling. Controls never break the line, and a
    // rambling reason is cut.
    enum class When { greeting, command, idle };
    const std::string rambling(500, 'x');
    // A response code such as [UNAVAILABLE] is left out of the shown text, and a BYE without a
    // reason ends the sentence with a full stop instead of a colon. The tab and the escape
    // character each become a space. Of the 500 x, 300 are kept, followed by an ellipsis.
    const struct Case {
        When when;
        std::string bye;
        std::string shown;
    } cases[] = {
        {When::greeting, "* BYE Temporary problem, please try again later",
         "The mail server closed the connection: Temporary problem, please try again later"},
        {When::greeting, "* BYE [UNAVAILABLE] Maintenance until 6:00", "The mail server closed the connection: Maintenance until 6:00"},
        {When::command, "* BYE Server shutting down.", "The mail server closed the connection: Server shutting down."},
        {When::command, "* BYE", "The mail server closed the connection."},
        {When::command, "* BYE two\tparts\x1b[31m", "The mail server closed the connection: two parts [31m"},
        {When::command, "* BYE " + rambling, "The mail server closed the connection: " + rambling.substr(0, 300) + "\u2026"},
        {When::idle, "* BYE Disconnected for inactivity.", "The mail server closed the connection: Disconnected for inactivity."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bye);
        const std::string greeting = c.when == When::greeting ? c.bye : greetingCaps;
        FakeIMAPServer server(greeting, [&](const Command&, Peer& p) {
            // The IDLE has to be accepted first, so that the BYE arrives while the client is
            // idling and not in place of the acknowledgement.
            if (c.when == When::idle) p.send("+ idling\r\n");
            p.send(c.bye + "\r\n");
            return false;
        });
        IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
        std::string shown;
        // Here the BYE is the greeting itself, so connect() is the call that must report it and
        // the handler gets no command.
        if (c.when == When::greeting) {
            shown = errorText([&] { connection.connect(); });
        } else {
            connection.connect();
            shown = errorText([&] {
                if (c.when == When::idle) connection.idle(30);
                else connection.select("INBOX");
            });
        }
        EXPECT_EQ(shown, c.shown);
        // This must hold after a failed connect() too: the connection stays closed, and the next
        // command reports that.
        EXPECT_EQ(errorKind([&] { connection.noop(); }), MailError::Kind::connectionClosed);
    }
}

TEST(IMAPConnectionTest, RefusalTextsAndCapabilityCodes) {
    // The replies cover the sources of the error text in turn: neither code nor text gives
    // "request failed", a code alone is shown itself, and text after a code is shown without the
    // code.
    FakeIMAPServer server("* OK [CAPABILITY IMAP4rev1] hi", [](const Command& c, Peer& p) {
        if (c.text == "CREATE \"a\"") p.send(c.tag + " NO\r\n");
        else if (c.text == "CREATE \"b\"") p.send(c.tag + " NO [ALREADYEXISTS]\r\n");
        else if (c.text == "CREATE \"c\"") p.send(c.tag + " NO [CAPABILITY IMAP4rev1 MOVE] nope\r\n");
        else if (c.text == "NOOP") p.send("* 3 EXISTS\r\n" + c.tag + " OK [CAPABILITY IMAP4rev1 UIDPLUS] done\r\n");
        else ok(c, p);
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    EXPECT_EQ(errorText([&] { connection.createMailbox("a"); }), "The mail server refused the request: request failed");
    EXPECT_EQ(errorText([&] { connection.createMailbox("b"); }), "The mail server refused the request: ALREADYEXISTS");
    EXPECT_EQ(errorText([&] { connection.createMailbox("c"); }), "The mail server refused the request: nope");
    EXPECT_TRUE(connection.has("MOVE"));  // absorbed from a NO as well
    connection.noop();                    // a refused command leaves the connection usable
    // A new capability list replaces the old one instead of adding to it. The OK to NOOP names
    // UIDPLUS but not MOVE, so MOVE, learned from the NO before it, is gone again.
    EXPECT_TRUE(connection.has("UIDPLUS"));
    EXPECT_FALSE(connection.has("MOVE"));
}

TEST(IMAPConnectionTest, SignInForms) {
    struct Case {
        std::string caps;
        Credential credential;
        std::string expected;  // command the server sees
    };
    // How the password travels depends on the capabilities. AUTH=PLAIN is preferred, with the
    // response on the command line if SASL-IR is offered and after a continuation if not; without
    // AUTH=PLAIN it is LOGIN, where a password with non-ASCII characters becomes a literal. A
    // token goes out as XOAUTH2 with its response attached, even though that row lists neither
    // XOAUTH2 nor SASL-IR.
    const Case cases[] = {
        {"IMAP4rev1 AUTH=PLAIN SASL-IR", Credential::password("pw"), "AUTHENTICATE PLAIN AHVzZXIAcHc="},
        {"IMAP4rev1 AUTH=PLAIN LOGINDISABLED", Credential::password("pw"), "AUTHENTICATE PLAIN"},
        {"IMAP4rev1", Credential::password("p\"w"), "LOGIN \"user\" \"p\\\"w\""},
        {"IMAP4rev1", Credential::password("pässword"), "LOGIN \"user\" <0>"},
        {"IMAP4rev1", Credential::oauthToken("tok"), "AUTHENTICATE XOAUTH2 dXNlcj11c2VyAWF1dGg9QmVhcmVyIHRvawEB"},
    };
    for (const auto& c : cases) {
        std::string continuationAnswer;
        FakeIMAPServer server("* OK [CAPABILITY " + c.caps + "] hi", [&](const Command& cmd, Peer& p) {
            // Only the bare form, without a response attached, waits for a continuation. The
            // handler reads the answer itself, so it does not appear in the log as a command.
            if (cmd.text == "AUTHENTICATE PLAIN") {
                p.send("+ \r\n");
                continuationAnswer = p.readLine();
            }
            ok(cmd, p);
            return true;
        });
        IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
        connection.connect();
        connection.authenticate("user", c.credential);
        EXPECT_TRUE(connection.isAuthenticated());
        const auto log = server.log();
        ASSERT_EQ(log.size(), 2u) << c.expected;
        EXPECT_EQ(log[0], c.expected);
        // After signing in the client asks for the capabilities again, as a server may offer
        // others to a signed-in user.
        EXPECT_EQ(log[1], "CAPABILITY");
        if (c.expected == "AUTHENTICATE PLAIN") {
            // The response is the same base64 text that the SASL-IR row carries on its command
            // line.
            EXPECT_EQ(continuationAnswer, "AHVzZXIAcHc=");
        }
        connection.close();
    }
}

TEST(IMAPConnectionTest, SignInFailures) {
    {
        // LOGINDISABLED rules out LOGIN, and no AUTH=PLAIN is offered in its place, so there is no
        // way left to send a password.
        FakeIMAPServer server("* OK [CAPABILITY IMAP4rev1 LOGINDISABLED] hi", [](const Command& c, Peer& p) { ok(c, p); return true; });
        IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
        connection.connect();
        EXPECT_EQ(errorText([&] { connection.authenticate("u", Credential::password("p")); }),
                  "Sign-in failed: This server does not allow password sign-in on this connection.");
        // The refusal is the client's own decision, taken before it writes anything, so the
        // password does not go over the wire.
        EXPECT_TRUE(server.log().empty());
    }
    {
        // XOAUTH2 with an expired token: the continuation is answered with an empty line.
        std::string answer = "unset";
        FakeIMAPServer server(greetingCaps, [&](const Command& c, Peer& p) {
            p.send("+ eyJzdGF0dXMiOiI0MDEifQ==\r\n");
            // The NO is sent only after a line has been read. A client that took the continuation
            // for the final answer, and sent nothing, would leave both sides waiting.
            answer = p.readLine();
            p.send(c.tag + " NO [AUTHENTICATIONFAILED] Invalid credentials\r\n");
            return true;
        });
        IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
        connection.connect();
        EXPECT_EQ(errorText([&] { connection.authenticate("u", Credential::oauthToken("t")); }),
                  "Sign-in failed: Invalid credentials");
        // The variable starts as "unset", so an empty string proves that a line was read and that
        // it was empty.
        EXPECT_EQ(answer, "");
        EXPECT_FALSE(connection.isAuthenticated());
    }
}

TEST(IMAPConnectionTest, TaggedLineInsideALiteralDoesNotCompleteTheCommand) {
    FakeIMAPServer server(greetingCaps, [](const Command& c, Peer& p) {
        // The body imitates the completion of the very command that fetches it. As the first
        // command has the tag A1, the literal holds "A1 OK fake" and "A99 OK other", 12 and 14
        // bytes with their line ends, and is announced as {26}. Only counting those bytes tells
        // them from real response lines.
        const std::string body = c.tag + " OK fake\r\nA99 OK other\r\n";
        p.send("* 1 FETCH (UID 7 BODY[] {" + std::to_string(body.size()) + "}\r\n" + body + ")\r\n");
        // Outside a literal, a completion with a tag that is not the command's own must be passed
        // over as well.
        p.send("A99 OK stray tag\r\n");
        ok(c, p);
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    const auto bodies = connection.fetchBodies({7});
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies.at(7), "A1 OK fake\r\nA99 OK other\r\n");
}

// Some servers end their lines with a bare LF, all of them or only some. Either ends a
// response line; literals stay counted in bytes, so CR LF, bare LF and a last CR inside a
// literal are the message's own bytes.
TEST(IMAPConnectionTest, LinesEndingInABareLF) {
    // The body mixes both line ends, contains a line that looks like the completion of a command,
    // and ends in a CR that directly precedes the closing parenthesis. Dropping or converting any
    // of these bytes would also shift where the literal ends.
    const std::string body = "Subject: hi\r\n\r\nline one\nline two\r\n" + std::string("A1 OK not the end\r\n") + "\r";
    const std::string header = "From: a@b.c\r\nSubject: hi\r\n\r\n";
    // The three ends belong to the greeting, the tagged line and the untagged data, so a
    // connection that settled on one style after the greeting would fail in the mixed rows.
    struct Case {
        const char* name;
        std::string greetingEnd, okEnd, dataEnd;
    } cases[] = {
        {"every line", "\n", "\n", "\n"},
        {"mixed", "\n", "\r\n", "\n"},
        {"mixed the other way", "\r\n", "\n", "\r\n"},
    };
    for (const auto& c : cases) {
        FakeIMAPServer server(
            "* OK [CAPABILITY IMAP4rev1] ready",
            [&](const Command& cmd, Peer& p) {
                const std::string& e = c.dataEnd;
                std::string data;
                // The order of the branches matters: the shorter prefix "UID FETCH 4 " also
                // matches the fetch of the whole body, so that one has to be tested first.
                if (cmd.text.starts_with("SELECT"))
                    data = "* 3 EXISTS" + e + "* OK [UIDVALIDITY 7] ok" + e + "* OK [UIDNEXT 9] ok" + e;
                else if (cmd.text.starts_with("UID FETCH 4 (UID RFC822.SIZE BODY.PEEK[])"))
                    data = "* 1 FETCH (UID 4 BODY[] {" + std::to_string(body.size()) + "}" + e + body + ")" + e;
                else if (cmd.text.starts_with("UID FETCH 4 "))
                    data = "* 1 FETCH (UID 4 FLAGS (\\Seen) BODY[HEADER.FIELDS (FROM SUBJECT)] {" +
                           std::to_string(header.size()) + "}" + e + header + ")" + e;
                else if (cmd.text.starts_with("LIST"))
                    data = "* LIST (\\HasNoChildren) \"/\" INBOX" + e + "* LIST () \"/\" {4}" + e + "Sent" + e;
                // Commands without a branch, such as LOGIN and NOOP, have empty data and get the
                // tagged line alone.
                p.send(data + cmd.tag + " OK done" + c.okEnd);
                return true;
            },
            c.greetingEnd);
        IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
        connection.connect();
        EXPECT_TRUE(connection.has("IMAP4REV1")) << c.name;
        connection.authenticate("user", Credential::password("pw"));
        EXPECT_TRUE(connection.isAuthenticated()) << c.name;

        const auto mailboxes = connection.listMailboxes();
        // The second name arrives as the literal {4}, after which the response line still has to
        // be finished by its own line end.
        ASSERT_EQ(mailboxes.size(), 2u) << c.name;
        EXPECT_EQ(mailboxes[0].path, "INBOX");
        EXPECT_EQ(mailboxes[1].path, "Sent");

        // The values are the message count, UIDVALIDITY and UIDNEXT from the reply; the last field
        // stays 0 because the reply has nothing for it.
        EXPECT_EQ(connection.select("INBOX"), (IMAPSelectInfo{3, 7, 9, 0})) << c.name;
        const auto headers = connection.fetchHeadersUIDs({4});
        ASSERT_EQ(headers.size(), 1u) << c.name;
        EXPECT_EQ(headers[0].header, header) << c.name;
        EXPECT_EQ(headers[0].flags, std::vector<std::string>{"\\Seen"});
        const auto bodies = connection.fetchBodies({4});
        ASSERT_EQ(bodies.size(), 1u) << c.name;
        EXPECT_EQ(bodies.at(4), body) << c.name;
        connection.noop();
        connection.close();
    }
}

TEST(IMAPConnectionTest, ByeDuringACommandClosesTheConnection) {
    FakeIMAPServer server(greetingCaps, [](const Command& c, Peer& p) {
        // No tagged line follows the BYE although the handler goes on, so the client must give up
        // on the command at the BYE itself and not wait for its completion.
        if (c.text.starts_with("SELECT")) {
            p.send("* BYE shutting down\r\n");
            return true;
        }
        ok(c, p, "* BYE bye\r\n");
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    EXPECT_EQ(errorKind([&] { connection.select("INBOX"); }), MailError::Kind::connectionClosed);
    // A SELECT that did not complete must not leave its mailbox recorded as the selected one.
    EXPECT_FALSE(connection.selectedMailbox());
    EXPECT_EQ(errorKind([&] { connection.noop(); }), MailError::Kind::connectionClosed);
    EXPECT_EQ(server.log().size(), 1u);  // nothing written after the BYE
    connection.logout();                 // never throws
}

TEST(IMAPConnectionTest, UnexpectedContinuationIsAProtocolError) {
    FakeIMAPServer server(greetingCaps, [](const Command&, Peer& p) {
        // NOOP sends no literal and starts no exchange, so there is nothing that this request
        // could ask the client to go on with.
        p.send("+ what\r\n");
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    EXPECT_EQ(errorText([&] { connection.noop(); }), "Unexpected reply from the mail server: unexpected continuation request");
    // After such a reply the client no longer knows what the server is waiting for, so the
    // connection is closed instead of being used out of step.
    EXPECT_EQ(errorKind([&] { connection.noop(); }), MailError::Kind::connectionClosed);
}

TEST(IMAPConnectionTest, OversizedLiteralIsRefused) {
    FakeIMAPServer server(greetingCaps, [](const Command&, Peer& p) {
        // The number fits into 64 bits, so it parses as a size and has to be refused for being too
        // large. None of the announced bytes follow: a client that tried to read them would end in
        // a time-out and not in the expected protocolError.
        p.send("* 1 FETCH (BODY[] {999999999999}\r\n");
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    EXPECT_EQ(errorKind([&] { connection.fetchBodies({1}); }), MailError::Kind::protocolError);
    EXPECT_EQ(errorKind([&] { connection.noop(); }), MailError::Kind::connectionClosed);
}

TEST(IMAPConnectionTest, DeeplyNestedListsAreAProtocolErrorThatCloses) {
    FakeIMAPServer server(greetingCaps, [](const Command&, Peer& p) {
        // A parser that calls itself for every open parenthesis could use up its stack on 50000 of
        // them. The nesting has to be cut off at some depth and reported like other malformed
        // input.
        p.send("* 1 FETCH (UID 1 FLAGS " + std::string(50000, '(') + "\r\n");
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    EXPECT_EQ(errorKind([&] { connection.fetchBodies({1}); }), MailError::Kind::protocolError);
    EXPECT_EQ(errorKind([&] { connection.noop(); }), MailError::Kind::connectionClosed);
}

TEST(IMAPConnectionTest, AppendLiteralForms) {
    struct Case {
        std::string caps;
        std::size_t size;
        bool synchronizing;
    };
    // With LITERAL+ even 10000 bytes go out without waiting. With LITERAL- that holds for 1000
    // bytes but not for 10000, and with neither capability the client waits even for 1000.
    const Case cases[] = {
        {"IMAP4rev1 LITERAL+", 10000, false},
        {"IMAP4rev1 LITERAL-", 10000, true},
        {"IMAP4rev1 LITERAL-", 1000, false},
        {"IMAP4rev1", 1000, true},
    };
    for (const auto& c : cases) {
        Command seen;
        FakeIMAPServer server("* OK [CAPABILITY " + c.caps + "] hi", [&](const Command& cmd, Peer& p) {
            // Stored before the OK is sent, so the command is complete here by the time append()
            // returns to the test.
            seen = cmd;
            ok(cmd, p);
            return true;
        });
        IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
        connection.connect();
        std::string message(c.size, 'm');
        // A CR as the first byte stands right behind the line end of the announcement, where
        // careless line handling on either side could swallow it; the comparison below would show
        // that.
        message[0] = '\r';
        connection.append("Sent", {"\\Seen"}, message);
        EXPECT_EQ(seen.text, "APPEND \"Sent\" (\\Seen) <0>");
        ASSERT_EQ(seen.literals.size(), 1u);
        EXPECT_EQ(seen.literals[0], message);
        EXPECT_EQ(seen.synchronizing[0], c.synchronizing) << c.caps << " " << c.size;
    }
}

TEST(IMAPConnectionTest, SynchronizingLiteralRefusedBeforeItIsSent) {
    // A server that answers the announcement with NO at once.
    testing::LoopbackServer raw([](Peer& p) {
        p.send("* OK [CAPABILITY IMAP4rev1] hi\r\n");
        // This script reads single lines because a FakeIMAPServer handler gets a command with its
        // literals already read, which is too late to refuse the announcement. The NO goes out in
        // place of the continuation that would have invited the message.
        const std::string line = p.readLine();
        p.send(Peer::tagOf(line) + " NO [TRYCREATE] no such mailbox\r\n");
        // An untagged line after the completion belongs to no command and must not disturb the
        // next one.
        p.send("* bytes after\r\n");
        const std::string next = p.readLine();
        // Had the client sent its message after all, this line would start with "hello" instead of
        // being the NOOP. The NO quotes what arrived, so the exception from noop() would show it.
        p.send(next == "A2 NOOP" ? "A2 OK\r\n" : "A2 NO got " + next + "\r\n");
        // Keeps the script waiting on the connection instead of ending right after its last
        // answer.
        p.readLine();
    });
    IMAPConnection connection("127.0.0.1", raw.port(), TransportSecurity::none);
    connection.connect();
    EXPECT_EQ(errorText([&] { connection.append("Nope", {}, "hello"); }), "The mail server refused the request: no such mailbox");
    connection.noop();  // the next line the server sees is NOOP, not the message
}

TEST(IMAPConnectionTest, FlagsThatAreNotAtomsAreRefused) {
    FakeIMAPServer server(greetingCaps, [](const Command& c, Peer& p) { ok(c, p); return true; });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    // Written as it stands, this flag would close the list, end the line and let "A9 DELETE INBOX"
    // reach the server as a command of its own. It is refused before anything is written, which
    // the log below confirms.
    EXPECT_EQ(errorKind([&] { connection.store({1}, {"\\Seen) \r\nA9 DELETE INBOX"}, true); }), MailError::Kind::notConfigured);
    EXPECT_EQ(errorKind([&] { connection.createMailbox(std::string("a\0b", 3)); }), MailError::Kind::notConfigured);
    // An empty set of UIDs is no error: the call returns without sending a command.
    connection.store({}, {"\\Seen"}, true);
    // The UIDs are sorted and joined into ranges, so 3, 1, 2 becomes 1:3, and false as the last
    // argument removes the flags instead of adding them.
    connection.store({3, 1, 2}, {"\\Seen", "$Label1"}, false);
    EXPECT_EQ(server.log(), std::vector<std::string>{"UID STORE 1:3 -FLAGS.SILENT (\\Seen $Label1)"});
}

TEST(IMAPConnectionTest, SearchSendsStringsSafely) {
    FakeIMAPServer server("* OK [CAPABILITY IMAP4rev1 LITERAL+] hi", [](const Command& c, Peer& p) {
        // The hits of several SEARCH lines are joined in the order they arrive, 4 and 9, then 2.
        // The MODSEQ group is not taken for a UID, and the bare SEARCH adds nothing.
        ok(c, p, "* SEARCH 4 9 (MODSEQ 12)\r\n* SEARCH 2\r\n* SEARCH\r\n");
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    // CHARSET UTF-8 is named only for this search, the one with non-ASCII text; the two below go
    // without it.
    EXPECT_EQ(connection.search(IMAPSearch::allOf({IMAPSearch::unseen(), IMAPSearch::subject("Grüße")})),
              (std::vector<std::uint32_t>{4, 9, 2}));
    // A group needs parentheses under NOT, which would otherwise apply to SEEN alone. At the top
    // level, as in the search above, the terms simply follow one another.
    connection.search(IMAPSearch::either(IMAPSearch::from("a\"b"), IMAPSearch::negated(IMAPSearch::allOf({IMAPSearch::seen(), IMAPSearch::flagged()}))));
    // The text has a line end in it, so it must travel as a literal; in a quoted string the rest
    // would begin a new command line.
    connection.search(IMAPSearch::text("line\r\nA5 DELETE INBOX"));
    const auto log = server.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "UID SEARCH CHARSET UTF-8 UNSEEN SUBJECT <0>");
    EXPECT_EQ(log[1], "UID SEARCH OR FROM \"a\\\"b\" NOT (SEEN FLAGGED)");
    EXPECT_EQ(log[2], "UID SEARCH TEXT <0>");
}

TEST(IMAPConnectionTest, ExpungeWithoutUIDPlusSparesForeignDeletedMessages) {
    FakeIMAPServer server("* OK [CAPABILITY IMAP4rev1] hi", [](const Command& c, Peer& p) {
        // Message 3 is one of those to be moved and message 7 is not, though both already carry
        // the Deleted flag.
        if (c.text == "UID SEARCH DELETED") ok(c, p, "* SEARCH 3 7\r\n");
        else ok(c, p);
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    // With neither MOVE nor UIDPLUS offered, the move is a copy followed by a plain EXPUNGE, which
    // removes every message flagged as deleted. Message 7 therefore loses its flag just before the
    // EXPUNGE and gets it back afterwards. The copy comes first, so nothing is flagged for removal
    // until the server has accepted it.
    connection.move({3, 4}, "Trash");
    EXPECT_EQ(server.log(), (std::vector<std::string>{
                                "UID COPY 3:4 \"Trash\"", "UID SEARCH DELETED", "UID STORE 3:4 +FLAGS.SILENT (\\Deleted)",
                                "UID STORE 7 -FLAGS.SILENT (\\Deleted)", "EXPUNGE", "UID STORE 7 +FLAGS.SILENT (\\Deleted)"}));
}

TEST(IMAPConnectionTest, OperationsWithNoUIDsSendNothing) {
    FakeIMAPServer server(greetingCaps, [](const Command& c, Peer& p) { ok(c, p); return true; });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    // IMAP has no way to write an empty set of messages, so these calls must return early instead
    // of sending a malformed command.
    EXPECT_TRUE(connection.fetchHeadersUIDs({}).empty());
    EXPECT_TRUE(connection.fetchBodies({}).empty());
    connection.move({}, "Trash");
    connection.expunge({});
    EXPECT_TRUE(server.log().empty());
}

TEST(IMAPConnectionTest, ParseSelectAndFetchReplies) {
    FakeIMAPServer server("* OK [CAPABILITY IMAP4rev1 CONDSTORE] hi", [](const Command& c, Peer& p) {
        // Good and unreadable values are mixed on purpose. The later EXISTS wins, so the count is
        // 6; UIDVALIDITY keeps 42 although unreadable values stand before and after it; and the
        // unreadable HIGHESTMODSEQ leaves its field at 0.
        if (c.text.starts_with("SELECT"))
            ok(c, p, "* 5 EXISTS\r\n* OK [UIDVALIDITY x] bad\r\n* OK [UIDVALIDITY 42] ok\r\n* OK [UIDVALIDITY y] bad\r\n"
                     "* OK [HIGHESTMODSEQ zz] bad\r\n* 6 EXISTS\r\n");
        else if (c.text.starts_with("FETCH 0:*") || c.text.starts_with("FETCH 1:*"))
            ok(c, p, "* 1 FETCH (UID 10 FLAGS (\\Seen))\r\n* 2 FETCH (FLAGS ())\r\n* 3 FETCH (UID 12 FLAGS NIL)\r\n");
        else if (c.text.starts_with("UID FETCH 50:*"))
            ok(c, p, "* 3 FETCH (UID 12 FLAGS ())\r\n");
        else if (c.text.starts_with("FETCH 1:2"))
            ok(c, p, "* 1 FETCH (UID 10 RFC822.SIZE 99 INTERNALDATE \"17-Jul-1996 02:44:25 -0700\" "
                     "BODY[HEADER.FIELDS (FROM)] {9}\r\nFrom: x\r\n)\r\n* 7 EXISTS\r\n* 2 FETCH (FLAGS (\\Seen))\r\n");
        else ok(c, p);
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    const auto info = connection.select("INBOX");
    EXPECT_EQ(info, (IMAPSelectInfo{6, 42, 0, 0}));
    EXPECT_EQ(connection.selectedMailbox(), "INBOX");
    // The extra parameter is sent because this greeting offers CONDSTORE.
    EXPECT_EQ(server.log().back(), "SELECT \"INBOX\" (CONDSTORE)");

    // Messages are numbered from 1, so a start of 0 is raised to 1 in the command. Of the three
    // replies the one without a UID is dropped, as its flags could not be matched to a message,
    // which leaves two records.
    const auto flags = connection.fetchFlagsFromSequence(0);
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0].flags, std::vector<std::string>{"\\Seen"});
    EXPECT_EQ(flags[1].flags, std::vector<std::string>{});  // not a list: empty
    EXPECT_EQ(server.log().back(), "FETCH 1:* (UID FLAGS RFC822.SIZE)");
    // In IMAP a range up to * always includes the last message, even if its UID is below the
    // start. The server therefore answers 50:* with UID 12, and the client has to filter that out.
    EXPECT_TRUE(connection.fetchFlagsFromUID(50).empty());

    const auto headers = connection.fetchHeadersSequenceRange(1, 2);
    ASSERT_EQ(headers.size(), 1u);  // the unsolicited flag update answers no header asked for
    EXPECT_EQ(headers[0].uid, 10u);
    EXPECT_EQ(headers[0].size, 99);
    EXPECT_EQ(headers[0].header, "From: x\r\n");
    // The offset has to be applied: 02:44:25 at -0700 is 09:44:25 UTC, which on that day is
    // 837596665 seconds after the start of 1970.
    EXPECT_EQ(headers[0].internalDate, Date{837596665});
    EXPECT_EQ(server.log().back(),
              "FETCH 1:2 (UID FLAGS INTERNALDATE RFC822.SIZE BODY.PEEK[HEADER.FIELDS (FROM TO CC REPLY-TO SUBJECT DATE "
              "MESSAGE-ID IN-REPLY-TO REFERENCES LIST-UNSUBSCRIBE LIST-UNSUBSCRIBE-POST LIST-ID PRECEDENCE AUTO-SUBMITTED "
              "CONTENT-TYPE)])");
}

TEST(IMAPConnectionTest, IdleEndsByTimerOrByChange) {
    std::vector<std::string> doneLines;
    std::atomic<int> round{0};
    FakeIMAPServer server(greetingCaps, [&](const Command& c, Peer& p) {
        // The counter picks the script for the three IDLE commands, which the test issues one
        // after the other.
        const int r = round++;
        if (r == 0) {  // quiet: DONE comes from the timer
            p.send("+ idling\r\n");
        } else if (r == 1) {  // a change: DONE at once
            p.send("+ idling\r\n* 4 EXISTS\r\n");
        } else {  // a change before the acknowledgement: DONE only when the timer fires
            p.send("* 5 EXISTS\r\n");
            // The pause makes it likely that the client reads the change on its own, before the
            // acknowledgement arrives.
            std::this_thread::sleep_for(100ms);
            p.send("+ idling\r\n");
        }
        // The tagged reply is held back until the client has sent its line, so idle() cannot
        // return before that line is recorded.
        doneLines.push_back(p.readLine());
        p.send(c.tag + " OK IDLE terminated\r\n");
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    // The result tells whether a change was heard, not how the IDLE ended: false for the quiet
    // round, but true for the third one although its timer ran out.
    EXPECT_FALSE(connection.idle(0.5));
    EXPECT_TRUE(connection.idle(3600));  // ended by the change: the timer would take an hour
    EXPECT_TRUE(connection.idle(1));
    EXPECT_EQ(doneLines, (std::vector<std::string>{"DONE", "DONE", "DONE"}));
    EXPECT_EQ(server.log(), (std::vector<std::string>{"IDLE", "IDLE", "IDLE"}));
}

TEST(IMAPConnectionTest, CloseFromAnotherThreadEndsIdleAtOnce) {
    // Declared before the server, and so destroyed after it: the handler may still be waiting on
    // this promise while the test winds up.
    std::promise<void> release;
    FakeIMAPServer server(greetingCaps, [&](const Command&, Peer& p) {
        p.send("+ idling\r\n");
        // The server neither speaks nor hangs up in the meantime, so nothing but the local close()
        // can end the IDLE early.
        release.get_future().wait();
        return false;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    std::thread closer([&] {
        // Gives the main thread time to be inside idle() before the connection is closed under it.
        std::this_thread::sleep_for(200ms);
        connection.close();
    });
    // Were the close not to end it, the IDLE would run for an hour.
    EXPECT_EQ(errorKind([&] { connection.idle(3600); }), MailError::Kind::connectionClosed);
    closer.join();
    // Lets the handler return; without this it would wait for good.
    release.set_value();
}

// What the server says while the client idles on a mailbox of four messages: only what
// changes something the client knows is news; the rest leaves the IDLE running until its
// timer. Flags are news the first time this connection hears them for a message.
TEST(IMAPConnectionTest, IdleReportsOnlyNews) {
    struct Case {
        const char* said;  // after the acknowledgement
        bool news;
    };
    // The rows share one connection and run in order, so each depends on what the client has
    // learned so far. The count starts at 4 from the SELECT, becomes 5, and drops to 4 with the
    // EXPUNGE, which is why "* 4 EXISTS" is no news right after it. Rows cannot be moved or
    // removed on their own.
    const Case cases[] = {
        {"* 4 EXISTS\r\n", false},                   // the size it had, repeated
        {"* 1 RECENT\r\n", false},
        {"* 4 EXISTS\r\n* 1 RECENT\r\n", false},
        {"* 5 EXISTS\r\n", true},                    // a new message
        {"* 5 EXISTS\r\n", false},                   // ...told again
        {"* 2 FETCH (FLAGS (\\Seen))\r\n", true},    // flags first heard
        {"* 2 FETCH (FLAGS (\\Seen))\r\n", false},   // the same again
        {"* 2 FETCH (MODSEQ (12))\r\n", false},      // no flags at all
        {"* 2 FETCH (FLAGS ())\r\n", true},          // read elsewhere, then unread
        {"* 3 EXPUNGE\r\n", true},
        {"* 4 EXISTS\r\n", false},                   // the size after the expunge
        {"* OK [UIDVALIDITY 7] renumbered\r\n", true},
    };
    std::atomic<std::size_t> round{0};
    FakeIMAPServer server(greetingCaps, [&](const Command& c, Peer& p) {
        if (c.text.starts_with("SELECT")) {
            // This sets what the client knows before the first IDLE: four messages and UIDVALIDITY
            // 1, against which the 7 in the last row is a change.
            ok(c, p, "* 4 EXISTS\r\n* OK [UIDVALIDITY 1] ok\r\n");
            return true;
        }
        p.send(std::string("+ idling\r\n") + cases[round++].said);
        // An answer other than DONE ends the script without a tagged reply, so idle() fails
        // instead of returning a result.
        if (p.readLine() != "DONE") return false;
        p.send(c.tag + " OK IDLE terminated\r\n");
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    connection.select("INBOX");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        // An IDLE that hears no news runs until its timer; news ends it at once.
        EXPECT_EQ(connection.idle(c.news ? 3600 : 0.3), c.news);
    }
}

// A server that never accepts the IDLE, or never ends it after DONE, is not listening:
// the IDLE fails as a time-out within a command's time-out, not the IDLE's whole period,
// and the connection is closed for good. Only an accepted IDLE is told to the caller.
TEST(IMAPConnectionTest, AnIdleTheServerDoesNotAnswerClosesTheConnection) {
    struct Case {
        const char* name;
        bool acknowledged;
    };
    for (const Case& c : {Case{"IDLE never accepted", false}, Case{"DONE never answered", true}}) {
        SCOPED_TRACE(c.name);
        std::promise<void> release;
        // A future can be taken from a promise only once, while a shared one can be waited on
        // again if the handler runs another time.
        auto released = release.get_future().share();
        FakeIMAPServer server(greetingCaps, [&](const Command&, Peer& p) {
            if (c.acknowledged) p.send("+ idling\r\n");
            released.wait();
            return false;
        });
        IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
        connection.scaleTimeouts(0.01);  // a command's 60 s become 0.6 s
        connection.connect();
        bool accepted = false;
        // Were the IDLE to wait for its own period, it would take an hour.
        const auto error = errorText([&] { connection.idle(c.acknowledged ? 0.2 : 3600, [&](IMAPConnection::IdleEvent e) {
                // The callback may hear of other events too, so the flag is only ever set and not
                // overwritten by a later one.
                accepted = accepted || e == IMAPConnection::IdleEvent::accepted;
            }); });
        EXPECT_NE(error.find("did not answer in time"), std::string::npos) << error;
        EXPECT_EQ(accepted, c.acknowledged);
        EXPECT_EQ(errorKind([&] { connection.noop(); }), MailError::Kind::connectionClosed);
        release.set_value();
    }
}

TEST(IMAPConnectionTest, CommandSlotIsFirstComeFirstServed) {
    // The two promises fix the order: the first tells the test that the server holds the command,
    // the second lets the server answer it.
    std::promise<void> firstArrived;
    std::promise<void> letFirstFinish;
    FakeIMAPServer server(greetingCaps, [&](const Command& c, Peer& p) {
        if (c.text == "CREATE \"first\"") {
            firstArrived.set_value();
            letFirstFinish.get_future().wait();
        }
        ok(c, p);
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    std::thread first([&] { connection.createMailbox("first"); });
    // Only from here on is the slot surely taken, so that the commands started below have to queue
    // behind it.
    firstArrived.get_future().wait();
    std::vector<std::thread> others;
    // The expected queue length is i + 2: the command being answered, plus those started so far.
    // With i = 0 that is "first" and "n0". The check must not leave the test early, since
    // destroying threads that were not joined ends the program.
    for (int i = 0; i < 5; ++i) {
        // The index is captured by value because the loop changes it while the thread may not have
        // read it yet.
        others.emplace_back([&, i] { connection.createMailbox("n" + std::to_string(i)); });
        // Each in the queue before the next one starts.
        EXPECT_TRUE(testing::eventually([&] { return connection.slotQueue() == static_cast<std::uint64_t>(i + 2); }));
    }
    EXPECT_EQ(server.log().size(), 1u);  // nothing else written before the first reply
    // From the first reply on, the slot passes from one waiting command to the next, and the log
    // must show them in the order in which they queued.
    letFirstFinish.set_value();
    first.join();
    for (auto& t : others) t.join();
    EXPECT_EQ(server.log(), (std::vector<std::string>{"CREATE \"first\"", "CREATE \"n0\"", "CREATE \"n1\"", "CREATE \"n2\"",
                                                      "CREATE \"n3\"", "CREATE \"n4\""}));
}

TEST(IMAPConnectionTest, TimeOutInsideALiteralClosesTheConnection) {
    std::promise<void> release;
    FakeIMAPServer server(greetingCaps, [&](const Command&, Peer& p) {
        // Only 15 of the 100 announced bytes arrive, so the client is left waiting in the middle
        // of the literal.
        p.send("* 1 FETCH (UID 1 BODY[] {100}\r\nonly part of it");
        release.get_future().wait();
        return false;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.scaleTimeouts(0.005);  // the literal wait of 120 s becomes 0.6 s
    connection.connect();
    EXPECT_THROW(connection.fetchBodies({1}), TransportError);
    // The other 85 bytes could still come later and would then be read as response lines, so the
    // connection cannot be used again after the time-out.
    EXPECT_EQ(errorKind([&] { connection.noop(); }), MailError::Kind::connectionClosed);
    // The single entry is the fetch; the NOOP was refused before it was written.
    EXPECT_EQ(server.log().size(), 1u);
    release.set_value();
}

}  // namespace
}  // namespace nimbra
