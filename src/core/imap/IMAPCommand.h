#pragma once
// One IMAP command without its tag: protocol text plus string arguments that go out as
// quoted strings or, when they carry CR, LF, 8-bit bytes or are long, as literals.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

class IMAPCommand {
public:
    IMAPCommand() = default;
    // Protocol text (keywords, numbers, UID sets), sent as it stands.
    explicit IMAPCommand(std::string_view text) { raw(text); }

    IMAPCommand& raw(std::string_view text);
    // A string argument: a quoted string when it is short 7-bit text without CR or LF,
    // otherwise a literal. A NUL byte cannot be sent at all: throws MailError::notConfigured.
    IMAPCommand& string(std::string_view value);
    // Always a literal (message bytes of APPEND).
    IMAPCommand& literal(std::string bytes);

    // How the server takes literals: LITERAL+ takes any non-synchronizing literal,
    // LITERAL- those of at most 4,096 bytes; all others wait for a continuation request.
    struct LiteralSupport {
        bool plus = false;
        bool minus = false;
    };
    // The bytes to write, split where the server's continuation request must be awaited:
    // the first chunk goes out at once, every later one after a continuation request. A
    // chunk is a row of pieces written one after another; a literal's bytes are a view of
    // the command's own (an APPEND carries a whole message, never copied), so the command
    // must outlive its encoding.
    class Encoding {
    public:
        Encoding(Encoding&&) = default;
        Encoding(const Encoding&) = delete;
        Encoding& operator=(const Encoding&) = delete;

        const std::vector<std::vector<std::string_view>>& chunks() const { return chunks_; }
        std::size_t size(std::size_t chunk) const;
        // Each chunk's bytes joined, for reading.
        std::vector<std::string> texts() const;

    private:
        friend class IMAPCommand;
        Encoding() = default;
        // The protocol text between literals; filled before any view of it is taken, so the
        // views stay put (also when the encoding is moved).
        std::vector<std::string> framing_;
        std::vector<std::vector<std::string_view>> chunks_;
    };
    Encoding encode(std::string_view tag, LiteralSupport support) const;

    // The text before the first literal, for recognising commands (LOGOUT).
    const std::string& leadingText() const { return pieces_.empty() ? empty_ : pieces_.front().bytes; }

    static bool needsLiteral(std::string_view value);
    static constexpr std::size_t longestQuoted = 1000;
    static constexpr std::size_t literalMinusLimit = 4096;

private:
    struct Piece {
        bool isLiteral = false;
        std::string bytes;
    };
    std::vector<Piece> pieces_;
    static inline const std::string empty_;
};

}  // namespace nimbra
