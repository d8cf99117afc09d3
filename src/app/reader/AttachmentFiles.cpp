#include "reader/AttachmentFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Crypto.h"
#include "platform/Text.h"

namespace nimbra::app::reader::AttachmentFiles {

namespace fs = std::filesystem;

std::string icon(std::string_view type) {
    if (type.rfind("image/", 0) == 0) return "photo";
    if (type == "application/pdf") return "doc.richtext";
    if (type.rfind("text/calendar", 0) == 0) return "calendar";
    if (type.find("zip") != std::string_view::npos || type.find("compressed") != std::string_view::npos)
        return "doc.zipper";
    return "doc";
}

namespace {

// Controls (C0, DEL, C1), white space and the line and paragraph separators.
bool foldsToSpace(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0xA0)) return true;
    switch (c) {
        case U' ': case 0x1680: case 0x180E: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200B;
    }
}

// Counted in characters as drawn, the dot included: accents on a letter add bytes, not width.
constexpr std::size_t longestExtension = 16;

}  // namespace

std::string extensionOf(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    const std::string_view extension = name.substr(dot);
    if (text::graphemeCount(extension) > longestExtension) return {};
    return std::string(extension);
}

std::string shownName(std::string_view filename) {
    std::u32string folded;
    bool gap = false;
    for (char32_t c : text::toUTF32(text::withoutBidiControls(text::repairUTF8(filename)))) {
        if (foldsToSpace(c)) {
            gap = !folded.empty();
            continue;
        }
        if (gap) folded += U' ';
        gap = false;
        folded += c;
    }
    return folded.empty() ? safeName(filename) : text::fromUTF32(folded);
}

std::string shortName(std::string_view shown, std::size_t graphemes) {
    if (text::graphemeCount(shown) <= graphemes) return std::string(shown);
    const std::string extension = extensionOf(shown);
    const std::size_t kept = graphemes > text::graphemeCount(extension) + 1 ? graphemes - text::graphemeCount(extension) - 1 : 1;
    return text::prefixGraphemes(shown.substr(0, shown.size() - extension.size()), kept) + "\u2026" + extension;
}

std::string safeName(std::string_view filename) {
    std::string name(filename);
    // Both separators count: a name from mail may carry either.
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // Direction controls would let "invoice" U+202E "fdp.exe" be saved looking like a PDF.
    std::string clean;
    for (char c : text::withoutBidiControls(text::repairUTF8(name)))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
    if (clean.empty() || clean.front() == '.' || clean == "..") return "attachment";
    // File systems limit a name to 255 bytes; the cap leaves room for the " 2" that a
    // taken name in Downloads gets.
    constexpr std::size_t maxBytes = 200;
    if (clean.size() > maxBytes) {
        // An extension that would take most of the room (a few letters under a pile of
        // accents) is cut with the rest.
        std::string extension = extensionOf(clean);
        if (extension.size() > maxBytes / 2) extension.clear();
        clean = text::prefixBytes(std::string_view(clean).substr(0, clean.size() - extension.size()),
                                  maxBytes - extension.size()) +
                extension;
    }
    return clean;
}

fs::path freePath(const fs::path& folder, const std::string& name) {
    fs::path candidate = folder / name;
    std::error_code error;
    const std::string extension = fs::path(name).extension().string();
    const std::string base = name.substr(0, name.size() - extension.size());
    for (int n = 2; fs::exists(fs::symlink_status(candidate, error)); ++n)
        candidate = folder / (base + " " + std::to_string(n) + extension);
    return candidate;
}

namespace {

// Creates the file (it must not exist yet) and writes every byte; no partial file stays.
// 0 when written, else the error number of what failed.
int writeNew(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno;
    std::size_t written = 0;
    int failure = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    return failure;
}

}  // namespace

std::optional<fs::path> writeTemporaryCopy(const fs::path& temporaryRoot, std::string_view filename,
                                           std::string_view bytes) {
    const fs::path folder = temporaryRoot / ("Tandor-" + text::asciiUpper(uuid::make()));
    if (::mkdir(folder.c_str(), 0700) != 0) return std::nullopt;
    const fs::path file = folder / safeName(filename);
    if (writeNew(file, bytes) != 0) return std::nullopt;
    return file;
}

SavedCopy saveCopy(const fs::path& folder, std::string_view filename, std::string_view bytes) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return {std::nullopt, error.message()};
    const std::string name = safeName(filename);
    // A name can be taken between the look and the write: try the next one then.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = freePath(folder, name);
        const int failure = writeNew(path, bytes);
        if (failure == 0) return {path, {}};
        if (failure != EEXIST) return {std::nullopt, std::generic_category().message(failure)};
    }
    return {std::nullopt, std::generic_category().message(EEXIST)};
}

}  // namespace nimbra::app::reader::AttachmentFiles
