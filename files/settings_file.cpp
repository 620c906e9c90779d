// Settings files: read with a size limit, kept aside once when unusable.
#include "files/settings_file.hpp"

#include "ui/notices.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// Closes a descriptor when it goes.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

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

// Up to `size` bytes, fewer only at the end of the file; -1 on an error.
ssize_t read_full(int fd, char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

std::string utc_stamp(std::int64_t unix_seconds) {
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Whether the open file `in` (read from its start) holds the same bytes as the file at `other`.
bool same_bytes(int in, const struct stat& in_st, const std::string& other) {
    Fd theirs{::open(other.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW)};
    struct stat st {};
    if (theirs.fd < 0 || ::fstat(theirs.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != in_st.st_size || ::lseek(in, 0, SEEK_SET) != 0)
        return false;
    char mine[16384];
    char copy[16384];
    for (;;) {
        const ssize_t a = read_full(in, mine, sizeof mine);
        const ssize_t b = read_full(theirs.fd, copy, sizeof copy);
        if (a < 0 || a != b)
            return false;
        if (a == 0)
            return true;
        if (std::memcmp(mine, copy, static_cast<std::size_t>(a)) != 0)
            return false;
    }
}

// A copy kept before that holds the bytes of the open file `in`, or empty.
std::string earlier_copy(int in, const struct stat& in_st, const std::string& path) {
    const std::string folder = folder_of(path);
    const std::string prefix = name_of(path) + ".nieczytelny-";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.starts_with(prefix) && same_bytes(in, in_st, folder + "/" + name)) {
            found = folder + "/" + name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The first free "<path>.nieczytelny-<stamp>[-n]", created empty and open for writing.
std::string create_copy(const std::string& path, std::int64_t unix_seconds, Fd& out) {
    const std::string base = path + ".nieczytelny-" + utc_stamp(unix_seconds);
    for (int n = 1; n <= 100; ++n) {
        const std::string copy = n == 1 ? base : base + "-" + std::to_string(n);
        out.fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out.fd >= 0)
            return copy;
        if (errno != EEXIST)
            break;
    }
    return {};
}

// Renames `path` to the first free name as create_copy chooses it, never over another file.
KeptSettings move_aside(const std::string& path, std::int64_t unix_seconds) {
    KeptSettings kept;
    const std::string base = path + ".nieczytelny-" + utc_stamp(unix_seconds);
    for (int n = 1; n <= 100; ++n) {
        const std::string copy = n == 1 ? base : base + "-" + std::to_string(n);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, copy.c_str(), RENAME_NOREPLACE) == 0) {
            kept.way = KeptSettings::Way::Moved;
            kept.copy = copy;
            return kept;
        }
        if (errno != EEXIST)
            break;
    }
    kept.reason = errno_text(errno);
    return kept;
}

// Copies the open file `in` to a fresh name beside `path`.
KeptSettings copy_aside(int in, const std::string& path, std::int64_t unix_seconds) {
    KeptSettings kept;
    Fd out;
    const std::string copy = create_copy(path, unix_seconds, out);
    if (copy.empty() || ::lseek(in, 0, SEEK_SET) != 0) {
        kept.reason = errno_text(errno);
        return kept;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read_full(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 || !write_all(out.fd, buffer, static_cast<std::size_t>(n))) {
            kept.reason = errno_text(errno);
            ::unlink(copy.c_str());
            return kept;
        }
    }
    const bool synced = ::fsync(out.fd) == 0;
    const int sync_error = errno;
    const int fd = std::exchange(out.fd, -1);
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        kept.reason = errno_text(synced ? errno : sync_error);
        ::unlink(copy.c_str());
        return kept;
    }
    kept.way = KeptSettings::Way::Copied;
    kept.copy = copy;
    return kept;
}

} // namespace

SettingsFileText read_settings_file(const std::string& path) {
    SettingsFileText result;
    Fd in{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0) {
        // A file where a folder of the path should be leaves nothing at the path either.
        if (errno != ENOENT && errno != ENOTDIR) {
            result.status = SettingsFileStatus::CannotOpen;
            result.reason = errno_text(errno);
        }
        return result;
    }
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) {
        result.status = SettingsFileStatus::CannotOpen;
        result.reason = errno_text(errno);
        return result;
    }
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
        if (n < 0) {
            result.text.clear();
            result.status = SettingsFileStatus::CannotOpen;
            result.reason = errno_text(errno);
            return result;
        }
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

