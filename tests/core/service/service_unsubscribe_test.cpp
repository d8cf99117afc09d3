/*
 * Checks how the mail service finds a way out of a mailing list for a thread, carries it out and
 * remembers it by sender address. Tests store messages through the fixture, pass the service the
 * thread they belong to and compare the options, the result or the error. Where a POST is
 * expected, a recording poster stands in for the network and must be given to makeService before
 * the call under test. The service is never started, so no account has a session and unsubscribing
 * by mail has to fail.
 */
#include <gtest/gtest.h>

#include "support/ServiceFixture.h"

namespace nimbra {
namespace {

using testing::Mail;
using testing::ServiceTest;
using testing::unreachableAccount;

// Gives the status it was built with to each POST, so 404 makes it a refusing server. `posted` is
// held through a pointer because postOneClick is const and still has to append to the list.
class AcceptingPoster : public UnsubscribePoster {
public:
    explicit AcceptingPoster(long status) : status_(status) {}
    std::optional<long> postOneClick(const std::string& url) const override {
        posted->push_back(url);
        return status_;
    }
    std::shared_ptr<std::vector<std::string>> posted = std::make_shared<std::vector<std::string>>();

private:
    long status_;
};

class ServiceUnsubscribe : public ServiceTest {
protected:
    // An older list message with one-click in its stored file, then a newer message of the
    // same thread without any List-Unsubscribe.
    MessageSummary listThread(const std::string& listValue, bool storeFile, std::uint32_t uid = 1) {
        const std::string extra = "List-Unsubscribe: " + listValue + "\r\n";
        const std::string first = "l" + std::to_string(uid) + "@x";
        const auto older = insert(FolderRole::inbox, uid,
                                  {.messageID = first, .subject = "News", .from = "List <News@List.example>",
                                   .extra = extra, .date = start - 200});
        // The one-click permission (List-Unsubscribe-Post) is written only here, not in the
        // headers passed to insert. Without the file the service knows the address but not that it
        // may POST to it.
        if (storeFile)
            store->saveBody(older.id, "From: List <news@list.example>\r\nMessage-ID: <" + first + ">\r\n" + extra +
                                          "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n\r\nHello\r\n");
        // In-Reply-To joins this message to the older one's thread. A call uses two UIDs, uid and
        // uid + 1, so a second call in the same test needs a number further on, such as 10.
        return insert(FolderRole::inbox, uid + 1,
                      {.messageID = "r" + first, .subject = "Re: News", .from = "List <News@List.example>",
                       .inReplyTo = "<" + first + ">", .date = start - 100});
    }
};

TEST_F(ServiceUnsubscribe, TheStoredFileAllowsOneClickTheStoredValueAloneDoesNot) {
    const auto withFile = listThread("<https://list.example/u>", true);
    auto options = service->unsubscribeOptions(threadOf(withFile));
    ASSERT_TRUE(options);
    EXPECT_EQ(options->oneClick, "https://list.example/u");

    const auto withoutFile = listThread("<https://list.example/u>", false, 10);
    options = service->unsubscribeOptions(threadOf(withoutFile));
    ASSERT_TRUE(options);
    EXPECT_EQ(options->oneClick, std::nullopt);
    EXPECT_EQ(options->web, "https://list.example/u");
}

TEST_F(ServiceUnsubscribe, AnAcceptedOneClickIsRecordedForTheSenderInLowerCase) {
    auto poster = std::make_shared<AcceptingPoster>(200);
    makeService(poster);
    const auto m = listThread("<https://list.example/u>", true);
    EXPECT_FALSE(service->isUnsubscribed("news@list.example"));
    EXPECT_EQ(service->unsubscribe(threadOf(m)), UnsubscribeResult::done());
    EXPECT_EQ(*poster->posted, std::vector<std::string>{"https://list.example/u"});
    EXPECT_TRUE(service->isUnsubscribed("news@list.example"));
    EXPECT_TRUE(service->isUnsubscribed("NEWS@list.example"));
    // The key holds the address in lower case although the message's From has capitals. The clock
    // is never advanced here, so the recorded time is exactly `start`.
    EXPECT_EQ(store->setting("unsubscribed.news@list.example"), Date{start}.iso8601());
}

TEST_F(ServiceUnsubscribe, APageToOpenIsNotRecorded) {
    auto poster = std::make_shared<AcceptingPoster>(404);
    makeService(poster);
    const auto m = listThread("<https://list.example/u>", true);
    // The 404 leaves only an address to open. Nothing has confirmed the unsubscription at that
    // point, so the sender must not count as unsubscribed.
    EXPECT_EQ(service->unsubscribe(threadOf(m)), UnsubscribeResult::openPage("https://list.example/u"));
    EXPECT_FALSE(service->isUnsubscribed("news@list.example"));
}

TEST_F(ServiceUnsubscribe, FailuresCarryTheirSentencesAndRecordNothing) {
    const auto expectError = [&](const MessageSummary& m, const char* sentence) {
        try {
            service->unsubscribe(threadOf(m));
            ADD_FAILURE() << "expected: " << sentence;
        } catch (const MailError& e) {
            EXPECT_STREQ(e.what(), sentence);
        }
        EXPECT_FALSE(service->isUnsubscribed("news@list.example"));
    };
    const auto mailOnly = listThread("<mailto:leave@list.example>", false);
    expectError(mailOnly, MailService::notConnected);  // no session to send with

    const auto plain = insert(FolderRole::inbox, 9, {.messageID = "p@x", .subject = "Plain"});
    expectError(plain, "This sender doesn't offer a way to unsubscribe.");
    EXPECT_EQ(service->unsubscribeOptions(threadOf(plain)), std::nullopt);

    store->save(unreachableAccount("B", "b@example.com"));
    store->syncFolders("B", {{"INBOX", "Inbox", FolderRole::inbox}});
    const auto other = insert(FolderRole::inbox, 1,
                              {.messageID = "b1@x", .from = "List <news@list.example>",
                               .extra = "List-Unsubscribe: <mailto:leave@list.example>\r\n"},
                              "B");
    // Removes the account row behind the store's back. `other` still carries the account ID and
    // thread key, which is all threadOf needs to ask the service about it.
    shell("DELETE FROM accounts WHERE id = 'B'");
    expectError(other, MailService::notConnected);
}

}  // namespace
}  // namespace nimbra
