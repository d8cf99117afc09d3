// tandor-sync end to end: mail synced from the server is found by every word it shows, and
// the list shows its text as it reads.
#include <fstream>
#include <iterator>
#include <sstream>

#include "SyncFixture.h"
#include "platform/Json.h"

using namespace nimbra;
using namespace nimbra::testing;

namespace {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(TANDOR_FIXTURES_DIR) + "/search/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The subject and snippet of each thread the tool prints, one JSON object a line.
std::vector<std::pair<std::string, std::string>> threads(const std::string& output) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        auto j = json::Json::parse(line);
        out.emplace_back(j.at("subject").get<std::string>(), j.at("snippet").get<std::string>());
    }
    return out;
}

}  // namespace

// HTML-only mail with character references, blocks and a table, and Chinese text whose
// words end runs: each word finds its message, and the preview reads as the mail does.
TEST_F(SyncFixture, ToolSearchFindsEveryWordOfSyncedMail) {
    for (const char* name : {"html-references.eml", "html-blocks.eml", "cjk-run-ends.eml"})
        server->doveadm("save -u " + user + " -m INBOX", fixture(name));
    const std::string data = (dir / "tool").string();
    const std::string tool = "TANDOR_PASSWORD=" + DovecotServer::password() + " " + TANDOR_SYNC_TOOL + " --data-dir " + data;
    ASSERT_NE(capture(tool + " add --email " + account.email + " --user " + user + " --imap-host 127.0.0.1 --imap-port " +
                      std::to_string(server->tlsPort()) +
                      " --imap-security tls --smtp-host 127.0.0.1 --smtp-port 1 --smtp-security tls --ca-file " +
                      server->caFile())
                  .find("\"id\""),
              std::string::npos);
    capture(tool + " sync");

    const std::string references = "Froschteich", blocks = "Spelling alphabet", cat = "\u6211\u7684\u732b";
    const std::pair<const char*, std::string> cases[] = {
        {"Fr\u00f6sche", references}, {"\u00fcber", references}, {"\u00e9lections", references},
        {"pr\u00e9sidentielles", references}, {"bravo", blocks}, {"echo", blocks}, {"foxtrot", blocks},
        {"kilo", blocks}, {"mike", blocks}, {"\u732b", cat}, {"\u8336", cat}, {"\u559d\u8336", cat},
    };
    for (const auto& [word, subject] : cases) {
        const auto found = threads(capture(tool + " search '" + word + "'"));
        ASSERT_EQ(found.size(), 1u) << word;
        EXPECT_EQ(found.front().first, subject) << word;
    }
    std::map<std::string, std::string> snippets;
    for (const auto& [subject, snippet] : threads(capture(tool + " threads --scope inbox --limit 10")))
        snippets[subject] = snippet;
    EXPECT_EQ(snippets[references],
              "Die Fr\u00f6sche sa\u00dfen \u00fcber dem Teich. Les \u00e9lections pr\u00e9sidentielles.");
    EXPECT_EQ(snippets[blocks], "alpha bravo echo foxtrot juliet kilo mike november");
    EXPECT_EQ(snippets[cat], "\u4eca\u5929\u4e0b\u5348\u6211\u4eec\u559d\u8336\u3002");
}
