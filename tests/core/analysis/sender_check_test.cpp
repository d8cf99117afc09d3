/*
 * Exercises SenderCheck, which compares a parsed message with the reader's own addresses and
 * returns one warning or none. Most tests build a message, from a fixture file or an inline
 * header, pass it through MIMEParser::parse and compare the resulting warning or its title. When
 * several findings apply, one supplies the title and another may be appended to the detail after
 * "Also:". The last tests call the helpers for domains, near misses, unmasking and attachment
 * words directly on strings.
 */
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "mime/SenderCheck.h"

namespace nimbra {
namespace {

using Level = SenderWarning::Level;
using testing::readFixture;

const std::vector<std::string> ownAddresses = {"me@acmecorp.com", "me.private@gmail.com"};

// Ends without a space, so a row that expects a second finding appends it with a leading one, as
// in " Also: ...".
const std::string dmarcDetail(const std::string& domain) {
    return "It failed the identity check that " + domain +
           " publishes for its mail. Don't click links or share details unless you can confirm it another way.";
}
const std::string lookAlikeDetail(const std::string& domain) {
    return "The sender's address looks like " + domain + " but is a different domain. This is a common way to impersonate someone.";
}
const char* freeMailBrandDetail =
    "Companies send from their own domain, not a free mail address. Treat links and requests in this message with care.";
const char* linkDetail =
    "At least one link points to a bare number address or disguises its destination. Real companies link to their own site.";

// Each expected value spells out level, title and detail, so a change of wording in SenderCheck
// has to be repeated here and in the helpers above.
TEST(SenderCheck, FixtureMessagesGiveTheirWarnings) {
    struct Case {
        const char* file;
        std::optional<SenderWarning> expected;
    };
    // The rows also fix which finding wins. In dmarc-lookalike.eml the sender acmecrop.com has two
    // letters of acmecorp.com swapped, yet the failed DMARC check gives the title and the
    // resemblance moves to the "Also:" sentence. In replyto-and-link.eml the reply address leads
    // and the link follows. The same name under another ending, acmecorp.net, rates only caution,
    // while the imitation paypa1.com rates danger.
    const std::vector<Case> cases = {
        {"ordinary-colleague.eml", std::nullopt},
        {"ordinary-brand.eml", std::nullopt},  // a country domain of the brand itself
        // Own address in other letter case, DMARC failing: forged as the user, so warned.
        {"from-myself.eml",
         SenderWarning{Level::danger, "This may not really be from acmecorp.com", dmarcDetail("acmecorp.com")}},
        {"dmarc-lookalike.eml",
         SenderWarning{Level::danger, "This may not really be from acmecrop.com",
                       dmarcDetail("acmecrop.com") + " Also: acmecrop.com is not acmecorp.com."}},
        {"dmarc-and-replyto.eml",
         SenderWarning{Level::danger, "This may not really be from shipping-partner.com", dmarcDetail("shipping-partner.com")}},
        {"brand-freemail.eml", SenderWarning{Level::caution, "Says Paypal, sent from gmail.com", freeMailBrandDetail}},
        {"name-shows-address.eml",
         SenderWarning{Level::danger, "The name shows a different address",
                       "It displays service@paypal.com but was actually sent from verify.account.2291@outlook.com."}},
        {"brand-lookalike.eml", SenderWarning{Level::danger, "paypa1.com is not paypal.com", lookAlikeDetail("paypal.com")}},
        {"replyto-and-link.eml",
         SenderWarning{Level::caution, "Replies go to a different address",
                       "This came from shipping-partner.com, but your reply would go to claims.desk@outlook.com."
                       " Also: a link here hides where it goes."}},
        {"punycode.eml",
         SenderWarning{Level::caution, "The sender's address uses look-alike characters",
                       "xn--pple-43d.com contains letters from another alphabet, which can imitate a familiar name."}},
        {"organisation-name.eml",
         SenderWarning{Level::caution, "acmecorp.net is not acmecorp.com",
                       "The sender uses your organisation's name on a different domain. Check it is one you know."}},
        {"userinfo-link.eml", SenderWarning{Level::caution, "A link here hides where it goes", linkDetail}},
    };
    for (const auto& c : cases) {
        auto message = MIMEParser::parse(readFixture(std::string("senders/") + c.file));
        EXPECT_EQ(SenderCheck::warning(message, ownAddresses), c.expected) << c.file;
    }
}

// Links are read where a browser reads them: in the links of the HTML, in any quoting, and
// nowhere else.
TEST(SenderCheck, DisguisedLinksAreTheLinksABrowserFollows) {
    // Here warned refers to the disguised-link warning alone, not to warnings in general.
    struct Case {
        const char* name;
        const char* html;
        bool warned;
    };
    const Case cases[] = {
        {"a quoted number host", "<a href=\"http://192.0.2.7/login\">Sign in</a>", true},
        {"an unquoted number host", "<a href=http://192.0.2.7/login>Sign in</a>", true},
        {"a number host alone", "<a href=\"https://192.0.2.7\">Sign in</a>", true},
        {"a user part before the host", "<A HREF='https://paypal.com@evil.example/'>PayPal</A>", true},
        {"a link of an image map", "<map><area href=\"http://198.51.100.1/x\"></map>", true},
        {"an ordinary link", "<a href=\"https://www.example.com/login\">Sign in</a>", false},
        {"in a comment", "<!-- <a href=\"http://192.0.2.7/\"> -->text", false},
        {"in a link's title", "<a title='href=\"http://192.0.2.7/\"' href=\"https://www.example.com/\">x</a>", false},
        {"in words", "<p>write href=\"http://192.0.2.7/\" into the form</p>", false},
    };
    for (const Case& c : cases) {
        // The text/html type matters: it makes the snippet the HTML body, where links are looked
        // for.
        auto message = MIMEParser::parse(std::string("From: Shop <news@example.com>\r\nContent-Type: text/html\r\n\r\n") +
                                         c.html + "\r\n");
        const auto warning = SenderCheck::warning(message, ownAddresses);
        const SenderWarning disguised{Level::caution, "A link here hides where it goes", linkDetail};
        // An empty optional never equals a value, so this comparison is false both for no warning
        // and for a different one.
        EXPECT_EQ(warning == disguised, c.warned) << c.name;
    }
}

// Extra headers go between From and Subject, so the text in more must end each of its lines with
// CRLF; otherwise Subject would run into the last one. The body has no links, which keeps the link
// check out of these tests.
ParsedMessage fromHeader(const std::string& from, const std::string& more = "") {
    return MIMEParser::parse("From: " + from + "\r\n" + more + "Subject: x\r\n\r\nbody\r\n");
}

TEST(SenderCheck, OwnAddressIsTrustedUnlessItsCheckFailed) {
    const std::string own = "Me <me@acmecorp.com>";
    // No results header, a DMARC pass, and a header that reports only SPF all leave the own
    // address without a warning; it takes an explicit DMARC failure to raise one.
    for (const char* results : {"", "Authentication-Results: mx.acmecorp.com; dmarc=pass header.from=acmecorp.com\r\n",
                                "Authentication-Results: mx.acmecorp.com; spf=pass\r\n"})
        EXPECT_EQ(SenderCheck::warning(fromHeader(own, results), ownAddresses), std::nullopt) << results;
    // The verdict is written in capitals to show that letter case does not matter in it.
    auto forged = SenderCheck::warning(
        fromHeader(own, "Authentication-Results: mx.acmecorp.com; DMARC=FAIL header.from=acmecorp.com\r\n"), ownAddresses);
    // ASSERT rather than EXPECT, because the lines below dereference the optional and must not run
    // when it is empty.
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->level, Level::danger);
    EXPECT_EQ(forged->title, "This may not really be from acmecorp.com");
}

TEST(SenderCheck, OrganisationLookAlikes) {
    struct Case {
        const char* from;
        std::vector<std::string> own;
        std::optional<std::string> title;
    };
    // Names are compared without their public ending, so rnaple.co.uk is reduced to rnaple, which
    // unmasks to maple because rn reads as m. Likewise b0lt becomes bolt once 0 is read as o, an
    // exact match that needs no minimum length. The last row is measured against a known brand,
    // not against the reader's own domain.
    const std::vector<Case> cases = {
        {"a@acmecorq.com", {"me@acmecorp.com"}, "acmecorq.com is not acmecorp.com"},    // substituted
        {"a@acmeccorp.com", {"me@acmecorp.com"}, "acmeccorp.com is not acmecorp.com"},  // inserted
        {"a@acmcorp.com", {"me@acmecorp.com"}, "acmcorp.com is not acmecorp.com"},      // deleted
        {"a@mail.acmecorp.com", {"me@AcmeCorp.com"}, std::nullopt},                      // the organisation itself
        {"a@boltx.io", {"me@bolt.io"}, std::nullopt},                                     // four letters: no near miss
        {"a@b0lt.io", {"me@bolt.io"}, "b0lt.io is not bolt.io"},                          // but unmasking still counts
        {"a@rnaple.co.uk", {"me@maple.co.uk"}, "rnaple.co.uk is not maple.co.uk"},
        {"a@gmail.co", {"me@gmail.com"}, std::nullopt},  // free mail is nobody's organisation
        {"a@icloud.com", {"me@acmecorp.com"}, std::nullopt},
        {"a@paypal-support.de", {"me@acmecorp.com"}, std::nullopt},  // holds the brand word
        {"a@micros0ft.com", {"me@acmecorp.com"}, "micros0ft.com is not microsoft.com"},
    };
    for (const auto& c : cases) {
        auto warning = SenderCheck::warning(fromHeader(c.from), c.own);
        if (!c.title) {
            // The streamed text is evaluated only when the expectation fails, which is when
            // warning holds a value, so the dereference never meets an empty optional.
            EXPECT_FALSE(warning) << c.from << ": " << warning->title;
            continue;
        }
        ASSERT_TRUE(warning) << c.from;
        EXPECT_EQ(warning->title, *c.title);
    }
}

TEST(SenderCheck, DisplayNamesAndFreeMail) {
    // Raw strings keep the quotation marks that make the display name a quoted string, so an
    // address inside it stays part of the name. In the first row that address reduces to
    // gmail.com, the same as the real sender's, so it raises nothing and the brand finding comes
    // through.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        // An address at the sender's own domain is fine, and the brand check still runs.
        {R"("PayPal <help@mail.gmail.com>" <x@gmail.com>)", "Says Paypal, sent from gmail.com"},
        // Only the first address-like piece of the name is examined.
        {R"("a@b.gmail.com or x@evil.com" <x@gmail.com>)", std::nullopt},
        {R"("Netflix Billing" <billing@netflix-payments.com>)", std::nullopt},  // not free mail
        {R"("DHL Express" <dhl.express.delivery@yahoo.com>)", "Says Dhl, sent from yahoo.com"},
        {"no-at-sign", std::nullopt},
    };
    for (const auto& [from, title] : cases) {
        auto warning = SenderCheck::warning(fromHeader(from), ownAddresses);
        // The explicit optional gives both branches a common type; a plain string and nullopt have
        // none.
        EXPECT_EQ(warning ? std::optional<std::string>(warning->title) : std::nullopt, title) << from;
    }
    // Without a From header there is no sender to judge, and the result is empty rather than an
    // error.
    EXPECT_FALSE(SenderCheck::warning(MIMEParser::parse("Subject: no sender\r\n\r\nx"), ownAddresses));
}

