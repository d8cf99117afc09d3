// Where personal folders go (NAMESPACE), against a scripted server.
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

const char* greeting = "* OK [CAPABILITY IMAP4rev1 NAMESPACE] ready";

}  // namespace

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
        FakeIMAPServer server(greeting, [&](const Command& command, Peer& p) {
            ok(command, p, std::string(c.reply) + "\r\n");
            return true;
        });
        IMAPConnection connection("127.0.0.1", server.port(), TransportSecurity::none);
        connection.connect();
        EXPECT_EQ(connection.personalNamespace(), c.expected) << c.reply;
        EXPECT_EQ(server.log(), std::vector<std::string>{"NAMESPACE"});
    }
}

}  // namespace nimbra
