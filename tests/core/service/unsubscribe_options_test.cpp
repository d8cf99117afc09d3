/*
 * Tests unsubscribing from the bottom up, without a store or a service. The first tests turn
 * header values into options: a one-click address, a web page and a mail. The next ones pass such
 * options to Unsubscriber::run with a fake poster and a callback that records mail, and check
 * which way is taken and what a failure leads to. The last ones check which network addresses a
 * POST may go to and that the real poster turns down local ones.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "net/MailError.h"
#include "sync/UnsubscribeOptions.h"
#include "sync/UnsubscribePost.h"
#include "sync/Unsubscriber.h"

namespace nimbra {
namespace {

// One row: the two header values, then the expected options. An empty `post` means that the
// message has no List-Unsubscribe-Post header; an empty expectation means that this way must not
// be offered.
struct ReadCase {
    const char* name;
    const char* listUnsubscribe;
    std::optional<std::string_view> post;
    std::optional<std::string> oneClick;
    std::optional<std::string> web;
    std::optional<UnsubscribeMail> mailto;
};

const std::optional<std::string_view> oneClickPost = "List-Unsubscribe=One-Click";

TEST(UnsubscribeOptions, ReadsTheHeaderValues) {
    // An https address becomes the one-click address only with the post value, and is then not
    // listed as the page too; otherwise it is the page. Mail fields are percent-decoded, so
    // `Remove%20me` gives "Remove me", and a missing subject or body becomes "unsubscribe". CR and
    // LF each turn into one blank, which is why `Hi%0D%0ABcc:` yields two blanks before "Bcc:" and
    // can't start a header of its own. Of two subject items the first counts, even without a
    // value: `subject&subject=late` gives the default, not "late".
    const std::vector<ReadCase> cases = {
        {"mailto with subject, then https, one-click allowed",
         "<mailto:leave@list.example?subject=Remove%20me>, <https://list.example/u/1>", oneClickPost,
         "https://list.example/u/1", std::nullopt, UnsubscribeMail{"leave@list.example", "Remove me", "unsubscribe"}},
        {"the same without the post header: the https address is a page",
         "<mailto:leave@list.example?subject=Remove%20me>, <https://list.example/u/1>", std::nullopt, std::nullopt,
         "https://list.example/u/1", UnsubscribeMail{"leave@list.example", "Remove me", "unsubscribe"}},
        {"blanks and mixed case in the post value", "<https://list.example/u>", " list-UNSUBSCRIBE = One-Click ",
         "https://list.example/u", std::nullopt, std::nullopt},
        {"http never becomes one-click", "<http://list.example/u>", oneClickPost, std::nullopt,
         "http://list.example/u", std::nullopt},
        {"two https addresses: one-click and page", "<https://a.example/1> <https://b.example/2>", oneClickPost,
         "https://a.example/1", "https://b.example/2", std::nullopt},
        {"a mailto without @ is skipped for a later one", "<mailto:nobody>, <mailto:%6Ceave@x.example?BODY=bye>",
         std::nullopt, std::nullopt, std::nullopt, UnsubscribeMail{"leave@x.example", "unsubscribe", "bye"}},
        {"no angle brackets, no addresses", "mailto:leave@x.example", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"an unclosed bracket ends the scan", "<https://a.example/1>, <mailto:x@y.example", std::nullopt,
         std::nullopt, "https://a.example/1", std::nullopt},
        {"other schemes and empty brackets are ignored", "<>, <ftp://x.example/>, <javascript:alert(1)>",
         oneClickPost, std::nullopt, std::nullopt, std::nullopt},
        {"a mailto naming two addresses is refused", "<mailto:a@x.example,b@y.example>", std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"a mailto whose address would break the envelope is refused", "<mailto:a@x.example%0D%0ARCPT>",
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"line breaks in subject and body become blanks",
         "<mailto:a@x.example?subject=Hi%0D%0ABcc:%20all@x.example&body=one%0Atwo>", std::nullopt, std::nullopt,
         std::nullopt, UnsubscribeMail{"a@x.example", "Hi  Bcc: all@x.example", "one two"}},
        {"a subject item without a value gives the default", "<mailto:a@x.example?subject&subject=late>",
         std::nullopt, std::nullopt, std::nullopt, UnsubscribeMail{"a@x.example", "unsubscribe", "unsubscribe"}},
        {"folded white space inside the brackets is trimmed", "< \r\n https://a.example/x >", std::nullopt,
         std::nullopt, "https://a.example/x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UnsubscribeOptions options(c.listUnsubscribe, c.post);
        EXPECT_EQ(options.oneClick, c.oneClick);
        EXPECT_EQ(options.web, c.web);
        EXPECT_EQ(options.mailto, c.mailto);
    }
}

TEST(UnsubscribeOptions, FromHeadersNeedsAUsableWayOut) {
    EXPECT_EQ(UnsubscribeOptions::fromHeaders(MIMEHeaders("Subject: hi\r\n")), std::nullopt);
    // A header that is present but yields no address counts the same as no header at all, so
    // callers need to test only for nullopt.
    EXPECT_EQ(UnsubscribeOptions::fromHeaders(MIMEHeaders("list-unsubscribe: no brackets\r\n")), std::nullopt);
    const auto options = UnsubscribeOptions::fromHeaders(
        MIMEHeaders("LIST-UNSUBSCRIBE: <https://a.example/u>\r\nList-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n"));
    // Has to be an ASSERT: the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(options);
    EXPECT_EQ(options->oneClick, "https://a.example/u");
}

// Answers the POST with a fixed status (none: no answer) and remembers the addresses.
class FakePoster : public UnsubscribePoster {
public:
    explicit FakePoster(std::optional<long> status) : status_(status) {}
    std::optional<long> postOneClick(const std::string& url) const override {
        posted.push_back(url);
        return status_;
    }
    // Mutable because postOneClick is const in the interface but has to record the address.
    mutable std::vector<std::string> posted;

private:
    std::optional<long> status_;
};

struct SentMail {
    std::string address, subject, body;
};

TEST(Unsubscriber, TriesOneClickThenMailThenPage) {
    const UnsubscribeOptions both("<mailto:leave@x.example?subject=bye>, <https://x.example/u>", oneClickPost);
    std::vector<SentMail> sent;
    // Stands in for the mail session. It copies its arguments into `sent`, which the checks below
    // read after run has returned.
    const Unsubscriber::SendEmail send = [&](const std::string& a, const std::string& s, const std::string& b) {
        sent.push_back({a, s, b});
    };

    // 202 is accepted just as 200 is. A successful POST ends the run, so no mail may follow it.
    FakePoster accepted(202);
    EXPECT_EQ(Unsubscriber::run(both, accepted, send), UnsubscribeResult::done());
    EXPECT_EQ(accepted.posted, std::vector<std::string>{"https://x.example/u"});
    EXPECT_TRUE(sent.empty());

    // An error, a redirect and no answer at all are equally a failed POST, and each moves on to
    // the mail. A 302 must not pass for success, as the request has only been pointed elsewhere.
    for (std::optional<long> failure : {std::optional<long>(404), std::optional<long>(302), std::optional<long>()}) {
        FakePoster refused(failure);
        // The callback appends to the same vector in each round; without this the size check would
        // fail from the second round on.
        sent.clear();
        EXPECT_EQ(Unsubscriber::run(both, refused, send), UnsubscribeResult::done());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].address, "leave@x.example");
        EXPECT_EQ(sent[0].subject, "bye");
        EXPECT_EQ(sent[0].body, "unsubscribe");
    }

    FakePoster notFound(404);
    // With no mail address left to try, the one-click address itself is handed back as the page,
    // because the parser leaves `web` empty for a lone https address with the post value.
    EXPECT_EQ(Unsubscriber::run(UnsubscribeOptions("<https://x.example/u>", oneClickPost), notFound, send),
              UnsubscribeResult::openPage("https://x.example/u"));
    EXPECT_EQ(Unsubscriber::run(UnsubscribeOptions("<http://x.example/page>", std::nullopt), notFound, send),
              UnsubscribeResult::openPage("http://x.example/page"));
}

TEST(Unsubscriber, NeverPostsOverPlainHTTPAndHandsBackOnlyWebPages) {
    FakePoster poster(200);
    // Fills the fields by hand, since the parser never puts an http address in `oneClick`. This
    // shows that run checks the scheme itself instead of relying on how the options were made. The
    // empty callback is enough because no mail address is set.
    UnsubscribeOptions forged;
    forged.oneClick = "http://x.example/u";
    EXPECT_EQ(Unsubscriber::run(forged, poster, {}), UnsubscribeResult::openPage("http://x.example/u"));
    EXPECT_TRUE(poster.posted.empty());

    UnsubscribeOptions script;
    // The page address is meant to be opened by the caller, so a scheme other than http or https
    // has to end in an error and not in openPage.
    script.web = "javascript:alert(1)";
    EXPECT_THROW(Unsubscriber::run(script, poster, {}), MailError);
}

TEST(Unsubscriber, ErrorsReachTheCaller) {
    FakePoster poster(500);
    try {
        // Nothing is set to try, so the poster's 500 plays no part: the error comes from the empty
        // options alone.
        Unsubscriber::run(UnsubscribeOptions(), poster, {});
        FAIL() << "empty options must throw";
    } catch (const MailError& e) {
        EXPECT_STREQ(e.what(), "This sender doesn't offer a way to unsubscribe.");
    }
    const UnsubscribeOptions mail("<mailto:leave@x.example>", std::nullopt);
    // A mail that can't be sent must surface as an error. If run swallowed it, the caller could
    // take the sender for unsubscribed.
    EXPECT_THROW(Unsubscriber::run(mail, poster,
                                   [](const auto&, const auto&, const auto&) {
                                       throw MailError::commandFailed("550 no");
                                   }),
                 MailError);
}

TEST(UnsubscribeTargets, OnlyPublicUnicastAddressesMayBeReached) {
    const std::map<std::string, bool> cases = {
        {"93.184.216.34", true},   {"8.8.8.8", true},         {"2606:4700::1111", true},
        {"127.0.0.1", false},      {"127.8.9.10", false},     {"0.0.0.0", false},
        {"10.1.2.3", false},       {"172.16.0.1", false},     {"172.31.255.255", false},
        {"172.32.0.1", true},      {"192.168.1.1", false},    {"169.254.169.254", false},
        {"100.64.0.1", false},     {"224.0.0.1", false},      {"255.255.255.255", false},
        {"::1", false},            {"::", false},             {"fe80::1", false},
        {"fc00::1", false},        {"fd12:3456::1", false},   {"ff02::1", false},
        {"::ffff:127.0.0.1", false}, {"::ffff:10.0.0.1", false}, {"::ffff:93.184.216.34", true},
        {"64:ff9b::a9fe:a9fe", false}, {"2002:c0a8:0101::1", false}, {"not an address", false},
    };
    for (const auto& [text, allowed] : cases) EXPECT_EQ(isPublicUnicastAddress(text), allowed) << text;
}

TEST(UnsubscribeTargets, ThePosterRefusesPlainHTTPAndLoopbackBeforeSendingAnything) {
    // Uses the real poster. A refusal is nullopt, the value FakePoster gives for no answer, so run
    // would go on to the mail or the page. The last two addresses have the right scheme and must
    // be stopped by their host, once written as a number and once as a name.
    const HttpsUnsubscribePoster poster;
    EXPECT_EQ(poster.postOneClick("http://127.0.0.1:9/"), std::nullopt);
    EXPECT_EQ(poster.postOneClick("https://127.0.0.1:9/"), std::nullopt);
    EXPECT_EQ(poster.postOneClick("https://localhost:9/"), std::nullopt);
}

}  // namespace
}  // namespace nimbra
