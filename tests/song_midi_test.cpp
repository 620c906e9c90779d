// MIDI files as charts: chord names in text events, XF chord events, and chords recognised from
// the notes beat by beat; files built here as bytes.
#include "files/midi_file.hpp"
#include "songs/song.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds MIDI files byte by byte and checks which chord changes read_midi_song finds in them. An
// Event is a wait in ticks since the event before it, with the raw bytes that follow. meta makes
// the bytes of a text or data event, track joins events into a chunk and file puts the header in
// front. Results are compared as chart lines of bar, beat, symbol and notes, so places come from
// adding up the deltas at 480 ticks a beat.
struct Event {
    std::uint32_t delta;
    Bytes data;
};

// A meta event is 0xFF, its type, the length as a variable-length number, then the content.
Bytes meta(std::uint8_t type, const std::string& text) {
    Bytes data{0xFF, type};
    write_vlq(data, static_cast<std::uint32_t>(text.size()));
    data.insert(data.end(), text.begin(), text.end());
    return data;
}

// The string is built from a range, so zero bytes in the payload are kept.
Bytes meta(std::uint8_t type, const Bytes& payload) {
    return meta(type, std::string(payload.begin(), payload.end()));
}

Bytes track(const std::vector<Event>& events) {
    Bytes body;
    for (const Event& event : events) {
        write_vlq(body, event.delta);
        body.insert(body.end(), event.data.begin(), event.data.end());
    }
    // End of track with no wait. It belongs to the chunk, so it must be added before the length is
    // taken.
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes chunk{'M', 'T', 'r', 'k'};
    // The length goes in as four bytes, highest first: 300 becomes 0, 0, 1, 44.
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<std::uint8_t>(body.size() >> shift));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

// Format 1, 480 ticks a quarter note.
Bytes file(const std::vector<Bytes>& tracks) {
    // The track count takes two bytes and the upper one is fixed at 0, so this holds up to 255
    // tracks. The last two bytes, 0x01E0, are the 480 ticks.
    Bytes bytes{'M',  'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<std::uint8_t>(tracks.size()),
                0x01, 0xE0};
    for (const Bytes& t : tracks)
        bytes.insert(bytes.end(), t.begin(), t.end());
    return bytes;
}

std::vector<std::string> lines(const Song& song) {
    std::vector<std::string> result;
    for (const ChordChange& change : song.changes)
        result.push_back(chart_line(change));
    return result;
}

using Lines = std::vector<std::string>;

// Three-quarter time at 100 quarter notes a minute (600000 us).
const Bytes CONDUCTOR = track({{0, meta(0x03, "Walc")},
                               {0, meta(0x58, Bytes{3, 2, 24, 8})},
                               {0, meta(0x51, Bytes{0x09, 0x27, 0xC0})}});

TEST(MidiSongTest, ChordNamesInMarkersArePlacedInBarsAndBeats) {
    // A bar of three beats is 1440 ticks. C is at 0, G7/B at 960 or beat 3, Am7 at 1440 or bar 2,
    // Verse at 2880 or bar 3. The lyric and the note at 2880 add no change, as the markers already
    // name the chords.
    const Bytes song_file = file({CONDUCTOR, track({{0, meta(0x06, "C")},
                                                    {960, meta(0x06, "[G7/B]")},
                                                    {480, meta(0x06, "Am7")},
                                                    {1440, meta(0x06, "Verse")},
                                                    {0, meta(0x05, "A")},
                                                    {0, Bytes{0x90, 60, 100}},
                                                    {480, Bytes{0x80, 60, 0}}})});
    Song song;
    std::string reason;
    ASSERT_TRUE(read_midi_song(song_file, song, reason)) << reason;
    EXPECT_EQ(song.title, "Walc");
    // The event gives the lower number as a power of two: 2 stands for 4.
    EXPECT_EQ(song.time, (TimeSignature{3, 4}));
    EXPECT_EQ(song.tempo, 100.0);
    // "Verse" is one word among three chord names: the markers still name chords.
    EXPECT_EQ(lines(song),
              (Lines{"1.1 C C E G", "1.3 G7/B G B F", "2.1 Am7 A C G", "3.1 Verse ?"}));
    // From tick 0 to the next change at 960 is two beats.
    EXPECT_DOUBLE_EQ(song.changes[0].length, 2);
}

TEST(MidiSongTest, LyricsThatAreWordsAreNotChords) {
    // "A" could be a chord, but "long" and "day" are not, so the lyrics are passed over and the
    // notes decide. C, E and G sound from tick 960, which is beat 3 in the 4/4 used when no time
    // signature is given.
    const Bytes song_file = file({track({{0, meta(0x05, "A")},
                                         {480, meta(0x05, "long")},
                                         {480, meta(0x05, "day")},
                                         {0, Bytes{0x90, 60, 100}},
                                         {0, Bytes{0x90, 64, 100}},
                                         {0, Bytes{0x90, 67, 100}},
                                         {1920, Bytes{0x80, 60, 0}},
                                         {0, Bytes{0x80, 64, 0}},
                                         {0, Bytes{0x80, 67, 0}}})});
    Song song;
    std::string reason;
    ASSERT_TRUE(read_midi_song(song_file, song, reason)) << reason;
    EXPECT_EQ(lines(song), (Lines{"1.3 C C E G"}));
}

