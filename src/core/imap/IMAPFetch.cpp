// Reading FETCH responses into records, and the header items every header fetch asks for.
#include "imap/IMAPConnection.h"
#include "imap/Decimal.h"
#include "imap/MailDate.h"
#include "platform/Text.h"

namespace nimbra {

// headerItems() builds its request from this list, so a field added here is also fetched.
const std::vector<std::string>& IMAPConnection::headerFields() {
    static const std::vector<std::string> fields = {
        "From", "To", "Cc", "Reply-To", "Subject", "Date", "Message-ID", "In-Reply-To", "References",
        "List-Unsubscribe", "List-Unsubscribe-Post", "List-Id", "Precedence", "Auto-Submitted", "Content-Type"};
    return fields;
}

const std::string& IMAPConnection::headerItems() {
    // Built once, on the first call; initialisation of a local static is thread-safe, so
    // connections on several threads can share the string.
    static const std::string items = [] {
        std::vector<std::string> upper;
        for (const auto& field : headerFields()) upper.push_back(text::asciiUpper(field));
        // PEEK keeps the fetch from setting \Seen. The server answers under the name
        // BODY[HEADER.FIELDS ...], without PEEK, which is what parseFetch() looks for.
        return "(UID FLAGS INTERNALDATE RFC822.SIZE BODY.PEEK[HEADER.FIELDS (" + text::join(upper, " ") + ")])";
    }();
    return items;
}

// Expects a number, the word FETCH and a list: "12 FETCH (UID 345 FLAGS (\Seen))" gives sequence
// 12, uid 345 and one flag. Items the server left out keep the record's defaults.
std::optional<IMAPFetched> parseFetch(IMAPResponse response) {
    auto& tokens = response.tokens;
    if (tokens.size() <= 2) return std::nullopt;
    const auto sequence = tokens[0].intValue();
    if (!sequence) return std::nullopt;
    const auto word = tokens[1].stringValue();
    if (!word || text::asciiUpper(*word) != "FETCH") return std::nullopt;
    if (tokens[2].kind != IMAPToken::Kind::list) return std::nullopt;
    auto* items = &tokens[2].items;
    // The bytes of a string or atom, moved out of the token.
    auto takeData = [](IMAPToken& token) -> std::optional<std::string> {
        if (token.kind != IMAPToken::Kind::atom && token.kind != IMAPToken::Kind::string) return std::nullopt;
        return std::move(token.bytes);
    };

    IMAPFetched record;
    record.sequence = *sequence;
    // Items come as name and value pairs. An unknown name is skipped together with its value,
    // which keeps the pairs aligned, and a last name without a value is ignored: with 5 items, i
    // stops after 2.
    for (std::size_t i = 0; i + 1 < items->size(); i += 2) {
        const auto nameValue = (*items)[i].stringValue();
        const std::string name = nameValue ? text::asciiUpper(*nameValue) : std::string();
        IMAPToken& value = (*items)[i + 1];
        if (name == "UID") {
            const auto text = value.stringValue();
            // An unreadable or out-of-range UID becomes 0, which IMAP never assigns to a message.
            record.uid = text ? decimal::readUInt32(*text).value_or(0) : 0;
        } else if (name == "FLAGS") {
            std::vector<std::string> flags;
            if (const auto* list = value.listValue())
                for (const auto& flag : *list)
                    if (auto s = flag.stringValue()) flags.push_back(std::move(*s));
            // Set even when the list is empty, so a message without flags differs from a response
            // that did not mention them; idleNews() relies on this.
            record.flags = std::move(flags);
        } else if (name == "INTERNALDATE") {
            const auto text = value.stringValue();
            record.internalDate = text ? parseMailDate(*text) : std::nullopt;
        } else if (name == "RFC822.SIZE") {
            record.size = value.intValue();
        } else if (name.starts_with("BODY[HEADER") || name == "RFC822.HEADER") {
            // Matched by prefix because the server repeats the requested field names inside the
            // brackets.
            record.header = takeData(value);
        } else if (name == "BODY[]" || name == "RFC822") {
            record.body = takeData(value);
        }
    }
    return record;
}

}  // namespace nimbra
