// The song model's common parts: the format by name, the file wrapper and the chart listing.
#include "songs/song.hpp"

#include "songs/song_text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

// Returns a view into the caller's text, so the result lives no longer than that text does. The
// cast to unsigned char matters: isspace on a negative char, such as a byte of a UTF-8 letter, is
// undefined behaviour.
std::string_view trim_text(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Each line is a view into `text`. Blank lines inside the text are kept, so an index still gives
// the line's place: "a\r\n\nb" yields "a", "" and "b".
std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n' && text[at] != '\r')
            continue;
        lines.push_back(text.substr(start, at - start));
        // "\r\n" counts as one line end. Without this step its '\n' would add an empty line of its
        // own.
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    // Text that ends with a line end leaves `start` at the size, so no empty last line is added.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string_view> text_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && text[at] != ' ' && text[at] != '\t')
            ++at;
        // Trailing blanks bring the loop here with nothing after them; the test keeps an empty
        // word out of the result.
        if (at > start)
            words.push_back(text.substr(start, at - start));
    }
    return words;
}

ChordChange make_change(int bar, double beat, double length, std::string_view written,
                        NoteNaming naming) {
    ChordChange change;
    change.bar = bar;
    change.beat = beat;
    change.length = length;
    // The view is copied into a string, so the change may outlive the text it was read from.
    change.written = std::string(written);
    change.chord = parse_chord_symbol(written, naming);
    return change;
}

// The search keeps the order of first meeting, which chart_remarks then prints.
void name_ignored(Song& song, const std::string& what) {
    if (std::find(song.ignored.begin(), song.ignored.end(), what) == song.ignored.end())
        song.ignored.push_back(what);
}

namespace {

// The number must fill the whole text: from_chars skips no leading blanks, so callers trim first,
// and "4x" or a value too large for an int gives nothing. A minus sign is accepted, which leaves
// range checks to the caller.
std::optional<int> whole_number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

// Blanks around either number are allowed, so " 6 / 8 " reads as 6/8. Only the first slash splits;
// in "3/4/4" the second part is "4/4", which whole_number refuses.
std::optional<TimeSignature> parse_time_signature(std::string_view text) {
    text = trim_text(text);
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::optional<int> beats = whole_number(trim_text(text.substr(0, slash)));
    const std::optional<int> unit = whole_number(trim_text(text.substr(slash + 1)));
    // n & (n - 1) clears the lowest set bit, so it is zero just for powers of two: 8 & 7 is 0,
    // while 6 & 5 is 4. Zero would pass that test as well, hence the lower bound checked before
    // it.
    if (!beats || !unit || *beats < 1 || *beats > 64 || *unit < 1 || *unit > 64 ||
        (*unit & (*unit - 1)) != 0)
        return std::nullopt;
    return TimeSignature{*beats, *unit};
}

// Measures the leading run of digits and points first and lets from_chars see no more than that,
// so signs and exponents are refused. "96.5 BPM" has a run of 4, gives 96.5, and leaves "bpm" once
// trimmed and lowered.
std::optional<double> parse_tempo(std::string_view text) {
    text = trim_text(text);
    std::size_t digits = 0;
    while (digits < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[digits])) || text[digits] == '.'))
        ++digits;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
    // from_chars stops at a second point, so "1.2.3" ends short of the run and is refused.
    if (digits == 0 || error != std::errc{} || end != text.data() + digits)
        return std::nullopt;
    const std::string rest = lower_ascii(trim_text(text.substr(digits)));
    if (!rest.empty() && rest != "bpm")
        return std::nullopt;
    if (!(value >= 1 && value <= 1000))
        return std::nullopt;
    return value;
}

std::optional<SongFormat> song_format_for(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "songs.v2/tune" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    const std::string extension = lower_ascii(path.substr(dot + 1));
    for (const char* name : {"cho", "chordpro", "chopro", "crd", "pro"})
        if (extension == name)
            return SongFormat::ChordPro;
    if (extension == "txt" || extension == "chart")
        return SongFormat::Chart;
    if (extension == "musicxml" || extension == "xml")
        return SongFormat::MusicXml;
    if (extension == "mxl")
        return SongFormat::CompressedMusicXml;
    if (extension == "mid" || extension == "midi" || extension == "kar")
        return SongFormat::Midi;
    return std::nullopt;
}

