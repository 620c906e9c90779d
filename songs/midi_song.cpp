// MIDI files as charts: chord names in text, marker, lyric or cue events, the XF chord meta
// events of arranger keyboards, or, with neither, the chords recognised from the notes beat by
// beat. Its own walk over the events, since the player's reader keeps only notes.
#include "files/midi_file.hpp"
#include "songs/song.hpp"
#include "songs/song_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace {

// Beats recognised from notes at most: a file of days of silence stays quick to read.
constexpr std::uint64_t MAX_RECOGNISED_BEATS = 100000;

// One text-like meta event as read_track finds it. The bytes stay raw here; trimming, bracket
// removal and the test for chord names are left to named_chords.
struct TextEvent {
    std::uint64_t tick;
    int type; // 1 text, 5 lyric, 6 marker, 7 cue
    std::string text;
};

// The chord is already in chart spelling, "?" included, so read_midi_song hands it to make_change
// just like a chord found in text.
struct XfChord {
    std::uint64_t tick;
    std::string written;
};

// A sounding note in absolute ticks. The end is exclusive: recognised_chords drops the note for a
// beat that starts exactly at its end.
struct NoteSpan {
    std::uint64_t start;
    std::uint64_t end;
    int note;
};

struct Meter {
    std::uint64_t tick;
    TimeSignature time;
};

// What the tracks yield together. One object is passed from track to track, so a list follows
// track order first and time second; named_chords, recognised_chords and BarMap therefore sort
// what they use.
struct MidiContent {
    // At least 1 once the header is read, since beat and bar lengths are multiples of it and are
    // divided by.
    int ticks_per_quarter = 480;
    std::vector<TextEvent> texts;
    std::vector<XfChord> xf_chords;
    std::vector<NoteSpan> notes;
    std::vector<Meter> meters;
    // The first usable tempo met while reading; later tempo changes do not replace it.
    std::optional<double> tempo;
    std::string title;
};

// Reads size bytes, at most 4, most significant first: 07 A1 20 gives 500000. There is no bounds
// check, so the caller must have made sure that at + size fits.
std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// The XF chord's root: the high nibble its accidental (3 natural), the low one its letter
// (1 C .. 7 B).
std::optional<SpelledNote> xf_note(std::uint8_t byte) {
    // For example 0x23 has low nibble 3, so letter 2 (E), and high nibble 2, so alter -1: E flat.
    // A low nibble of 0 gives -1 and is refused below.
    const int letter = (byte & 0x0F) - 1;
    const int alter = (byte >> 4) - 3;
    if (letter < 0 || letter > 6 || alter < -2 || alter > 2)
        return std::nullopt;
    return SpelledNote{letter, alter};
}

// The XF chord types 0..33 as chart suffixes ("1+8", a root and its octave, has none).
constexpr std::array<const char*, 34> XF_SUFFIXES = {
    "",     "6",      "maj7",  "maj7#11", "add9", "maj9", "6/9",   "aug",   "m",
    "m6",   "m7",     "m7b5",  "madd9",   "m9",   "m11",  "mmaj7", "mmaj9", "dim",
    "dim7", "7",      "7sus4", "7b5",     "9",    "7#11", "13",    "7b9",   "7b13",
    "7#9",  "maj7#5", "7#5",   nullptr,   "5",    "sus4", "sus2",
};

std::string xf_written(std::span<const std::uint8_t> data) {
    // Tested before the root, because a no-chord event needs no valid root, and because 34 lies
    // just past the end of the suffix table.
    if (data[4] == 34)
        return "N.C.";
    const std::optional<SpelledNote> root = xf_note(data[3]);
    // The size test must come before the table lookups. A null entry, the root with its octave,
    // also ends as "?", so the change keeps its place in the song although it has no name.
    if (!root || data[4] >= XF_SUFFIXES.size() || !XF_SUFFIXES[data[4]])
        return "?";
    std::string written = note_name(*root, NoteNaming::International) + XF_SUFFIXES[data[4]];
    // Root byte 0x31, type 19 and bass byte 0x35 give "C7/G". A bass of the root's own pitch class
    // adds nothing and is left out, as is one that xf_note refuses.
    if (data.size() >= 6 && data[5] != 0x7F)
        if (const std::optional<SpelledNote> bass = xf_note(data[5]);
            bass && pitch_class_of(*bass) != pitch_class_of(*root))
            written += "/" + note_name(*bass, NoteNaming::International);
    return written;
}

