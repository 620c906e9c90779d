/*
 * Checks the MIDI file writer, the reader and the variable-length numbers beneath them, mostly on
 * bytes held in memory. Small builders put together headers, chunks and tempo events; a test hands
 * the result to parse_midi_file and compares the notes it gets with a list worked out by hand. The
 * writer is held to exact bytes, and its output then feeds the reader's round-trip and damage
 * tests. One test runs a Python script to time the same file independently.
 */
#include "files/midi_file.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Sequence = std::vector<RecordedNote>;

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// Builds an MThd chunk from the three 16-bit fields, high byte first. The length is a parameter of
// its own so that a test can declare something other than the usual 6.
Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division,
             std::uint32_t length = 6) {
    Bytes h = concat({{'M', 'T', 'h', 'd'},
                      be32(length),
                      {std::uint8_t(format >> 8), std::uint8_t(format), std::uint8_t(tracks >> 8),
                       std::uint8_t(tracks), std::uint8_t(division >> 8), std::uint8_t(division)}});
    // A declared length of 8 gives 16 bytes in all, the last two zero, while the default leaves
    // the 14 bytes as they are.
    h.resize(8 + std::max<std::uint32_t>(length, 6), 0);
    return h;
}

// The length field is taken from the body, so it matches; tests that need a false length write the
// tag and length bytes themselves. The tag must have at least four characters.
Bytes chunk(const char* tag, const Bytes& body) {
    return concat({Bytes(tag, tag + 4), be32(std::uint32_t(body.size())), body});
}

Bytes track(const Bytes& events) {
    return chunk("MTrk", events);
}

// The leading zero is the event's delta time, so this can be appended straight after the last
// event of a track.
const Bytes END_OF_TRACK = {0x00, 0xFF, 0x2F, 0x00};

// The delta is written as one raw byte and must stay below 128, or its top bit would read as the
// start of a longer quantity. The tempo is microseconds per quarter note in 24 bits: 400000
// becomes 06 1A 80.
Bytes tempo_event(std::uint8_t delta, std::uint32_t tempo) {
    return {delta,
            0xFF,
            0x51,
            0x03,
            std::uint8_t(tempo >> 16),
            std::uint8_t(tempo >> 8),
            std::uint8_t(tempo)};
}

// Expects the result rather than asserting it, because a fatal assertion cannot be used in a
// function that returns a value. After a mismatch the caller still gets the sequence and can
// compare it.
Sequence parse(const Bytes& bytes, bool expect_ok = true) {
    Sequence out;
    EXPECT_EQ(parse_midi_file(bytes, out), expect_ok);
    return out;
}

// The 36-byte file of one note held from 1500 ms to 2250 ms.
const Sequence ONE_NOTE = {{1500, 60, 100, true}, {2250, 60, 0, false}};
// Events start at byte 22, after 14 bytes of header chunk and 8 of track tag and length. The
// note-on ends at byte 27, the note-off at 32 and the end of track at 36. Each delta byte holds
// seven bits: 0x8B 0x5C is 11 * 128 + 92 = 1500.
const Bytes ONE_NOTE_FILE = {
    0x4D, 0x54, 0x68, 0x64, // "MThd"
    0x00, 0x00, 0x00, 0x06, // header length 6
    0x00, 0x00,             // format 0
    0x00, 0x01,             // one track
    0x01, 0xF4,             // 500 ticks per quarter: a millisecond at the default tempo
    0x4D, 0x54, 0x72, 0x6B, // "MTrk"
    0x00, 0x00, 0x00, 0x0E, // track length 14
    0x8B, 0x5C,             // delta 1500
    0x90, 0x3C, 0x64,       // note-on channel 1, note 60, velocity 100
    0x85, 0x6E,             // delta 750
    0x80, 0x3C, 0x00,       // note-off channel 1, note 60, velocity 0
    0x00,                   // delta 0
    0xFF, 0x2F, 0x00,       // end of track
};
const Bytes EMPTY_FILE = {
    0x4D, 0x54, 0x68, 0x64, // "MThd"
    0x00, 0x00, 0x00, 0x06, // header length 6
    0x00, 0x00,             // format 0
    0x00, 0x01,             // one track
    0x01, 0xF4,             // 500 ticks per quarter
    0x4D, 0x54, 0x72, 0x6B, // "MTrk"
    0x00, 0x00, 0x00, 0x04, // track length 4
    0x00,                   // delta 0
    0xFF, 0x2F, 0x00,       // end of track
};

