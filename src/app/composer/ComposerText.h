#pragma once
// The composer's text rules that need no view: where the writer's own text ends, the
// signature swap on a change of sender, titles, the quote card's subtitle, and the
// texts of the AI bar and the reminder menu.
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "mime/Quote.h"
#include "composer/StyledText.h"

namespace nimbra::app {

struct ComposeDraft;

// The offset (UTF-16) where the writer's own text ends in `plain`: the earliest of the
// first "\n\nOn ", the first "\n\n---------- Forwarded message" and the first two line
// feeds followed by `signature` (trimmed; not looked for when empty); else the length.
int ownLength(const QString& plain, const QString& signature);

// `text` with the first "\n\n" + old signature replaced by "\n\n" + the new one, or by
// nothing when the new one is empty; the replacement takes the style of the first
// replaced character. None when the old signature is empty or not found.
std::optional<StyledText> swapSignature(const StyledText& text, const QString& oldSignature,
                                        const QString& newSignature);

// Line-end characters removed from both ends; spaces stay.
QString trimmedLineEnds(const QString& text);
// White space and line ends removed from both ends.
QString trimmedWhitespace(const QString& text);
// The offset of the first character that is neither white space nor a line end; -1 when none.
qsizetype firstVisible(const QString& text);
// Spaces and tabs removed from both ends; line ends stay.
QString trimmedBlanks(const QString& text);

// "New Message", "Reply" or "Forward".
QString composeTitle(const ComposeDraft* draft);

// Whether To, Cc and Bcc joined with "," hold at least one address.
bool hasRecipients(const ComposeDraft& draft);

// The one line under the quoted original's title: sender and date, or what the header says.
QString quotedSubtitle(const QuotedOriginal& quoted);

struct QuickRewrite {
    QString label;
    QString instruction;
};
const std::vector<QuickRewrite>& quickRewrites();
QString translationInstruction(const QString& languageName);

// The reminder menu's tooltip for a draft's reminder days.
QString reminderHelp(std::int64_t days);

}  // namespace nimbra::app
