/*
 * Turns the bytes of a streamed reply into events in two steps. SSELineReader collects bytes into
 * lines and remembers, between calls, the unfinished line and whether the last byte was a CR;
 * interpretStreamLine keeps no state and maps one line to one event. Chunks must be fed in order,
 * with finish called once at the end for a last line that has no terminator.
 */
#include "ai/ServerSentEvents.h"

#include <nlohmann/json.hpp>

#include "ai/AIError.h"
#include "platform/Text.h"

namespace nimbra {

std::vector<std::string> SSELineReader::feed(std::string_view chunk) {
    std::vector<std::string> lines;
    for (char c : chunk) {
        // A CR ends its line at once, without waiting for the next byte, so a following LF must be
        // swallowed here. Chunks "a\r" and "\nb\n" give "a" and then "b", with no empty line
        // between them.
        if (afterCR_) {
            afterCR_ = false;
            if (c == '\n') continue;  // the LF of a CR LF pair, maybe from the next read
        }
        if (c == '\n' || c == '\r') {
            lines.push_back(std::move(partial_));
            // A moved-from string has unspecified contents, so it is cleared before the next line
            // starts.
            partial_.clear();
            afterCR_ = (c == '\r');
            continue;
        }
        // Tested before appending, so a line of exactly maxLineBytes still passes and the buffer
        // never grows beyond it.
        if (partial_.size() >= maxLineBytes) throw AIError::badResponse();
        partial_.push_back(c);
    }
    return lines;
}

std::vector<std::string> SSELineReader::finish() {
    std::vector<std::string> lines;
    if (!partial_.empty()) lines.push_back(std::move(partial_));
    partial_.clear();
    afterCR_ = false;
    return lines;
}

StreamEvent interpretStreamLine(std::string_view line) {
    using Json = nlohmann::json;
    constexpr std::string_view prefix = "data:";
    if (line.substr(0, prefix.size()) != prefix) return {};
    const std::string_view payload = line.substr(prefix.size());
    // Parsing runs without exceptions: bad JSON comes back as a discarded value and costs one
    // line, not the stream.
    Json event = Json::parse(payload, nullptr, false);
    // A piece with bytes that are not UTF-8 is read with U+FFFD in their place, rather
    // than losing the whole piece without a word.
    if (event.is_discarded() && !text::isValidUTF8(payload)) event = Json::parse(text::repairUTF8(payload), nullptr, false);
    if (event.is_discarded() || !event.is_object()) return {};
    const auto type = event.find("type");
    if (type == event.end() || !type->is_string()) return {};
    const std::string& t = type->get_ref<const std::string&>();

    if (t == "content_block_delta") {
        const auto delta = event.find("delta");
        if (delta == event.end() || !delta->is_object()) return {};
        const auto dtype = delta->find("type");
        const auto text = delta->find("text");
        if (dtype != delta->end() && *dtype == "text_delta" && text != delta->end() && text->is_string())
            return {StreamEvent::Kind::text, text->get<std::string>()};
        return {};
    }
    if (t == "message_delta") {
        const auto delta = event.find("delta");
        if (delta == event.end() || !delta->is_object()) return {};
        const auto reason = delta->find("stop_reason");
        // A null stop_reason is not a string and so does not end the message.
        if (reason == delta->end() || !reason->is_string()) return {};
        if (*reason == "refusal") return {StreamEvent::Kind::refused, {}};
        // Reasons other than a refusal all count as stopped. A message_stop event gives the same
        // kind, so a caller can see stopped twice for one message.
        return {StreamEvent::Kind::stopped, {}};
    }
    if (t == "message_stop") return {StreamEvent::Kind::stopped, {}};
    if (t == "error") {
        const auto error = event.find("error");
        if (error != event.end() && error->is_object()) {
            const auto message = error->find("message");
            if (message != error->end() && message->is_string())
                return {StreamEvent::Kind::error, message->get<std::string>()};
        }
        return {StreamEvent::Kind::error, "Claude stopped unexpectedly."};
    }
    return {};
}

}  // namespace nimbra
