/*
 * Turns mail records into the maps that QML lists read, and builds the short English texts that go
 * with them. Raw numbers and dates are passed along beside some finished texts, so a view can use
 * either. The maps draw on the text helpers below them: a sender's counts, a contact's tally, a
 * file's size and symbol. File name comparison and the jump to a conversation stand apart and
 * build no map.
 */
#include "sections/SectionValues.h"

#include <QLocale>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "model/AppModel.h"
#include "model/QtValues.h"
#include "platform/Text.h"

namespace nimbra::app::sections {

QVariantMap threadMap(const ThreadSummary& thread) {
    return {{QStringLiteral("id"), qs(thread.id())},
            {QStringLiteral("subject"), qs(thread.subject)},
            {QStringLiteral("snippet"), qs(thread.snippet)},
            {QStringLiteral("date"), qDate(thread.date)},
            {QStringLiteral("unread"), thread.unreadCount > 0}};
}

// The count goes out both as a number and as text. The text stops before the date, which the view
// gets separately as lastHeard. The cast to qint64 names a type that QVariant takes; std::int64_t
// can be a long, for which it has no constructor.
QVariantMap contactMap(const Contact& contact) {
    return {{QStringLiteral("id"), qs(contact.id())},
            {QStringLiteral("name"), qs(contact.address.name)},
            {QStringLiteral("email"), qs(contact.address.email)},
            {QStringLiteral("display"), qs(contact.address.display())},
            {QStringLiteral("received"), qint64(contact.received)},
            {QStringLiteral("receivedText"), receivedText(contact.received)},
            {QStringLiteral("lastHeard"), qDate(contact.lastHeard)}};
}

// Carries the title and preview but not the body, so a list row does not hold the full text.
QVariantMap noteMap(const Note& note) {
    return {{QStringLiteral("id"), qs(note.id)},
            {QStringLiteral("title"), qs(note.title())},
            {QStringLiteral("preview"), qs(note.preview())},
            {QStringLiteral("updated"), qDate(note.updated)}};
}

// The source line joins sender and subject, with "(no subject)" standing in for an empty one so
// that the separator is not left hanging.
QVariantMap attachmentMap(const AttachmentItem& item) {
    return {{QStringLiteral("id"), qs(item.id())},
            {QStringLiteral("filename"), qs(item.filename)},
            {QStringLiteral("source"), qs(item.from.display()) + QStringLiteral(" \u00b7 ") +
                                           (item.subject.empty() ? QStringLiteral("(no subject)") : qs(item.subject))},
            {QStringLiteral("size"), byteCount(item.size)},
            {QStringLiteral("kind"), qs(rawValue(item.kind()))},
            {QStringLiteral("symbol"), qs(fileSymbol(item))},
            {QStringLiteral("date"), qDate(item.date)}};
}

// Decides in three steps: the item's kind, then the file name's extension, then the MIME type. A
// file whose kind has its own symbol never reaches the archive checks.
std::string fileSymbol(const AttachmentItem& item) {
    switch (item.kind()) {
        case AttachmentItem::Kind::images: return "photo";
        case AttachmentItem::Kind::spreadsheets: return "tablecells";
        case AttachmentItem::Kind::documents: return "doc.richtext";
        default: break;
    }
    static const std::string_view archives[] = {"zip", "gz", "tgz", "tar", "bz2", "xz", "7z", "rar", "zst"};
    // Only the part after the last dot counts, in lower case: "Backup.tar.GZ" gives "gz" and is an
    // archive. A name without a dot, or ending in one, gives an empty extension that matches
    // nothing in the list.
    const auto dot = item.filename.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : text::lowercased(item.filename.substr(dot + 1));
    for (const auto archive : archives)
        if (extension == archive) return "doc.zipper";
    // Catches archives whose name does not tell. The types are compared exactly, so other
    // spellings or added parameters do not match.
    if (item.mimeType == "application/zip" || item.mimeType == "application/gzip" ||
        item.mimeType == "application/x-tar" || item.mimeType == "application/x-7z-compressed")
        return "doc.zipper";
    return "doc";
}

// The key is the address in lower case, so spellings that differ only in case share one key. Muted
// and busy come from the caller, as the record does not hold them.
QVariantMap senderMap(const SenderStat& sender, bool muted, bool busy) {
    return {{QStringLiteral("key"), qs(text::lowercased(sender.address.email))},
            {QStringLiteral("name"), qs(sender.address.name)},
            {QStringLiteral("email"), qs(sender.address.email)},
            {QStringLiteral("display"), qs(sender.address.display())},
            {QStringLiteral("count"), qint64(sender.count)},
            {QStringLiteral("counts"), senderCounts(sender.count, sender.unread)},
            {QStringLiteral("latest"), qDate(sender.latest)},
            {QStringLiteral("canUnsubscribe"), sender.canUnsubscribe},
            {QStringLiteral("muted"), muted},
            {QStringLiteral("busy"), busy}};
}

QString grouped(std::int64_t number) { return QLocale().toString(qlonglong(number)); }

// Only exactly 1 takes the singular; 0 gives "0 emails". The number is written without grouping,
// so 1234 stays "1234" here while senderCounts() groups it.
QString receivedText(std::int64_t received) {
    return QString::number(received) + (received == 1 ? QStringLiteral(" email") : QStringLiteral(" emails")) +
           QStringLiteral(" from them \u00b7 last on ");
}

QString byteCount(std::int64_t bytes) { return QString::fromStdString(text::byteCount(bytes)); }

QString cleanupDetail(std::int64_t emails, std::int64_t senders) {
    return grouped(emails) + QStringLiteral(" emails from ") + grouped(senders) + QStringLiteral(" senders");
}

QString senderCounts(std::int64_t count, std::int64_t unread) {
    QString text = grouped(count) + (count == 1 ? QStringLiteral(" email") : QStringLiteral(" emails"));
    // The unread part is left out at zero: 1 and 0 give "1 email", while 3 and 1 give "3 emails ·
    // 1 unread".
    if (unread >= 1) text += QStringLiteral(" \u00b7 ") + grouped(unread) + QStringLiteral(" unread");
    return text;
}

// Equal bytes settle it without ICU. Otherwise both names are brought to composed form first: "é"
// as one code point equals "e" followed by a combining accent, though their bytes differ. If ICU
// fails, the names count as different.
bool sameFileName(std::string_view a, std::string_view b) {
    if (a == b) return true;
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return false;
    UErrorCode left = U_ZERO_ERROR, right = U_ZERO_ERROR;
    const icu::UnicodeString x = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), a.size())), left);
    const icu::UnicodeString y = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), b.size())), right);
    return U_SUCCESS(left) && U_SUCCESS(right) && x == y;
}

void openConversation(AppModel& model, const ThreadSummary& thread) { model.openThread(thread); }

}  // namespace nimbra::app::sections
