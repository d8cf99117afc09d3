#pragma once
// Files the store writes are private to the user: folders 0700, files 0600, and every
// file is written aside and renamed into place, so a reader never sees half of it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra::privatefiles {

// Creates the folder and any missing parent with mode 0700; an existing folder is kept
// as it is. Throws std::filesystem::filesystem_error (also when the path is a file).
void createDirectories(const std::filesystem::path& directory);

// Writes the bytes to a temporary file (0600) beside the target, flushes it to disk and
// renames it over the target. Throws std::filesystem::filesystem_error.
void writeAtomically(const std::filesystem::path& file, std::string_view bytes);

// A file written aside (0600, flushed to disk) that takes its place only on commit(); one
// never committed is removed. Lets a caller put a file in place at the moment it chooses,
// e.g. while holding a lock, without writing the bytes then.
class PendingFile {
public:
    // Throws std::filesystem::filesystem_error. When `sameBytes` names a file that holds
    // these very bytes, the target becomes another name of that file (a hard link: one
    // file on disk); where no link can be made, the bytes are written.
    PendingFile(std::filesystem::path target, std::string_view bytes,
                const std::optional<std::filesystem::path>& sameBytes = std::nullopt);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Renames the file over its target. Throws std::filesystem::filesystem_error.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    bool committed_ = false;
};

// Creates an empty file with mode 0600 when none exists; tightens an existing one to 0600.
void ensurePrivateFile(const std::filesystem::path& file);

// Whether the path names something inside the folder (compared lexically, after
// normalising "." and ".."). The store removes only files inside its own folders.
bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder);

// Removes the file when it lies inside the folder; failures are ignored.
void removeInside(const std::filesystem::path& file, const std::filesystem::path& folder);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read(const std::filesystem::path& file);

}  // namespace nimbra::privatefiles
