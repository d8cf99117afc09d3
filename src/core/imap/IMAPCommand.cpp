#include "imap/IMAPCommand.h"

#include "imap/IMAPText.h"
#include "net/MailError.h"

namespace nimbra {

IMAPCommand& IMAPCommand::raw(std::string_view text) {
    if (pieces_.empty() || pieces_.back().isLiteral) pieces_.push_back({false, {}});
    pieces_.back().bytes.append(text);
    return *this;
}

bool IMAPCommand::needsLiteral(std::string_view value) {
    if (value.size() > longestQuoted) return true;
    for (unsigned char c : value)
        if (c == '\r' || c == '\n' || c >= 0x80) return true;
    return false;
}

IMAPCommand& IMAPCommand::string(std::string_view value) {
    if (value.find('\0') != std::string_view::npos)
        throw MailError::notConfigured("The text contains a NUL character, which cannot be sent to the mail server.");
    if (needsLiteral(value)) return literal(std::string(value));
    return raw(IMAPText::quote(value));
}

IMAPCommand& IMAPCommand::literal(std::string bytes) {
    pieces_.push_back({true, std::move(bytes)});
    return *this;
}

std::vector<std::string> IMAPCommand::encode(std::string_view tag, LiteralSupport support) const {
    std::vector<std::string> chunks(1);
    chunks.back().append(tag).append(" ");
    for (const auto& piece : pieces_) {
        if (!piece.isLiteral) {
            chunks.back() += piece.bytes;
            continue;
        }
        const bool nonSynchronizing = support.plus || (support.minus && piece.bytes.size() <= literalMinusLimit);
        chunks.back() += "{" + std::to_string(piece.bytes.size()) + (nonSynchronizing ? "+}\r\n" : "}\r\n");
        if (!nonSynchronizing) chunks.emplace_back();
        chunks.back() += piece.bytes;
    }
    chunks.back() += "\r\n";
    return chunks;
}

}  // namespace nimbra
