// Standard MIDI Files: the writer of our own layout (format 0, 500 ticks per quarter note, one
// tick per millisecond) and a reader of format 0, 1 and 2 files. Pure functions over bytes plus
// thin file wrappers; safe to call from any thread, they touch no shared state.
#pragma once

#include "recorder/recorder.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Appends the variable-length quantity of `value`, most significant group first. A file's
// delta-times stay below 2^28 (four bytes); larger values take a fifth byte.
void write_vlq(std::vector<std::uint8_t>& out, std::uint32_t value);

// Reads a variable-length quantity at `pos` and moves `pos` past it. Groups beyond 32 bits are
// shifted out. Empty when the bytes end before its last byte (then `pos` is left unchanged).
std::optional<std::uint32_t> read_vlq(std::span<const std::uint8_t> bytes, std::size_t& pos);

// The whole file for `sequence`, which is in non-decreasing time order. A gap of 2^28 ms or
// more is written as several delta-times joined by empty text meta events (FF 01 00).
std::vector<std::uint8_t> midi_file_bytes(const std::vector<RecordedNote>& sequence);

// Writes the file for `sequence` to `path` through a temporary file in the same folder renamed
// over the target, so a failed save leaves an existing file as it was. A path that names a
// device or a pipe is written directly. True when the whole file was written and closed; on
// failure `reason` (when given) says why.
bool export_to_midi(const std::string& path, const std::vector<RecordedNote>& sequence,
                    std::string* reason = nullptr);

// Reads the notes of a Standard MIDI File held in memory. Format 0 and 2: the first track;
// format 1: every track, merged in time order (equal times keep track order, then file order).
// Times follow the division and tempo map, rounded to milliseconds; our own files give exactly
// one millisecond per tick. A malformed or truncated track ends where its last whole event
// ends. False, with `sequence` unchanged, when the data is not a MIDI file, holds no track, or a
// note time does not fit in 32-bit milliseconds. `cut_short`, when given, tells whether a track
// ended before its end-of-track event (a truncated or damaged file), so what loaded is partial.
bool parse_midi_file(std::span<const std::uint8_t> bytes, std::vector<RecordedNote>& sequence,
                     bool* cut_short = nullptr);

// Reads the file at `path` and parses it as parse_midi_file does. A file that cannot be opened
// or read gives "Nie udalo sie otworzyc pliku: " and the path on the error stream.
bool import_from_midi(const std::string& path, std::vector<RecordedNote>& sequence,
                      bool* cut_short = nullptr);