KeptSettings keep_unreadable_settings(const std::string& path, std::int64_t unix_seconds) {
    Fd in{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat st {};
    if (in.fd < 0) {
        // Nothing can be copied out of it, so it goes aside whole; a save can then never write
        // over it.
        if (errno != ENOENT && errno != ENOTDIR)
            return move_aside(path, unix_seconds);
        return KeptSettings{KeptSettings::Way::NotKept, {}, errno_text(errno)};
    }
    if (::fstat(in.fd, &st) != 0)
        return KeptSettings{KeptSettings::Way::NotKept, {}, errno_text(errno)};
    if (!S_ISREG(st.st_mode))
        return KeptSettings{KeptSettings::Way::NotKept, {}, "to nie jest zwykly plik"};
    // Started again with the same broken file: its copy is there already.
    if (const std::string earlier = earlier_copy(in.fd, st, path); !earlier.empty())
        return KeptSettings{KeptSettings::Way::AlreadyKept, earlier, {}};
    return copy_aside(in.fd, path, unix_seconds);
}

std::string kept_settings_line(const std::string& path, const KeptSettings& kept) {
    switch (kept.way) {
    case KeptSettings::Way::Copied:
        return "Nieczytelny plik " + path + " zachowano jako " + kept.copy;
    case KeptSettings::Way::AlreadyKept:
        return "Nieczytelny plik " + path + " zachowano juz wczesniej jako " + kept.copy +
               " (nie kopiuje go ponownie)";
    case KeptSettings::Way::Moved:
        return "Nieczytelny plik " + path + " przeniesiono do " + kept.copy +
               ", aby zapis go nie nadpisal";
    case KeptSettings::Way::NotKept:
        break;
    }
    return "Nie udalo sie zachowac kopii nieczytelnego pliku " + path + ": " + kept.reason;
}

std::string kept_settings_notice(const std::string& path, const KeptSettings& kept) {
    const std::string name = name_of(path);
    switch (kept.way) {
    case KeptSettings::Way::Copied:
        return "Nieczytelny plik " + name + " zachowano jako " + name_of(kept.copy) +
               " (obok niego)";
    case KeptSettings::Way::AlreadyKept:
        return "Nieczytelny plik " + name +
               ", jego kopia jest już obok niego: " + name_of(kept.copy);
    case KeptSettings::Way::Moved:
        return "Nieczytelny plik " + name + " przeniesiono do " + name_of(kept.copy) +
               " (obok niego)";
    case KeptSettings::Way::NotKept:
        break;
    }
    return "Nie udało się zachować kopii pliku " + name + ": " + kept.reason;
}

void set_aside_unusable_settings(const std::string& prefix, const std::string& path,
                                 const SettingsFileText& read, std::int64_t unix_seconds) {
    switch (read.status) {
    case SettingsFileStatus::Missing:
        return;
    case SettingsFileStatus::NotAFile:
        // A folder or a pipe holds no settings to lose, and a pipe must never be read.
        std::cerr << prefix << "Plik " << path
                  << " nie jest zwyklym plikiem (folder, potok lub urzadzenie), pomijam go. "
                     "Uzywam ustawien domyslnych."
                  << std::endl;
        post_notice(NoticeKind::Failure, "Plik " + name_of(path) +
                                             " nie jest zwykłym plikiem, pominięto go; "
                                             "ustawienia domyślne");
        return;
    case SettingsFileStatus::CannotOpen:
        std::cerr << prefix << "Nie mozna odczytac pliku " << path << ": " << read.reason
                  << ". Uzywam ustawien domyslnych." << std::endl;
        break;
    case SettingsFileStatus::TooLarge:
    case SettingsFileStatus::Read:
        break;
    }
    const KeptSettings kept = keep_unreadable_settings(path, unix_seconds);
    std::cerr << prefix << kept_settings_line(path, kept) << std::endl;
    if (read.status != SettingsFileStatus::CannotOpen) {
        post_notice(NoticeKind::Failure, kept_settings_notice(path, kept));
        return;
    }
    // The reason is on the console; the row has room for the names.
    const std::string why = "Nie można odczytać pliku " + name_of(path);
    post_notice(NoticeKind::Failure, kept.way == KeptSettings::Way::Moved
                                         ? why + ", przeniesiono go do " + name_of(kept.copy)
                                         : why + " (" + read.reason + ")");
}
