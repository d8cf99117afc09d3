/*
 * Pins the stored form and the value semantics of accounts: the raw strings of their enums, the
 * key names built from an id, JSON reading and writing, equality and hashing. sampleAccount and
 * sampleDocument are two hand-written views of one account, one built in memory and one parsed
 * from text, so conversion in either direction is compared with an independent expectation. Most
 * of the account tests start from one of them, change a single thing and check the effect. Both
 * return a fresh value on every call, so no test sees another's edits.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "model/Account.h"

using namespace nimbra;
using json::Json;

namespace {

// Leaves label unset on purpose: the round-trip test relies on this to show that an absent label
// writes no key.
Account sampleAccount() {
    Account a;
    a.id = "A1";
    a.email = "ann@example.com";
    a.displayName = "Ann Example";
    a.provider = Provider::fastmail;
    a.server = ServerConfig{"imap.example.com", 993, TransportSecurity::tls,
                            "smtp.example.com", 587, TransportSecurity::startTLS};
    a.username = "ann";
    a.auth = AuthKind::oauthMicrosoft;
    a.colorIndex = 3;
    return a;
}

// Must describe the same account as sampleAccount, field for field, because the two are compared
// directly; a change to one needs the same change in the other.
Json sampleDocument() {
    return Json::parse(R"({
      "id": "A1", "email": "ann@example.com", "displayName": "Ann Example",
      "provider": "fastmail",
      "server": {"imapHost": "imap.example.com", "imapPort": 993, "imapSecurity": "tls",
                 "smtpHost": "smtp.example.com", "smtpPort": 587, "smtpSecurity": "startTLS"},
      "username": "ann", "auth": "oauthMicrosoft", "colorIndex": 3
    })");
}

}  // namespace

TEST(Provider, RawValuesTitlesAndOrder) {
    struct Row { Provider p; const char* raw; const char* title; };
    const Row rows[] = {
        {Provider::gmail, "gmail", "Gmail"},       {Provider::icloud, "icloud", "iCloud"},
        {Provider::outlook, "outlook", "Outlook"}, {Provider::yahoo, "yahoo", "Yahoo"},
        {Provider::aol, "aol", "AOL"},             {Provider::fastmail, "fastmail", "Fastmail"},
        {Provider::zoho, "zoho", "Zoho"},          {Provider::other, "other", "Other"},
    };
    // ASSERT ends the test here on a size mismatch, so the loop cannot index allProviders past its
    // end.
    ASSERT_EQ(allProviders.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(allProviders[i], rows[i].p);
        EXPECT_EQ(rawValue(rows[i].p), rows[i].raw);
        EXPECT_EQ(title(rows[i].p), rows[i].title);
        EXPECT_EQ(fromRawValue<Provider>(rows[i].raw), rows[i].p);
    }
    // Matching is exact: another case, a leading space or an empty string gives no value, and none
    // of them falls back to Provider::other.
    for (const char* bad : {"Gmail", "GMAIL", "", " gmail", "google"})
        EXPECT_EQ(fromRawValue<Provider>(bad), std::nullopt) << bad;
}

TEST(AuthKind, RawValues) {
    EXPECT_EQ(rawValue(AuthKind::password), "password");
    EXPECT_EQ(rawValue(AuthKind::oauthGoogle), "oauthGoogle");
    EXPECT_EQ(rawValue(AuthKind::oauthMicrosoft), "oauthMicrosoft");
    EXPECT_EQ(fromRawValue<AuthKind>("oauthGoogle"), AuthKind::oauthGoogle);
    for (const char* bad : {"oauth", "Password", "oauthgoogle"})
        EXPECT_EQ(fromRawValue<AuthKind>(bad), std::nullopt) << bad;
}

TEST(Account, KeychainNamesAreConcatenations) {
    Account a = sampleAccount();
    EXPECT_EQ(a.passwordKey(), "account.A1.password");
    EXPECT_EQ(a.oauthKey(), "account.A1.oauth");
    // The id goes into the name verbatim. An empty id leaves two adjacent dots, and spaces or dots
    // inside an id are neither trimmed nor escaped.
    a.id = "";
    EXPECT_EQ(a.passwordKey(), "account..password");
    EXPECT_EQ(a.oauthKey(), "account..oauth");
    a.id = " x.y ";
    EXPECT_EQ(a.passwordKey(), "account. x.y .password");
}

TEST(Account, AddressUsesDisplayName) {
    Account a = sampleAccount();
    EXPECT_EQ(a.address(), (Address{"Ann Example", "ann@example.com"}));
    // An empty display name stays empty in the address; the email is not put in its place.
    a.displayName = "";
    EXPECT_EQ(a.address(), (Address{"", "ann@example.com"}));
}

TEST(Account, EqualityCoversLabel) {
    Account a = sampleAccount(), b = sampleAccount();
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Account>()(a), std::hash<Account>()(b));
    // The label is now the only difference, so the ids still match while equality, and with it
    // membership in the set below, tells the two apart.
    b.label = "Work";
    EXPECT_EQ(a.id, b.id);
    EXPECT_NE(a, b);
    std::unordered_set<Account> set{a, b};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Account, JsonRoundTripWithAndWithoutLabel) {
    Account a = sampleAccount();
    Json j = a;
    EXPECT_FALSE(j.contains("label"));
    EXPECT_EQ(j, sampleDocument());
    EXPECT_EQ(j.get<Account>(), a);

    a.label = "Personal";
    j = a;
    EXPECT_EQ(j.at("label"), "Personal");
    // Going through dump and parse also covers the text form, not just the conversion between
    // objects in memory.
    EXPECT_EQ(json::parse(j.dump()).get<Account>(), a);
}

TEST(Account, ReadingAcceptsMissingOrNullLabelAndIgnoresUnknownKeys) {
    Json j = sampleDocument();
    EXPECT_EQ(j.get<Account>(), sampleAccount());
    // A null label reads like a missing one, and a key the reader does not know is skipped instead
    // of failing the whole document.
    j["label"] = nullptr;
    j["futureField"] = {1, 2};
    EXPECT_EQ(j.get<Account>().label, std::nullopt);
    j["label"] = "L";
    EXPECT_EQ(j.get<Account>().label, "L");
}

TEST(Account, ReadingRejectsBrokenDocuments) {
    struct Case { const char* name; std::function<void(Json&)> edit; };
    // Nothing is coerced: "3" and true are no numbers, and 0 is no provider. An optional label may
    // be absent or null, but a label of the wrong type is still an error.
    const Case cases[] = {
        {"missing colorIndex", [](Json& j) { j.erase("colorIndex"); }},
        {"null colorIndex", [](Json& j) { j["colorIndex"] = nullptr; }},
        {"string colorIndex", [](Json& j) { j["colorIndex"] = "3"; }},
        {"boolean colorIndex", [](Json& j) { j["colorIndex"] = true; }},
        {"fractional colorIndex", [](Json& j) { j["colorIndex"] = 1.5; }},
        {"missing id", [](Json& j) { j.erase("id"); }},
        {"numeric email", [](Json& j) { j["email"] = 5; }},
        {"missing server", [](Json& j) { j.erase("server"); }},
        {"server not an object", [](Json& j) { j["server"] = "imap"; }},
        {"unknown auth", [](Json& j) { j["auth"] = "oauth"; }},
        {"unknown provider", [](Json& j) { j["provider"] = "Gmail"; }},
        {"numeric provider", [](Json& j) { j["provider"] = 0; }},
        {"label of wrong type", [](Json& j) { j["label"] = 7; }},
        {"missing imapPort", [](Json& j) { j["server"].erase("imapPort"); }},
        {"string smtpPort", [](Json& j) { j["server"]["smtpPort"] = "587"; }},
        {"unknown security", [](Json& j) { j["server"]["imapSecurity"] = "ssl"; }},
        {"missing smtpSecurity", [](Json& j) { j["server"].erase("smtpSecurity"); }},
    };
    for (const auto& c : cases) {
        // Every case edits its own copy of a document that is known to read, so a throw can only
        // come from that one edit.
        Json j = sampleDocument();
        c.edit(j);
        EXPECT_THROW(j.get<Account>(), json::DecodeError) << c.name;
    }
    EXPECT_THROW(Json::array().get<Account>(), json::DecodeError);
}

TEST(ServerConfig, IntegralNumbersWrittenAsFloatsAreRead) {
    Json j = sampleDocument()["server"];
    // A float without a fraction is accepted as an integer, so 993.0 gives 993, whereas the 1.5
    // used for colorIndex above is rejected.
    j["imapPort"] = 993.0;
    EXPECT_EQ(j.get<ServerConfig>().imapPort, 993);
}

TEST(ServerConfig, EqualityAndHashCoverEveryField) {
    ServerConfig a = sampleAccount().server;
    // One variant per field, each differing from a in that field alone; a new field needs its own
    // variant and a higher count at the end.
    std::vector<ServerConfig> variants(6, a);
    variants[0].imapHost = "x";
    variants[1].imapPort = 143;
    variants[2].imapSecurity = TransportSecurity::none;
    variants[3].smtpHost = "x";
    variants[4].smtpPort = 465;
    variants[5].smtpSecurity = TransportSecurity::tls;
    std::unordered_set<ServerConfig> set{a};
    for (const auto& v : variants) {
        EXPECT_NE(v, a);
        set.insert(v);
    }
    // The original plus six variants make 7. Were a field left out of equality, its variant would
    // equal a and the EXPECT_NE above would fail.
    EXPECT_EQ(set.size(), 7u);
}
