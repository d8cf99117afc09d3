#pragma once
// The reader's helpers for QML: styled assistant text, the brief's sections, attachment
// chips and files, and the reader's date lines. Every text that comes out as HTML is built
// from escaped runs.
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace nimbra::app::reader {

class ReaderTexts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Reader)
    QML_SINGLETON
    Q_PROPERTY(int briefShownItems READ briefShownItems CONSTANT)

public:
    using QObject::QObject;

    Q_INVOKABLE QString assistantHtml(const QString& text) const;
    // What the brief card shows: {sections: [{title, kind, items: [{text, handles: [int]}]}],
    // cut: bool}, at most BriefText::shownItems items.
    Q_INVOKABLE QVariantMap briefShown(const QString& text) const;
    static int briefShownItems();
    Q_INVOKABLE QString briefCleaned(const QString& text) const;

    Q_INVOKABLE QString attachmentIcon(const QString& mimeType) const;
    Q_INVOKABLE QString byteCount(qint64 bytes) const;
    // A file's name as its attachment chip shows it: no direction controls that would make
    // "invoice" U+202E "fdp.exe" read as a PDF, no control characters.
    Q_INVOKABLE QString attachmentName(const QString& fileName) const;
    // A file's name as its attachment chip shows it, on one line: {name, stem, extension},
    // where the stem and the extension make up the name; a chip too narrow for the name
    // cuts the stem, never the extension the file opens as.
    Q_INVOKABLE QVariantMap attachmentLabel(const QString& fileName) const;
    // A path shown to the user, its direction controls removed for the same reason.
    Q_INVOKABLE QString withoutDirectionControls(const QString& text) const;
    // Writes a copy into a new private folder under the temporary folder and opens it
    // with the desktop's application; silent when it cannot.
    Q_INVOKABLE bool openAttachment(const QString& filename, const QByteArray& data) const;

    Q_INVOKABLE QString inviteWhen(const QDateTime& start, const QVariant& end, bool allDay) const;
    Q_INVOKABLE QString monthBadge(const QDateTime& date) const;
    Q_INVOKABLE QString dayOfMonth(const QDateTime& date) const;
    Q_INVOKABLE QString upcomingWhen(const QDateTime& date, bool hasTime, const QDateTime& now) const;
    // Less than 48 hours from now, a moment already past included.
    Q_INVOKABLE bool isSoon(const QDateTime& date, const QDateTime& now) const;
};

}  // namespace nimbra::app::reader
