/*
 * Sends prompts to the Messages API, directly or through a relay, and returns the reply whole or
 * piece by piece. Both ways build their request in one place, so the model, key and headers follow
 * the same rules. Each first checks that the client is configured, then turns error statuses,
 * refusals and broken replies into exceptions. The helpers at the end read the text out of a reply
 * and choose the sentence a user sees for an error.
 */
#include "ai/ClaudeClient.h"

#include "BuildConfig.h"
#include "ai/AIError.h"
#include "ai/ServerSentEvents.h"

namespace nimbra {

namespace {

using Json = json::Json;

// Replies larger than this are not from a well-behaved service.
constexpr std::size_t maxReplyBytes = 64 * 1024 * 1024;
// An error body is read only for its message.
constexpr std::size_t maxErrorBodyBytes = 1024 * 1024;

bool containsHaiku(const std::string& model) { return model.find("haiku") != std::string::npos; }

}  // namespace

const std::string& ClaudeClient::directEndpoint() {
    static const std::string url = "https://api.anthropic.com/v1/messages";
    return url;
}

// None when the build names no relay or names one that isAllowedEndpoint rejects, so callers need
// not check the address again.
std::optional<std::string> ClaudeClient::builtInRelay() {
    const std::string relay = buildconfig::aiRelay;
    if (relay.empty() || !isAllowedEndpoint(relay)) return std::nullopt;
    return relay;
}

ClaudeClient::ClaudeClient(std::string apiKey, std::string model, std::optional<std::string> quickModel)
    : apiKey(std::move(apiKey)),
      model(std::move(model)),
      quickModel(std::move(quickModel)),
      endpoint(directEndpoint()) {}

// Sets no API key; the install ID identifies the client to the relay instead.
ClaudeClient ClaudeClient::relay(std::string relayURL, std::string installID, std::string model,
                                 std::optional<std::string> quickModel) {
    ClaudeClient c;
    c.model = std::move(model);
    c.quickModel = std::move(quickModel);
    c.endpoint = std::move(relayURL);
    c.installID = std::move(installID);
    return c;
}

// A copy that differs at most in its model. Without a quick model it keeps the main one, so
// callers can use it unconditionally.
ClaudeClient ClaudeClient::light() const {
    ClaudeClient copy = *this;
    if (quickModel) copy.model = *quickModel;
    return copy;
}

bool ClaudeClient::isConfigured() const {
    if (isDirect()) return !apiKey.empty();
    // A relay needs no key, but it needs an address this build may talk to.
    return !endpoint.empty() && isAllowedEndpoint(endpoint);
}

// A body that is not an object is replaced by an empty one, and the client's model overwrites a
// "model" the caller has set.
PostRequest ClaudeClient::request(const Json& body, bool stream) const {
    Json payload = body.is_object() ? body : Json::object();
    payload["model"] = model;
    if (stream) payload["stream"] = true;
    const bool haiku = containsHaiku(model);
    // This field and the beta header below belong together: both are sent, or for a haiku model
    // neither. Change the two conditions as one.
    if (!haiku) payload["fallbacks"] = "default";

    PostRequest req;
    req.url = endpoint;
    req.timeoutSeconds = 600;
    req.headers.emplace_back("Content-Type", "application/json");
    // The key goes only to the Messages API itself, never to a relay.
    if (isDirect())
        req.headers.emplace_back("x-api-key", apiKey);
    else
        req.headers.emplace_back("x-nimbra-install", installID);
    req.headers.emplace_back("anthropic-version", std::string(anthropicVersion));
    if (!haiku) req.headers.emplace_back("anthropic-beta", std::string(fallbackBeta));
    if (stream) req.headers.emplace_back("Accept", "text/event-stream");
    // Invalid UTF-8 in caller text is replaced rather than failing the whole request.
    req.body = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    return req;
}

// Gathers the whole reply in memory before parsing it, and returns only a JSON object that is not
// a refusal.
Json ClaudeClient::send(const Json& body, std::stop_token stop) const {
    if (!isConfigured()) throw AIError::notConfigured();
    const PostRequest req = request(body, false);
    std::string data;
    bool tooLarge = false;
    const long status = httpPost(
        req, http,
        [&](long, std::string_view chunk) {
            // Checked before appending, so the buffer never grows past the limit. The flag tells a
            // reply cut off here from one that ended by itself.
            if (data.size() + chunk.size() > maxReplyBytes) {
                tooLarge = true;
                return false;
            }
            data.append(chunk);
            return true;
        },
        stop);
    // The status comes first, so an error reply that is also too large is still reported by its
    // status.
    if (status != 200) throw AIError::api(errorMessage(status, data));
    if (tooLarge) throw AIError::badResponse();
    // Text that is not JSON throws json::DecodeError here, while valid JSON of another type, such
    // as an array, gives badResponse below.
    Json reply = parseReplyJSON(data);
    if (!reply.is_object()) throw AIError::badResponse();
    const auto reason = reply.find("stop_reason");
    // A refusal arrives with status 200 and shows only in stop_reason, so the status check above
    // does not catch it.
    if (reason != reply.end() && reason->is_string() && *reason == "refusal") throw AIError::refused();
    return reply;
}

// Passes text on as it arrives and returns normally in just two cases: the message reached its
// end, or onPiece returned false. Pieces already handed over are not taken back when an exception
// follows.
void ClaudeClient::stream(const Json& body, const TextSink& onPiece, std::stop_token stop) const {
    if (!isConfigured()) throw AIError::notConfigured();
    const PostRequest req = request(body, true);

    SSELineReader reader;
    std::string errorBody;
    // Two separate reasons to stop reading: `complete` is set by the event that ends the message,
    // `consumerStopped` by the receiver. Without either, the end of the bytes counts as a cut
    // connection.
    bool complete = false;
    bool consumerStopped = false;

    // Handles one line; false once nothing more is to be read.
    auto handle = [&](const std::string& line) -> bool {
        const StreamEvent event = interpretStreamLine(line);
        switch (event.kind) {
            case StreamEvent::Kind::ignored: return true;
            case StreamEvent::Kind::text:
                if (onPiece(event.text)) return true;
                consumerStopped = true;
                return false;
            case StreamEvent::Kind::refused: throw AIError::refused();
            case StreamEvent::Kind::error: throw AIError::api(event.text);
            case StreamEvent::Kind::stopped: complete = true; return false;
        }
        return true;
    };

    const long status = httpPost(
        req, http,
        [&](long status, std::string_view chunk) {
            // An error reply is not an event stream, so its bytes are collected for errorMessage.
            // A chunk that would pass the limit is left out, but reading goes on.
            if (status != 200) {
                if (errorBody.size() + chunk.size() <= maxErrorBodyBytes) errorBody.append(chunk);
                return true;
            }
            for (const std::string& line : reader.feed(chunk))
                if (!handle(line)) return false;
            return true;
        },
        stop);

    // Comes before the status check, because a receiver that has had enough is not an error.
    if (consumerStopped) return;
    if (status != 200) throw AIError::api(errorMessage(status, errorBody));
    // Lines the reader still holds are handled like the others, so an end event among them makes
    // the message complete.
    if (!complete)
        for (const std::string& line : reader.finish())
            if (!handle(line)) break;
    if (consumerStopped || complete) return;
    // The bytes ended before the message did: a cut connection, not a finished answer.
    throw AIError::api(transport::cutOff);
}

// Succeeds by not throwing. The reply is dropped, since send has already checked status, format
// and refusal.
void ClaudeClient::ping(std::stop_token stop) const {
    const Json body = {
        {"max_tokens", 1000},
        {"output_config", {{"effort", "low"}}},
        {"messages", Json::array({{{"role", "user"}, {"content", "Reply with the single word: ok"}}})},
    };
    (void)send(body, stop);
}

// Fixed sentences for 429, 401 and the 5xx range win over the service's own message, which is used
// for other statuses. A 400 with the message "max_tokens is too large" shows that text, a 503
// shows the fixed sentence, and a 404 without a readable message gives "Claude returned an error
// (404)."
std::string ClaudeClient::errorMessage(long status, std::string_view data) {
    std::optional<std::string> message;
    // Parses without exceptions, so a body that is not JSON, such as an HTML page from a proxy,
    // just leaves the message unset.
    const Json parsed = Json::parse(data, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        const auto error = parsed.find("error");
        if (error != parsed.end() && error->is_object()) {
            const auto m = error->find("message");
            if (m != error->end() && m->is_string()) message = m->get<std::string>();
        }
    }
    if (status == 429) return "Tandor AI is busy or you have reached its limit. Try again in a moment.";
    if (status == 401) return "The Anthropic API key was rejected. Check it in Settings → Tandor AI.";
    if (status >= 500 && status <= 599) return "Claude is temporarily unavailable. Try again in a moment.";
    if (message) return *message;
    return "Claude returned an error (" + std::to_string(status) + ").";
}

// Joins the text blocks in order with nothing between them and skips blocks of other types. A
// reply of another shape gives an empty string, not an error.
std::string ClaudeClient::text(const Json& reply) {
    std::string out;
    if (!reply.is_object()) return out;
    const auto content = reply.find("content");
    if (content == reply.end() || !content->is_array()) return out;
    for (const Json& block : *content) {
        if (!block.is_object()) continue;
        const auto type = block.find("type");
        const auto text = block.find("text");
        if (type != block.end() && *type == "text" && text != block.end() && text->is_string())
            out += text->get_ref<const std::string&>();
    }
    return out;
}

std::string rawValue(ClaudeClient::Effort effort) {
    switch (effort) {
        case ClaudeClient::Effort::low: return "low";
        case ClaudeClient::Effort::medium: return "medium";
        case ClaudeClient::Effort::high: return "high";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// Compares against rawValue, so the two directions cannot disagree on spelling. A new effort level
// must be added to this list as well as to the switch above, or its name would not be recognised.
// Case matters: "Low" gives none.
template <>
std::optional<ClaudeClient::Effort> fromRawValue<ClaudeClient::Effort>(std::string_view raw) {
    for (auto e : {ClaudeClient::Effort::low, ClaudeClient::Effort::medium, ClaudeClient::Effort::high})
        if (rawValue(e) == raw) return e;
    return std::nullopt;
}

// The library's own parse exception is turned off, so that callers get a DecodeError with a
// readable sentence.
Json parseReplyJSON(std::string_view text) {
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) throw json::DecodeError("Claude sent a reply that is not valid JSON.");
    return parsed;
}

}  // namespace nimbra