// A scratch folder for each test.
class TempDir : public ::testing::Test {
protected:
    // import_from_midi with the error stream captured into `err`.
    static bool import_capturing(const fs::path& path, Sequence& sequence, std::string& err) {
        ConsoleCapture console;
        const bool ok = import_from_midi(path, sequence);
        err = console.err();
        return ok;
    }

    // Declared before dir, whose initializer reads it: members are set up in the order of
    // declaration.
    const ScratchDir scratch;
    const fs::path dir = scratch.path();
};

// ---------------------------------------------------------------------------------------------
// Variable-length quantities

TEST(Vlq, WritesAndReadsTheBoundaryValues) {
    struct Case {
        std::uint32_t value;
        Bytes bytes;
    };
    // Both sides of the steps to two and three bytes are here. Each byte carries seven bits, and
    // bit 7 says that more follow: 128 is 1 * 128 + 0, hence 0x81 0x00. The full 32 bits split
    // into 4 + 4 * 7, so the first of five bytes carries only 0x0F.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {1500, {0x8B, 0x5C}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        Bytes out = {0xAA};
        write_vlq(out, c.value);
        EXPECT_EQ(out, concat({{0xAA}, c.bytes})) << c.value;

        // The extra byte shows that reading ends at the first byte with bit 7 clear and leaves pos
        // just past it.
        Bytes in = concat({c.bytes, {0x55}});
        std::size_t pos = 0;
        EXPECT_EQ(read_vlq(in, pos), c.value);
        EXPECT_EQ(pos, c.bytes.size());
    }
}

TEST(Vlq, ReadStopsAtTheEndOfTheBytes) {
    // Both bytes from index 1 on say that more follow, so the quantity never ends. A failed read
    // has to leave pos at its start.
    const Bytes cut = {0x00, 0x81, 0x80};
    std::size_t pos = 1;
    EXPECT_FALSE(read_vlq(cut, pos).has_value());
    EXPECT_EQ(pos, 1u);
    // Groups beyond 32 bits are shifted out.
    const Bytes long_one = {0x81, 0x80, 0x80, 0x80, 0x80, 0x05};
    pos = 0;
    // Six groups of seven bits are 1, 0, 0, 0, 0 and 5. The 1 would land at bit 35 and is lost,
    // which leaves 5, yet all six bytes are consumed.
    EXPECT_EQ(read_vlq(long_one, pos), 5u);
    EXPECT_EQ(pos, 6u);
}

// ---------------------------------------------------------------------------------------------
// Writer

TEST(MidiWriter, LaysOutTheFileToTheByte) {
    EXPECT_EQ(midi_file_bytes({}), EMPTY_FILE);
    EXPECT_EQ(midi_file_bytes(ONE_NOTE), ONE_NOTE_FILE);
    // Equal times give delta 0; the first delta is the note's full time.
    const Bytes same_time = midi_file_bytes({{5, 60, 90, true}, {5, 64, 90, true}});
    const Bytes same_time_track = {
        0x05,             // delta 5
        0x90, 60,   90,   // note-on 60
        0x00,             // delta 0
        0x90, 64,   90,   // note-on 64
        0x00,             // delta 0
        0xFF, 0x2F, 0x00, // end of track
    };
    EXPECT_EQ(Bytes(same_time.begin() + 22, same_time.end()), same_time_track);
}

