/*
 * Searches, trims and words text for the message composer, keeping nothing between calls but one
 * fixed table. Offsets count UTF-16 units of the plain text, and swapSignature uses offsets found
 * in plainText(text) to slice the styled text, so both forms have to count characters alike.
 * ownLength gives the AI run the point from which the body must stay, so a change to its markers
 * changes what an answer may replace.
 */
#include "composer/ComposerText.h"

#include <algorithm>

#include "mime/Address.h"
#include "model/AppModelTypes.h"

namespace nimbra::app {

namespace {

bool isLineEnd(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == 0x0B || u == 0x0C || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// A missing marker gives the text's length instead of -1, so the std::min calls in ownLength
// ignore it.
int firstIndex(const QString& text, const QString& what) {
    const qsizetype at = text.indexOf(what);
    return at < 0 ? static_cast<int>(text.size()) : static_cast<int>(at);
}

}  // namespace

// With the signature "-- Ann", the text "Hi\n\n-- Ann\n\nOn Mon" has its reply marker at 10 and
// its signature at 2, so the result is 2 and both stay out of the writer's part.
int ownLength(const QString& plain, const QString& signature) {
    int cut = firstIndex(plain, QStringLiteral("\n\nOn "));
    cut = std::min(cut, firstIndex(plain, QStringLiteral("\n\n---------- Forwarded message")));
    const QString trimmed = trimmedWhitespace(signature);
    if (!trimmed.isEmpty()) cut = std::min(cut, firstIndex(plain, QStringLiteral("\n\n") + trimmed));
    return cut;
}

std::optional<StyledText> swapSignature(const StyledText& text, const QString& oldSignature,
                                        const QString& newSignature) {
    // With an empty old signature the search below would match the first bare paragraph break and
    // put the new signature there.
    if (oldSignature.isEmpty()) return std::nullopt;
    const QString plain = plainText(text);
    const QString old = QStringLiteral("\n\n") + oldSignature;
    const qsizetype at = plain.indexOf(old);
    if (at < 0) return std::nullopt;
    const int from = static_cast<int>(at);
    // The range covers the two line feeds too: for "Hi\n\nAnn" and the old signature "Ann" it runs
    // from 2 to 7, so an empty new signature leaves no blank lines behind.
    const int to = from + static_cast<int>(old.size());
    StyledText result = slice(text, 0, from);
    if (!newSignature.isEmpty()) {
        StyledText first = slice(text, from, from + 1);
        RichRun replacement = first.empty() ? RichRun{} : first.front();
        replacement.text = (QStringLiteral("\n\n") + newSignature).toStdString();
        result.push_back(std::move(replacement));
    }
    const StyledText rest = slice(text, to);
    result.insert(result.end(), rest.begin(), rest.end());
    return merged(std::move(result));
}

QString trimmedLineEnds(const QString& text) {
    qsizetype a = 0, b = text.size();
    while (a < b && isLineEnd(text[a])) ++a;
    while (b > a && isLineEnd(text[b - 1])) --b;
    return text.mid(a, b - a);
}

namespace {
bool isWhite(QChar c) { return c.isSpace() || isLineEnd(c); }
}  // namespace

QString trimmedWhitespace(const QString& text) {
    // When all characters are white, a reaches b, the second loop stops at once and the result is
    // empty.
    qsizetype a = 0, b = text.size();
    while (a < b && isWhite(text[a])) ++a;
    while (b > a && isWhite(text[b - 1])) --b;
    return text.mid(a, b - a);
}

qsizetype firstVisible(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!isWhite(text[i])) return i;
    return -1;
}

QString trimmedBlanks(const QString& text) {
    qsizetype a = 0, b = text.size();
    while (a < b && (text[a] == QLatin1Char(' ') || text[a] == QLatin1Char('\t'))) ++a;
    while (b > a && (text[b - 1] == QLatin1Char(' ') || text[b - 1] == QLatin1Char('\t'))) --b;
    return text.mid(a, b - a);
}

QString composeTitle(const ComposeDraft* draft) {
    if (!draft) return QStringLiteral("New Message");
    // Checked before the subject, so a reply within a thread whose subject starts with "Fwd:" is
    // still titled as a reply.
    if (draft->replyThread) return QStringLiteral("Reply");
    if (draft->subject.starts_with("Fwd:")) return QStringLiteral("Forward");
    return QStringLiteral("New Message");
}

bool hasRecipients(const ComposeDraft& draft) {
    // The commas keep the last address of one field from running into the first of the next.
    return !parseAddressList(draft.to + "," + draft.cc + "," + draft.bcc).empty();
}

QString quotedSubtitle(const QuotedOriginal& quoted) {
    if (!quoted.sender.empty()) {
        QString subtitle = QString::fromStdString(quoted.sender);
        if (!quoted.dateText.empty()) subtitle += QStringLiteral(" \u00b7 ") + QString::fromStdString(quoted.dateText);
        return subtitle;
    }
    const QStringList lines = QString::fromStdString(quoted.header).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A forward's header is searched for its "From: " line, whose six leading characters are
    // dropped; without such a line the subtitle is empty.
    if (quoted.kind == QuotedOriginal::Kind::forward) {
        for (const QString& line : lines)
            if (line.startsWith(QStringLiteral("From: "))) return line.mid(6);
        return {};
    }
    // For other kinds the first non-empty header line counts: "On Monday, Ann wrote:" loses three
    // characters in front and seven at the end, leaving "Monday, Ann".
    QString line = lines.isEmpty() ? QString::fromStdString(quoted.header) : lines.front();
    if (line.startsWith(QStringLiteral("On "))) line = line.mid(3);
    if (line.endsWith(QStringLiteral(" wrote:"))) line.chop(7);
    return line;
}

const std::vector<QuickRewrite>& quickRewrites() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::vector<QuickRewrite> rewrites{
        {QStringLiteral("Shorter"), QStringLiteral("Make it shorter. Keep every fact and request.")},
        {QStringLiteral("Friendlier"), QStringLiteral("Make it warmer and friendlier without making it longer.")},
        {QStringLiteral("More formal"), QStringLiteral("Make it more formal and professional.")},
        {QStringLiteral("Fix grammar"), QStringLiteral("Fix grammar and spelling only. Change nothing else.")},
    };
    return rewrites;
}

QString translationInstruction(const QString& languageName) {
    return QStringLiteral("Translate this message into ") + languageName +
           QStringLiteral(". Keep the meaning, tone, paragraphs and any names, numbers and links exactly; change "
                          "nothing else.");
}

QString reminderHelp(std::int64_t days) {
    if (days < 1) return QStringLiteral("Remind me if nobody replies");
    // Only 1, 3 and 7 have their own wording; 2 or 5, for example, gives "a few days".
    const QString span = days == 1   ? QStringLiteral("1 day")
                         : days == 3 ? QStringLiteral("3 days")
                         : days == 7 ? QStringLiteral("1 week")
                                     : QStringLiteral("a few days");
    return QStringLiteral("You'll be reminded if nobody replies in ") + span;
}

}  // namespace nimbra::app
