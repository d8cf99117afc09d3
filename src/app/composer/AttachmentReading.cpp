#include "composer/AttachmentReading.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include "reader/AttachmentFiles.h"

namespace nimbra::app {

std::string mimeTypeForFileName(const QString& fileName) {
    // By the extension alone: whole-name patterns ("README", "Makefile") do not count.
    const QString extension = QFileInfo(fileName).suffix();
    if (extension.isEmpty()) return "application/octet-stream";
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return "application/octet-stream";
    return type.name().toStdString();
}

std::optional<OutgoingAttachment> readAttachment(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    // The name travels in the message headers and may later become a file name on the
    // recipient's side: no separators or control characters.
    const std::string name = reader::AttachmentFiles::safeName(QFileInfo(path).fileName().toStdString());
    return OutgoingAttachment(name, mimeTypeForFileName(QString::fromStdString(name)), bytes.toStdString());
}

}  // namespace nimbra::app
