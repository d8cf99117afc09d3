/*
 * Offers the reader's text, attachment and date helpers to callers that use Qt types. Most methods
 * turn their arguments into standard strings or seconds since 1970, call one helper and convert
 * the result back, keeping no state here. Opening an attachment goes further: it writes a
 * temporary copy and hands that to the desktop.
 */
#include "reader/ReaderTexts.h"

#include <QDesktopServices>
#include <QLocale>
#include <QUrl>

#include "platform/Text.h"
#include "reader/AssistantText.h"
#include "reader/AttachmentFiles.h"
#include "reader/TemporaryCopies.h"
#include "reader/BriefText.h"
#include "reader/ReaderDates.h"

namespace nimbra::app::reader {

namespace {

std::string s(const QString& text) { return text.toStdString(); }
QString q(const std::string& text) { return QString::fromStdString(text); }
// Dividing by a floating-point 1000 keeps the milliseconds as a fraction of the second.
Date dateOf(const QDateTime& d) { return Date{static_cast<double>(d.toMSecsSinceEpoch()) / 1000.0}; }

}  // namespace

QString ReaderTexts::assistantHtml(const QString& text) const { return q(AssistantText::render(s(text))); }

// Nested lists and maps stand in for the helper's structs: sections hold a title, a kind and
// items, and each item a text and its handles. The keys are the contract with the callers. `cut`
// is passed on from the helper as it is.
QVariantMap ReaderTexts::briefShown(const QString& text) const {
    const BriefText::Shown shown = BriefText::shown(s(text));
    QVariantList sections;
    for (const auto& section : shown.sections) {
        QVariantList items;
        for (const auto& item : section.items) {
            QVariantList handles;
            for (auto h : item.handles) handles.append(qint64(h));
            items.append(QVariantMap{{QStringLiteral("text"), q(item.text)}, {QStringLiteral("handles"), handles}});
        }
        sections.append(QVariantMap{{QStringLiteral("title"), q(section.title)},
                                    {QStringLiteral("kind"), q(BriefText::rawValue(section.kind))},
                                    {QStringLiteral("items"), items}});
    }
    return {{QStringLiteral("sections"), sections}, {QStringLiteral("cut"), shown.cut}};
}

int ReaderTexts::briefShownItems() { return static_cast<int>(BriefText::shownItems); }

QString ReaderTexts::briefCleaned(const QString& text) const { return q(BriefText::cleaned(s(text))); }

QString ReaderTexts::attachmentIcon(const QString& mimeType) const { return q(AttachmentFiles::icon(s(mimeType))); }

QString ReaderTexts::byteCount(qint64 bytes) const {
    // One decimal and steps of 1024: in an English locale 1536 bytes read as 1.5 kB.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString ReaderTexts::attachmentName(const QString& fileName) const { return q(AttachmentFiles::safeName(s(fileName))); }

QVariantMap ReaderTexts::attachmentLabel(const QString& fileName) const {
    const std::string name = AttachmentFiles::shownName(s(fileName));
    const std::string extension = AttachmentFiles::extensionOf(name);
    return {{QStringLiteral("name"), q(name)},
            {QStringLiteral("stem"), q(name.substr(0, name.size() - extension.size()))},
            {QStringLiteral("extension"), q(extension)}};
}

QString ReaderTexts::withoutDirectionControls(const QString& text) const { return q(text::withoutBidiControls(s(text))); }

bool ReaderTexts::openAttachment(const QString& filename, const QByteArray& data) const {
    // The view carries an explicit size, so zero bytes inside the data do not end it early.
    const auto path = TemporaryCopies::shared()->write(s(filename), std::string_view(data.constData(), data.size()));
    if (!path) return false;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path->string())));
    // True means that the copy was written; whether the desktop found an application for it is not
    // reported.
    return true;
}

QString ReaderTexts::inviteWhen(const QDateTime& start, const QVariant& end, bool allDay) const {
    // The end is optional: an empty variant, or one that holds no valid date, becomes a null
    // pointer, and the line shows the start alone.
    const bool hasEnd = end.isValid() && end.toDateTime().isValid();
    const Date endDate = hasEnd ? dateOf(end.toDateTime()) : Date{};
    return q(ReaderDates::inviteWhen(dateOf(start), hasEnd ? &endDate : nullptr, allDay));
}

QString ReaderTexts::monthBadge(const QDateTime& date) const { return q(ReaderDates::monthBadge(dateOf(date))); }
QString ReaderTexts::dayOfMonth(const QDateTime& date) const { return q(ReaderDates::dayOfMonth(dateOf(date))); }

QString ReaderTexts::upcomingWhen(const QDateTime& date, bool hasTime, const QDateTime& now) const {
    return q(ReaderDates::upcomingWhen(dateOf(date), hasTime, dateOf(now)));
}

bool ReaderTexts::isSoon(const QDateTime& date, const QDateTime& now) const {
    // Soon means less than 48 hours ahead, measured as elapsed time and not in calendar days.
    // Exactly 48 hours is not soon, while a date already past gives a negative distance and counts
    // as soon.
    return now.msecsTo(date) < qint64(172800) * 1000;
}

}  // namespace nimbra::app::reader
