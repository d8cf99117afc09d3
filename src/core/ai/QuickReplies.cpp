/*
 * Asks the model for short suggested answers to a conversation and checks what comes back.
 * Assistant::quickReplies sends the prompt, the schema and the transcript in one request that is
 * not streamed, then passes the answer's text to readQuickReplies. The reader tests the shape
 * again and applies the limits on count and length itself, as the schema states neither.
 */
#include "ai/QuickReplies.h"

#include "ai/Assistant.h"
#include "ai/AssistantContext.h"
#include "platform/Text.h"

namespace nimbra {

using Json = json::Json;

std::string quickRepliesPrompt(const std::optional<Account>& account) {
    const std::string name = account ? account->displayName : "the user";
    const std::string email = account ? account->email : "";
    return "You suggest quick replies for " + name + " <" + email +
           "> to the latest message of an email conversation. "
           "Give three replies that take different positions: usually agreeing, declining or proposing an "
           "alternative, and asking for something needed first. "
           "Each is one or two short sentences in the first person, ready to send as written, specific to what "
           "was asked (use the real names, dates and things mentioned). "
           "No greeting line, no sign-off, no placeholders. "
           "Match the language and formality of the conversation. "
           "If the latest message does not call for a reply (a newsletter, a receipt, an automated notice) "
           "return an empty list. " +
           std::string(untrustedContentParagraph);
}

// Only the shape is fixed here; the number of replies is asked for in the prompt and enforced by
// readQuickReplies.
Json quickRepliesSchema() {
    return {{"type", "object"},
            {"properties", {{"replies", {{"type", "array"}, {"items", {{"type", "string"}}}}}}},
            {"required", Json::array({"replies"})},
            {"additionalProperties", false}};
}

namespace {

// A reply far longer than a quick one (a model gone astray) would fill the reader with
// one chip and the reply it starts with megabytes: it is cut after its last word that
// fits, and the ellipsis shows where.
std::string shortened(std::string reply) {
    if (reply.size() <= quickReplyMaxBytes) return reply;
    const std::string ellipsis = "\u2026";
    // Room is left for the ellipsis, which takes three bytes in UTF-8: at most 997 bytes are kept,
    // so the result stays within 1000.
    std::string kept = text::prefixBytes(reply, quickReplyMaxBytes - ellipsis.size());
    const std::size_t space = kept.find_last_of(" \t\n");
    // The cut moves back to a blank only in the second half. With 997 bytes kept, a last blank at
    // 300 is passed over and the word is split, rather than losing most of the reply.
    if (space != std::string::npos && space >= kept.size() / 2) kept.resize(space);
    return text::trimmedWhitespaceAndNewlines(kept) + ellipsis;
}

}  // namespace

std::vector<std::string> readQuickReplies(std::string_view text) {
    const Json parsed = parseReplyJSON(text);
    if (!parsed.is_object()) throw AIError::badResponse();
    const auto replies = parsed.find("replies");
    if (replies == parsed.end() || !replies->is_array()) throw AIError::badResponse();
    // Every entry is checked before one is used, so a wrong type fails the whole answer even after
    // the third reply.
    for (const Json& r : *replies)
        if (!r.is_string()) throw AIError::badResponse();
    std::vector<std::string> out;
    for (const Json& r : *replies) {
        std::string t = text::trimmedWhitespaceAndNewlines(r.get<std::string>());
        // Blank entries are dropped before counting and take no place: "", "Yes", "No", "Later",
        // "Maybe" gives Yes, No and Later.
        if (t.empty()) continue;
        out.push_back(shortened(std::move(t)));
        if (out.size() == 3) break;
    }
    return out;
}

// An empty result is a normal outcome, as the prompt asks for an empty list when no reply is
// called for; a malformed answer throws instead.
std::vector<std::string> Assistant::quickReplies(const ThreadSummary& thread, std::stop_token stop) const {
    const std::optional<Account> account = me(thread.accountID);
    const std::string conversation = transcript(thread, 4000);
    const Json body = {
        {"max_tokens", 4000},
        {"output_config", {{"effort", "low"}, {"format", {{"type", "json_schema"}, {"schema", quickRepliesSchema()}}}}},
        {"system", quickRepliesPrompt(account)},
        {"messages", Json::array({{{"role", "user"}, {"content", conversation}}})},
    };
    return readQuickReplies(ClaudeClient::text(client_.light().send(body, stop)));
}

}  // namespace nimbra
