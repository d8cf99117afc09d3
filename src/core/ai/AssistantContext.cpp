/*
 * Turns a mail thread into the plain text a prompt shows, and holds the small setup and lookup
 * methods of the assistant. For each message of a conversation, transcript finds a body, strips
 * quoted replies, cuts it to a limit and puts sender, recipients and date above it. The text
 * helpers work on decoded characters, not bytes, so a cut never splits a character.
 */
#include "ai/AssistantContext.h"

#include <sstream>

#include "ai/Assistant.h"
#include "mime/MIMEParser.h"
#include "platform/Text.h"

namespace nimbra {

namespace {

// Line breaks: LF, VT, FF, CR, NEL, LS, PS; CR LF counts once.
std::vector<std::string> splitLines(std::string_view text) {
    // The result has at least one line, and a text ending in a break has an empty last one:
    // "a\r\nb\n" gives "a", "b" and "".
    std::vector<std::string> lines;
    std::string current;
    const std::u32string chars = text::toUTF32(text);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        const bool isBreak = c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 ||
                             c == 0x2029;
        if (!isBreak) {
            text::appendUTF8(current, c);
            continue;
        }
        if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
        lines.push_back(std::move(current));
        // A moved-from string has no guaranteed content, so it is cleared before the next line is
        // gathered.
        current.clear();
    }
    lines.push_back(std::move(current));
    return lines;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string stripQuotedReply(std::string_view text) {
    static const std::string underscores(32, '_');
    std::vector<std::string> kept;
    for (std::string& line : splitLines(text)) {
        // The trimmed copy serves the tests alone; the line is kept with its own indentation.
        const std::string t = text::trimmed(line);
        // Prefix tests also catch longer forms, such as "-----Original Message-----" or a rule of
        // 40 underscores.
        if ((t.starts_with("On ") && endsWith(t, "wrote:")) || t.starts_with("-----Original Message") ||
            t.starts_with(underscores))
            break;
        if (t.starts_with(">")) continue;
        kept.push_back(std::move(line));
    }
    return text::trimmedWhitespaceAndNewlines(text::join(kept, "\n"));
}

// Counts characters as a reader sees them. With a limit of 5, "abcdefgh" becomes "abcde" and a
// line saying that 3 more are not shown, so a cut result is longer than the limit by that line.
std::string clip(std::string_view text, std::size_t limit) {
    const std::size_t count = text::graphemeCount(text);
    if (count <= limit) return std::string(text);
    return text::prefixGraphemes(text, limit) + "\n[message cut here: " + std::to_string(count - limit) +
           " more characters not shown]";
}

std::string promptAddress(const Address& address) {
    return address.name.empty() ? address.email : address.name + " <" + address.email + ">";
}

AskLimitReached::AskLimitReached(AskResult partial)
    : AIError(Kind::api,
              "That question needed more searching than Tandor allows in one go. Try asking something narrower."),
      partial_(std::move(partial)) {}

// A null clock is replaced by the system clock, so later code can use clock_ without a check.
Assistant::Assistant(std::shared_ptr<AssistantMail> service, ClaudeClient client, std::shared_ptr<Clock> clock,
                     std::string timeZoneID)
    : service_(std::move(service)),
      client_(std::move(client)),
      clock_(clock ? std::move(clock) : Clock::system()),
      timeZoneID_(std::move(timeZoneID)) {}

std::optional<Account> Assistant::me(const std::string& accountID) const {
    // The list is a temporary that lives until the loop ends, so the match can be moved out of it.
    for (Account& a : service_->accounts())
        if (a.id == accountID) return std::move(a);
    return std::nullopt;
}

std::optional<std::string> Assistant::storedText(const MessageSummary& m) const {
    const auto raw = service_->storedMessage(m);
    if (!raw) return std::nullopt;
    return MIMEParser::parse(*raw).plainText();
}

std::string Assistant::transcript(const ThreadSummary& thread, std::size_t perMessageLimit) const {
    std::vector<std::string> blocks;
    // The false leaves out copies in trash and junk.
    for (const MessageSummary& m : service_->conversation(thread.accountID, thread.threadKey, false)) {
        std::optional<std::string> body = storedText(m);
        // The stored body is tried first, as it needs no network; then a download, then the
        // preview. The failure of one message therefore does not lose the rest of the
        // conversation.
        if (!body) {
            try {
                body = MIMEParser::parse(service_->download(m)).plainText();
            } catch (const std::exception&) {
                body = m.snippet;  // neither stored nor reachable: the preview is all there is
            }
        }
        std::string cut = stripQuotedReply(*body);
        // A message that is nothing but quoted text would end up empty, so its full body is used
        // instead.
        if (cut.empty()) cut = *body;
        cut = clip(cut, perMessageLimit);

        std::vector<std::string> recipients;
        // Cc recipients are listed after the To recipients on the same "To:" line.
        for (const Address& a : m.to) recipients.push_back(promptAddress(a));
        for (const Address& a : m.cc) recipients.push_back(promptAddress(a));
        blocks.push_back("From: " + m.from.full() + "\nTo: " + text::join(recipients, ", ") +
                         "\nDate: " + m.date.iso8601() + "\n\n" + cut);
    }
    return "Subject: " + thread.subject + "\n\n" + text::join(blocks, "\n\n---\n\n");
}

}  // namespace nimbra
