#pragma once
// Reading the server-sent events of a streamed Messages API reply: bytes become lines
// (a line may arrive split across network reads), lines become stream events.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

// Splits a byte stream into lines at LF, CR LF or CR, whatever the read boundaries.
class SSELineReader {
public:
    // A single line longer than this is refused: a reply is never that wide.
    static constexpr std::size_t maxLineBytes = 16 * 1024 * 1024;

    // The lines completed by this chunk. Throws AIError::badResponse past maxLineBytes.
    std::vector<std::string> feed(std::string_view chunk);
    // The unterminated last line, if any, once the stream has ended.
    std::vector<std::string> finish();

private:
    std::string partial_;
    bool afterCR_ = false;
};

// What one line of the stream means to the reader.
struct StreamEvent {
    enum class Kind {
        ignored,  // not data, malformed, or of a type nobody reads
        text,     // a piece of the answer's text
        refused,  // the model declined
        stopped,  // the message is complete
        error,    // the service reported an error
    };
    Kind kind = Kind::ignored;
    std::string text;  // the piece, or the error's sentence

    friend bool operator==(const StreamEvent&, const StreamEvent&) = default;
};

// Interprets one line. Lines that do not begin with "data:" are ignored; the rest is
// JSON with or without a blank after the colon.
StreamEvent interpretStreamLine(std::string_view line);

}  // namespace nimbra
