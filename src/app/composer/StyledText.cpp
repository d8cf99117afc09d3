/*
 * Converts a message body between a QTextDocument, a list of styled runs and JSON. Reading goes
 * through `snapshotOf`, which copies text and formats out of the document, and `runsOf`, which
 * needs only that copy; `write` and `insert` go the other way, and `encode` and `decode` handle
 * the JSON. The functions in `styles` translate between a run's bold, italic, underline, strike
 * and link and a QTextCharFormat. In runs a paragraph break is a line feed within the text, while
 * in the document it is a block boundary.
 */
#include "composer/StyledText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <map>

#include "platform/Json.h"

namespace nimbra::app {

namespace styles {

// Semi-bold already counts as bold, and `setBold` writes full bold, so passing a format through
// `cleaned` evens out the weights.
bool bold(const QTextCharFormat& format) { return format.fontWeight() >= QFont::DemiBold; }
bool italic(const QTextCharFormat& format) { return format.fontItalic(); }
bool underline(const QTextCharFormat& format) {
    // `setLink` underlines every link, so for a link the font's underline says nothing about the
    // user's choice. That choice is kept in the separate `userUnderline` property.
    if (format.isAnchor()) return format.boolProperty(userUnderline);
    return format.fontUnderline();
}
bool strike(const QTextCharFormat& format) { return format.fontStrikeOut(); }
std::optional<QString> link(const QTextCharFormat& format) {
    // An anchor without an address counts as no link.
    if (!format.isAnchor() || format.anchorHref().isEmpty()) return std::nullopt;
    return format.anchorHref();
}

// Switching off clears the property rather than writing a normal weight, so the format compares
// equal to one that never had it. The other setters do the same.
void setBold(QTextCharFormat& format, bool on) {
    if (on)
        format.setFontWeight(QFont::Bold);
    else
        format.clearProperty(QTextFormat::FontWeight);
}
void setItalic(QTextCharFormat& format, bool on) {
    if (on)
        format.setFontItalic(true);
    else
        format.clearProperty(QTextFormat::FontItalic);
}
void setUnderline(QTextCharFormat& format, bool on) {
    if (format.isAnchor()) {
        if (on)
            format.setProperty(userUnderline, true);
        else
            format.clearProperty(userUnderline);
        return;
    }
    if (on) {
        format.setFontUnderline(true);
    } else {
        // An underline can be held in either of these two properties, so both are cleared.
        format.clearProperty(QTextFormat::TextUnderlineStyle);
        format.clearProperty(QTextFormat::FontUnderline);
    }
}
void setStrike(QTextCharFormat& format, bool on) {
    if (on)
        format.setFontStrikeOut(true);
    else
        format.clearProperty(QTextFormat::FontStrikeOut);
}
void setLink(QTextCharFormat& format, const QString& url, const QColor& linkColor) {
    // Has to be read before `setAnchor`, after which `underline` looks at `userUnderline` instead
    // of the font. For underlined plain text this reads true, and the last line stores it as the
    // user's own underline; read later, it would be lost.
    const bool underlined = underline(format);
    format.setAnchor(true);
    format.setAnchorHref(url);
    format.setForeground(linkColor);
    format.setFontUnderline(true);
    setUnderline(format, underlined);
}

// Starts from an empty format and copies only the five known styles, so fonts, sizes and colours
// from elsewhere fall away. A link gets the given link colour again.
QTextCharFormat cleaned(const QTextCharFormat& format, const QColor& linkColor) {
    QTextCharFormat clean;
    if (const auto href = link(format)) setLink(clean, *href, linkColor);
    setBold(clean, bold(format));
    setItalic(clean, italic(format));
    setUnderline(clean, underline(format));
    setStrike(clean, strike(format));
    return clean;
}

// The result is no anchor, so an underline the user put on the link becomes an ordinary font
// underline, while the link's own underline and colour disappear.
QTextCharFormat withoutLink(const QTextCharFormat& format) {
    QTextCharFormat plain;
    setBold(plain, bold(format));
    setItalic(plain, italic(format));
    setUnderline(plain, underline(format));
    setStrike(plain, strike(format));
    return plain;
}

QTextCharFormat of(const RichRun& run, const QColor& linkColor) {
    QTextCharFormat format;
    if (run.link) setLink(format, QString::fromStdString(*run.link), linkColor);
    setBold(format, run.bold);
    setItalic(format, run.italic);
    setUnderline(format, run.underline);
    setStrike(format, run.strike);
    return format;
}

}  // namespace styles

namespace {

RichRun runFor(const QString& text, const QTextCharFormat& format) {
    RichRun run;
    run.text = text.toStdString();
    run.bold = styles::bold(format);
    run.italic = styles::italic(format);
    run.underline = styles::underline(format);
    run.strike = styles::strike(format);
    if (const auto href = styles::link(format)) run.link = href->toStdString();
    return run;
}

// Compares everything but the text, to tell whether two runs can be joined.
bool sameStyle(const RichRun& a, const RichRun& b) {
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.strike == b.strike &&
           a.link == b.link;
}

// Line separators become line feeds and no-break spaces plain spaces, as in the plain
// text; object characters (images) are dropped.
QString readable(QString text) {
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

RichRun plainRun(std::string text) {
    RichRun run;
    run.text = std::move(text);
    return run;
}

}  // namespace

DocumentSnapshot snapshotOf(const QTextDocument& document) {
    DocumentSnapshot snapshot;
    // The raw text keeps one character for each document position, including separators and object
    // characters, so fragment positions can index it directly.
    snapshot.text = document.toRawText();
    // A long body has a stretch a line but few formats: each format is read once.
    std::map<int, int> styleOf;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // An empty piece between two blocks stands for the paragraph break. There is none after
        // the last block, so the text gains no line feed at its end.
        if (block != document.begin()) snapshot.pieces.push_back({});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            // The size before adding is the index a new style will get, and a format already seen
            // keeps its old index. Format indexes 5, 9, 5 give the styles 0, 1, 0.
            auto [style, added] = styleOf.try_emplace(fragment.charFormatIndex(), int(snapshot.styles.size()));
            if (added) snapshot.styles.push_back(runFor({}, fragment.charFormat()));
            snapshot.pieces.push_back({fragment.position(), fragment.length(), style->second});
        }
    }
    return snapshot;
}

