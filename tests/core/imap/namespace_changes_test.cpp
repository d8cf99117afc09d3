// Where personal folders go (NAMESPACE), ENABLE, the flags and expunges since a
// mod-sequence (CONDSTORE, QRESYNC) and UID set reading, against a scripted server.
#include <gtest/gtest.h>

#include "FakeIMAPServer.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPText.h"
#include "net/MailError.h"

namespace nimbra {
namespace {

using testing::Command;
using testing::FakeIMAPServer;
using testing::ok;
using testing::Peer;

// The capabilities arrive with the greeting, so the client has no need to ask for them: the
// command logs below hold just what the test itself caused.
const char* greeting = "* OK [CAPABILITY IMAP4rev1 NAMESPACE ENABLE CONDSTORE QRESYNC] ready";

}  // namespace

// A missing value has two levels here. NIL as the delimiter gives a namespace whose delimiter is
// nullopt, while NIL or unreadable data in the personal position gives no namespace at all. With
// two personal entries, as in the "INBOX/" and "#mh/" row, the first one is taken. Other users'
// and shared entries are not used as a substitute.
TEST(IMAPNamespace, PersonalNamespaceOfEachServerShape) {
    const struct Case {
        const char* reply;
        std::optional<IMAPNamespace> expected;
    } cases[] = {
        {"* NAMESPACE ((\"INBOX.\" \".\")) NIL NIL", IMAPNamespace{"INBOX.", "."}},
        {"* NAMESPACE ((\"\" \"/\")) ((\"Other Users/\" \"/\")) ((\"Shared/\" \"/\"))", IMAPNamespace{"", "/"}},
        {"* NAMESPACE ((\"\" NIL)) NIL NIL", IMAPNamespace{"", std::nullopt}},
        {"* NAMESPACE ((\"INBOX/\" \"/\") (\"#mh/\" \"/\")) NIL NIL", IMAPNamespace{"INBOX/", "/"}},
        {"* NAMESPACE NIL NIL ((\"Shared.\" \".\"))", std::nullopt},
        {"* NAMESPACE (garbage) NIL NIL", std::nullopt},
    };
    for (const Case& c : cases) {
        // The handler holds c by reference, which works because the server is local to the loop
        // body and ends before the next row.
        FakeIMAPServer server(greeting, [&](const Command& command, Peer& p) {
            ok(command, p, std::string(c.reply) + "\r\n");
            return true;
        });
        IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
        connection.connect();
        EXPECT_EQ(connection.personalNamespace(), c.expected) << c.reply;
        // A single log entry shows that connect() sent no command and that the namespace was asked
        // for once.
        EXPECT_EQ(server.log(), std::vector<std::string>{"NAMESPACE"});
    }
}

TEST(IMAPChangesTest, ChangedSinceGivesFlagsAndVanishedWithinTheRange) {
    FakeIMAPServer server(greeting, [](const Command& c, Peer& p) {
        if (c.text == "ENABLE QRESYNC") {
            ok(c, p, "* ENABLED QRESYNC\r\n");
        } else if (c.text.starts_with("UID FETCH 100:199 (UID FLAGS) (CHANGEDSINCE 7")) {
            // Expunges before, inside and across the range; a change of a message above it.
            ok(c, p,
               "* VANISHED (EARLIER) 3:5,150,190:250\r\n"
               "* 12 FETCH (UID 120 FLAGS (\\Seen) MODSEQ (9))\r\n"
               "* 13 FETCH (UID 140 FLAGS () MODSEQ (8))\r\n"
               "* 40 FETCH (UID 400 FLAGS (\\Flagged))\r\n");
        } else {
            ok(c, p);
        }
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    // QRESYNC is announced in the greeting, yet it does not count as enabled until the server
    // confirms it with ENABLED.
    EXPECT_FALSE(connection.isEnabled("QRESYNC"));
    EXPECT_EQ(connection.enable({"QRESYNC"}), std::set<std::string>{"QRESYNC"});
    EXPECT_TRUE(connection.isEnabled("qresync"));

    const IMAPChanges changes = connection.fetchFlagsChangedSince(100, 199, 7, true);
    ASSERT_EQ(changes.changed.size(), 2u);
    EXPECT_EQ(changes.changed[0].uid, 120u);
    EXPECT_EQ(changes.changed[0].flags, std::vector<std::string>{"\\Seen"});
    EXPECT_EQ(changes.changed[1].flags, std::vector<std::string>{});
    // The reply's spans are cut to the requested 100 to 199: 3:5 lies below and disappears, 150
    // becomes {150, 150}, and 190:250 becomes {190, 199}. The FETCH for UID 400 is dropped in the
    // same way, which leaves the two changes counted above.
    EXPECT_EQ(changes.vanished, (std::vector<UIDSpan>{{150, 150}, {190, 199}}));

    // The script matches the start of the command, so this call gets the same reply; just its
    // command text is checked, where false must leave out VANISHED.
    connection.fetchFlagsChangedSince(100, 199, 7, false);
    const auto log = server.log();
    // Index 0 holds the ENABLE command, so a further command sent before the first fetch would
    // shift these positions.
    EXPECT_EQ(log[1], "UID FETCH 100:199 (UID FLAGS) (CHANGEDSINCE 7 VANISHED)");
    EXPECT_EQ(log[2], "UID FETCH 100:199 (UID FLAGS) (CHANGEDSINCE 7)");
}

TEST(IMAPChangesTest, FlagsOfAUIDRange) {
    FakeIMAPServer server(greeting, [](const Command& c, Peer& p) {
        // The command is compared whole. Any other wording gets a bare OK without data, and the
        // size check below then fails.
        if (c.text == "UID FETCH 10:20 (UID FLAGS)")
            ok(c, p, "* 1 FETCH (UID 10 FLAGS (\\Seen))\r\n* 2 FETCH (UID 21 FLAGS ())\r\n");
        else
            ok(c, p);
        return true;
    });
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    const auto flags = connection.fetchFlagsInUIDRange({10, 20});
    ASSERT_EQ(flags.size(), 1u);  // UID 21 lies outside what was asked
    EXPECT_EQ(flags[0].uid, 10u);
    EXPECT_EQ(flags[0].flags, std::vector<std::string>{"\\Seen"});
}

// A bad item is skipped without spoiling the rest: in "0,x,3:y,,12" the zero, the word, the
// half-numeric range and the empty item go, and 12 stays. A reversed range such as 9:7 is put in
// ascending order, and the largest 32-bit UID must not wrap.
TEST(IMAPTextTest, UIDSetsAsServersWriteThem) {
    const struct Case {
        const char* set;
        std::vector<UIDSpan> spans;
    } cases[] = {
        {"1:3,5", {{1, 3}, {5, 5}}},
        {"9:7", {{7, 9}}},
        {"4294967295", {{4294967295u, 4294967295u}}},
        {"0,x,3:y,,12", {{12, 12}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(IMAPText::readUIDSet(c.set), c.spans) << c.set;
}

}  // namespace nimbra