TEST(MidiWriter, BridgesGapsBeyondTwentyEightBitsWithEmptyMetaEvents) {
    // 2^28 + 5 is 6 more than 0x0FFFFFFF, so the gap cannot go into one delta of four bytes and
    // has to be split over two events.
    const Sequence sequence = {{0, 60, 100, true}, {(1u << 28) + 5, 60, 0, false}};
    const Bytes bytes = midi_file_bytes(sequence);
    const Bytes expected = {
        0x00,                   // delta 0
        0x90, 60,   100,        // note-on 60
        0xFF, 0xFF, 0xFF, 0x7F, // delta 0x0FFFFFFF, the largest a VLQ of four bytes holds
        0xFF, 0x01, 0x00,       // an empty text event carries it
        0x06,                   // delta 6: 2^28 + 5 in all
        0x80, 60,   0,          // note-off 60
        0x00,                   // delta 0
        0xFF, 0x2F, 0x00,       // end of track
    };
    EXPECT_EQ(Bytes(bytes.begin() + 22, bytes.end()), expected);
}

// Exporting writes the writer's bytes through write_file_replacing (tests/safe_write_test.cpp
// covers replacing, links, permissions and failures) and passes its reason on.
TEST_F(TempDir, ExportWritesTheFileAndReportsWhyItCouldNot) {
    const fs::path path = dir / "nagranie";
    std::string reason;
    ASSERT_TRUE(export_to_midi(path, ONE_NOTE, &reason)) << reason;
    EXPECT_EQ(read_bytes(path), ONE_NOTE_FILE);
    // The folder brak is not there, so opening fails; the reason names the step and then the
    // system's error text.
    EXPECT_FALSE(export_to_midi(dir / "brak" / "x.mid", ONE_NOTE, &reason));
    EXPECT_EQ(reason, "open: No such file or directory");
}

// ---------------------------------------------------------------------------------------------
// Reader: our own files

TEST(MidiReader, ReadsBackEverythingTheWriterMakes) {
    std::mt19937 random(7);
    Sequence many;
    std::uint32_t t = 0;
    for (int i = 0; i < 2000; ++i) {
        // Steps of 0 to 2999 ms keep the times in order and allow equal ones; 2000 of them stay
        // below 6 million ms.
        t += random() % 3000;
        many.push_back(
            {t, std::uint8_t(random() % 128), std::uint8_t(random() % 128), random() % 2 == 0});
    }
    // A note-on of velocity 0 reads back as a note-off, so such a note would not compare equal to
    // itself after the round trip.
    for (RecordedNote& n : many)
        n.is_note_on = n.is_note_on && n.velocity != 0;

    // The long gap in the fourth case, from 2^28 + 5 to 0xFFFFFFFF, is 4026531834 ms: 15 times the
    // largest four-byte delta and 9 over. It ends at the latest time a 32-bit field can hold.
    const Sequence cases[] = {
        {},
        ONE_NOTE,
        {{0, 60, 100, true}, {0, 64, 100, true}, {0, 60, 0, false}},
        {{3, 60, 100, true}, {(1u << 28) + 5, 60, 64, false}, {0xFFFFFFFF, 61, 1, true}},
        many,
    };
    for (const Sequence& sequence : cases) {
        // Starts with a stray note, which has to be gone afterwards: a successful parse replaces
        // the sequence and does not append to it.
        Sequence loaded = {{1, 2, 3, true}};
        ASSERT_TRUE(parse_midi_file(midi_file_bytes(sequence), loaded));
        EXPECT_EQ(loaded, sequence);
    }
}

TEST_F(TempDir, ImportReadsAFileFromDisk) {
    const fs::path path = dir / "a.mid";
    ASSERT_TRUE(export_to_midi(path, ONE_NOTE));
    Sequence loaded;
    ASSERT_TRUE(import_from_midi(path, loaded));
    EXPECT_EQ(loaded, ONE_NOTE);
}