// Walks one track chunk and appends what it finds to content. Damaged data ends the walk rather
// than failing the file: what was read up to then is kept, and notes still open are closed at the
// last tick reached.
void read_track(std::span<const std::uint8_t> track, MidiContent& content, bool first_track) {
    std::size_t pos = 0;
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    // A list for each key, because the same note may start again before its first end arrives.
    // Channel 2, note 60 has key 316, and 316 % 128 gives the note back at the end.
    std::map<int, std::vector<std::uint64_t>> open; // channel * 128 + note -> starts
    while (pos < track.size()) {
        // Times in the file are distances from the previous event, so they are summed into tick.
        // read_vlq moves pos past the number it reads.
        const std::optional<std::uint32_t> delta = read_vlq(track, pos);
        if (!delta || pos >= track.size())
            break;
        tick += *delta;
        std::uint8_t status = track[pos];
        // A byte below 0x80 is already data: the status of the last channel message applies again
        // and pos must not move. Without an earlier status the byte cannot be interpreted, so the
        // walk stops.
        if (status >= 0x80) {
            ++pos;
        } else if (running != 0) {
            status = running;
        } else {
            break;
        }
        if (status == 0xFF) {
            if (pos >= track.size())
                break;
            const std::uint8_t type = track[pos++];
            const std::optional<std::uint32_t> length = read_vlq(track, pos);
            // Written as a subtraction from the remaining size, so that a huge length cannot
            // overflow pos.
            if (!length || *length > track.size() - pos)
                break;
            const std::span<const std::uint8_t> data = track.subspan(pos, *length);
            pos += *length;
            // End of track: anything after it in the chunk is ignored.
            if (type == 0x2F)
                break;
            const std::string text(data.begin(), data.end());
            // The kinds kept below each check their own data length before indexing. A time
            // signature stores its lower number as a power of two, so 6 and 3 mean 6/8; the limit
            // of 6 on the exponent keeps the unit at 64 or less.
            if (type == 1 || type == 5 || type == 6 || type == 7)
                content.texts.push_back({tick, type, text});
            else if (type == 3 && first_track && content.title.empty())
                content.title = std::string(trim_text(text));
            else if (type == 0x51 && data.size() == 3 && !content.tempo) {
                // Microseconds in a quarter note: 500000 gives 120 a minute. Rounding to two
                // decimals turns 454545, which is 132.0001, into 132. Zero is skipped because it
                // would divide by zero.
                const std::uint32_t micros = big_endian(data, 0, 3);
                if (micros > 0)
                    content.tempo = std::round(60000000.0 / micros * 100) / 100;
            } else if (type == 0x58 && data.size() >= 2 && data[0] >= 1 && data[0] <= 64 &&
                       data[1] <= 6)
                content.meters.push_back({tick, {data[0], 1 << data[1]}});
            else if (type == 0x7F && data.size() >= 6 && data[0] == 0x43 && data[1] == 0x7B &&
                     data[2] == 0x01)
                content.xf_chords.push_back({tick, xf_written(data)});
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            const std::optional<std::uint32_t> length = read_vlq(track, pos);
            if (!length || *length > track.size() - pos)
                break;
            pos += *length;
            continue;
        }
        if (status >= 0xF0)
            break; // no other system message belongs in a file
        // Set only for channel messages; meta and system exclusive events return to the loop
        // before this line and leave the running status as it was.
        running = status;
        const int kind = status & 0xF0;
        const std::size_t size = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        // Guarantees the one or two data bytes, so track[pos + 1] below is in range for note
        // messages.
        if (size > track.size() - pos)
            break;
        const int channel = status & 0x0F;
        // Channel 9, counted from 0, is the percussion channel of General MIDI; its note numbers
        // choose drums, not pitches, and would spoil the recognised chords.
        if ((kind == 0x90 || kind == 0x80) && channel != 9) {
            const int note = track[pos] & 0x7F;
            // A note-on with velocity 0 counts as a note-off, as the MIDI standard has it.
            const bool on = kind == 0x90 && (track[pos + 1] & 0x7F) > 0;
            std::vector<std::uint64_t>& starts = open[channel * 128 + note];
            if (on) {
                starts.push_back(tick);
            } else if (!starts.empty()) {
                // The oldest start is closed first. With starts at 0 and 240 and ends at 480 and
                // 720, the spans are 0-480 and 240-720. An end without a start is ignored.
                content.notes.push_back({starts.front(), tick, note});
                starts.erase(starts.begin());
            }
        }
        pos += size;
    }
    // Notes that never got an end last until the final tick of the track.
    for (const auto& [key, starts] : open)
        for (std::uint64_t start : starts)
            content.notes.push_back({start, std::max(start, tick), key % 128});
}

