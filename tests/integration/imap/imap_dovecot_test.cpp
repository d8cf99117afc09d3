#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "DovecotEnvironment.h"
#include "imap/IMAPText.h"
#include "net/MailError.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using testing::DovecotServer;
using testing::DovecotServers;
using testing::makeMessage;
using testing::signedIn;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::DovecotEnvironment);

const DovecotServer& standard() { return *DovecotServers::shared().standard; }
const DovecotServer& lowered() { return *DovecotServers::shared().lowered; }

// Flags without the session-only \Recent, which depends on which session saw the mail first.
std::vector<std::string> userFlags(const IMAPFetched& f) {
    std::vector<std::string> flags = f.flags.value_or(std::vector<std::string>{"<no FLAGS item>"});
    std::erase(flags, "\\Recent");
    return flags;
}

std::string securityName(const ::testing::TestParamInfo<TransportSecurity>& info) { return rawValue(info.param); }

class DovecotSecurity : public ::testing::TestWithParam<TransportSecurity> {};

INSTANTIATE_TEST_SUITE_P(Both, DovecotSecurity, ::testing::Values(TransportSecurity::startTLS, TransportSecurity::tls), securityName);

TEST_P(DovecotSecurity, SignInWithPlainAndSASLIR) {
    const std::string user = standard().addUser();
    auto connection = signedIn(standard(), GetParam(), user);
    EXPECT_TRUE(connection->isAuthenticated());
    EXPECT_TRUE(connection->has("SASL-IR"));
    EXPECT_TRUE(connection->has("idle"));
    EXPECT_FALSE(connection->has("STARTTLS"));  // capabilities are those learned over TLS
    connection->noop();
    connection->logout();
    EXPECT_EQ(connection->capabilities().empty(), false);
}

TEST_P(DovecotSecurity, SignInWithPlainWithoutInitialResponse) {
    const std::string user = lowered().addUser();
    auto connection = signedIn(lowered(), GetParam(), user);
    EXPECT_FALSE(connection->has("SASL-IR"));
    EXPECT_TRUE(connection->isAuthenticated());
    connection->logout();
}

TEST_P(DovecotSecurity, WrongPasswordIsAuthFailed) {
    const std::string user = standard().addUser();
    IMAPConnection connection("127.0.0.1", testing::portFor(standard(), GetParam()), GetParam(), testing::trustingTestCA(standard()));
    connection.connect();
    try {
        connection.authenticate(user, Credential::password("wrong"));
        ADD_FAILURE() << "signed in with a wrong password";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::authFailed);
        EXPECT_TRUE(std::string(e.what()).starts_with("Sign-in failed: ")) << e.what();
    }
    EXPECT_FALSE(connection.isAuthenticated());
    connection.close();
}

