/*
 * Encodes bytes as quoted-printable text. The input is cut at its line ends, each piece is escaped
 * and folded with soft breaks on its own, and hard breaks are written between the pieces.
 */
#include "platform/QuotedPrintable.h"

#include <vector>

namespace nimbra::qp {
namespace {

constexpr std::size_t maxLineLength = 76;  // including the "=" of a soft break

void encodeLine(std::string_view line, std::string& out) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::size_t column = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        auto b = static_cast<unsigned char>(line[i]);
        bool last = i + 1 == line.size();
        // A blank that ends a line is escaped, since trailing blanks can be stripped in transit: a
        // final space becomes =20.
        bool literal = (b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last);
        std::size_t width = literal ? 1 : 3;
        // Leaves room for the "=" of a soft break and never splits an escape: at column 73 an
        // escape would reach 76, so it moves to the next line.
        if (column + width > maxLineLength - 1) {
            out += "=\r\n";
            column = 0;
        }
        if (literal) {
            out += static_cast<char>(b);
        } else {
            out += '=';
            out += hexDigits[b >> 4];
            out += hexDigits[b & 15];
        }
        column += width;
    }
}

}  // namespace

std::string encode(std::string_view bytes) {
    // Line ends of any kind (CR LF, LF, CR) become hard CR LF breaks.
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t start = 0;
    // Runs one step past the last byte so that text after the final line end is encoded too.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        bool end = i == bytes.size();
        if (!end && bytes[i] != '\r' && bytes[i] != '\n') continue;
        encodeLine(bytes.substr(start, i - start), out);
        if (end) break;
        out += "\r\n";
        // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return out;
}

}  // namespace nimbra::qp
