// The folder listing of a large account: every folder of a listing of tens of MiB arrives,
// and one beyond what an account can be kept in sync with fails with a sentence that says so.
#include <gtest/gtest.h>

#include "FakeIMAPServer.h"
#include "imap/IMAPConnection.h"
#include "net/MailError.h"

namespace nimbra {
namespace {

using testing::Command;
using testing::FakeIMAPServer;
using testing::ok;
using testing::Peer;

std::string folderName(std::size_t i, std::size_t length) {
    std::string name = "f" + std::to_string(i) + "-";
    name.resize(std::max(length, name.size()), 'x');
    return name;
}

// Answers LIST with `count` folders of `length`-byte names besides INBOX, sent in chunks.
FakeIMAPServer listingServer(std::size_t count, std::size_t length) {
    return FakeIMAPServer("* OK [CAPABILITY IMAP4rev1] ready", [=](const Command& c, Peer& peer) {
        if (c.text.rfind("LIST", 0) != 0) {
            ok(c, peer);
            return true;
        }
        std::string chunk = "* LIST (\\HasNoChildren) \"/\" INBOX\r\n";
        for (std::size_t i = 0; i < count; ++i) {
            chunk += "* LIST (\\HasNoChildren) \"/\" \"" + folderName(i, length) + "\"\r\n";
            if (chunk.size() > 1 << 20) peer.send(std::exchange(chunk, std::string()));
        }
        peer.send(chunk);
        ok(c, peer);
        return true;
    });
}

TEST(IMAPListing, FiftyThousandFoldersWithLongNamesAllArrive) {
    // 171-byte names: a listing of about 10 MiB.
    auto server = listingServer(50'000, 171);
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    const auto mailboxes = connection.listMailboxes();
    ASSERT_EQ(mailboxes.size(), 50'001u);
    EXPECT_EQ(mailboxes.front().path, "INBOX");
    EXPECT_EQ(mailboxes.back().path, folderName(49'999, 171));
    EXPECT_EQ(mailboxes.back().name, folderName(49'999, 171));
    connection.noop();  // still in step with the server
}

TEST(IMAPListing, BeyondWhatAnAccountCanHoldSaysSoAndCloses) {
    auto server = listingServer(IMAPConnection::maxListedMailboxes, 8);
    IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
    connection.connect();
    try {
        connection.listMailboxes();
        FAIL() << "no error";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::protocolError);
        EXPECT_EQ(std::string(e.what()),
                  "Unexpected reply from the mail server: the account has more than 100000 folders, more than can be "
                  "kept in sync");
    }
    // The rest of the reply was never read: the connection is not used again.
    EXPECT_ANY_THROW(connection.noop());
}

}  // namespace
}  // namespace nimbra
