// Reading a small settings file (config.json, practice.json) safely, and keeping a copy of one
// that could not be read before the program writes its defaults over it. Any thread.
#pragma once

#include <cstdint>
#include <string>

// A settings file is a few hundred bytes; one larger than this is refused unread, since parsing
// tens of megabytes stalls the window for many seconds.
inline constexpr std::uint64_t SETTINGS_FILE_MAX_BYTES = 1024 * 1024;

enum class SettingsFileStatus {
    Missing,  // nothing at the path, or it cannot be opened
    NotAFile, // a folder, a pipe or a device: never read (a pipe would block the reader)
    TooLarge, // over SETTINGS_FILE_MAX_BYTES
    Read,
};

struct SettingsFileText {
    SettingsFileStatus status = SettingsFileStatus::Missing;
    std::string text;
};

// The whole text of the file at `path`. The file is opened without waiting and its type checked
// on the open file, so whatever is put at the path the call returns at once.
SettingsFileText read_settings_file(const std::string& path);

// Copies the file at `path` to "<path>.nieczytelny-<UTC time>" beside it (a number added when
// that name is taken), never over another file. The copy's path, or empty and `reason`.
std::string keep_unreadable_settings(const std::string& path, std::int64_t unix_seconds,
                                     std::string& reason);

// The console line after the copy above, with both paths.
std::string kept_settings_line(const std::string& path, const std::string& copy);
// The same for the window's notice row, which has room for the file names only.
std::string kept_settings_notice(const std::string& path, const std::string& copy);