TEST_F(TempDir, ImportReportsAFileThatCannotBeOpened) {
    for (const fs::path& path : {dir / "missing.mid", dir}) {
        Sequence kept = ONE_NOTE;
        std::string err;
        EXPECT_FALSE(import_capturing(path, kept, err));
        EXPECT_EQ(err, "Nie udalo sie otworzyc pliku: " + path.string() + "\n");
        EXPECT_EQ(kept, ONE_NOTE);
    }
}

// A large file picked by mistake (an image, a video) is refused on its first four bytes, never
// read whole: here a sparse file of 8 TiB that no memory could hold.
TEST_F(TempDir, ImportRefusesALargeFileOnItsFirstBytes) {
    const fs::path path = dir / "film.mkv";
    write_bytes(path, Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x00, 0x00, 0x00, 0x06});
    std::error_code ec;
    // Growing the file this way writes no data where the file system has sparse files. One that
    // cannot do it sets ec, and the test is skipped, not failed.
    fs::resize_file(path, std::uintmax_t{8} << 40, ec);
    if (ec)
        GTEST_SKIP() << "no sparse files here: " << ec.message();
    Sequence kept = ONE_NOTE;
    std::string err;
    EXPECT_FALSE(import_capturing(path, kept, err));
    // The file did open, so the message about opening must not appear; the refusal shows only in
    // the return value.
    EXPECT_EQ(err, "");
    EXPECT_EQ(kept, ONE_NOTE);
}

// ---------------------------------------------------------------------------------------------
// Reader: the shapes of other files

TEST(MidiReader, ReadsTheVariantsOfTheFormat) {
    struct Case {
        const char* what;
        Bytes file;
        Sequence expected;
    };
    const Bytes note = {0x0A, 0x91, 62, 70}; // delta 10, note-on 62 on channel 2, velocity 70
    // delta 0, text event of 0x81 0x48 = 200 bytes, the text
    const Bytes text200 = concat({{0x00, 0xFF, 0x01, 0x81, 0x48}, Bytes(200, 'x')});
    // With 500 ticks per quarter at the default tempo a tick is one millisecond, so an expected
    // time is a sum of deltas: the note after the two system-exclusive events is at 0 + 1 + 1 + 1
    // = 3. Skipped events still move time forward, and running status holds across the
    // system-exclusive ones. The XFIH chunk has an odd length of 9, and the track follows it with
    // no padding byte. Several tracks have no end-of-track event and still count as whole.
    const Case cases[] = {
        {"note-on with velocity 0 is a note-off",
         concat({header(0, 1, 500), track(concat({{0x00, 0x90, 60, 0}, END_OF_TRACK}))}),
         {{0, 60, 0, false}}},
        {"a 200-byte meta event is skipped whole",
         concat({header(0, 1, 500), track(concat({text200, note, END_OF_TRACK}))}),
         {{10, 62, 70, true}}},
        {"an unknown chunk before the track is skipped",
         concat({header(0, 1, 500), chunk("XFIH", Bytes(9, 0x90)), track(concat({note}))}),
         {{10, 62, 70, true}}},
        {"a header of 8 bytes", concat({header(0, 1, 500, 8), track(note)}), {{10, 62, 70, true}}},
        {"running status",
         concat({header(0, 1, 500), track({
                                        0x00, 0x90, 60, 100, // delta 0, note-on 60
                                        0x05, 64, 100,       // delta 5, running status: note-on 64
                                        0x05, 60, 0,         // delta 5, running status: 60 off
                                    })}),
         {{0, 60, 100, true}, {5, 64, 100, true}, {10, 60, 0, false}}},
        {"system-exclusive events are skipped by their length",
         concat({header(0, 1, 500),
                 track({
                     0x00, 0x90, 60, 100,                // delta 0, note-on 60
                     0x01, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, // delta 1, system exclusive of 3 bytes
                     0x01, 0xF7, 0x02, 0x01, 0x02,       // delta 1, its continuation of 2 bytes
                     0x01, 62, 100,                      // delta 1, running status: note-on 62
                 })}),
         {{0, 60, 100, true}, {3, 62, 100, true}}},
        {"other channel messages are passed over",
         concat({header(0, 1, 500), track({
                                        0x00, 0xC0, 5,       // delta 0, program change
                                        0x01, 0xB0, 7,  100, // delta 1, controller 7 (volume)
                                        0x01, 0xE0, 0,  64,  // delta 1, pitch bend to the centre
                                        0x01, 0xA0, 60, 10,  // delta 1, key pressure
                                        0x01, 0xD0, 30,      // delta 1, channel pressure
                                        0x01, 0x9F, 60, 100, // delta 1, note-on 60 on channel 16
                                    })}),
         {{5, 60, 100, true}}},
        {"format 2 loads its first track",
         concat({header(2, 2, 500), track(concat({note})), track({0x00, 0x90, 70, 100})}),
         {{10, 62, 70, true}}},
        {"format 0 reads only its first track",
         concat({header(0, 2, 500), track(concat({note})), track({0x00, 0x90, 70, 100})}),
         {{10, 62, 70, true}}},
        {"a format-1 tempo track alone loads as empty",
         concat({header(1, 1, 480), track(concat({tempo_event(0, 400000), END_OF_TRACK}))}),
         {}},
        {"format 1 keeps track order for equal times",
         concat({header(1, 3, 500), track(END_OF_TRACK), track({0x00, 0x90, 60, 1, 0x05, 60, 0}),
                 track({0x00, 0x90, 72, 2, 0x05, 0x80, 72, 0})}),
         {{0, 60, 1, true}, {0, 72, 2, true}, {5, 60, 0, false}, {5, 72, 0, false}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.file), c.expected) << c.what;
        // Every variant is a whole file: none is reported as cut short.
        Sequence loaded;
        // Starts as true so that the check below passes only if the parser sets it to false.
        bool cut_short = true;
        ASSERT_TRUE(parse_midi_file(c.file, loaded, &cut_short)) << c.what;
        EXPECT_FALSE(cut_short) << c.what;
    }
}

