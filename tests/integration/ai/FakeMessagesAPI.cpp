/*
 * Connects the assistant's tests to a fake Messages API on the local machine and provides the main
 * function that runs them. The server's directory and port sit in one shared object, filled either
 * from an environment variable or by a global test environment that starts a server before the
 * first test and stops it after the last. Tests first post the replies they want to a control
 * path, then run a client made here, and finally fetch the requests that the server recorded. The
 * free functions at the end build those replies, as whole JSON messages or as a list of stream
 * events.
 */
#include "FakeMessagesAPI.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "../../support/GTestGuard.h"
#include "ai/HttpPost.h"

namespace nimbra::testing {

namespace {

using Json = json::Json;

// A file that can't be opened reads as an empty string, on which the stoi calls for the port
// throw.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts the server for a run outside ctest; ctest starts it once for the suite.
class FakeServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        auto& api = FakeMessagesAPI::shared();
        // A directory is already set when the environment variable supplied one. ownDir_ then
        // stays empty, which tells TearDown to leave that server running.
        if (!api.stateDir.empty()) return;
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tandor-fake-api-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        ownDir_ = pattern;
        const std::string start = std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/fake-messages-api/start";
        // std::system waits for the script to return, so the script must have written the port
        // file by then; it is read just below.
        if (std::system((start + " " + ownDir_).c_str()) != 0) throw std::runtime_error("fake server did not start");
        // api refers to the shared object, so the fixtures that fetch it later see this directory
        // and port.
        api.stateDir = ownDir_;
        api.port = std::stoi(readFile(ownDir_ + "/port"));
    }
    void TearDown() override {
        if (ownDir_.empty()) return;
        const std::string stop = std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/fake-messages-api/stop";
        (void)std::system((stop + " " + ownDir_).c_str());
        std::filesystem::remove_all(ownDir_);
    }

private:
    std::string ownDir_;
};

}  // namespace

FakeMessagesAPI& FakeMessagesAPI::shared() {
    static FakeMessagesAPI api = [] {
        FakeMessagesAPI a;
        // A variable that is set but empty counts as not set.
        if (const char* dir = std::getenv("FAKE_MESSAGES_API_DIR"); dir && *dir) {
            a.stateDir = dir;
            a.port = std::stoi(readFile(a.stateDir + "/port"));
        }
        return a;
    }();
    return api;
}

HttpOptions FakeMessagesAPI::httpOptions() const {
    HttpOptions o;
    o.extraCAFile = stateDir + "/ca.pem";
    o.connectTo = {"api.anthropic.com:443:127.0.0.1:" + std::to_string(port)};
    return o;
}

std::string FakeMessagesAPI::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port) + path;
}

// Sets no address of its own: the redirect in httpOptions() is what leads this client to the fake
// server. relayClient() instead names the local URL outright.
ClaudeClient FakeMessagesAPI::directClient(std::string model, std::string key) const {
    ClaudeClient c(std::move(key), std::move(model));
    c.http = httpOptions();
    return c;
}

ClaudeClient FakeMessagesAPI::relayClient(std::string model, std::string installID) const {
    ClaudeClient c = ClaudeClient::relay(url(), std::move(installID), std::move(model));
    c.http = httpOptions();
    return c;
}

Json FakeMessagesAPI::control(const std::string& path, const Json& body) const {
    PostRequest r;
    r.url = url(path);
    r.body = body.dump();
    r.headers = {{"Content-Type", "application/json"}};
    r.timeoutSeconds = 10;
    std::string data;
    // The reply may arrive in several chunks. Returning true asks for the next one, and the status
    // is checked once the whole body is in, so the error below can quote it.
    const long status = httpPost(r, httpOptions(), [&](long, std::string_view chunk) {
        data.append(chunk);
        return true;
    });
    if (status != 200) throw std::runtime_error("fake server control failed: " + data);
    return Json::parse(data);
}

// The reply is dropped, but a status other than 200 still throws from control().
void FakeMessagesAPI::script(const Json& exchanges) const { (void)control("/_control/script", exchanges); }

Json FakeMessagesAPI::requests() const { return control("/_control/requests", Json::object()); }

Json blocksReply(const Json& blocks, const std::string& stopReason) {
    return {{"id", "msg_test"},   {"type", "message"}, {"role", "assistant"},
            {"content", blocks},  {"stop_reason", stopReason},
            {"usage", {{"input_tokens", 1}, {"output_tokens", 1}}}};
}

Json textReply(const std::string& text, const std::string& stopReason) {
    return blocksReply(Json::array({{{"type", "text"}, {"text", text}}}), stopReason);
}

// Emits the events in the order of a real stream, with one delta per piece, so a test decides
// where the text is split. The three events after the deltas close the stream; a test that wants a
// broken stream cuts off exactly those.
Json streamEvents(const std::vector<std::string>& pieces, const std::string& stopReason) {
    Json events = Json::array();
    events.push_back({{"event", "message_start"},
                      {"data", {{"type", "message_start"}, {"message", {{"id", "msg_test"}, {"content", Json::array()}}}}}});
    events.push_back({{"event", "content_block_start"},
                      {"data", {{"type", "content_block_start"}, {"index", 0},
                                {"content_block", {{"type", "text"}, {"text", ""}}}}}});
    // A ping carries no text. It sits before the first delta so that the client has to skip it.
    events.push_back({{"event", "ping"}, {"data", {{"type", "ping"}}}});
    for (const auto& p : pieces)
        events.push_back({{"event", "content_block_delta"},
                          {"data", {{"type", "content_block_delta"}, {"index", 0},
                                    {"delta", {{"type", "text_delta"}, {"text", p}}}}}});
    events.push_back({{"event", "content_block_stop"}, {"data", {{"type", "content_block_stop"}, {"index", 0}}}});
    events.push_back({{"event", "message_delta"},
                      {"data", {{"type", "message_delta"}, {"delta", {{"stop_reason", stopReason}}}}}});
    events.push_back({{"event", "message_stop"}, {"data", {{"type", "message_stop"}}}});
    return events;
}

Json exchangeJSON(const Json& reply, int status) { return {{"reply", {{"status", status}, {"json", reply}}}}; }

Json exchangeStream(const std::vector<std::string>& pieces) {
    return {{"reply", {{"status", 200}, {"sse", streamEvents(pieces)}}}};
}

}  // namespace nimbra::testing

int main(int argc, char** argv) {
    // The guard runs before GoogleTest reads the arguments. GoogleTest takes ownership of the
    // environment object, which must be registered before RUN_ALL_TESTS for its SetUp to come
    // ahead of the tests.
    nimbra::testing::guardGTestProgram(argv[0]);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new nimbra::testing::FakeServerEnvironment);
    return RUN_ALL_TESTS();
}
