/*
 * Creates, replaces, reads and removes files under owner-only modes. A replacement goes through
 * PendingFile: its constructor fills a temporary name beside the target, commit() renames it into
 * place, and the destructor removes what was not committed. writeAtomically() does both steps at
 * once. Failed writes throw with the system's error, while read() and removeInside() report none.
 */
#include "store/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/Crypto.h"

namespace fs = std::filesystem;

namespace nimbra::privatefiles {
namespace {

// Takes the reason from errno, so call it before anything else can change that.
[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Closes a descriptor on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

void createDirectories(const fs::path& directory) {
    fs::path path = directory.lexically_normal();
    // "/a/b/" has an empty last element; its parent path is "/a/b", the folder meant.
    if (!path.empty() && !path.has_filename()) path = path.parent_path();
    std::error_code ec;
    if (fs::is_directory(path, ec)) return;
    if (fs::exists(path, ec))
        throw fs::filesystem_error("cannot create directory", path,
                                   std::make_error_code(std::errc::not_a_directory));
    // The recursion stops at an existing folder, at the root, which is its own parent, or at a
    // relative name without a parent.
    if (path.has_parent_path() && path.parent_path() != path) createDirectories(path.parent_path());
    // EEXIST is let through because another process may create the folder in between; the check
    // below still rejects a plain file.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throwErrno("cannot create directory", path);
    if (!fs::is_directory(path, ec))
        throw fs::filesystem_error("cannot create directory", path,
                                   std::make_error_code(std::errc::not_a_directory));
}

PendingFile::PendingFile(fs::path target, std::string_view bytes, const std::optional<fs::path>& sameBytes)
    : target_(std::move(target)) {
    // Same folder as the target, so the rename stays within one file system; the random suffix
    // keeps two writers apart.
    temp_ = target_;
    temp_ += ".tmp-" + crypto::hex(crypto::randomBytes(6));
    if (sameBytes && ::link(sameBytes->c_str(), temp_.c_str()) == 0) {
        // Only the size is compared; that the contents match is the caller's promise.
        struct stat linked{};
        if (::stat(temp_.c_str(), &linked) == 0 && static_cast<std::size_t>(linked.st_size) == bytes.size()) return;
        ::unlink(temp_.c_str());  // not the file it was said to be: written instead
    }
    Descriptor out{::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0) throwErrno("cannot write file", temp_);
    // The destructor does not run when the constructor throws, so the temporary file is removed
    // here, with errno kept across the unlink.
    auto fail = [&] {
        int saved = errno;
        ::unlink(temp_.c_str());
        errno = saved;
        throwErrno("cannot write file", temp_);
    };
    std::size_t written = 0;
    // A write may take only part: of 100000 bytes, 65536 may go first and the remaining 34464 on
    // the next turn.
    while (written < bytes.size()) {
        ssize_t n = ::write(out.fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushed before any rename, so that the target's name does not reach disk ahead of its
    // contents.
    if (::fsync(out.fd) != 0) fail();
}

PendingFile::~PendingFile() {
    if (!committed_) ::unlink(temp_.c_str());
}

void PendingFile::commit() {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) throwErrno("cannot write file", target_);
    committed_ = true;
}

void writeAtomically(const fs::path& file, std::string_view bytes) {
    PendingFile pending(file, bytes);
    pending.commit();
}

void ensurePrivateFile(const fs::path& file) {
    // The mode given here applies only to a new file, hence the fchmod; without O_TRUNC, existing
    // contents stay.
    Descriptor fd{::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
    if (fd.fd < 0) throwErrno("cannot create file", file);
    ::fchmod(fd.fd, 0600);
}

bool isInside(const fs::path& file, const fs::path& folder) {
    fs::path f = file.lexically_normal();
    fs::path d = folder.lexically_normal();
    if (!f.is_absolute() || !d.is_absolute()) return false;
    // Whole path elements are compared, so "/s/mail2/x" is not inside "/s/mail". A folder written
    // "/s/mail/" ends in an empty element, which may be left over. The folder "/s/mail" is not
    // inside itself, as no element of the file remains.
    auto [fileEnd, folderEnd] = std::mismatch(f.begin(), f.end(), d.begin(), d.end());
    if (folderEnd != d.end() && !(std::next(folderEnd) == d.end() && folderEnd->empty())) return false;
    return fileEnd != f.end();
}

void removeInside(const fs::path& file, const fs::path& folder) {
    if (!isInside(file, folder)) return;
    std::error_code ec;
    fs::remove(file, ec);
}

std::optional<std::string> read(const fs::path& file) {
    Descriptor in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return std::nullopt;
    std::string out;
    // Sized from the start: a message file of tens of megabytes is never grown by doubling,
    // which would hold it three times over for a moment.
    struct stat info{};
    // The size is just a hint; the loop reads until the end of the file, whatever its length by
    // then.
    if (::fstat(in.fd, &info) == 0 && info.st_size > 0) out.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n == 0) return out;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;  // also a directory (EISDIR)
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace nimbra::privatefiles
