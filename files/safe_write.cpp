// Replacing a file through a temporary file and rename, or in place where the folder forbids that.
#include "files/safe_write.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* NOT_REGULAR = "to nie jest zwykly plik";

// Writes everything, at `offset` when given and else at the file position, across partial writes
// and interrupted calls; errno tells a failure.
bool write_all(int fd, std::span<const std::uint8_t> bytes,
               std::optional<std::uint64_t> offset = std::nullopt) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint8_t* from = bytes.data() + done;
        const std::size_t left = bytes.size() - done;
        const ssize_t n = offset ? ::pwrite(fd, from, left, static_cast<off_t>(*offset + done))
                                 : ::write(fd, from, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file a link points to, so that saving through a link updates the file and keeps the link.
std::string resolved_target(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string result(real);
    std::free(real);
    return result;
}

// Opened for writing without waiting for a reader (a pipe), then made blocking again for the
// writes; -1 with errno on failure.
int open_nonblocking(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

} // namespace

ReplacingFileWriter::~ReplacingFileWriter() {
    abandon();
}

bool ReplacingFileWriter::fail(const char* what, int err) {
    return fail(what, std::generic_category().message(err));
}

bool ReplacingFileWriter::fail(const char* what, const std::string& reason) {
    if (!failed_) {
        failed_ = true;
        error_ = std::string(what) + ": " + reason;
    }
    abandon();
    return false;
}

bool ReplacingFileWriter::open(const std::string& path, TargetKind kind) {
    if (fd_ >= 0 || failed_)
        return fail("open", EBUSY);
    target_ = resolved_target(path);
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        if (kind == TargetKind::RegularFileOnly)
            return fail("open", NOT_REGULAR);
        return openDirect();
    }
    // The rename needs only the folder's permission; a file the user may not write stays as a
    // plain open for writing would leave it.
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
        return fail("open", errno);

    mode_ = Mode::Replacing;
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = folder + ".sorvena-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter.fetch_add(1)) + ".tmp";
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const int err = errno;
        temp_.clear(); // never created: nothing to remove
        // A folder closed to new files but holding a file the user may write (checked above):
        // overwriting it is what any other program would do there.
        if (exists && (err == EACCES || err == EPERM))
            return openInPlace();
        return fail("open", err);
    }
    if (exists && ::fchmod(fd_, existing.st_mode & 07777) != 0)
        return fail("chmod", errno);
    return true;
}

bool ReplacingFileWriter::openTarget(struct stat& opened) {
    fd_ = open_nonblocking(target_);
    if (fd_ < 0 || ::fstat(fd_, &opened) != 0)
        return fail("open", errno);
    return true;
}

bool ReplacingFileWriter::openDirect() {
    // Non-blocking, so a pipe nobody reads fails at once instead of hanging the program; no
    // O_TRUNC, since the path may have become a regular file since it was looked at.
    struct stat opened {};
    if (!openTarget(opened))
        return false;
    if (S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode))
        return fail("open", "plik zmienil sie w trakcie otwierania");
    mode_ = Mode::Direct;
    return true;
}

bool ReplacingFileWriter::openInPlace() {
    // Not truncated yet: until the first bytes arrive, abandoning leaves the file as it was.
    struct stat opened {};
    if (!openTarget(opened))
        return false;
    if (!S_ISREG(opened.st_mode))
        return fail("open", NOT_REGULAR);
    mode_ = Mode::InPlace;
    truncated_ = false;
    std::cerr << "Folder tylko do odczytu: zapisuje plik bezposrednio: " << target_ << std::endl;
    return true;
}

bool ReplacingFileWriter::cutOldContents() {
    if (mode_ != Mode::InPlace || truncated_)
        return true;
    if (::ftruncate(fd_, 0) != 0)
        return fail("truncate", errno);
    truncated_ = true;
    return true;
}

bool ReplacingFileWriter::append(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0)
        return fail("write", EBADF);
    if (!cutOldContents())
        return false;
    return write_all(fd_, bytes) || fail("write", errno);
}

bool ReplacingFileWriter::overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (fd_ < 0)
        return fail("write", EBADF);
    if (!cutOldContents())
        return false;
    return write_all(fd_, bytes, offset) || fail("write", errno);
}

bool ReplacingFileWriter::commit() {
    if (fd_ < 0)
        return fail("close", EBADF);
    // A file committed with nothing appended is empty, as a replaced one would be.
    if (!cutOldContents())
        return false;
    // Devices and pipes need no sync; a full disk shows itself on a regular file's fsync at the
    // latest.
    if (mode_ != Mode::Direct && ::fsync(fd_) != 0)
        return fail("fsync", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return fail("close", errno);
    if (mode_ == Mode::Replacing && ::rename(temp_.c_str(), target_.c_str()) != 0)
        return fail("rename", errno);
    temp_.clear();
    return true;
}

void ReplacingFileWriter::abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes,
                          std::string* reason, TargetKind kind) {
    ReplacingFileWriter writer;
    if (writer.open(path, kind) && writer.append(bytes) && writer.commit())
        return true;
    if (reason != nullptr)
        *reason = writer.error();
    return false;
}
