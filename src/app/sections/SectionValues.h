#pragma once
// What the side sections share: QML forms of the records they list, the texts built from
// their numbers, and the way back to a conversation in the mail section.
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <string>
#include <string_view>

#include "mime/Address.h"
#include "model/AttachmentItem.h"
#include "model/Contact.h"
#include "model/Note.h"
#include "model/Thread.h"

namespace nimbra::app {

class AppModel;

namespace sections {

QVariantMap threadMap(const ThreadSummary& thread);
QVariantMap contactMap(const Contact& contact);
QVariantMap noteMap(const Note& note);
QVariantMap attachmentMap(const AttachmentItem& item);
QVariantMap senderMap(const SenderStat& sender, bool muted, bool busy);

// A whole number with the grouping separators of the user's locale ("1,234" in English,
// "1.234" in German).
QString grouped(std::int64_t number);
// "3 emails from them · last on <date>" for a contact's detail header (without the date).
QString receivedText(std::int64_t received);
// A size as a file browser writes it: decimal multiples of 1000 ("12 KB", "1.5 MB").
QString byteCount(std::int64_t bytes);
// The text of the clean-up section's bar: "1,234 emails from 3 senders".
QString cleanupDetail(std::int64_t emails, std::int64_t senders);
// A sender row's counts: "3 emails · 1 unread" (the date part is drawn by the view).
QString senderCounts(std::int64_t count, std::int64_t unread);

// The symbol a file's row shows for its type: "photo", "tablecells", "doc.richtext",
// "doc.zipper" for archives, and "doc" for any other data.
std::string fileSymbol(const AttachmentItem& item);

// Two file names are the same under Unicode canonical equivalence; case counts.
bool sameFileName(std::string_view a, std::string_view b);

// Shows the conversation in the mail section, the way a jump from a side section does.
void openConversation(AppModel& model, const ThreadSummary& thread);

}  // namespace sections
}  // namespace nimbra::app
