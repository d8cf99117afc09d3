/*
 * Reads single lines of an SMTP reply into code, text and a flag for more to come, and joins a
 * reply's collected texts.
 */
#include "smtp/SMTPReply.h"

#include <charconv>

#include "platform/Text.h"

namespace nimbra {

std::string SMTPReply::joined() const { return text::join(lines, " "); }

std::optional<SMTPReply::Line> SMTPReply::parseLine(std::string_view line) {
    if (line.size() < 3) return std::nullopt;
    std::string_view number = line.substr(0, 3);
    if (number.front() == '+') number.remove_prefix(1);  // a signed decimal may carry its sign
    int code = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), code);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;

    Line result;
    result.code = code;
    // "250-SIZE" gives code 250, text "SIZE" and continues true; a bare "250" ends the reply with
    // empty text.
    result.continues = line.size() > 3 && line[3] == '-';
    if (line.size() > 4) result.text = std::string(line.substr(4));
    return result;
}

}  // namespace nimbra