TEST(SenderCheck, DomainFunctions) {
    EXPECT_EQ(SenderCheck::domain("Jane@Mail.Example.COM"), "mail.example.com");
    // Text without an at sign is taken as a domain already and only lower-cased.
    EXPECT_EQ(SenderCheck::domain("Example.com"), "example.com");
    // Empty pieces around the at signs are skipped, leaving b as the last one with content.
    EXPECT_EQ(SenderCheck::domain("a@@b@"), "b");
    EXPECT_EQ(SenderCheck::domain(""), "");

    // The result is normally the last two labels, or three when a label such as co, com or gov
    // stands before a country code: mail.example.co.uk gives example.co.uk, but x.co.com gives
    // co.com. Empty labels are dropped, and a single label comes back as it is.
    const std::vector<std::pair<const char*, const char*>> registrable = {
        {"mail.example.co.uk", "example.co.uk"}, {"a.b.example.com.au", "example.com.au"},
        {"a.example.gov.in", "example.gov.in"},  {"mail.example.ltd.uk", "ltd.uk"},
        {"mail.example.com", "example.com"},     {"x.co.com", "co.com"},
        {"Example.COM", "example.com"},          {"localhost", "localhost"},
        {"..a..b..", "a.b"},                     {"", ""},
    };
    for (const auto& [host, expected] : registrable) EXPECT_EQ(SenderCheck::registrable(host), expected) << host;

    // The exact size makes an addition to or removal from the list show up here, so this number
    // changes along with it.
    EXPECT_EQ(SenderCheck::freeMail().size(), 17u);
    for (const char* d : {"gmail.com", "outlook.com", "yahoo.com", "icloud.com", "proton.me", "gmx.com"})
        EXPECT_TRUE(SenderCheck::freeMail().contains(d)) << d;
}

