#pragma once
// An answer that grows is shown segment by segment: a segment that has ended is laid out
// once and never again, and only the last, open one is redone as text arrives. Segments
// are whole lines that end after a blank line (where Markdown's inline marks end
// anyway), or after any line once a segment has grown long; a line too long for one
// segment is split after a blank past its middle, or hard when it has none. Where a
// segment ends depends only on the text before that point, so it stays put however the
// text goes on. Offsets count UTF-16 units.
#include <QStringView>
#include <optional>

namespace nimbra::app::reader::AnswerSegments {

// A segment ends at the first line end after this many units.
inline constexpr qsizetype paragraphLength = 4096;
// A line longer than this ends its segment after the next blank...
inline constexpr qsizetype lineSoftLength = 8192;
// ...or, with no blank, after this many units.
inline constexpr qsizetype lineHardLength = 16384;

// Where the segment that starts at `from` ends (the offset after its last unit), or
// none while it is still open.
std::optional<qsizetype> nextEnd(QStringView text, qsizetype from);

}  // namespace nimbra::app::reader::AnswerSegments