TEST(MidiReader, HonoursDivisionAndTempo) {
    struct Case {
        const char* what;
        // With the top bit clear this is ticks per quarter note. With it set, the high byte is the
        // frame rate as a negative number and the low byte the ticks per frame: 0xE728 is -25 and
        // 40, which makes 1000 ticks a second.
        std::uint16_t division;
        Bytes events;
        std::uint32_t expected_ms;
    };
    // A delta of 0x83 0x60 is 3 * 128 + 96 = 480 ticks. In the tempo change case the controller
    // event uses up 240 ticks at 1000 ms per quarter, 500 ms, and the other 240 at 250 ms per
    // quarter add 125. One tick of 3 is 166.67 ms and rounds to 167. At 29.97 frames of 2 ticks,
    // 60 ticks are 30 frames, or 1001 ms.
    const Case cases[] = {
        {"480 ticks per quarter at the default tempo", 480, {0x83, 0x60, 0x90, 60, 100}, 500},
        {"a tempo event", 480, concat({tempo_event(0, 1000000), {0x83, 0x60, 0x90, 60, 100}}),
         1000},
        {"a tempo change part way", 480,
         concat({tempo_event(0, 1000000),
                 {0x81, 0x70, 0xB0, 7, 100},
                 tempo_event(0, 250000),
                 {0x81, 0x70, 0x90, 60, 100}}),
         625},
        {"rounded to the nearest millisecond", 3, {0x01, 0x90, 60, 100}, 167},
        {"SMPTE 25 frames of 40 ticks", 0xE728, {0x83, 0x60, 0x90, 60, 100}, 480},
        {"SMPTE 29.97 frames of 2 ticks, tempo ignored", 0xE302,
         concat({tempo_event(0, 100), {0x3C, 0x90, 60, 100}}), 1001},
    };
    for (const Case& c : cases) {
        const Sequence loaded = parse(concat({header(0, 1, c.division), track(c.events)}));
        ASSERT_EQ(loaded.size(), 1u) << c.what;
        EXPECT_EQ(loaded[0].time_ms, c.expected_ms) << c.what;
    }
}