TEST_P(DovecotSecurity, MailboxesSelectAndFetch) {
    const std::string user = standard().addUser();
    auto c = signedIn(standard(), GetParam(), user);

    const auto mailboxes = c->listMailboxes();
    auto find = [&](const std::string& path) {
        return std::find_if(mailboxes.begin(), mailboxes.end(), [&](const IMAPMailbox& m) { return m.path == path; });
    };
    ASSERT_NE(find("Sent"), mailboxes.end());
    EXPECT_NE(std::find(find("Sent")->attributes.begin(), find("Sent")->attributes.end(), "\\Sent"), find("Sent")->attributes.end());
    EXPECT_NE(std::find(find("Trash")->attributes.begin(), find("Trash")->attributes.end(), "\\Trash"), find("Trash")->attributes.end());
    EXPECT_EQ(find("INBOX")->delimiter, "/");

    c->createMailbox("Entwürfe & more");
    bool sawDecoded = false;
    for (const auto& m : c->listMailboxes())
        if (m.name == "Entwürfe & more") sawDecoded = m.path == "Entw&APw-rfe &- more";
    EXPECT_TRUE(sawDecoded);

    for (int i = 1; i <= 3; ++i) c->append("INBOX", {}, makeMessage("m" + std::to_string(i), "body " + std::to_string(i) + "\r\n"));
    const auto info = c->select("INBOX");
    EXPECT_EQ(info.exists, 3);
    EXPECT_GT(info.uidValidity, 0u);
    EXPECT_EQ(info.uidNext, 4u);
    EXPECT_GT(info.highestModSeq, 0u);  // CONDSTORE
    EXPECT_EQ(c->selectedMailbox(), "INBOX");

    const auto byRange = c->fetchHeadersSequenceRange(1, 3);
    ASSERT_EQ(byRange.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(byRange[i].sequence, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(byRange[i].uid, i + 1);
        ASSERT_TRUE(byRange[i].header);
        EXPECT_NE(byRange[i].header->find("Subject: m" + std::to_string(i + 1) + "\r\n"), std::string::npos);
        EXPECT_NE(byRange[i].header->find("Message-ID: <m"), std::string::npos);
        EXPECT_EQ(byRange[i].header->find("X-Not-Fetched"), std::string::npos);
        EXPECT_TRUE(byRange[i].size && *byRange[i].size > 100);
        EXPECT_TRUE(byRange[i].internalDate);
        EXPECT_EQ(userFlags(byRange[i]), std::vector<std::string>{});
    }
    const auto byUID = c->fetchHeadersUIDs({3, 1});
    ASSERT_EQ(byUID.size(), 2u);
    EXPECT_EQ(byUID[0].uid, 1u);
    EXPECT_EQ(byUID[1].uid, 3u);

    EXPECT_EQ(c->uidAtSequence(2), 2u);
    EXPECT_EQ(c->sequenceOfUID(3), 3);
    EXPECT_THROW(c->uidAtSequence(99), MailError);  // Dovecot refuses a sequence number past the end
    EXPECT_FALSE(c->sequenceOfUID(99));

    c->store({2}, {"\\Flagged", "\\Seen"}, true);
    auto flags = c->fetchFlagsFromSequence(2);
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0].uid, 2u);
    EXPECT_TRUE(std::find(flags[0].flags->begin(), flags[0].flags->end(), "\\Flagged") != flags[0].flags->end());
    c->store({2}, {"\\Flagged"}, false);
    flags = c->fetchFlagsFromUID(2);
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(userFlags(flags[0]), std::vector<std::string>{"\\Seen"});
    EXPECT_TRUE(c->fetchFlagsFromUID(50).empty());  // the server's answer for the last message is dropped
    EXPECT_EQ(c->fetchFlagsFromSequence(-5).size(), 3u);

    const auto bodies = c->fetchBodies({1, 3});
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies.at(3), makeMessage("m3", "body 3\r\n"));
    // BODY.PEEK leaves \Seen alone.
    EXPECT_EQ(userFlags(c->fetchFlagsFromUID(3)[0]), std::vector<std::string>{});

    EXPECT_THROW(c->select("No such mailbox"), MailError);
    EXPECT_FALSE(c->selectedMailbox());
    c->logout();
}

// The three literal forms: LITERAL+, LITERAL- for a small message, synchronizing otherwise.
TEST_P(DovecotSecurity, AppendIsByteExactInEveryLiteralForm) {
    // Dovecot stores bare CR and LF as CR LF, so the bytes that must survive are CR LF lines
    // with protocol look-alikes and 8-bit bytes.
    const std::string awkward = "Tricky: A1 OK not a reply\r\n\r\n) {5}\r\nA5 OK done\r\n\xC3\xBC\xFF\x01\r\n";
    struct Case {
        const DovecotServer* server;
        std::size_t padding;
    };
    const Case cases[] = {{&standard(), 10000}, {&lowered(), 1000}, {&lowered(), 10000}};
    for (const auto& c : cases) {
        const std::string user = c.server->addUser();
        auto connection = signedIn(*c.server, GetParam(), user);
        const std::string message = makeMessage("append", awkward + std::string(c.padding, 'p') + "\r\n");
        connection->append("INBOX", {"\\Seen", "$Label1"}, message);
        connection->select("INBOX");
        const auto bodies = connection->fetchBodies({1});
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(bodies.at(1), message);
        const auto flags = connection->fetchFlagsFromUID(1);
        ASSERT_EQ(flags.size(), 1u);
        EXPECT_TRUE(std::find(flags[0].flags->begin(), flags[0].flags->end(), "$Label1") != flags[0].flags->end());
        EXPECT_THROW(connection->append("Missing", {}, message), MailError);  // refused, connection still usable
        connection->noop();
        connection->logout();
    }
}

TEST_P(DovecotSecurity, MoveNativeAndByFallback) {
    for (const DovecotServer* server : {&standard(), &lowered()}) {
        const std::string user = server->addUser();
        auto c = signedIn(*server, GetParam(), user);
        EXPECT_EQ(c->has("MOVE"), server == &standard());
        for (int i = 1; i <= 4; ++i) c->append("INBOX", {}, makeMessage("mv" + std::to_string(i), "x\r\n"));
        c->select("INBOX");
        c->move({2, 3}, "Trash");
        const auto remaining = c->fetchFlagsFromUID(1);
        ASSERT_EQ(remaining.size(), 2u);
        EXPECT_EQ(remaining[0].uid, 1u);
        EXPECT_EQ(remaining[1].uid, 4u);
        EXPECT_EQ(c->select("Trash").exists, 2);
        c->logout();
    }
}

