// tandor-sync end to end: add an account, sync it, and compare the summary with doveadm.
#include <sstream>

#include "SyncFixture.h"
#include "platform/Json.h"

using namespace nimbra;
using namespace nimbra::testing;

TEST_F(SyncFixture, ToolSummaryAgreesWithDoveadm) {
    fill("INBOX", 300, 4);
    fill("Sent", 20);
    save("Junk", "spam-1");
    const std::string data = (dir / "tool").string();
    const std::string tool = TANDOR_SYNC_TOOL;
    const std::string add = tool + " --data-dir " + data + " add --email " + account.email + " --user " + user +
                            " --imap-host 127.0.0.1 --imap-port " + std::to_string(server->tlsPort()) +
                            " --imap-security tls --smtp-host 127.0.0.1 --smtp-port 1 --smtp-security tls --ca-file " +
                            server->caFile();
    ASSERT_NE(capture(add).find("\"id\""), std::string::npos);
    std::istringstream lines(capture("TANDOR_PASSWORD=" + DovecotServer::password() + " " + tool + " --data-dir " + data +
                                     " sync"));

    std::map<std::string, json::Json> byFolder;
    for (std::string line; std::getline(lines, line);) {
        auto j = json::Json::parse(line);
        byFolder[j.at("folder").get<std::string>()] = j;
    }
    ASSERT_EQ(byFolder.count("INBOX"), 1u);
    for (const std::string mailbox : {"INBOX", "Sent", "Junk", "Drafts", "Trash"}) {
        ASSERT_EQ(byFolder.count(mailbox), 1u) << mailbox;
        EXPECT_EQ(byFolder[mailbox].at("messages").get<std::int64_t>(), status(mailbox, "messages")) << mailbox;
        EXPECT_EQ(byFolder[mailbox].at("unread").get<std::int64_t>(), status(mailbox, "unseen")) << mailbox;
    }
    EXPECT_EQ(byFolder["INBOX"].at("role"), "inbox");
    EXPECT_EQ(byFolder["INBOX"].at("messages"), 300);
    EXPECT_EQ(byFolder["INBOX"].at("highestUID"), 300);
    EXPECT_EQ(byFolder["INBOX"].at("lowestUID"), 1);

    // The stored mail is there for the other verbs.
    EXPECT_NE(capture(tool + " --data-dir " + data + " threads --scope inbox --limit 3").find("Message number"), std::string::npos);
    EXPECT_NE(capture(tool + " --data-dir " + data + " search number").find("Message number"), std::string::npos);
}
