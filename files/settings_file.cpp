// Settings files: read with a size limit, kept aside when unreadable.
#include "files/settings_file.hpp"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string utc_stamp(std::int64_t unix_seconds) {
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
}

} // namespace

SettingsFileText read_settings_file(const std::string& path) {
    SettingsFileText result;
    Fd in{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0)
        return result;
    struct stat st {};
    if (::fstat(in.fd, &st) != 0)
        return result;
    if (!S_ISREG(st.st_mode)) {
        result.status = SettingsFileStatus::NotAFile;
        return result;
    }
    if (static_cast<std::uint64_t>(st.st_size) > SETTINGS_FILE_MAX_BYTES) {
        result.status = SettingsFileStatus::TooLarge;
        return result;
    }
    // Read to the end, never past the limit, should the file grow meanwhile.
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SettingsFileText{};
        if (n == 0)
            break;
        result.text.append(buffer, static_cast<std::size_t>(n));
        if (result.text.size() > SETTINGS_FILE_MAX_BYTES) {
            result.text.clear();
            result.status = SettingsFileStatus::TooLarge;
            return result;
        }
    }
    result.status = SettingsFileStatus::Read;
    return result;
}

std::string keep_unreadable_settings(const std::string& path, std::int64_t unix_seconds,
                                     std::string& reason) {
    Fd in{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0) {
        reason = std::generic_category().message(errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "to nie jest zwykly plik";
        return {};
    }
    const std::string base = path + ".nieczytelny-" + utc_stamp(unix_seconds);
    std::string copy;
    Fd out;
    for (int n = 1; n <= 100 && out.fd < 0; ++n) {
        copy = n == 1 ? base : base + "-" + std::to_string(n);
        out.fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out.fd < 0 && errno != EEXIST)
            break;
    }
    if (out.fd < 0) {
        reason = std::generic_category().message(errno);
        return {};
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            break;
        if (n < 0 || !write_all(out.fd, buffer, static_cast<std::size_t>(n))) {
            reason = std::generic_category().message(errno);
            ::unlink(copy.c_str());
            return {};
        }
    }
    const bool synced = ::fsync(out.fd) == 0;
    const int sync_error = errno;
    const int fd = out.fd;
    out.fd = -1;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        reason = std::generic_category().message(synced ? errno : sync_error);
        ::unlink(copy.c_str());
        return {};
    }
    return copy;
}

std::string kept_settings_line(const std::string& path, const std::string& copy) {
    return "Nieczytelny plik " + path + " zachowano jako " + copy;
}

std::string kept_settings_notice(const std::string& path, const std::string& copy) {
    const auto name = [](const std::string& p) { return p.substr(p.rfind('/') + 1); };
    return "Nieczytelny plik " + name(path) + " zachowano jako " + name(copy) + " (obok niego)";
}
