/*
 * Exercises finding a mail account's servers from a typed address, one stage at a time: the
 * address gives a domain, the domain is looked up in a built-in table, and failing that come
 * autoconfig URLs, XML documents and MX records. The stages are called directly, with literal
 * input and expected output, so a failure points at one of them. A single test runs discover() as
 * a whole, with a scripted HTTP client, an unusable name server and a probe hook that fails the
 * test. The tests share no state and need no outside network.
 */
#include <gtest/gtest.h>

#include "accounts/Autoconfig.h"
#include "accounts/Discovery.h"
#include "accounts/HostName.h"
#include "accounts/MXLookup.h"
#include "oauth_test_support.h"

using namespace nimbra;

TEST(DiscoveryDomain, FromTypedAddresses) {
    struct Case {
        std::string email;
        std::optional<std::string> domain;
    } cases[] = {
        {"Ann@Example.COM", "example.com"},
        {"a@b@corp.example", "corp.example"},
        {"a@example.com@", "example.com"},
        {"user@localhost", std::nullopt},
        {"example.org", "example.org"},
        {"", std::nullopt},
        {"@@@", std::nullopt},
        {"a@bücher.example", "xn--bcher-kva.example"},
        {"a@evil.com/x?y", std::nullopt},
        {"a@ex ample.com", std::nullopt},
        {"a@-bad.com", std::nullopt},
        {"a@example.com.", "example.com"},
    };
    for (const auto& c : cases) EXPECT_EQ(Discovery::domainOf(c.email), c.domain) << c.email;
    // "mx.zoho.com." loses its root dot and its host label. A single label has nothing to strip
    // and comes back as it is.
    EXPECT_EQ(hostname::registrableGuess("mx.zoho.com."), "zoho.com");
    EXPECT_EQ(hostname::registrableGuess("localhost"), "localhost");
}

TEST(DiscoveryPresets, RowsAndHints) {
    auto gmail = Discovery::preset("googlemail.com");
    ASSERT_TRUE(gmail);
    EXPECT_EQ(gmail->provider, Provider::gmail);
    // An alias domain leads to the same servers as the provider's main row, but the preset still
    // starts with a password rather than browser sign-in.
    EXPECT_EQ(gmail->server, Discovery::google());
    EXPECT_EQ(gmail->auth, AuthKind::password);
    auto outlook = Discovery::preset("hotmail.co.uk");
    ASSERT_TRUE(outlook);
    EXPECT_EQ(outlook->auth, AuthKind::oauthMicrosoft);
    EXPECT_EQ(outlook->server.imapHost, Discovery::microsoft().imapHost);
    // This row shares only the IMAP host with microsoft(). The SMTP hosts differ, so the two
    // configurations are compared field by field rather than as a whole.
    EXPECT_NE(outlook->server.smtpHost, Discovery::microsoft().smtpHost);
    EXPECT_EQ(outlook->server.smtpSecurity, TransportSecurity::startTLS);
    // The lookup is an exact match: subdomains and capitals miss. Callers must pass a domain that
    // is already in lower case, the form domainOf() returns.
    EXPECT_FALSE(Discovery::preset("mail.gmail.com"));
    EXPECT_FALSE(Discovery::preset("Gmail.com"));
    EXPECT_EQ(Discovery::preset("zoho.com")->hint, std::nullopt);
}

TEST(DiscoveryPresets, PresetDomainMakesNoTraffic) {
    auto http = std::make_shared<nimbra::testing::ScriptedHttp>([](const HttpRequest&) { return nimbra::testing::reply(500, ""); });
    DiscoveryOptions options;
    options.http = http;
    options.dns.nameServer = "127.0.0.1:1";  // would fail if it were asked
    // The hook sees a host and port before a probe connects, so merely being called is the
    // failure. The returned pair only satisfies the signature and points at the local machine.
    options.probeTarget = [](const std::string&, int) -> std::pair<std::string, int> {
        ADD_FAILURE() << "probed";
        return {"127.0.0.1", 1};
    };
    auto found = Discovery(options).discover("someone@fastmail.com");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->provider, Provider::fastmail);
    EXPECT_TRUE(http->requests().empty());
    // "intranet" has no dot, so no domain comes out of the address and discovery ends empty before
    // any request.
    EXPECT_FALSE(Discovery(options).discover("someone@intranet"));
    EXPECT_TRUE(http->requests().empty());
}

// Order matters here: the domain's own autoconfig host comes first, then the ISP database under
// the mail domain, then the database under the domain of the MX host.
TEST(DiscoveryAutoconfig, CandidateAddresses) {
    DiscoveryOptions options;
    options.ispDatabase = "https://isp.example/v1.1/";
    Discovery discovery(options);
    // The plus sign must be sent as %2B, since a bare plus in a query is commonly read as a space.
    // The address keeps its capitals, and mx1.hoster.net is cut down to hoster.net for the
    // database.
    EXPECT_EQ(discovery.autoconfigCandidates("Ann+x@Corp.Example", "corp.example", {"mx1.hoster.net"}),
              (std::vector<std::string>{
                  "https://autoconfig.corp.example/mail/config-v1.1.xml?emailaddress=Ann%2Bx%40Corp.Example",
                  "https://isp.example/v1.1/corp.example", "https://isp.example/v1.1/hoster.net"}));
    // mx.corp.example is cut down to corp.example, which is already listed, so it adds no third
    // address. Without MX hosts the same two remain.
    EXPECT_EQ(discovery.autoconfigCandidates("a@corp.example", "corp.example", {"mx.corp.example"}).size(), 2u);
    EXPECT_EQ(discovery.autoconfigCandidates("a@corp.example", "corp.example", {}).size(), 2u);
}

