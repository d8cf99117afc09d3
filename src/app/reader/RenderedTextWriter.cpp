/*
 * Turns a small HTML subset, or plain text, into formatted paragraphs at a document cursor. The
 * tag walk gathers decoded characters in a buffer and writes them out at a format tag, a line
 * break or the end of input, since one run carries one format. Open tags are kept as counters and
 * a link target, from which the format is computed afresh at each write. Plain text is only split
 * at line feeds.
 */
#include "reader/RenderedTextWriter.h"

#include <QFontDatabase>
#include <QTextCursor>
#include <string>

#include "reader/LineChunks.h"

namespace nimbra::app::reader {

namespace {

// The character an entity of the renderer stands for; none for anything else.
std::string entity(std::string_view name) {
    if (name == "amp") return "&";
    if (name == "lt") return "<";
    if (name == "gt") return ">";
    if (name == "quot") return "\"";
    if (name == "#39" || name == "apos") return "'";
    if (name == "nbsp") return "\u00a0";
    return {};
}

// Entities decoded in a piece of text (an attribute's value).
std::string decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            const auto semi = text.find(';', i + 1);
            // The limit leaves room for a name of seven characters, more than any known one needs,
            // so a bare ampersand does not pair with a distant semicolon. An unknown name keeps
            // its ampersand as text.
            if (semi != std::string_view::npos && semi - i <= 8) {
                const std::string value = entity(text.substr(i + 1, semi - i - 1));
                if (!value.empty()) {
                    out += value;
                    // Leaves i on the semicolon for the loop to step past: in "a&amp;b" it goes
                    // from 1 to 5, then 6 reads b.
                    i = semi;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

// The value of the href attribute of an <a ...> tag's inside.
std::string hrefOf(std::string_view inside) {
    const auto at = inside.find("href=\"");
    if (at == std::string_view::npos) return {};
    const auto start = at + 6;
    const auto end = inside.find('"', start);
    if (end == std::string_view::npos) return {};
    return decoded(inside.substr(start, end - start));
}

class Writer {
public:
    Writer(QTextCursor& cursor, const RenderedLook& look) : cursor_(cursor), look_(look) {}

    void run(std::string_view html) {
        std::size_t i = 0;
        while (i < html.size()) {
            const char c = html[i];
            if (c == '<') {
                const auto close = html.find('>', i + 1);
                if (close == std::string_view::npos) {
                    // A tag that never closes is kept as text to the end, its entities undecoded.
                    text_ += html.substr(i);
                    break;
                }
                tag(html.substr(i + 1, close - i - 1));
                i = close + 1;
            } else if (c == '&') {
                const auto semi = html.find(';', i + 1);
                const std::string value =
                    semi != std::string_view::npos && semi - i <= 8 ? entity(html.substr(i + 1, semi - i - 1)) : std::string();
                if (value.empty()) {
                    text_ += c;
                    ++i;
                } else {
                    text_ += value;
                    i = semi + 1;
                }
            } else {
                text_ += c;
                ++i;
            }
        }
        flush();
    }

private:
    void tag(std::string_view inside) {
        const bool closing = !inside.empty() && inside.front() == '/';
        std::string_view name = closing ? inside.substr(1) : inside;
        // Cutting at a slash as well lets "br/" and "br /" both match; a closing tag's own slash
        // is already gone.
        name = name.substr(0, name.find_first_of(" \t/"));
        const int step = closing ? -1 : 1;
        if (name == "br") {
            flush();
            cursor_.insertBlock(look_.block, QTextCharFormat());
            return;
        }
        if (name != "b" && name != "i" && name != "s" && name != "code" && name != "a") return;
        // Text gathered so far belongs to the format before this tag, so it is written before the
        // state changes.
        flush();
        // Counting keeps nested tags right: two bold openings and one closing leave 1, still bold.
        // The floor of 0 stops a stray closing tag from cancelling a later opening.
        if (name == "b") bold_ = std::max(0, bold_ + step);
        else if (name == "i") italic_ = std::max(0, italic_ + step);
        else if (name == "s") strike_ = std::max(0, strike_ + step);
        else if (name == "code") code_ = std::max(0, code_ + step);
        else if (closing) link_.clear();
        else link_ = hrefOf(inside);
    }

    QTextCharFormat format() const {
        QTextCharFormat f;
        if (bold_ > 0) f.setFontWeight(QFont::Bold);
        if (italic_ > 0) f.setFontItalic(true);
        if (strike_ > 0) f.setFontStrikeOut(true);
        if (code_ > 0) {
            f.setFontFixedPitch(true);
            f.setFontFamilies(QStringList{QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        }
        if (!link_.empty()) {
            f.setAnchor(true);
            f.setAnchorHref(QString::fromStdString(link_));
            f.setFontUnderline(true);
            if (look_.link.isValid()) f.setForeground(look_.link);
        }
        return f;
    }

    void flush() {
        if (text_.empty()) return;
        // Runs end only at ASCII characters or the end of input, so no UTF-8 sequence is split
        // between two conversions.
        LineChunks::insertText(cursor_, QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size())), format(), look_.block);
        text_.clear();
    }

    QTextCursor& cursor_;
    const RenderedLook& look_;
    std::string text_;
    int bold_ = 0, italic_ = 0, strike_ = 0, code_ = 0;
    std::string link_;
};

}  // namespace

void writeRendered(QTextCursor& cursor, std::string_view html, const RenderedLook& look) {
    Writer(cursor, look).run(html);
}

void writePlain(QTextCursor& cursor, QStringView text, const RenderedLook& look) {
    qsizetype start = 0;
    while (true) {
        // For "a" and a line feed, the first pass writes a and opens a block; the second starts at
        // 2, the text's size, finds no feed and ends on an empty line.
        const qsizetype newline = text.indexOf(u'\n', start);
        const QStringView line = text.sliced(start, (newline < 0 ? text.size() : newline) - start);
        LineChunks::insertText(cursor, line, QTextCharFormat(), look.block);
        if (newline < 0) break;
        cursor.insertBlock(look.block, QTextCharFormat());
        start = newline + 1;
    }
}

}  // namespace nimbra::app::reader
