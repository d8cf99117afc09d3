#pragma once
// One SMTP server reply and the reading of its lines.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

struct SMTPReply {
    int code = 0;                    // the code of the last line
    std::vector<std::string> lines;  // each line's text without code and separator

    std::string joined() const;  // the lines joined with single spaces

    // One received line, read as "NNN-text" or "NNN text": its code, its text and whether
    // the reply goes on. Nothing when the line has no three-character number.
    struct Line {
        int code = 0;
        std::string text;
        bool continues = false;
    };
    static std::optional<Line> parseLine(std::string_view line);

    friend bool operator==(const SMTPReply&, const SMTPReply&) = default;
};

}  // namespace nimbra
