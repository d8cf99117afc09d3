// tandor-sync driving the mail service from a shell: send (also killed midway), move and undo end to end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "ServicePeers.h"
#include "mime/OutgoingMessage.h"
#include "store/Store.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using testing::ServicePeers;

// Runs the command-line tool as a child process against mail servers shared between tests, then
// checks the result from the server's side. SetUp empties the test user's mailboxes, makes a fresh
// data folder and adds one account to it. Tests then call the tool, whose JSON output gives them
// the keys and group ids for later calls, and count what reached the mailboxes, the SMTP peer's
// records and the folder of staged copies. The last test needs no server and checks only which
// ports the add command accepts.
class ToolService : public ::testing::Test {
protected:
    void SetUp() override {
        peers = &ServicePeers::shared();
        // The servers outlive a test, so mail left by an earlier one would spoil the exact counts
        // below. The SMTP peer's delivered records are not cleared here, which is why tests look
        // for a subject of their own.
        testing::runCommand({testing::DovecotServer::script(), "doveadm", peers->dovecot.dir(), "expunge", "-u",
                             "tester", "mailbox", "*", "all"});
        dir = testing::makeTempDir("tandor-tool-service");
        // Child processes inherit the environment, so this must come before the first run of the
        // tool: the add arguments carry no password.
        setenv("TANDOR_PASSWORD", testing::DovecotServer::password().c_str(), 1);
        const auto added = json::Json::parse(tool(
            {"add", "--email", "tester@example.test", "--user", "tester", "--imap-host", "127.0.0.1", "--imap-port",
             std::to_string(peers->dovecot.tlsPort()), "--imap-security", "tls", "--smtp-host", "127.0.0.1",
             "--smtp-port", std::to_string(peers->smtpPort()), "--smtp-security", "tls", "--ca-file",
             peers->caFile()}));
        accountID = added["id"];
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string tool(std::vector<std::string> arguments) {
        std::vector<std::string> argv{TANDOR_SYNC_TOOL, "--data-dir", dir.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return testing::runCommand(argv);
    }
    // Reads the count after "messages=", which is 9 characters long: from "Sent messages=3" it
    // takes "3". Returns -1 when the output has no such field, so a failed lookup can't pass for
    // an empty mailbox.
    std::int64_t onServer(const std::string& mailbox) {
        const std::string out = testing::runCommand({testing::DovecotServer::script(), "doveadm",
                                                     peers->dovecot.dir(), "mailbox", "status", "-u", "tester",
                                                     "messages", mailbox});
        const auto at = out.find("messages=");
        return at == std::string::npos ? -1 : std::stoll(out.substr(at + 9));
    }

    // The subject doubles as the file name, so it must hold no slash and differ between messages
    // of one test. The stream is a temporary that closes at the end of its statement, so the file
    // is complete before its path is returned.
    fs::path messageFile(const std::string& subject, const std::string& to) {
        OutgoingMessage message(Address{"Tess Ter", "tester@example.test"});
        message.to = {{"", to}};
        message.subject = subject;
        message.text = "Sent by tandor-sync.";
        json::Json j;
        to_json(j, message);
        const fs::path file = dir / (subject + ".json");
        std::ofstream(file) << j.dump();
        return file;
    }
    // The line ending is part of the match, so a subject that merely begins with the given one is
    // not counted.
    std::size_t deliveredWith(const std::string& subject) {
        std::size_t count = 0;
        for (const auto& record : peers->delivered())
            if (ServicePeers::data(record).find("Subject: " + subject + "\r\n") != std::string::npos) ++count;
        return count;
    }
    // One subject for each copy in the mailbox.
    std::multiset<std::string> subjectsOnServer(const std::string& mailbox) {
        std::istringstream out(testing::runCommand({testing::DovecotServer::script(), "doveadm", peers->dovecot.dir(),
                                                    "fetch", "-u", "tester", "hdr.subject", "mailbox", mailbox, "all"}));
        // A multiset, so that a message filed twice shows up as two entries.
        std::multiset<std::string> subjects;
        const std::string field = "hdr.subject: ";
        for (std::string line; std::getline(out, line);)
            if (line.rfind(field, 0) == 0) subjects.insert(line.substr(field.size()));
        return subjects;
    }
    // A folder that does not exist yet sets the error code and counts as 0, so this can be polled
    // before the tool has created it.
    std::size_t stagedCopies() {
        std::error_code ec;
        const auto entries = fs::directory_iterator(dir / "messages" / "outgoing", ec);
        return ec ? 0 : static_cast<std::size_t>(std::distance(fs::begin(entries), fs::end(entries)));
    }

    ServicePeers* peers = nullptr;
    fs::path dir;
    std::string accountID;
};

TEST_F(ToolService, SendDeliversAMessageFileAndFilesItsSentCopy) {
    tool({"sync"});  // folders known, so the Sent copy has a place
    OutgoingMessage message(Address{"Tess Ter", "tester@example.test"});
    message.to = {{"Ann", "ann@example.test"}};
    message.subject = "From the shell";
    message.text = "Sent by tandor-sync.";
    json::Json j;
    to_json(j, message);
    const fs::path file = dir / "message.json";
    std::ofstream(file) << j.dump();

    const auto output = json::Json::parse(tool({"send", file.string()}));
    EXPECT_EQ(output["sent"], true);
    EXPECT_EQ(output["messageID"], message.messageID);
    EXPECT_FALSE(output.contains("sentCopyPending"));

    bool arrived = false;
    for (const auto& record : peers->delivered())
        if (ServicePeers::data(record).find("Subject: From the shell\r\n") != std::string::npos) {
            arrived = true;
            EXPECT_EQ(record["rcpt_tos"], json::Json{"ann@example.test"});
        }
    EXPECT_TRUE(arrived);
    EXPECT_EQ(onServer("Sent"), 1);
}

// A new data folder has never read the account's folder list: the send reads it to find
// where the Sent copy goes, rather than keeping no copy.
TEST_F(ToolService, SendBeforeAnySyncStillFilesItsSentCopy) {
    const auto output = json::Json::parse(tool({"send", messageFile("Before any sync", "ann@example.test").string()}));
    EXPECT_EQ(output["sent"], true);
    EXPECT_FALSE(output.contains("sentCopyError")) << output.dump();
    EXPECT_FALSE(output.contains("sentCopyPending"));
    EXPECT_EQ(deliveredWith("Before any sync"), 1u);
    EXPECT_EQ(subjectsOnServer("Sent"), std::multiset<std::string>{"Before any sync"});
}

// The program is killed while a message goes: before the server has all of it, or once the
// server has taken it and before its answer arrives. The next start files one Sent copy of
// the message that went, and none of the one that did not.
TEST_F(ToolService, AKillDuringASendLeavesOneSentCopyOfWhatWent) {
    tool({"sync"});
    struct Killed {
        const char* subject;
        const char* to;  // the server stops answering at this recipient, or after the message to it
        bool delivered;
    };
    const Killed cases[] = {
        {"Killed before its text went", "stalled@example.test", false},
        {"Killed after its final dot", "unanswered@example.test", true},
    };
    // Both sends use the same data folder with no sync between them. The case that waits for one
    // staged copy goes first, because that wait means something only while the folder starts out
    // empty.
    for (const Killed& c : cases) {
        testing::ChildProcess sending({TANDOR_SYNC_TOOL, "--data-dir", dir.string(), "send",
                                       messageFile(c.subject, c.to).string()},
                                      false);
        // Each case waits for the sign that its moment has come: a staged copy for the message
        // whose text never goes, the server's own record for the one it took. A kill before that
        // would interrupt nothing of interest.
        ASSERT_TRUE(testing::eventually([&] { return c.delivered ? deliveredWith(c.subject) == 1 : stagedCopies() == 1; }))
            << c.subject;
        sending.killAbruptly();
    }

    // The second run must change nothing: a copy filed again would appear twice in the multiset
    // compared below.
    tool({"sync"});
    tool({"sync"});
    std::multiset<std::string> filed;
    for (const Killed& c : cases) {
        EXPECT_EQ(deliveredWith(c.subject), c.delivered ? 1u : 0u) << c.subject;
        if (c.delivered) filed.insert(c.subject);
    }
    EXPECT_EQ(subjectsOnServer("Sent"), filed);
    EXPECT_EQ(stagedCopies(), 0u);
}

TEST_F(ToolService, MoveUndoAndSyncFromTheShell) {
    peers->dovecot.doveadm("save -u tester -m INBOX",
                           "From: a@example.test\r\nSubject: Shell move\r\nMessage-ID: <shell@x>\r\n\r\nBody\r\n");
    tool({"sync"});
    const auto thread = json::Json::parse(tool({"threads", "--scope", "inbox"}));
    const std::string key = thread["threadKey"];

    // The long delay keeps the move queued while undo runs. The first undo takes the group back,
    // so the second finds nothing to undo and says false.
    const auto queued = json::Json::parse(tool({"move", "--thread", key, "--to", "trash", "--delay", "600"}));
    EXPECT_EQ(json::Json::parse(tool({"undo", queued["group"]}))["undone"], true);
    EXPECT_EQ(json::Json::parse(tool({"undo", queued["group"]}))["undone"], false);

    // With no delay the move is due at once, and the sync that follows carries it out on the
    // server.
    tool({"move", "--thread", key, "--to", "trash", "--delay", "0"});
    tool({"sync"});
    EXPECT_EQ(onServer("INBOX"), 0);
    EXPECT_EQ(onServer("Trash"), 1);
}

// A port outside 1-65535 is refused with a sentence, and no account is kept.
TEST(ToolAdd, APortThatIsNoneIsRefusedAndNothingIsKept) {
    const fs::path dir = testing::makeTempDir("tandor-tool-add");
    // The arguments after the script become $0 to $3: the tool, the data folder and the two ports.
    // Error text is merged into the output and the exit status printed as its last line, so one
    // string comparison covers both.
    const auto add = [&](const std::string& imapPort, const std::string& smtpPort) {
        return testing::runCommand(
            {"/bin/sh", "-c",
             "\"$0\" --data-dir \"$1\" add --email a@example.test --imap-host 127.0.0.1 --imap-port \"$2\" "
             "--imap-security tls --smtp-host 127.0.0.1 --smtp-port \"$3\" --smtp-security tls --ca-file /x.pem 2>&1; "
             "echo \"exit $?\"",
             TANDOR_SYNC_TOOL, dir.string(), imapPort, smtpPort});
    };
    struct Case {
        std::string imapPort, smtpPort, output;
    };
    // With both ports wrong, the IMAP one is reported. 4294968289 is 2^32 + 993, which would pass
    // as port 993 if cut to 32 bits.
    const Case cases[] = {
        {"99999", "70000", "tandor-sync: The IMAP port must be a number from 1 to 65535, not 99999.\nexit 1\n"},
        {"993", "70000", "tandor-sync: The SMTP port must be a number from 1 to 65535, not 70000.\nexit 1\n"},
        {"0", "465", "tandor-sync: The IMAP port must be a number from 1 to 65535.\nexit 1\n"},
        {"4294968289", "465", "tandor-sync: The IMAP port must be a number from 1 to 65535, not 4294968289.\nexit 1\n"},
        {"99x", "465", "tandor-sync: --imap-port must be a number from 1 to 65535, not 99x\nexit 1\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(add(c.imapPort, c.smtpPort), c.output) << c.imapPort << " " << c.smtpPort;
    {
        // The block closes this store before the tool opens the same folder again.
        Store store(dir);
        EXPECT_TRUE(store.accounts().empty());
    }
    EXPECT_TRUE(add("993", "465").ends_with("exit 0\n"));  // the edges of the range are ports
    EXPECT_TRUE(add("65535", "1").ends_with("exit 0\n"));
    // Both adds give the same email address, yet each makes an account of its own.
    EXPECT_EQ(Store(dir).accounts().size(), 2u);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace nimbra