StyledText runsOf(const DocumentSnapshot& snapshot) {
    StyledText runs;
    for (const auto& piece : snapshot.pieces) {
        // Bold "a", a break and plain "b" become a bold "a\n" and a plain "b". The break takes the
        // style of the run before it and adds no run, except at the very start.
        if (piece.style < 0) {
            // The paragraph break goes on the run before it, or on a plain run of its own.
            if (!runs.empty())
                runs.back().text += '\n';
            else
                runs.push_back(plainRun("\n"));
            continue;
        }
        // Cut first, then made readable: positions count in the raw text, and `readable` can
        // shorten it by dropping object characters.
        const QString text = readable(snapshot.text.mid(piece.from, piece.length));
        if (text.isEmpty()) continue;
        // The stored style has an empty text, so a copy of it only needs its text filled in.
        RichRun run = snapshot.styles[static_cast<std::size_t>(piece.style)];
        run.text = text.toStdString();
        runs.push_back(std::move(run));
    }
    return runs;
}

StyledText runsOf(const QTextDocument& document) { return runsOf(snapshotOf(document)); }

// Writes at the cursor and opens no edit block, so a caller who wants a single undo step has to
// wrap it, as `write` does.
void insert(QTextCursor& cursor, const StyledText& text, const QColor& linkColor) {
    for (const auto& run : text) {
        const QTextCharFormat format = styles::of(run, linkColor);
        const QStringList lines = QString::fromStdString(run.text).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Splitting "a\n" gives "a" and an empty part: the second opens a new paragraph and
            // inserts nothing, and the next run continues there. The default formats keep the
            // style of the text before from carrying over into the new paragraph.
            if (i > 0) cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            if (!lines[i].isEmpty()) cursor.insertText(lines[i], format);
        }
    }
}