// A file of another program: a tempo track with changes, running status, system-exclusive
// data and a note-on of velocity 0, timed as python3-mido times it.
TEST_F(TempDir, FormatOneMatchesPythonMido) {
    // The tempo map applies to the other two tracks as well. Tick 3472, for one, is 960 ticks at
    // 500 ms per quarter, 480 at 400, 1920 at 250 and 112 at 750: 1000 + 400 + 1000 + 175 = 2575
    // ms.
    const Bytes conductor =
        concat({tempo_event(0, 500000),
                {0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8},
                {0x87, 0x40, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80}, // tick 960: 400000 us
                {0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}, // tick 1440: 250000 us
                {0x8F, 0x00, 0xFF, 0x51, 0x03, 0x0B, 0x71, 0xB0}, // tick 3360: 750000 us
                END_OF_TRACK});
    const Bytes melody = {0x00, 0xFF, 0x03, 0x03, 'a',  'b',  'c', // track name
                          0x00, 0xC0, 0x00,                        // program change
                          0x00, 0x90, 60,   100,                   // tick 0
                          0x83, 0x60, 64,   90,                    // running status, tick 480
                          0x81, 0x00, 0xF0, 0x04, 0x43, 0x10, 0x4C, 0xF7, // sysex at tick 608
                          0x00, 0x90, 60,   0,                            // velocity 0, tick 608
                          0x84, 0x40, 67,   80,         // running status, tick 1184
                          0x82, 0x2C, 0x80, 64,   0x40, // tick 1484
                          0x8B, 0x3D, 0x80, 67,   0x00, // tick 2953
                          0x8D, 0x1F, 0x90, 72,   127,  // tick 4648
                          0x81, 0x11, 72,   0x00, 0x00, 0xFF, 0x2F, 0x00}; // tick 4793
    // On channel 2, and its notes have to be merged with the melody's by time. The last note-off
    // uses running status with velocity 0 and falls on tick 3472 + 480 = 3952.
    const Bytes bass = {0x00, 0xB1, 0x07, 100,  0x00, 0x91, 36,   70,      // tick 0
                        0x8B, 0x3F, 0x81, 36,   0x10,                      // tick 1471
                        0x8F, 0x51, 0x91, 43,   70,                        // tick 3472
                        0x83, 0x60, 43,   0x00, 0x00, 0xFF, 0x2F, 0x00};
    const fs::path path = dir / "other.mid";
    write_bytes(path, concat({header(1, 3, 480), track(conductor), track(melody), track(bass)}));

    Sequence ours;
    ASSERT_TRUE(import_from_midi(path, ours));

    // The script sits beside this file.
    const fs::path script = fs::path(__FILE__).parent_path() / "midi_notes_mido.py";
    const std::string command =
        "/usr/bin/python3 '" + script.string() + "' '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[256];
    // Read to the end before pclose, which waits for the script to exit. A line longer than the
    // buffer comes in pieces that are joined again here.
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        text += buffer;
    ASSERT_EQ(pclose(pipe), 0) << "python3-mido is needed (scripts/setup.sh installs it)";

    std::istringstream lines(text);
    double ms;
    int note, velocity, on;
    std::size_t i = 0;
    while (lines >> ms >> note >> velocity >> on) {
        ASSERT_LT(i, ours.size());
        // Our times are whole milliseconds and the script's may have a fraction, so they can
        // differ by the rounding.
        EXPECT_NEAR(ours[i].time_ms, ms, 1.0) << "note " << i;
        EXPECT_EQ(ours[i].note, note) << "note " << i;
        EXPECT_EQ(ours[i].velocity, velocity) << "note " << i;
        EXPECT_EQ(ours[i].is_note_on, on == 1) << "note " << i;
        ++i;
    }
    EXPECT_EQ(i, ours.size());
    // Eight note events come from the melody and four from the bass. Without this check an empty
    // result on both sides would pass.
    EXPECT_EQ(i, 12u);
}

