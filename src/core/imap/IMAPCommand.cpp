/*
 * Gathers a command as pieces of protocol text and literals in call order, then lays them out as
 * chunks to write. Encoding takes two passes: the first fixes the order and writes the framing
 * text, the second takes views of that text and of the literals. The caller supplies the spaces
 * between arguments as protocol text.
 */
#include "imap/IMAPCommand.h"

#include "imap/IMAPText.h"
#include "net/MailError.h"

namespace nimbra {

IMAPCommand& IMAPCommand::raw(std::string_view text) {
    // Text after text extends the same piece, so leadingText() holds everything before the first
    // literal.
    if (pieces_.empty() || pieces_.back().isLiteral) pieces_.push_back({false, {}});
    pieces_.back().bytes.append(text);
    return *this;
}

bool IMAPCommand::needsLiteral(std::string_view value) {
    if (value.size() > longestQuoted) return true;
    // Read as unsigned, since a signed char would make 8-bit bytes negative and the comparison
    // with 0x80 would miss them.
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

std::size_t IMAPCommand::Encoding::size(std::size_t chunk) const {
    std::size_t total = 0;
    for (std::string_view piece : chunks_.at(chunk)) total += piece.size();
    return total;
}

std::vector<std::string> IMAPCommand::Encoding::texts() const {
    std::vector<std::string> out;
    for (const auto& chunk : chunks_) {
        std::string text;
        for (std::string_view piece : chunk) text += piece;
        out.push_back(std::move(text));
    }
    return out;
}

IMAPCommand::Encoding IMAPCommand::encode(std::string_view tag, LiteralSupport support) const {
    // First the order of things: protocol text (an index into framing_), a literal (an
    // index into pieces_), or the wait for a continuation request.
    struct Step {
        enum class Kind { text, literal, await } kind;
        std::size_t index = 0;
    };
    Encoding out;
    std::vector<Step> steps;
    auto text = [&](std::string_view bytes) {
        // Text next to text is merged, so the tag, the command and a literal's size announcement
        // form one view.
        if (steps.empty() || steps.back().kind != Step::Kind::text) {
            out.framing_.emplace_back();
            steps.push_back({Step::Kind::text, out.framing_.size() - 1});
        }
        out.framing_.back().append(bytes);
    };
    text(tag);
    text(" ");
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        const Piece& piece = pieces_[i];
        if (!piece.isLiteral) {
            text(piece.bytes);
            continue;
        }
        // With LITERAL- alone, 4096 bytes are announced as "{4096+}" and follow at once; 4097
        // bytes are announced as "{4097}" and wait.
        const bool nonSynchronizing = support.plus || (support.minus && piece.bytes.size() <= literalMinusLimit);
        text("{" + std::to_string(piece.bytes.size()) + (nonSynchronizing ? "+}\r\n" : "}\r\n"));
        if (!nonSynchronizing) steps.push_back({Step::Kind::await});
        steps.push_back({Step::Kind::literal, i});
    }
    text("\r\n");

    // The first chunk is opened here and each wait opens another. Tag A1, text "X " and the
    // literal "hello" without literal extensions give "A1 X {5}" with its line end, then "hello"
    // with the command's line end.
    out.chunks_.emplace_back();
    for (const Step& step : steps) {
        switch (step.kind) {
            case Step::Kind::await: out.chunks_.emplace_back(); break;
            case Step::Kind::text: out.chunks_.back().emplace_back(out.framing_[step.index]); break;
            case Step::Kind::literal: out.chunks_.back().emplace_back(pieces_[step.index].bytes); break;
        }
    }
    return out;
}

}  // namespace nimbra