TEST(MidiSongTest, XfChordEventsNameTheChords) {
    // Root byte: accidental nibble (3 natural, 2 flat), letter nibble (1 C .. 7 B).
    const auto xf = [](std::uint8_t root, std::uint8_t type, std::uint8_t bass) {
        // The type is written again after the bass. In the events below a bass of 0x7F leaves the
        // chord without a slash.
        return meta(0x7F, Bytes{0x43, 0x7B, 0x01, root, type, bass, type});
    };
    // The ticks add up to 0, 1920, 3840, 4800 and 5760, and a bar of 4/4 is 1920, so the places
    // are 1.1, 2.1, 3.1, 3.3 and 4.1. Type 34 gives N.C. whatever its root; type 30 is kept as an
    // unknown change.
    const Bytes song_file = file({track({{0, xf(0x27, 2, 0x7F)},        // Bbmaj7
                                         {1920, xf(0x35, 19, 0x37)},    // G7/B
                                         {1920, xf(0x32, 11, 0x7F)},    // Dm7b5
                                         {960, xf(0x31, 34, 0x7F)},     // no chord
                                         {960, xf(0x31, 30, 0x7F)}})}); // 1+8: none of ours
    Song song;
    std::string reason;
    ASSERT_TRUE(read_midi_song(song_file, song, reason)) << reason;
    EXPECT_EQ(lines(song), (Lines{"1.1 Bbmaj7 Bb D A", "2.1 G7/B G B F", "3.1 Dm7b5 D F Ab C",
                                  "3.3 N.C. -", "4.1 ? ?"}));
}

TEST(MidiSongTest, ChordsAreRecognisedFromTheNotesBeatByBeat) {
    const auto chord = [](std::uint32_t delta, std::vector<int> notes, bool on) {
        std::vector<Event> events;
        for (int n : notes) {
            events.push_back({delta, Bytes{static_cast<std::uint8_t>(on ? 0x90 : 0x80),
                                           static_cast<std::uint8_t>(n), 90}});
            // Only the first note waits; the others fall on the same tick, which makes them a
            // chord.
            delta = 0;
        }
        return events;
    };
    std::vector<Event> events;
    const auto add = [&](std::vector<Event> more) {
        events.insert(events.end(), more.begin(), more.end());
    };
    add(chord(0, {48, 52, 55}, true)); // C held two beats
    add(chord(960, {48, 52, 55}, false));
    add(chord(0, {43, 59, 62, 65}, true)); // G7 over G, two beats, a melody note above
    // The melody G ends after 240 ticks and the chord 720 later, so the chord lasts 960 ticks, its
    // two beats.
    add({{0, Bytes{0x90, 79, 90}}, {240, Bytes{0x80, 79, 0}}});
    add(chord(720, {43, 59, 62, 65}, false));
    add(chord(0, {52, 60, 67}, true)); // C over E, one beat
    add(chord(480, {52, 60, 67}, false));
    // 0x99 and 0x89 are the drum channel. After a beat of rest this note must not become a chord,
    // so no line follows 2.1.
    add({{480, Bytes{0x99, 36, 100}}, {480, Bytes{0x89, 36, 0}}}); // drums only
    Song song;
    std::string reason;
    ASSERT_TRUE(read_midi_song(file({track(events)}), song, reason)) << reason;
    EXPECT_EQ(lines(song), (Lines{"1.1 C C E G", "1.3 G7 G B F", "2.1 C/E C E G"}));
    EXPECT_DOUBLE_EQ(song.changes[0].length, 2);
}

TEST(MidiSongTest, BadFilesAreRefused) {
    // In turn: no bytes, a foreign signature, a header with no tracks, a header with a huge
    // length, one lone note that makes no chord, and a text that names none.
    const std::vector<Bytes> bad = {
        Bytes{},
        Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 1, 0xE0},
        Bytes{'M', 'T', 'h', 'd', 0xFF, 0, 0, 6, 0, 1, 0, 0, 1, 0xE0},
        file({track({{0, Bytes{0x90, 60, 100}}, {480, Bytes{0x80, 60, 0}}})}),
        file({track({{0, meta(0x01, "just a comment")}})}),
    };
    for (const Bytes& bytes : bad) {
        Song song;
        std::string reason;
        EXPECT_FALSE(read_midi_song(bytes, song, reason));
        EXPECT_FALSE(reason.empty());
    }
}

} // namespace
