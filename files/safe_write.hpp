// Replacing a file without leaving it half-written: the bytes go to a temporary file in the same
// folder, which is flushed, closed and renamed over the target. Any thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>

// What a path may name: any file, or (for files the program keeps by itself, where a device in
// their place would swallow the bytes) only a regular file or nothing yet.
enum class TargetKind { AnyFile, RegularFileOnly };

// A file written piece by piece that appears under its name only when complete. An existing
// file keeps its permission bits and is refused when the user may not write it; a symbolic link
// is followed, so the file it points to is replaced. A path that names a device or a pipe is
// written directly, since renaming over it would replace the device itself; it is opened without
// waiting, so a pipe nobody reads fails instead of hanging. After the first failure
// every call fails and error() says why; destroying the writer before commit() removes the
// temporary file. One thread at a time.
//
// In a folder the user may not create files in, an existing file the user may write is written in
// place instead, as a plain overwrite would (one line on the error stream says so): its old
// contents are cut off at the first write (or commit()) and cannot be brought back, so a failure or
// abandon() after that leaves the file short or empty rather than as it was.
class ReplacingFileWriter {
public:
    ReplacingFileWriter() = default;
    ~ReplacingFileWriter();
    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

    // Creates the temporary file beside `path` (or opens the device or pipe, or the file itself in
    // a read-only folder). RegularFileOnly refuses a device, a pipe or a folder at `path`.
    bool open(const std::string& path, TargetKind kind = TargetKind::AnyFile);
    bool append(std::span<const std::uint8_t> bytes);
    // Overwrites bytes already appended, `offset` bytes from the start: sizes known at the end.
    bool overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Flushes, closes and renames into place. On failure the target is as it was (unless written
    // in place).
    bool commit();
    // Closes and removes the temporary file; the target is untouched (unless written in place and
    // appended to already).
    void abandon();

    // "what: reason" of the first failure; empty while all went well.
    const std::string& error() const { return error_; }

private:
    enum class Mode { Replacing, Direct, InPlace };

    bool fail(const char* what, int err);
    bool fail(const char* what, const std::string& reason);
    // Opens the target without blocking and reads what it is; false after fail() when it cannot.
    bool openTarget(struct stat& opened);
    bool openDirect();
    bool openInPlace();
    bool cutOldContents();

    int fd_ = -1;
    Mode mode_ = Mode::Replacing;
    std::string target_;
    std::string temp_;       // the temporary file while it exists (Replacing only)
    bool truncated_ = false; // InPlace: the old contents are cut off
    bool failed_ = false;
    std::string error_;
};

// Writes `bytes` as the new contents of `path` with a ReplacingFileWriter. True when everything
// was written and closed; otherwise the target is as it was (but see writing in place above) and
// `reason` (when given) says why.
bool write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes,
                          std::string* reason = nullptr, TargetKind kind = TargetKind::AnyFile);