// Runs the cheap checks on the path first, then loads the bytes, then hands them to the reader its
// name selects. Each refusal made here sets its own `reason`; a reader's refusal passes on the
// reader's.
bool read_song_file(const std::string& path, Song& song, std::string& reason, NoteNaming naming) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code overload reports a failure instead of throwing, and a missing path comes back
    // as a status that does not exist.
    const fs::file_status status = fs::status(path, error);
    if (path.empty() || !fs::exists(status)) {
        reason = "nie ma takiego pliku";
        return false;
    }
    if (fs::is_directory(status)) {
        reason = "to jest folder, nie plik";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        reason = "to nie jest zwykly plik";
        return false;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        reason = "nie udalo sie odczytac pliku";
        return false;
    }
    // Checked before the buffer is made, so the limit also bounds the memory taken below.
    if (size > SONG_FILE_LIMIT) {
        reason = "plik za duzy (ponad 16 MB)";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::string bytes;
    if (file) {
        bytes.resize(static_cast<std::size_t>(size));
        file.read(bytes.data(), static_cast<std::streamsize>(size));
        // Should the file have shrunk since its size was taken, fewer bytes arrive, and the buffer
        // is cut to what was read.
        bytes.resize(static_cast<std::size_t>(file.gcount()));
    }
    // A short read sets the end-of-file and fail bits together, so end of file is let through. A
    // file that did not open has the fail bit alone and is refused.
    if (!file && !file.eof()) {
        reason = "nie udalo sie odczytac pliku";
        return false;
    }
    // Whitespace alone counts as empty.
    if (trim_text(bytes).empty()) {
        reason = "plik jest pusty";
        return false;
    }
    // The binary readers get the same bytes through this span without a copy, so `bytes` must
    // outlive the call.
    const std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            bytes.size());
    // Reading goes into a fresh Song, moved to the caller's only on success. A reader that fails
    // halfway leaves the caller's song untouched, and nothing of an earlier song mixes with the
    // new one.
    Song read;
    bool ok = false;
    switch (song_format_for(path).value_or(SongFormat::Chart)) {
    case SongFormat::ChordPro:
        ok = read_chordpro(bytes, read, reason, naming);
        break;
    case SongFormat::Chart:
        ok = read_chord_chart(bytes, read, reason, naming);
        break;
    case SongFormat::MusicXml:
        ok = read_musicxml(bytes, read, reason, naming);
        break;
    case SongFormat::CompressedMusicXml:
        ok = read_mxl(raw, read, reason, naming);
        break;
    case SongFormat::Midi:
        ok = read_midi_song(raw, read, reason, naming);
        break;
    }
    if (!ok)
        return false;
    song = std::move(read);
    return true;
}

// Counts changes, not distinct symbols: the same unknown symbol in two bars counts twice here,
// though chart_remarks names it once.
int unknown_changes(const Song& song) {
    return static_cast<int>(
        std::count_if(song.changes.begin(), song.changes.end(), [](const ChordChange& change) {
            return change.chord.status == ChordSymbolStatus::Unknown;
        }));
}

namespace {

// Rounds to hundredths and drops needless zeros: 3 gives "3", 2.5 goes through "2.50" to "2.5",
// and 1.3333 gives "1.33".
std::string beat_text(double beat) {
    const double rounded = std::round(beat * 100) / 100;
    // Tested after the rounding, so 2.999 becomes 3 and prints as "3".
    if (std::abs(rounded - std::round(rounded)) < 1e-9)
        return std::to_string(static_cast<long long>(std::llround(rounded)));
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", rounded);
    std::string result = text;
    // The loop cannot reach the point: whole values have returned above, so one of the two
    // decimals is not zero.
    while (result.back() == '0')
        result.pop_back();
    return result;
}

} // namespace

std::string chart_line(const ChordChange& change) {
    std::string line =
        std::to_string(change.bar) + "." + beat_text(change.beat) + " " + change.written;
    switch (change.chord.status) {
    case ChordSymbolStatus::Unknown:
        return line + " ?";
    case ChordSymbolStatus::NoChord:
        return line + " -";
    case ChordSymbolStatus::Chord:
        break;
    }
    // Tones print in International names whatever naming the symbol was read with, so the written
    // symbol and its tones may follow different conventions.
    for (const SpelledNote& note : chord_symbol_notes(change.chord, ToneSelection::Required))
        line += " " + note_name(note, NoteNaming::International);
    return line;
}

// A song without changes still gets the closing count line, "# zmiany 0 nieznane 0".
std::string chart_listing(const Song& song) {
    std::string listing;
    for (const ChordChange& change : song.changes)
        listing += chart_line(change) + "\n";
    listing += "# zmiany " + std::to_string(song.changes.size()) + " nieznane " +
               std::to_string(unknown_changes(song)) + "\n";
    return listing;
}

std::string chart_remarks(const Song& song) {
    std::string remarks;
    for (const std::string& ignored : song.ignored)
        remarks += "Pominieto: " + ignored + "\n";
    // Views into the strings of song.changes, which stay in place while this function runs.
    std::vector<std::string_view> named;
    for (const ChordChange& change : song.changes) {
        // Symbols are compared exactly as written, so two spellings get two remarks. Going through
        // the changes in order makes the bar printed the first one.
        if (change.chord.status != ChordSymbolStatus::Unknown ||
            std::find(named.begin(), named.end(), change.written) != named.end())
            continue;
        named.push_back(change.written);
        remarks +=
            "Nieznany akord: " + change.written + " (takt " + std::to_string(change.bar) + ")\n";
    }
    return remarks;
}
