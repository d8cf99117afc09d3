#include "reader/AnswerSegments.h"

namespace nimbra::app::reader::AnswerSegments {

namespace {

bool isBlankLine(QStringView line) { return line.trimmed().isEmpty(); }

// Where a long line that starts at `start` is split, or none while it may still be
// split later (or need not be).
std::optional<qsizetype> splitOfLongLine(QStringView text, qsizetype start, qsizetype end) {
    const qsizetype length = end - start;
    if (length <= lineSoftLength) return std::nullopt;
    // The split falls before the line's last unit, so the next segment never starts with
    // the line end (which would read as an empty line).
    const qsizetype searchEnd = std::min(end - 1, start + lineHardLength);
    for (qsizetype i = start + lineSoftLength; i < searchEnd; ++i)
        if (text[i] == u' ') return i + 1;
    if (length > lineHardLength) {
        qsizetype at = start + lineHardLength;
        if (text[at].isLowSurrogate()) --at;  // never between the halves of a character
        return at;
    }
    return std::nullopt;
}

}  // namespace

std::optional<qsizetype> nextEnd(QStringView text, qsizetype from) {
    qsizetype lineStart = from;
    while (lineStart < text.size()) {
        const qsizetype newline = text.indexOf(u'\n', lineStart);
        const bool complete = newline >= 0;
        const qsizetype lineEnd = complete ? newline : text.size();
        if (const auto split = splitOfLongLine(text, lineStart, lineEnd)) return split;
        if (!complete) return std::nullopt;  // the last line is still coming
        if (isBlankLine(text.sliced(lineStart, lineEnd - lineStart)) || newline + 1 - from >= paragraphLength)
            return newline + 1;
        lineStart = newline + 1;
    }
    return std::nullopt;
}

}  // namespace nimbra::app::reader::AnswerSegments
