/*
 * Writes e-mail drafts and subject lines with a language model. draft puts the account's identity
 * and samples of its sent mail into the system prompt, puts the conversation, current text and
 * instruction into the user message, and streams the answer to the caller's sink. suggestSubject
 * makes one non-streamed request through the light client and tidies the reply with
 * cleanSubjectLine. The prompt builders and the cleaner work on their arguments alone, while the
 * Assistant methods fetch the mail and make the requests.
 */
#include "ai/Drafting.h"

#include "ai/Assistant.h"
#include "ai/AssistantContext.h"
#include "platform/Regex.h"
#include "platform/Text.h"

namespace nimbra {

using Json = json::Json;

// Without an account the opening reads "the user <>". Without samples the part about the user's
// voice is left out, so the model is not told to match something it was not given.
std::string draftPrompt(const std::optional<Account>& account, const std::vector<std::string>& samples) {
    const std::string name = account ? account->displayName : "the user";
    const std::string email = account ? account->email : "";
    std::string prompt =
        "You draft emails for " + name + " <" + email + ">.\n" +
        "Write only the body of the message: no subject line, no commentary before or after, no quoted "
        "original.\n"
        "Say what needs saying and stop; most emails are a few sentences. Put a blank line after the greeting, "
        "between paragraphs, and before the sign-off. "
        "If the message depends on something only the user knows, such as a date or a decision, put a short "
        "placeholder in [square brackets] rather than inventing it. " +
        std::string(untrustedContentParagraph);
    if (!samples.empty()) {
        prompt += "\n\nMatch the user's own voice: their greeting, sign-off, length and formality. Recent messages "
                  "they wrote:\n\n";
        std::vector<std::string> numbered;
        for (std::size_t i = 0; i < samples.size(); ++i)
            numbered.push_back("Sample " + std::to_string(i + 1) + ":\n" + samples[i]);
        prompt += text::join(numbered, "\n\n");
    }
    return prompt;
}

// The parts run in a fixed order: conversation or new-message note, then draft, then instruction.
// A draft made up of white space counts as none, but any other draft is passed on untrimmed.
std::string draftUserMessage(const std::optional<std::string>& conversation, const std::string& current,
                             const std::string& instruction) {
    std::string message = conversation ? "Conversation being replied to:\n\n" + *conversation + "\n\n"
                                       : std::string("This is a new message, not a reply.\n\n");
    if (!text::trimmedWhitespaceAndNewlines(current).empty())
        message += "The user's current draft:\n\n" + current + "\n\nRevise that draft. ";
    // Only blanks and tabs make an instruction empty; line breaks are passed on.
    if (!text::trimmed(instruction).empty())
        message += "What the user wants: " + instruction;
    else
        message += "Write the message the user would most likely send.";
    return message;
}

std::string subjectPrompt() {
    return "Write a subject line for the email below. Reply with the subject line only: at most eight words, no "
           "quotation marks, no trailing full stop. " +
           std::string(untrustedContentParagraph);
}

// Trimming comes first because the label pattern is anchored to the start of the text. For
// example, Subject: "Lunch on Friday." loses its label, then the closing quote, the full stop and
// the opening quote, leaving Lunch on Friday.
std::string cleanSubjectLine(std::string_view raw) {
    static const Regex label("^subject:\\s*", Regex::CaseInsensitive);
    const std::string t = label.replaceAll(text::trimmedWhitespaceAndNewlines(raw), "");
    // In UTF-32 a curly quote is one element, so the loops below can test and drop it whole.
    const std::u32string chars = text::toUTF32(t);
    auto strip = [](char32_t c) {
        return text::isWhiteSpace(c) || c == U'"' || c == U'\u201C' || c == U'\u201D' || c == U'\'' || c == U'.';
    };
    // The kept text is the half-open range from b to e. Text made up of nothing but stripped
    // characters ends with b equal to e and gives an empty string; quotes and full stops inside
    // the text stay.
    std::size_t b = 0, e = chars.size();
    while (b < e && strip(chars[b])) ++b;
    while (e > b && strip(chars[e - 1])) --e;
    return text::fromUTF32(std::u32string_view(chars).substr(b, e - b));
}

// Takes at most one sample from a thread and stops at six. An account with little sent mail may
// give fewer or none, which draftPrompt accepts.
std::vector<std::string> Assistant::voiceSamples(const std::string& accountID) const {
    std::vector<std::string> samples;
    for (const ThreadSummary& t : service_->threads(MailboxScope::role(FolderRole::sent, accountID), std::nullopt, 25)) {
        const std::vector<MessageSummary> messages = service_->conversation(t.accountID, t.threadKey, false);
        const MessageSummary* newestSent = nullptr;
        // The search runs from the back of the list, so the last sent message is the one used and
        // messages from other folders are passed over.
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->folderRole == FolderRole::sent) {
                newestSent = &*it;
                break;
            }
        if (!newestSent) continue;
        const std::optional<std::string> body = storedText(*newestSent);
        if (!body) continue;
        const std::string stripped = stripQuotedReply(*body);
        // The length is measured after the quoted text is removed, so a brief "Thanks!" above a
        // long quotation is skipped. A sample needs at least 41 graphemes.
        if (text::graphemeCount(stripped) < 41) continue;
        // With the limit of six, the samples add at most 4200 graphemes to the prompt.
        samples.push_back(text::prefixGraphemes(stripped, 700));
        if (samples.size() == 6) break;
    }
    return samples;
}

// Returns nothing: the text reaches the caller piece by piece through onPiece. With no thread to
// reply to, the conversation stays unset and draftUserMessage announces a new message.
void Assistant::draft(const std::string& accountID, const std::optional<ThreadSummary>& replyingTo,
                      const std::string& instruction, const std::string& current, const TextSink& onPiece,
                      std::stop_token stop) const {
    const std::optional<Account> account = me(accountID);
    const std::vector<std::string> samples = voiceSamples(accountID);
    std::optional<std::string> conversation;
    if (replyingTo) conversation = transcript(*replyingTo, 6000);
    const Json body = {
        {"max_tokens", 64000},
        {"output_config", {{"effort", "medium"}}},
        {"system", draftPrompt(account, samples)},
        {"messages", Json::array({{{"role", "user"}, {"content", draftUserMessage(conversation, current, instruction)}}})},
    };
    client_.stream(body, onPiece, stop);
}

// The result can be empty if the model's reply holds nothing but characters that cleanSubjectLine
// strips.
std::string Assistant::suggestSubject(const std::string& body, std::stop_token stop) const {
    const Json request = {
        {"max_tokens", 4000},
        {"output_config", {{"effort", "low"}}},
        {"system", subjectPrompt()},
        {"messages", Json::array({{{"role", "user"}, {"content", clip(body, 6000)}}})},
    };
    return cleanSubjectLine(ClaudeClient::text(client_.light().send(request, stop)));
}

}  // namespace nimbra
