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

// The name as a chip, a tooltip or a toast shows it, on one line: without direction
// controls, and with every run of controls, line and paragraph separators and white space
// (tabs, wide spaces) folded to one space, trimmed; so a line break or a long gap cannot
// push the real extension out of sight. "attachment" when nothing is left.
std::string shownName(std::string_view filename);

// The extension of a name, from its last dot ("report.pdf .exe" gives ".exe"); empty when
// there is none, the dot begins the name, or what follows it is too long to be one (more
// than 16 characters as drawn, however many accents they carry).
std::string extensionOf(std::string_view name);

// A shown name of more than `graphemes` characters cut in its middle: its beginning, "…"
// and its extension, so a message that names it still has room to say where it went.
std::string shortName(std::string_view shown, std::size_t graphemes);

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