// Bar and beat (from 1) of a tick under the file's time signatures.
class BarMap {
public:
    BarMap(std::vector<Meter> meters, int ticks_per_quarter) : quarter_(ticks_per_quarter) {
        // The sort is stable, so of two signatures at the same tick the one read later stays
        // later, and both lookups below then prefer it.
        std::stable_sort(meters.begin(), meters.end(),
                         [](const Meter& a, const Meter& b) { return a.tick < b.tick; });
        // The list thus starts at tick 0 and is not empty, which place and meter_at rely on. Music
        // before the first signature counts as 4/4.
        if (meters.empty() || meters.front().tick != 0)
            meters.insert(meters.begin(), {0, {4, 4}});
        meters_ = std::move(meters);
    }

    // The beat is the signature's lower number: with 480 ticks in a quarter, 480 in 4/4 but 240 in
    // 6/8.
    double beat_ticks(std::uint64_t tick) const {
        return quarter_ * 4.0 / meter_at(tick).time.beat_type;
    }

    // Adds up the bars of the earlier signatures, then divides the rest. At 480 ticks a quarter in
    // 4/4, tick 2400 is one bar of 1920 and 480 more: bar 2, beat 2.
    std::pair<int, double> place(std::uint64_t tick) const {
        double bars_before = 0;
        for (std::size_t i = 0; i < meters_.size(); ++i) {
            const double beat = quarter_ * 4.0 / meters_[i].time.beat_type;
            const double bar = beat * meters_[i].time.beats;
            const bool last = i + 1 == meters_.size() || tick < meters_[i + 1].tick;
            if (last) {
                const double into = static_cast<double>(tick - meters_[i].tick);
                const double bars = std::floor(into / bar);
                // The limit keeps the conversion to int in range for very late ticks.
                return {static_cast<int>(std::min(bars_before + bars, 1e9)) + 1,
                        1 + (into - bars * bar) / beat};
            }
            // A signature that arrives in mid-bar starts a new bar, so the cut bar counts as
            // whole: a change at tick 2000 after bars of 1920 makes ceil(1.04) = 2 bars, and the
            // new signature opens bar 3.
            bars_before +=
                std::ceil(static_cast<double>(meters_[i + 1].tick - meters_[i].tick) / bar);
        }
        return {1, 1};
    }

private:
    const Meter& meter_at(std::uint64_t tick) const {
        const Meter* at = &meters_.front();
        for (const Meter& meter : meters_)
            if (meter.tick <= tick)
                at = &meter;
        return *at;
    }

    int quarter_;
    std::vector<Meter> meters_;
};

// Strips one pair of brackets, so "[Am]" and "( Am )" both give "Am". The result is a view, and
// callers that keep it copy it into a std::string.
std::string_view chord_text(std::string_view text) {
    text = trim_text(text);
    if (text.size() >= 2 && ((text.front() == '[' && text.back() == ']') ||
                             (text.front() == '(' && text.back() == ')')))
        text = trim_text(text.substr(1, text.size() - 2));
    return text;
}

