#pragma once
// The composer's styled text as a value: runs of equal style (bold, italic, underline,
// strike-through, link) with line feeds between paragraphs. The editor's document is read
// into runs and written from runs, so a body can be kept, sliced, compared and stored
// without a live document. Offsets count UTF-16 units, as QString does. A draft keeps its
// body in this form, so the model that owns the drafts owns the form too.
#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/RichText.h"

class QTextCursor;
class QTextDocument;

namespace nimbra::app {

using StyledText = std::vector<RichRun>;

// Properties of a character format that carry the composer's styles. Anything else a
// format holds (fonts, colours, images from pasted HTML) is not part of the text.
namespace styles {

// The user's own underline on link text, which is drawn underlined anyway.
inline constexpr int userUnderline = QTextFormat::UserProperty + 1;

bool bold(const QTextCharFormat& format);
bool italic(const QTextCharFormat& format);
bool underline(const QTextCharFormat& format);
bool strike(const QTextCharFormat& format);
std::optional<QString> link(const QTextCharFormat& format);

void setBold(QTextCharFormat& format, bool on);
void setItalic(QTextCharFormat& format, bool on);
void setUnderline(QTextCharFormat& format, bool on);
void setStrike(QTextCharFormat& format, bool on);
// Links are drawn in `linkColor`, underlined.
void setLink(QTextCharFormat& format, const QString& url, const QColor& linkColor);

// The format that carries exactly the styles of `format`: the base attributes plus bold,
// italic, underline, strike-through and link.
QTextCharFormat cleaned(const QTextCharFormat& format, const QColor& linkColor);
// The same styles without the link (the user's own underline stays).
QTextCharFormat withoutLink(const QTextCharFormat& format);
QTextCharFormat of(const RichRun& run, const QColor& linkColor);

}  // namespace styles

// The document read without building its runs: its characters and where each stretch of
// one style lies. Made on the window's thread at the cost of a copy of the characters; the
// runs are then made from it on any thread.
struct DocumentSnapshot {
    struct Piece {
        int from = 0;     // offset in `text`
        int length = 0;
        int style = -1;   // index in `styles`; -1 for a paragraph break
    };
    QString text;                 // the document's characters, by position
    std::vector<RichRun> styles;  // each style used once, without text
    std::vector<Piece> pieces;    // in text order
};
DocumentSnapshot snapshotOf(const QTextDocument& document);

// The document's text as runs, in text order, one per stretch of equal format; block
// ends become "\n" at the end of the run before them. Object characters (images) are left out.
StyledText runsOf(const DocumentSnapshot& snapshot);
StyledText runsOf(const QTextDocument& document);
// Replaces the document's whole content by `text`, without touching its undo history
// beyond the one change.
void write(QTextDocument& document, const StyledText& text, const QColor& linkColor);
// Inserts `text` at the cursor, each run in its own format.
void insert(QTextCursor& cursor, const StyledText& text, const QColor& linkColor);

QString plainText(const StyledText& text);
// UTF-16 length of the plain text.
int length(const StyledText& text);
// The part of `text` from `from` to `to` (UTF-16 offsets, clamped), styles kept.
StyledText slice(const StyledText& text, int from, int to = -1);
// `text` as one run in the base style, or nothing for an empty text.
StyledText plain(const QString& text);
// Adjacent runs of equal style joined; empty runs dropped.
StyledText merged(StyledText text);

// The stored form in a draft: a compact JSON array of runs.
std::string encode(const StyledText& text);
// Nothing when the data is not such an array.
std::optional<StyledText> decode(std::string_view data);

}  // namespace nimbra::app
