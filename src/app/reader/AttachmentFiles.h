#pragma once
// Where attachments go on disk when the user opens or saves one: a cleaned file name,
// a private temporary folder for copies to open, and a free name in the folder a copy is
// kept in (Downloads).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra::app::reader::AttachmentFiles {

// The symbol of a MIME type's chip (exact, case-sensitive tests).
std::string icon(std::string_view mimeType);

// The name to use on disk: the last path component of the stored name, with control
// characters and separators removed; "attachment" when that leaves nothing, begins with
// a dot or is a relative-path word. Long names are cut to 200 bytes at a character
// boundary, keeping a short extension.
std::string safeName(std::string_view filename);

// The first free path for `name` in `folder`: the name itself, else "base 2.ext",
// "base 3.ext" and so on (only the last extension is split off).
std::filesystem::path freePath(const std::filesystem::path& folder, const std::string& name);

// Writes the bytes into a new private folder (0700) named "Tandor-" and a UUID inside
// `temporaryRoot`, as a 0600 file; the path written, or none when writing failed.
std::optional<std::filesystem::path> writeTemporaryCopy(const std::filesystem::path& temporaryRoot,
                                                        std::string_view filename, std::string_view bytes);

// A copy kept in a folder: where it went, or the system's reason why it could not be
// written there ("No space left on device").
struct SavedCopy {
    std::optional<std::filesystem::path> path;
    std::string reason;
};

// Writes the bytes under the first free name in `folder` (never over a file), making the
// folder first when it is missing.
SavedCopy saveCopy(const std::filesystem::path& folder, std::string_view filename, std::string_view bytes);

}  // namespace nimbra::app::reader::AttachmentFiles