// The text events that name chords: of each kind, those whose non-empty events are chord
// symbols at least three times in five (so a lyric "A" among words stays a word).
std::vector<std::pair<std::uint64_t, std::string>> named_chords(const MidiContent& content,
                                                                NoteNaming naming) {
    std::vector<std::pair<std::uint64_t, std::string>> chords;
    // Each kind is judged alone, so a lyric track full of words cannot lower the share of a marker
    // track full of chords.
    for (int type : {6, 7, 1, 5}) {
        int events = 0, symbols = 0;
        for (const TextEvent& event : content.texts) {
            if (event.type != type || chord_text(event.text).empty())
                continue;
            ++events;
            if (parse_chord_symbol(chord_text(event.text), naming).status !=
                ChordSymbolStatus::Unknown)
                ++symbols;
        }
        // Integer arithmetic for a share of 3/5: 3 of 5 passes (15 against 15), 2 of 4 does not
        // (10 against 12). A lone symbol is not enough, whatever its share.
        if (symbols < 2 || symbols * 5 < events * 3)
            continue;
        // Once a kind passes, its non-empty events are all taken, those that are not chord symbols
        // too.
        for (const TextEvent& event : content.texts)
            if (event.type == type && !chord_text(event.text).empty())
                chords.emplace_back(event.tick, std::string(chord_text(event.text)));
    }
    std::stable_sort(chords.begin(), chords.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The same chord at the same tick in two kinds, say a marker and a text, is kept once. The
    // sort above puts such events on one tick, though unique removes them only when they are
    // neighbours.
    chords.erase(std::unique(chords.begin(), chords.end()), chords.end());
    return chords;
}

// The chords the notes make, beat by beat; a chord held over several beats is one change.
std::vector<std::pair<std::uint64_t, std::string>>
recognised_chords(const MidiContent& content, const BarMap& bars, std::uint64_t end) {
    std::vector<std::pair<std::uint64_t, std::string>> chords;
    std::vector<NoteSpan> notes = content.notes;
    std::sort(notes.begin(), notes.end(),
              [](const NoteSpan& a, const NoteSpan& b) { return a.start < b.start; });
    std::string previous;
    std::uint64_t beat_start = 0;
    std::size_t next_note = 0;
    std::vector<NoteSpan> active; // started before the beat's end, not yet ended
    std::set<int> previous_sounding;
    for (std::uint64_t beat = 0; beat_start < end && beat < MAX_RECOGNISED_BEATS; ++beat) {
        // At least one tick, or a very fine unit with few ticks in a quarter would round to 0 and
        // beat_start would stop moving.
        const auto length = static_cast<std::uint64_t>(std::max(1.0, bars.beat_ticks(beat_start)));
        const std::uint64_t beat_end = beat_start + length;
        std::erase_if(active, [&](const NoteSpan& note) { return note.end <= beat_start; });
        while (next_note < notes.size() && notes[next_note].start < beat_end)
            active.push_back(notes[next_note++]);
        std::set<int> sounding;
        for (const NoteSpan& note : active) {
            const std::uint64_t from = std::max(note.start, beat_start);
            const std::uint64_t to = std::min(note.end, beat_end);
            // A note counts when it fills at least a quarter of the beat: 120 ticks of 480 do, 119
            // do not. This keeps short passing notes out of the chord.
            if (to > from && (to - from) * 4 >= length)
                sounding.insert(note.note);
        }
        // The same notes as the beat before: the same chord, still held. When every note that
        // sounds covers the beat, nothing changes before the next note starts or ends, and the
        // beats up to it are passed over at once.
        if (sounding == previous_sounding) {
            std::set<int> all_active;
            std::uint64_t next_change = next_note < notes.size() ? notes[next_note].start : end;
            for (const NoteSpan& note : active) {
                all_active.insert(note.note);
                next_change = std::min(next_change, note.end);
            }
            beat_start = beat_end;
            // A note too short to count may still be active; then the beats are taken one by one.
            // If a note ended within this beat, next_change is not past beat_start and the loop
            // stops at its first test.
            if (all_active == sounding) {
                for (;;) {
                    const auto next_length =
                        static_cast<std::uint64_t>(std::max(1.0, bars.beat_ticks(beat_start)));
                    // With beats of 480, beat_start at 480 and the next change at 1920, this steps
                    // to 960, 1440 and 1920 and stops there, so the beat of the change is examined
                    // as usual.
                    if (beat_start + next_length > next_change || beat >= MAX_RECOGNISED_BEATS)
                        break;
                    beat_start += next_length;
                    // Skipped beats count towards the limit as well.
                    ++beat;
                }
            }
            continue;
        }
        // Stored before the melody notes are dropped, because the next beat is compared by its
        // full set of notes.
        previous_sounding = sounding;
        ChordSymbol chord = chord_from_notes(sounding);
        // A melody above the chord: leave out the highest notes, one at a time, twice at most.
        for (int dropped = 0;
             dropped < 2 && chord.status != ChordSymbolStatus::Chord && sounding.size() > 3;
             ++dropped) {
            // The set is ordered, so its last element is the highest note. The size test leaves at
            // least three notes.
            sounding.erase(std::prev(sounding.end()));
            chord = chord_from_notes(sounding);
        }
        const std::string written = write_chord_symbol(chord);
        if (!written.empty() && written != previous)
            chords.emplace_back(beat_start, written);
        // Also set when nothing was written, so a chord that returns after an unnamed beat is
        // recorded as a new change.
        previous = written;
        beat_start = beat_end;
    }
    return chords;
}

} // namespace