TEST_P(DovecotSecurity, ExpungeLeavesOtherDeletedMessagesAlone) {
    for (const DovecotServer* server : {&standard(), &lowered()}) {
        const std::string user = server->addUser();
        auto c = signedIn(*server, GetParam(), user);
        EXPECT_EQ(c->has("UIDPLUS"), server == &standard());
        for (int i = 1; i <= 3; ++i) c->append("INBOX", {}, makeMessage("ex" + std::to_string(i), "x\r\n"));
        // Someone else marked message 3 for deletion without expunging it.
        server->doveadm("flags add -u " + user + " '\\Deleted' mailbox INBOX uid 3");
        c->select("INBOX");
        c->expunge({1});
        const auto left = c->fetchFlagsFromUID(1);
        ASSERT_EQ(left.size(), 2u);
        EXPECT_EQ(left[0].uid, 2u);
        EXPECT_EQ(left[1].uid, 3u);
        EXPECT_NE(std::find(left[1].flags->begin(), left[1].flags->end(), "\\Deleted"), left[1].flags->end());
        c->logout();
    }
}

TEST_P(DovecotSecurity, SearchWithNonASCIIText) {
    const std::string user = standard().addUser();
    auto c = signedIn(standard(), GetParam(), user);
    c->append("INBOX", {}, makeMessage("plain", "nothing here\r\n"));
    c->append("INBOX", {}, makeMessage("umlaut", "Viele Grüße aus Köln\r\n"));
    c->append("INBOX", {}, makeMessage("quote", "say \"hi\" \\ there\r\n"));
    c->select("INBOX");
    EXPECT_EQ(c->search(IMAPSearch::body("Grüße")), std::vector<std::uint32_t>{2});
    EXPECT_EQ(c->search(IMAPSearch::body("\"hi\" \\")), std::vector<std::uint32_t>{3});
    EXPECT_EQ(c->search(IMAPSearch::allOf({IMAPSearch::subject("umlaut"), IMAPSearch::unseen()})), std::vector<std::uint32_t>{2});
    EXPECT_EQ(c->search(IMAPSearch::either(IMAPSearch::subject("plain"), IMAPSearch::subject("quote"))),
              (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(c->search(IMAPSearch::all()).size(), 3u);
    c->logout();
}

TEST_P(DovecotSecurity, IdleWakesOnNewMail) {
    const std::string user = standard().addUser();
    auto c = signedIn(standard(), GetParam(), user);
    c->select("INBOX");
    std::thread deliver([&] {
        std::this_thread::sleep_for(1s);
        standard().doveadm("save -u " + user + " -m INBOX", makeMessage("pushed", "hello\r\n"));
    });
    EXPECT_TRUE(c->idle(3600));  // woken by the mail: the timer would take an hour
    deliver.join();
    EXPECT_EQ(c->select("INBOX").exists, 1);
    // A quiet mailbox: the timer ends the IDLE.
    EXPECT_FALSE(c->idle(1));
    c->logout();
}

TEST_P(DovecotSecurity, CloseFromAnotherThreadEndsIdleAtOnce) {
    const std::string user = standard().addUser();
    auto c = signedIn(standard(), GetParam(), user);
    c->select("INBOX");
    std::thread closer([&] {
        std::this_thread::sleep_for(500ms);
        c->close();
    });
    try {
        c->idle(3600);  // were the close not to end it, it would run for an hour
        ADD_FAILURE() << "IDLE ended normally";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::connectionClosed);
    }
    closer.join();
    EXPECT_THROW(c->noop(), MailError);
}

TEST_P(DovecotSecurity, ConcurrentCallersShareOneConnection) {
    const std::string user = standard().addUser();
    auto c = signedIn(standard(), GetParam(), user);
    for (int i = 1; i <= 5; ++i) c->append("INBOX", {}, makeMessage("cc" + std::to_string(i), "x\r\n"));
    c->select("INBOX");
    std::atomic<int> failures{0};
    auto worker = [&](int id) {
        for (int round = 0; round < 20; ++round) {
            try {
                if (id == 0) {
                    if (c->fetchHeadersUIDs({1, 2, 3, 4, 5}).size() != 5) ++failures;
                } else if (id == 1) {
                    if (c->search(IMAPSearch::all()).size() != 5) ++failures;
                } else {
                    c->noop();
                }
            } catch (...) {
                ++failures;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 3; ++id) threads.emplace_back(worker, id);
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    c->logout();
}

}  // namespace
}  // namespace nimbra
