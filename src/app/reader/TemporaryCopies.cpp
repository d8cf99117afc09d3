#include "reader/TemporaryCopies.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include "platform/Crypto.h"
#include "platform/Text.h"
#include "reader/AttachmentFiles.h"

namespace nimbra::app::reader {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view prefix = "Tandor-";

// A descriptor that locks the folder it opened for as long as it stays open; -1 when the
// folder is not a plain folder of this user or another run holds it.
int lockFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// "Tandor-" and a UUID: the names this app gives its folders, and no other.
bool isCopiesFolderName(std::string_view name) {
    return name.starts_with(prefix) && uuid::isValid(name.substr(prefix.size()));
}

}  // namespace

TemporaryCopies::TemporaryCopies(fs::path temporaryRoot) : root_(std::move(temporaryRoot)) {}

TemporaryCopies::~TemporaryCopies() { removeAll(); }

std::shared_ptr<TemporaryCopies> TemporaryCopies::shared() {
    static const std::shared_ptr<TemporaryCopies> copies = [] {
        const fs::path root = QDir::tempPath().toStdString();
        removeLeftovers(root);
        return std::make_shared<TemporaryCopies>(root);
    }();
    return copies;
}

std::optional<fs::path> TemporaryCopies::write(std::string_view filename, std::string_view bytes) {
    const std::lock_guard guard(mutex_);
    if (folder_.empty()) {
        const fs::path folder = root_ / (std::string(prefix) + text::asciiUpper(uuid::make()));
        if (::mkdir(folder.c_str(), 0700) != 0) return std::nullopt;
        lock_ = lockFolder(folder);
        if (lock_ < 0) {
            std::error_code ignored;
            fs::remove(folder, ignored);
            return std::nullopt;
        }
        folder_ = folder;
    }
    // A folder of its own keeps the attachment's name even when two share it.
    return AttachmentFiles::writeTemporaryCopy(folder_, filename, bytes);
}

void TemporaryCopies::removeAll() {
    const std::lock_guard guard(mutex_);
    if (folder_.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    ::close(lock_);
    lock_ = -1;
    folder_.clear();
}

void TemporaryCopies::removeLeftovers(const fs::path& temporaryRoot) {
    std::error_code error;
    for (fs::directory_iterator it(temporaryRoot, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isCopiesFolderName(name) || !it->is_directory(error) || it->is_symlink(error)) continue;
        const int fd = lockFolder(it->path());
        if (fd < 0) continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
        ::close(fd);
    }
}

}  // namespace nimbra::app::reader