// Returns false with a reason in Polish and leaves song untouched on failure; song is assigned
// only in the last step.
bool read_midi_song(std::span<const std::uint8_t> bytes, Song& song, std::string& reason,
                    NoteNaming naming) {
    // The 14 bytes are the shortest complete header, and having them also keeps the subtraction
    // and the fixed offsets below in range.
    if (bytes.size() < 14 || big_endian(bytes, 0, 4) != 0x4D546864) { // "MThd"
        reason = "to nie jest plik MIDI";
        return false;
    }
    const std::uint32_t header = big_endian(bytes, 4, 4);
    if (header < 6 || header > bytes.size() - 8) {
        reason = "uszkodzony plik MIDI";
        return false;
    }
    MidiContent content;
    const std::uint32_t division = big_endian(bytes, 12, 2);
    if (division & 0x8000) {
        // Frames a second times ticks a frame; read as 120 quarter notes a minute.
        const int frames = 256 - static_cast<int>(division >> 8);
        content.ticks_per_quarter = std::max(1, frames * static_cast<int>(division & 0xFF) / 2);
    } else {
        content.ticks_per_quarter = std::max<int>(1, static_cast<int>(division));
    }
    // The header's own length decides where the chunks start, so a header longer than 6 bytes is
    // stepped over properly.
    std::size_t pos = 8 + header;
    bool first_track = true;
    while (pos + 8 <= bytes.size()) {
        const std::uint32_t id = big_endian(bytes, pos, 4);
        const std::uint32_t length = big_endian(bytes, pos + 4, 4);
        pos += 8;
        // A length that runs past the end of the file is cut to what is there, so a truncated last
        // track is still read.
        const std::size_t size = std::min<std::size_t>(length, bytes.size() - pos);
        if (id == 0x4D54726B) { // "MTrk"
            read_track(bytes.subspan(pos, size), content, first_track);
            first_track = false;
        }
        pos += size;
    }
    if (first_track) {
        reason = "w pliku MIDI nie ma sciezek";
        return false;
    }

    // Built after the whole file is read, because a signature may stand in any track.
    const BarMap bars(content.meters, content.ticks_per_quarter);
    std::uint64_t end = 0;
    for (const NoteSpan& note : content.notes)
        end = std::max(end, note.end);
    // One source is used, in order of preference: XF events, then named chords, then the notes.
    // The sources are not mixed.
    std::vector<std::pair<std::uint64_t, std::string>> chords;
    if (!content.xf_chords.empty()) {
        for (const XfChord& chord : content.xf_chords)
            chords.emplace_back(chord.tick, chord.written);
    } else {
        chords = named_chords(content, naming);
        if (chords.empty())
            chords = recognised_chords(content, bars, end);
    }
    if (chords.empty()) {
        reason = "w pliku MIDI nie ma akordow";
        return false;
    }
    Song read;
    read.title = content.title;
    read.tempo = content.tempo;
    if (!content.meters.empty())
        read.time = content.meters.front().time;
    for (std::size_t i = 0; i < chords.size(); ++i) {
        const auto [bar, beat] = bars.place(chords[i].first);
        // A chord lasts until the next one, the last until the final note ends. If that note ended
        // before the chord, the length is 0.
        const std::uint64_t next =
            i + 1 < chords.size() ? chords[i + 1].first : std::max(end, chords[i].first);
        // Counted in beats of the signature at the chord's start: 960 ticks are 2 beats in 4/4 at
        // 480 ticks a quarter, 4 beats in 6/8.
        const double length =
            static_cast<double>(next - chords[i].first) / bars.beat_ticks(chords[i].first);
        read.changes.push_back(make_change(bar, beat, length, chords[i].second, naming));
    }
    song = std::move(read);
    return true;
}
