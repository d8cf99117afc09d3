#pragma once
// The IMAP response grammar: raw parts of one server response turned into a status
// response or a tree of tokens. The parser is lenient: input that does not follow the
// grammar still yields a response, and callers skip what they cannot use. The things
// refused are nesting no server sends and more tokens than any reply needs (see
// IMAPTokenizer::maxListDepth and maxTokens).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

// One raw piece of a response: a line (without CR LF and without a trailing literal
// announcement) or the bytes of the literal that followed such an announcement.
struct IMAPPart {
    enum class Kind { text, literal };
    Kind kind = Kind::text;
    std::string bytes;

    static IMAPPart text(std::string bytes) { return {Kind::text, std::move(bytes)}; }
    static IMAPPart literal(std::string bytes) { return {Kind::literal, std::move(bytes)}; }
    friend bool operator==(const IMAPPart&, const IMAPPart&) = default;
};

struct IMAPToken {
    enum class Kind { atom, string, list, null };
    Kind kind = Kind::null;
    std::string bytes;              // atom text or string bytes
    std::vector<IMAPToken> items;   // list elements

    static IMAPToken atom(std::string text) { return {Kind::atom, std::move(text), {}}; }
    static IMAPToken string(std::string bytes) { return {Kind::string, std::move(bytes), {}}; }
    static IMAPToken list(std::vector<IMAPToken> items) { return {Kind::list, {}, std::move(items)}; }
    static IMAPToken nil() { return {}; }

    // Atom text, or string bytes as UTF-8 with invalid sequences replaced; none for lists and NIL.
    std::optional<std::string> stringValue() const;
    // stringValue read as a signed 64-bit decimal (optional sign, nothing else).
    std::optional<std::int64_t> intValue() const;
    std::optional<std::string> dataValue() const;
    // The list's items without copying; nullptr when the token is not a list.
    const std::vector<IMAPToken>* listValue() const { return kind == Kind::list ? &items : nullptr; }

    friend bool operator==(const IMAPToken&, const IMAPToken&) = default;
};

enum class IMAPStatus { ok, no, bad, bye, preauth };
std::string rawValue(IMAPStatus status);
std::optional<IMAPStatus> imapStatusFromRawValue(std::string_view raw);

// Walks the parts of a response token by token, reading the bytes in place.
class IMAPTokenizer {
public:
    IMAPTokenizer(const std::vector<IMAPPart>& parts, std::size_t partIndex = 0, std::size_t position = 0)
        : parts_(&parts), index_(partIndex), position_(position), tokenLimit_(tokenLimit(parts)) {}
    // A tokenizer that moves literals out of `parts` into their tokens rather than copying
    // them: header and body literals are most of a FETCH reply's bytes.
    static IMAPTokenizer consuming(std::vector<IMAPPart>& parts, std::size_t partIndex, std::size_t position) {
        IMAPTokenizer tokenizer(parts, partIndex, position);
        tokenizer.owned_ = &parts;
        return tokenizer;
    }

    // Lists nested deeper than this are refused with MailError::protocolError, which
    // closes the connection: parsing and freeing the token tree recurse once per level.
    static constexpr int maxListDepth = 256;
    // Most tokens one response may make, refused the same way: one per 4 bytes of the
    // response (but always a few thousand), and never more than maxTokens. A token takes
    // some 64 bytes whatever its input, so a line of "() " would otherwise cost some 40
    // times its size; at these bounds the tree stays below 16 times the input and 32 MiB.
    // The one reply with more items, SEARCH, is read without a tree.
    static constexpr std::size_t maxTokens = 1u << 18;
    static std::size_t tokenLimit(const std::vector<IMAPPart>& parts);

    std::optional<IMAPToken> nextToken();

private:
    enum class PeekKind { byte, literal, end };
    struct Peek {
        PeekKind kind;
        unsigned char byte = 0;
    };

    Peek peek();
    void skipSpaces();
    IMAPToken quoted();
    IMAPToken listToken();
    IMAPToken atomToken();
    void countToken();

    const std::vector<IMAPPart>* parts_;
    std::vector<IMAPPart>* owned_ = nullptr;  // set when literals may be moved out
    std::size_t index_;
    std::size_t position_;
    int depth_ = 0;  // lists open around the current position
    std::size_t tokens_ = 0;
    std::size_t tokenLimit_;
};

struct IMAPResponse {
    struct Kind {
        enum class Type { tagged, untagged, continuation };
        Type type = Type::untagged;
        std::string tag;  // only for tagged responses

        static Kind tagged(std::string tag) { return {Type::tagged, std::move(tag)}; }
        static Kind untagged() { return {Type::untagged, {}}; }
        static Kind continuation() { return {Type::continuation, {}}; }
        friend bool operator==(const Kind&, const Kind&) = default;
    };

    Kind kind;
    std::optional<IMAPStatus> status;
    std::optional<std::string> code;  // between "[" and "]" after the status word
    std::string text;
    std::vector<IMAPToken> tokens;    // only for responses without a status word

    IMAPResponse() = default;
    explicit IMAPResponse(std::vector<IMAPPart> parts);

    bool isTagged(std::string_view tag) const { return kind.type == Kind::Type::tagged && kind.tag == tag; }
    bool isUntagged() const { return kind.type == Kind::Type::untagged; }
    bool isContinuation() const { return kind.type == Kind::Type::continuation; }

    // Name of an untagged data response, upper-cased, after a leading number (EXISTS, FETCH, LIST).
    std::optional<std::string> keyword() const;
    // The leading number of a response whose keyword is `keyword` (compared exactly).
    std::optional<std::int64_t> number(std::string_view keyword) const;

    friend bool operator==(const IMAPResponse&, const IMAPResponse&) = default;
};

}  // namespace nimbra