TEST(SenderCheck, NearMissesAndUnmasking) {
    // A near miss is one substitution, insertion, deletion or swap of neighbouring letters. Equal
    // words are not near misses, and bolt against bolt2 shows that four letters are too few. Two
    // edits are too many: anazom differs from amazon in two places. The zürich row needs a
    // comparison by character, since ü is two bytes and would cost two edits against u.
    const std::vector<std::tuple<const char*, const char*, bool>> cases = {
        {"paypal", "paypal", false}, {"paypal", "paypai", true},  {"paypal", "papyal", true},
        {"paypal", "paypall", true}, {"paypal", "aypal", true},   {"paypal", "pyapla", false},
        {"paypal", "pay", false},    {"bolt", "bolt2", false},    {"apple", "appel", true},
        {"amazon", "amazn", true},   {"amazon", "amazonxx", false}, {"amazon", "anazom", false},
        {"zürich", "zurich", true},  {"citibank", "citlbank", true},
    };
    for (const auto& [a, b, expected] : cases) {
        EXPECT_EQ(SenderCheck::isNearMiss(a, b), expected) << a << " / " << b;
        // The relation must hold in both directions, so an insertion seen from one side is also
        // tested as a deletion from the other.
        EXPECT_EQ(SenderCheck::isNearMiss(b, a), expected) << b << " / " << a;
    }
    EXPECT_EQ(SenderCheck::unmasked("rnicrosoft"), "microsoft");
    EXPECT_EQ(SenderCheck::unmasked("vvalmart"), "walmart");
    // Digits are replaced one by one: 1 becomes l, 3 becomes e and 5 becomes s. The 1 never turns
    // into i, which is why the result is not a real word.
    EXPECT_EQ(SenderCheck::unmasked("pay1n3nt5"), "paylnents");
    EXPECT_EQ(SenderCheck::unmasked("g00gle"), "google");
}

TEST(SenderCheck, MentionsAttachmentInTheNewTextOnly) {
    // Matching goes by words, not by meaning, so "attached to that idea" counts, while
    // reattachment does not because the word must stand alone. Lines starting with > are left out,
    // which keeps a reply from matching on the mail it quotes.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Hi,\nI've ATTACHED the slides.", true},
        {"See the attachments below.", true},
        {"PFA the invoice", true},
        {"The report is enclosed.", true},
        {"I've included the file you asked for", true},
        {"We are attaching great value to this.", true},
        {"He is very attached to that idea.", true},
        {"Our reattachment policy", false},
        {"Thanks!\n\nOn Mon, 2 Mar 2026, Ann wrote:\n> see attached", false},
        {"Thanks!\n> attached", false},
        {"Thanks!\nOn reflection, see attached", true},  // does not end with "wrote:"
        {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(SenderCheck::mentionsAttachment(text), expected) << text;
}

}  // namespace
}  // namespace nimbra
