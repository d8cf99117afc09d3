// tandor-sync end to end: add an account, sync it, and compare the summary with doveadm.
#include <sstream>

#include "SyncFixture.h"
#include "platform/Json.h"

using namespace nimbra;
using namespace nimbra::testing;

// The server's own counts are the reference here: the tool syncs into an empty data folder, and
// its JSON lines are then held against what the server reports for the same mailboxes.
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
    // The account is added without TANDOR_PASSWORD in the environment; only the sync command below
    // is given it.
    ASSERT_NE(capture(add).find("\"id\""), std::string::npos);
    std::istringstream lines(capture("TANDOR_PASSWORD=" + DovecotServer::password() + " " + tool + " --data-dir " + data +
                                     " sync"));

    // Keyed by folder name, so a second line for the same folder would replace the first.
    std::map<std::string, json::Json> byFolder;
    for (std::string line; std::getline(lines, line);) {
        auto j = json::Json::parse(line);
        byFolder[j.at("folder").get<std::string>()] = j;
    }
    // Asserted rather than expected: operator[] on a missing folder would insert a null value, and
    // at() on that throws.
    ASSERT_EQ(byFolder.count("INBOX"), 1u);
    for (const std::string mailbox : {"INBOX", "Sent", "Junk", "Drafts", "Trash"}) {
        ASSERT_EQ(byFolder.count(mailbox), 1u) << mailbox;
        EXPECT_EQ(byFolder[mailbox].at("messages").get<std::int64_t>(), status(mailbox, "messages")) << mailbox;
        EXPECT_EQ(byFolder[mailbox].at("unread").get<std::int64_t>(), status(mailbox, "unseen")) << mailbox;
    }
    EXPECT_EQ(byFolder["INBOX"].at("role"), "inbox");
    EXPECT_EQ(byFolder["INBOX"].at("messages"), 300);
    // A new mailbox numbers its messages from 1 upward, so 300 messages with none removed hold
    // UIDs 1 to 300. A lowest UID of 1 shows the sync reached the oldest message.
    EXPECT_EQ(byFolder["INBOX"].at("highestUID"), 300);
    EXPECT_EQ(byFolder["INBOX"].at("lowestUID"), 1);

    // The stored mail is there for the other verbs.
    EXPECT_NE(capture(tool + " --data-dir " + data + " threads --scope inbox --limit 3").find("Message number"), std::string::npos);
    EXPECT_NE(capture(tool + " --data-dir " + data + " search number").find("Message number"), std::string::npos);
}

namespace {

class PrefixedToolSync : public SyncFixture {
protected:
    DovecotServer& dovecot() override { return prefixedDovecot(); }
};

}  // namespace

TEST_F(PrefixedToolSync, ASyncThatGivesUpAMoveSaysTheServersReason) {
    // The user may create no folder, so archiving on a server without Archive is given up;
    // the sync that gives it up says so with the server's words.
    user = "nocreate";
    // The same user name is used on every run against this server, and the count at the end must
    // be exactly 1.
    server->doveadm("expunge -u " + user + " mailbox INBOX all");  // what an earlier test left
    save("INBOX", "unfiled");
    const std::string data = (dir / "tool").string();
    const std::string tool = "TANDOR_PASSWORD=" + DovecotServer::password() + " " + TANDOR_SYNC_TOOL + " --data-dir " + data;
    ASSERT_NE(capture(tool + " add --email " + user + "@example.com --user " + user +
                      " --imap-host 127.0.0.1 --imap-port " + std::to_string(server->tlsPort()) +
                      " --imap-security tls --smtp-host 127.0.0.1 --smtp-port 1 --smtp-security tls --ca-file " +
                      server->caFile())
                  .find("\"id\""),
              std::string::npos);
    // The message has to be in the local store before the move can name its thread.
    capture(tool + " sync");
    ASSERT_NE(capture(tool + " move --thread unfiled." + user + "@example.com --to archive --delay 0").find("\"group\""),
              std::string::npos);

    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output is discarded. Reversed, both would go to /dev/null and nothing would be
    // captured.
    const std::string told = capture(tool + " sync 2>&1 >/dev/null");
    EXPECT_NE(told.find("Couldn\u2019t move to Archive on the server, so the messages are back where they were. "
                        "The mail server refused to create the Archive folder: Permission denied"),
              std::string::npos)
        << told;
    // Asked of the server, not the tool: the message never left INBOX.
    EXPECT_EQ(status("INBOX", "messages"), 1);
}
