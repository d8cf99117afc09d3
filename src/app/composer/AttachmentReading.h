#pragma once
// Reading a file chosen or dropped in the composer into an attachment.
#include <QString>
#include <optional>
#include <string>

#include "mime/OutgoingMessage.h"

namespace nimbra::app {

// The MIME type for a file name's extension, or "application/octet-stream" when the
// extension is unknown or missing.
std::string mimeTypeForFileName(const QString& fileName);

// The whole file as an attachment named by its cleaned last path component; none when
// it cannot be read.
std::optional<OutgoingAttachment> readAttachment(const QString& path);

}  // namespace nimbra::app