void write(QTextDocument& document, const StyledText& text, const QColor& linkColor) {
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // Removing the text still leaves one block with its old formats, which are reset so that the
    // new text does not inherit them. The edit block makes the whole replacement one undo step.
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
    cursor.setCharFormat(QTextCharFormat());
    insert(cursor, text, linkColor);
    cursor.endEditBlock();
}

QString plainText(const StyledText& text) {
    QString plain;
    for (const auto& run : text) plain += QString::fromStdString(run.text);
    return plain;
}

// Counts UTF-16 units, as QString and QTextDocument positions do, not the UTF-8 bytes held in the
// runs.
int length(const StyledText& text) { return static_cast<int>(plainText(text).size()); }

// `from` and `to` are UTF-16 offsets over all runs together, and a negative `to` means the end.
// With the runs "abc" and "def", the slice from 2 to 5 gives "c" and "de", each in its own style.
// Offsets beyond the text are cut to it.
StyledText slice(const StyledText& text, int from, int to) {
    StyledText part;
    int position = 0;
    for (const auto& run : text) {
        const QString runText = QString::fromStdString(run.text);
        const int start = position;
        const int end = position + static_cast<int>(runText.size());
        position = end;
        const int a = std::max(start, from);
        const int b = to < 0 ? end : std::min(end, to);
        // Skips runs outside the range and empty runs alike.
        if (a >= b) continue;
        RichRun piece = run;
        piece.text = runText.mid(a - start, b - a).toStdString();
        part.push_back(std::move(piece));
    }
    return part;
}

StyledText plain(const QString& text) {
    if (text.isEmpty()) return {};
    return {plainRun(text.toStdString())};
}

StyledText merged(StyledText text) {
    StyledText out;
    for (auto& run : text) {
        // Empty runs go first, so they cannot keep two runs of equal style apart: bold "a", an
        // empty plain run and bold "b" become one bold "ab".
        if (run.text.empty()) continue;
        if (!out.empty() && sameStyle(out.back(), run))
            out.back().text += run.text;
        else
            out.push_back(std::move(run));
    }
    return out;
}

std::string encode(const StyledText& text) {
    json::Json array = json::Json::array();
    for (const auto& run : text) {
        json::Json item{{"text", run.text}};
        // Only styles that are on are written; `decode` reads a missing one as off.
        if (run.bold) item["bold"] = true;
        if (run.italic) item["italic"] = true;
        if (run.underline) item["underline"] = true;
        if (run.strike) item["strike"] = true;
        if (run.link) item["link"] = *run.link;
        array.push_back(std::move(item));
    }
    // Bytes that are not valid UTF-8 become replacement characters, where the default setting
    // would throw.
    return array.dump(-1, ' ', false, json::Json::error_handler_t::replace);
}

std::optional<StyledText> decode(std::string_view data) {
    // With exceptions off, broken JSON yields a discarded value, which is not an array and so ends
    // in nullopt. An empty array is valid and gives an empty text.
    const json::Json array = json::Json::parse(data, nullptr, false);
    if (!array.is_array()) return std::nullopt;
    StyledText text;
    try {
        for (const auto& item : array) {
            RichRun run;
            run.text = json::required<std::string>(item, "text");
            run.bold = json::optional<bool>(item, "bold").value_or(false);
            run.italic = json::optional<bool>(item, "italic").value_or(false);
            run.underline = json::optional<bool>(item, "underline").value_or(false);
            run.strike = json::optional<bool>(item, "strike").value_or(false);
            run.link = json::optional<std::string>(item, "link");
            text.push_back(std::move(run));
        }
    } catch (const json::DecodeError&) {
        // One item that fails to decode rejects the whole text, so a caller never gets part of a
        // body.
        return std::nullopt;
    }
    return text;
}

}  // namespace nimbra::app