// ---------------------------------------------------------------------------------------------
// Reader: broken files

TEST(MidiReader, RefusesWhatIsNoMidiFile) {
    // The 16 bytes of text are longer than a header chunk, so it is the tag and not the size that
    // refuses them. The two divisions at the end would leave a tick without a length.
    const Bytes cases[] = {
        {},
        {'M', 'T', 'h'},
        Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n', 'x', 'y', 'z'},
        header(0, 1, 500),                                       // no track
        concat({header(0, 1, 500), chunk("XFIH", Bytes(3, 0))}), // no track
        concat({header(0, 1, 500, 0xFFFFFFFF), track({0x00, 0x90, 60, 1})}),
        concat({header(0, 1, 0), track({0x00, 0x90, 60, 1})}),      // zero ticks per quarter
        concat({header(0, 1, 0xE700), track({0x00, 0x90, 60, 1})}), // zero ticks per frame
    };
    for (const Bytes& bytes : cases) {
        Sequence kept = ONE_NOTE;
        EXPECT_FALSE(parse_midi_file(bytes, kept));
        EXPECT_EQ(kept, ONE_NOTE);
    }
}

TEST(MidiReader, RefusesNoteTimesBeyondThirtyTwoBitMilliseconds) {
    Bytes events;
    // Seventeen full deltas add up to 17 * 268435455 = 4563402735 ms, past the largest 32-bit
    // value of 4294967295. Sixteen would still fit, with 15 ms to spare.
    for (int i = 0; i < 17; ++i)
        events.insert(events.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
    events.insert(events.end(), {0x00, 0x90, 60, 100});
    Sequence kept = ONE_NOTE;
    EXPECT_FALSE(parse_midi_file(concat({header(0, 1, 500), track(events)}), kept));
    EXPECT_EQ(kept, ONE_NOTE);
    // The same gap after the last note is harmless.
    events.erase(events.end() - 4, events.end());
    // Only the times of notes have to fit, not the length of the track.
    EXPECT_EQ(parse(concat({header(0, 1, 500), track(concat({{0x00, 0x90, 60, 100}, events}))})),
              (Sequence{{0, 60, 100, true}}));
}

TEST(MidiReader, KeepsTheWholeEventsBeforeACut) {
    for (std::size_t length = 0; length <= ONE_NOTE_FILE.size(); ++length) {
        const Bytes cut(ONE_NOTE_FILE.begin(), ONE_NOTE_FILE.begin() + length);
        Sequence loaded = {{9, 9, 9, true}};
        bool cut_short = false;
        const bool ok = parse_midi_file(cut, loaded, &cut_short);
        // From byte 22 on, the header and the track's tag and length are complete, and that is
        // enough to load, even with no events.
        EXPECT_EQ(ok, length >= 22) << length;
        if (ok) {
            // Only the whole file says it is whole.
            EXPECT_EQ(cut_short, length < ONE_NOTE_FILE.size()) << length;
            // The first note is whole from 27 bytes on and the second from 32. From 32 to 35 bytes
            // both notes are loaded and the file still counts as cut.
            const std::size_t whole = (length >= 27 ? 1 : 0) + (length >= 32 ? 1 : 0);
            EXPECT_EQ(loaded, Sequence(ONE_NOTE.begin(), ONE_NOTE.begin() + whole)) << length;
        }
    }
}

TEST(MidiReader, EndsTheTrackAtLengthsAndBytesThatCannotBe) {
    const Bytes first = {0x00, 0x90, 60, 100};
    const Sequence one = {{0, 60, 100, true}};
    struct Case {
        const char* what;
        Bytes file;
        Sequence expected;
        bool cut_short = true;
    };
    // In the two rows with an overlong event the bytes after the false length form a complete
    // note-on of 62, which must not be loaded. The system-exclusive length is 0xFFFFFFFF, so
    // adding it to a 32-bit position would wrap round. In the empty track the note lies outside
    // the chunk and is no event. After data without a status the whole note that follows is lost
    // too, since the track ends there.
    const Case cases[] = {
        {"an empty track", concat({header(0, 1, 500), chunk("MTrk", {}), first}), {}, false},
        {"a whole track", concat({header(0, 1, 500), track(first)}), one, false},
        {"a track longer than the file",
         concat({header(0, 1, 500), {'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF}, first}), one},
        {"a meta event longer than the file",
         concat({header(0, 1, 500),
                 track(concat(
                     {first, {0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x90, 62, 100}}))}),
         one},
        {"a system-exclusive event longer than the file",
         concat({header(0, 1, 500),
                 track(concat(
                     {first, {0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x90, 62, 100}}))}),
         one},
        {"a note number with bit 7 set",
         concat({header(0, 1, 500), track(concat({first, {0x00, 0x90, 0x80, 100}}))}), one},
        {"data before any status",
         concat({header(0, 1, 500), track({0x05, 60, 100, 0x00, 0x90, 60, 100})}),
         {}},
        {"a velocity with bit 7 set, format 1",
         concat({header(1, 2, 500), track(concat({first, {0x00, 0x90, 62, 0xC0}})),
                 chunk("MTrk", {})}),
         one},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.file), c.expected) << c.what;
        Sequence loaded;
        // Starts as the opposite of what is expected, so a parser that leaves it alone fails.
        bool cut_short = !c.cut_short;
        ASSERT_TRUE(parse_midi_file(c.file, loaded, &cut_short)) << c.what;
        EXPECT_EQ(cut_short, c.cut_short) << c.what;
    }
}

// Random bytes and random damage to real files never crash or hang the reader, and what it
// loads stays within what the bytes can hold: every note takes at least three of them.
TEST(MidiReader, SurvivesRandomAndDamagedInput) {
    std::mt19937 random(12345);
    Sequence sample;
    for (std::uint32_t i = 0; i < 50; ++i)
        sample.push_back({i * 37, std::uint8_t(40 + i), std::uint8_t(i), i % 2 == 0});
    const Bytes own = midi_file_bytes(sample);
    // Brings in what the writer's file lacks: format 1, tempo changes, running status and a
    // system-exclusive event.
    const Bytes other = concat(
        {header(1, 2, 96), track(concat({tempo_event(0, 300000), tempo_event(20, 900000)})),
         track({0x00, 0x90, 60, 100, 0x10, 62, 100, 0x10, 0xF0, 0x01, 0xF7, 0x10, 0x80, 60, 0})});
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes;
        switch (round % 3) {
        case 0:
            bytes.resize(random() % 200);
            for (std::uint8_t& b : bytes)
                b = std::uint8_t(random());
            // Every other noise round, 0, 6, 12 and so on, gets the right tag so that it passes
            // the first check and reaches the code behind it. The copy needs four bytes of room.
            if (bytes.size() >= 4 && round % 2 == 0)
                std::copy_n("MThd", 4, bytes.begin());
            break;
        default:
            bytes = round % 3 == 1 ? own : other;
            for (int hits = 1 + int(random() % 6); hits > 0; --hits)
                bytes[random() % bytes.size()] = std::uint8_t(random());
            // The new size is anything from 0 to the full size; the + 1 makes the full size
            // possible.
            bytes.resize(random() % (bytes.size() + 1));
            break;
        }
        Sequence loaded;
        if (parse_midi_file(bytes, loaded)) {
            // With running status a note can be as short as a delta, a note number and a velocity,
            // one byte each.
            EXPECT_LE(loaded.size() * 3, bytes.size()) << "round " << round;
            // Times may be equal but must not fall, even after two tracks are merged. An empty
            // result has no pairs to compare.
            for (std::size_t i = 1; i < loaded.size(); ++i)
                ASSERT_LE(loaded[i - 1].time_ms, loaded[i].time_ms) << "round " << round;
        }
    }
}

} // namespace