TEST(DiscoveryAutoconfig, Documents) {
    // The POP3 entry is passed over although it comes first. Type and socket type match in either
    // case, and the line break and spaces around the IMAP host name are trimmed.
    const std::string pop3First = R"(<?xml version="1.0"?>
<clientConfig version="1.1"><emailProvider id="example.com">
  <incomingServer type="pop3"><hostname>pop.example.com</hostname><port>995</port><socketType>SSL</socketType></incomingServer>
  <incomingServer type="IMAP"><hostname> imap.example.com
  </hostname><port>143</port><socketType>starttls</socketType></incomingServer>
  <outgoingServer type="smtp"><hostname>smtp.example.com</hostname><port>587</port><socketType>STARTTLS</socketType></outgoingServer>
</emailProvider></clientConfig>)";
    EXPECT_EQ(AutoconfigParser::parse(pop3First),
              (ServerConfig{"imap.example.com", 143, TransportSecurity::startTLS, "smtp.example.com", 587,
                            TransportSecurity::startTLS}));

    // A missing port and an unreadable one ("x") both fall back to the default for the protocol
    // under TLS: 993 for IMAP and 465 for SMTP.
    const std::string noPorts = R"(<clientConfig><incomingServer type="imap"><hostname>i.example</hostname><socketType>SSL</socketType></incomingServer>
<outgoingServer type="smtp"><hostname>s.example</hostname><port>x</port><socketType>SSL</socketType></outgoingServer></clientConfig>)";
    EXPECT_EQ(AutoconfigParser::parse(noPorts),
              (ServerConfig{"i.example", 993, TransportSecurity::tls, "s.example", 465, TransportSecurity::tls}));

    // An unencrypted outgoing server does not count, and a usable IMAP server alone is not enough:
    // parse() gives both halves or nothing.
    const std::string plainSMTP = R"(<clientConfig><incomingServer type="imap"><hostname>i.example</hostname><socketType>SSL</socketType></incomingServer>
<outgoingServer type="smtp"><hostname>s.example</hostname><socketType>plain</socketType></outgoingServer></clientConfig>)";
    EXPECT_FALSE(AutoconfigParser::parse(plainSMTP));

    const std::string noSMTP = R"(<clientConfig><incomingServer type="imap"><hostname>i.example</hostname><socketType>SSL</socketType></incomingServer></clientConfig>)";
    EXPECT_FALSE(AutoconfigParser::parse(noSMTP));
    EXPECT_FALSE(AutoconfigParser::parse("<clientConfig><incomingServer>"));
    EXPECT_FALSE(AutoconfigParser::parse(""));

    // Entity declarations are refused outright (no expansion bombs).
    const std::string entities = R"(<?xml version="1.0"?><!DOCTYPE c [<!ENTITY a "aaaa">]><clientConfig>&a;</clientConfig>)";
    EXPECT_FALSE(AutoconfigParser::servers(entities));
}

// The parser keeps the order of the answer (20 before 10) and leaves sorting by preference to
// others. Names come back in lower case and the null MX is dropped. In answer 1 the length 7 is
// two preference bytes, a length byte, two letters and a two-byte pointer.
TEST(DiscoveryMX, CompressedAnswerNames) {
    // Answer for "example.com MX": one exchanger written as a pointer into the question
    // ("mx" + pointer to example.com), one written out, one null MX.
    const unsigned char answer[] = {
        0x12, 0x34, 0x81, 0x80, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
        // question: example.com MX IN (offset 12)
        7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 3, 'c', 'o', 'm', 0, 0x00, 0x0f, 0x00, 0x01,
        // answer 1: name pointer to 12, MX IN TTL, rdlen 7, pref 20, "mx" + ptr 12
        0xc0, 0x0c, 0x00, 0x0f, 0x00, 0x01, 0x00, 0x00, 0x0e, 0x10, 0x00, 0x07, 0x00, 20, 2, 'M', 'X', 0xc0, 0x0c,
        // answer 2: pref 10, "a.b" written out
        0xc0, 0x0c, 0x00, 0x0f, 0x00, 0x01, 0x00, 0x00, 0x0e, 0x10, 0x00, 0x07, 0x00, 10, 1, 'a', 1, 'b', 0,
        // answer 3: null MX (pref 0, root name)
        0xc0, 0x0c, 0x00, 0x0f, 0x00, 0x01, 0x00, 0x00, 0x0e, 0x10, 0x00, 0x03, 0x00, 0, 0,
    };
    auto records = MXLookup::parseAnswer(answer, sizeof answer);
    EXPECT_EQ(records, (std::vector<MXRecord>{{20, "mx.example.com"}, {10, "a.b"}}));
    // Twenty bytes are the 12-byte header plus the label "example" with its length byte, so the
    // cut falls inside the question. The header still promises three answers, and the parser must
    // return none.
    EXPECT_TRUE(MXLookup::parseAnswer(answer, 20).empty());  // truncated
}
