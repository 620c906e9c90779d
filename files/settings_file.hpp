// Reading a small settings file (config.json, practice.json, okno.json) safely, and keeping the
// learner's file aside, once, when it cannot be used, before the program writes its defaults
// over it. One reader and one keeper for every settings file. Any thread.
#pragma once

#include <cstdint>
#include <string>

// A settings file is a few hundred bytes; one larger than this is refused unread, since parsing
// tens of megabytes stalls the window for many seconds.
inline constexpr std::uint64_t SETTINGS_FILE_MAX_BYTES = 1024 * 1024;

enum class SettingsFileStatus {
    Missing,    // nothing at the path (nor a folder on the way to it)
    CannotOpen, // something is there but cannot be opened or read (permissions, a link loop)
    NotAFile,   // a folder, a pipe or a device: never read (a pipe would block the reader)
    TooLarge,   // over SETTINGS_FILE_MAX_BYTES
    Read,
};

struct SettingsFileText {
    SettingsFileStatus status = SettingsFileStatus::Missing;
    std::string text;
    std::string reason; // why, when CannotOpen (the system's words)
};

// The whole text of the file at `path`. The file is opened without waiting and its type checked
// on the open file, so whatever is put at the path the call returns at once.
SettingsFileText read_settings_file(const std::string& path);

// How a settings file that could not be used was kept.
struct KeptSettings {
    enum class Way {
        Copied,      // copied to `copy`
        AlreadyKept, // a copy with the same bytes was kept before: `copy`, none made again
        Moved,       // unreadable, so moved whole to `copy`: the next save cannot write over it
        NotKept,     // nothing could be kept: `reason`
    };
    Way way = Way::NotKept;
    std::string copy;
    std::string reason;
};

// Keeps the file at `path` beside it as "<path>.nieczytelny-<UTC time>" (a number added when
// that name is taken), never over another file. A file whose bytes a kept copy already holds is
// not copied again; a file that cannot be read is moved (renamed) instead of copied.
KeptSettings keep_unreadable_settings(const std::string& path, std::int64_t unix_seconds);

// Says what became of a settings file that could not be used, on the console (after `prefix`,
// such as "[Config] ") and in the window's notice row, after keeping it with the call above.
// `read` is what the reading found (Read: a text the caller could not use, said by the caller,
// as is a file over the size limit); one that cannot be opened or is not a regular file is said
// here. A missing file and one that is not a regular file are left where they are (there is
// nothing in them to lose); the rest are kept.
void set_aside_unusable_settings(const std::string& prefix, const std::string& path,
                                 const SettingsFileText& read, std::int64_t unix_seconds);

// The console line and the notice for `kept` (the notice has room for the file names only).
std::string kept_settings_line(const std::string& path, const KeptSettings& kept);
std::string kept_settings_notice(const std::string& path, const KeptSettings& kept);
