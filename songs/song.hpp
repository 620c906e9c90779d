// A song as a list of chord changes, and its readers: ChordPro, plain chord charts, MusicXML
// (and compressed .mxl), MIDI files. Pure functions over text and bytes plus a file wrapper;
// any thread.
#pragma once

#include "theory/chord_symbol.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ChordChange {
    int bar = 1;         // from 1
    double beat = 1;     // from 1; a change between beats has a fraction
    double length = 0;   // in beats
    std::string written; // the symbol as the chart writes it
    ChordSymbol chord;   // what it reads as (Unknown when not understood)
};

struct TimeSignature {
    int beats = 4;
    int beat_type = 4;
    bool operator==(const TimeSignature&) const = default;
};

struct Song {
    std::string title;
    std::string subtitle;
    std::string key;                   // as the file writes it ("Eb", "Es-dur", "c-moll")
    std::optional<TimeSignature> time; // when the file gives it
    std::optional<double> tempo;       // quarter notes a minute, when the file gives it
    int capo = 0;
    // False when the chart places its chords in lyrics only: then each change is numbered a bar
    // of its own and the song has no beats to play in tempo.
    bool timed = true;
    std::vector<ChordChange> changes;
    // What the reader met and passed over, each named once ("directive: x_color").
    std::vector<std::string> ignored;
};

enum class SongFormat { ChordPro, Chart, MusicXml, CompressedMusicXml, Midi };

// By the file name's extension, case ignored: .cho .chordpro .chopro .crd .pro; .txt .chart;
// .musicxml .xml; .mxl; .mid .midi .kar. Nothing for any other name.
std::optional<SongFormat> song_format_for(std::string_view path);

// Files larger than this are refused before they are read.
inline constexpr std::uintmax_t SONG_FILE_LIMIT = 16u * 1024 * 1024;
// What an .mxl's score may unpack to.
inline constexpr std::uintmax_t MXL_UNPACKED_LIMIT = 32u * 1024 * 1024;

// The readers. Each fills `song` and returns true, or returns false with `reason` saying why
// (in the console's Polish ASCII) and `song` as it was. A symbol not understood is kept as
// written, its chord Unknown. Polish naming reads "B" and "H" as the Polish names do.
bool read_chordpro(std::string_view text, Song& song, std::string& reason,
                   NoteNaming naming = NoteNaming::International);
bool read_chord_chart(std::string_view text, Song& song, std::string& reason,
                      NoteNaming naming = NoteNaming::International);
bool read_musicxml(std::string_view xml, Song& song, std::string& reason,
                   NoteNaming naming = NoteNaming::International);
bool read_mxl(std::span<const std::uint8_t> bytes, Song& song, std::string& reason,
              NoteNaming naming = NoteNaming::International);
bool read_midi_song(std::span<const std::uint8_t> bytes, Song& song, std::string& reason,
                    NoteNaming naming = NoteNaming::International);

// Reads the file at `path` in the format its name gives (a name the formats do not know is
// read as a plain chart). Refuses a missing file, a folder, a file over SONG_FILE_LIMIT, and a
// file that holds no chord.
bool read_song_file(const std::string& path, Song& song, std::string& reason,
                    NoteNaming naming = NoteNaming::International);

// The changes whose symbols were not understood.
int unknown_changes(const Song& song);

// "3.1 C7#9 C E Bb D#": bar and beat, the symbol as written, the tones that must sound (or "?"
// for a symbol not understood, "-" for no chord); a beat between beats as "2.5".
std::string chart_line(const ChordChange& change);

// Every change's chart_line, then "# zmiany <changes> nieznane <not understood>".
std::string chart_listing(const Song& song);

// What the console says besides the listing, each thing once: what the reader passed over
// ("Pominieto: directive: x_color") and each symbol not understood with the first bar it is in
// ("Nieznany akord: Xyz (takt 3)").
std::string chart_remarks(const Song& song);
