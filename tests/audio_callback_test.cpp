/*
 * Plays the part of the audio device: the tests ask AudioCallback for a number of bytes and
 * compare what comes back with a sine worked out here or with a second synthesizer in the same
 * state. Output is interleaved stereo floats, so a frame is 8 bytes, and the phase counts frames.
 * The callback takes its input from globals (the note set, synthesizer, menu, sample rate and
 * phase), which the fixture resets around each test. Most comparisons are exact, so the reference
 * must round as the generator does.
 */
#include "live/audio_callback.hpp"

#include "audio/soundfont.hpp"
#include "live/note_state.hpp"
#include "menu/menu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

namespace {

// Tests that call loaded_synth need this font installed at this path.
constexpr const char* SMALL_FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";

class AudioCallbackTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Runs before and after each test. The globals may point at objects local to a test body,
    // which are gone by TearDown, so the pointers are cleared, not followed.
    static void reset() {
        current_notes.clear();
        global_synth = nullptr;
        global_menu_ptr = nullptr;
        audio_sample_rate = 44100;
        set_audio_phase(0.0);
    }
};

// What the device receives for a request of `bytes` bytes (prefilled with 0xAB).
std::vector<std::uint8_t> pull_bytes(int bytes) {
    // The prefill makes a byte the callback did not write show up as neither silence nor sound. A
    // negative request gets an empty buffer, while the callback still receives the negative count.
    std::vector<std::uint8_t> stream(static_cast<std::size_t>(std::max(bytes, 0)), 0xAB);
    AudioCallback(nullptr, stream.data(), bytes);
    return stream;
}

std::vector<float> pull(int bytes) {
    const std::vector<std::uint8_t> stream = pull_bytes(bytes);
    // The division drops a trailing partial float: 14 bytes give 3 floats. Tests that care about
    // the leftover bytes use pull_bytes.
    std::vector<float> floats(stream.size() / sizeof(float));
    std::memcpy(floats.data(), stream.data(), floats.size() * sizeof(float));
    return floats;
}

// One frame of the sine generator written out step by step from its definition: the
// single-precision frequency with its power per note, the double sine, the float sum, the
// normalisation by the note count.
float formula_frame(const std::set<int>& notes, double t, double rate = 44100.0) {
    float sum = 0.0f;
    for (int k : notes) {
        // Note 69 gives 440 Hz and each 12 notes double it, so 81 gives 880. The result stays a
        // float, since a double here would differ in the last bits and break the exact
        // comparisons.
        const float f = 440.0f * std::pow(2.0f, static_cast<float>(k - 69) / 12.0f);
        const double s = std::sin(static_cast<double>(f) * t / rate * 2.0 * std::numbers::pi);
        // The sum is rounded back to float after each note, so the order of adding matters; the
        // set supplies the notes in ascending order.
        sum = static_cast<float>(static_cast<double>(sum) + s);
    }
    // Dividing by the count keeps the peak within 0.15 for any chord. An empty set would divide
    // zero by zero, so callers pass at least one note.
    return sum / static_cast<float>(notes.size()) * 0.15f;
}

std::unique_ptr<SoundFontSynth> loaded_synth() {
    auto synth = std::make_unique<SoundFontSynth>();
    // EXPECT is used because ASSERT cannot return from a function that has a result. If the font
    // is missing, the failure is recorded and the test goes on with a synthesizer that did not
    // load.
    EXPECT_TRUE(synth->load(SMALL_FONT, 44100));
    return synth;
}

} // namespace

TEST_F(AudioCallbackTest, OneNoteIsTheA440SineOnBothChannels) {
    current_notes = {69};
    set_audio_phase(1000.0);
    const std::vector<float> out = pull(4096);
    // 4096 bytes are 1024 floats, or 512 stereo frames. ASSERT stops the test here before the loop
    // could index past the end.
    ASSERT_EQ(out.size(), 1024u);
    for (std::size_t frame = 0; frame < 512; ++frame) {
        const double t = 1000.0 + static_cast<double>(frame);
        // Written in double with 440 Hz spelled out, independent of formula_frame, hence a
        // tolerance instead of equality.
        const double expected = 0.15 * std::sin(2.0 * std::numbers::pi * 440.0 * t / 44100.0);
        EXPECT_NEAR(out[2 * frame], expected, 1e-6) << "frame " << frame;
        EXPECT_EQ(out[2 * frame + 1], out[2 * frame]) << "frame " << frame;
    }
    // The phase moves by frames, not by floats: 1000 + 512.
    EXPECT_EQ(audio_phase(), 1512.0);
}

TEST_F(AudioCallbackTest, SineOutputIsExactlyTheFormula) {
    // The sets vary in size from 2 to 10 to exercise the division by the count, and {0, 127} spans
    // the lowest and highest MIDI notes.
    const std::vector<std::set<int>> chords = {
        {60, 64, 67}, {60, 64, 67, 70}, {0, 127}, {48, 52, 55, 59, 60, 62, 64, 65, 67, 69}};
    for (const std::set<int>& notes : chords) {
        SCOPED_TRACE(::testing::PrintToString(notes));
        current_notes = notes;
        // So far from zero, frequency times time is in the tens of millions for middle C, beyond
        // the whole numbers a float holds exactly, so the precision of the time arithmetic counts.
        set_audio_phase(123456.0);
        const std::vector<float> out = pull(4096);
        float loudest = 0.0f;
        for (std::size_t frame = 0; frame < 512; ++frame) {
            const float expected = formula_frame(notes, 123456.0 + static_cast<double>(frame));
            ASSERT_EQ(out[2 * frame], expected) << "frame " << frame;
            ASSERT_EQ(out[2 * frame + 1], expected) << "frame " << frame;
            loudest = std::max(loudest, std::fabs(expected));
        }
        EXPECT_LE(loudest, 0.15f); // normalised by the note count
    }
}

TEST_F(AudioCallbackTest, SineFollowsTheDeviceRate) {
    current_notes = {69};
    audio_sample_rate = 48000;
    // 64 bytes are 8 frames, starting from the phase of 0 that SetUp left.
    const std::vector<float> out = pull(64);
    for (std::size_t frame = 0; frame < 8; ++frame)
        EXPECT_EQ(out[2 * frame], formula_frame({69}, static_cast<double>(frame), 48000.0));
}

TEST_F(AudioCallbackTest, SilenceLeavesTheTimeIndexAlone) {
    set_audio_phase(1234.0);
    // Zeros must replace the prefill, so silence is written out and not merely skipped.
    EXPECT_EQ(pull(4096), std::vector<float>(1024, 0.0f));
    EXPECT_EQ(audio_phase(), 1234.0);

    current_notes = {69};
    const std::vector<float> out = pull(8);
    // The note begins at 1234, where the silent request left the index.
    EXPECT_EQ(out[0], formula_frame({69}, 1234.0));
}

TEST_F(AudioCallbackTest, RequestsAreFilledToTheByte) {
    current_notes = {69};
    set_audio_phase(500.0);
    const std::vector<float> three = pull(12);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], formula_frame({69}, 500.0));
    EXPECT_EQ(three[1], three[0]);
    EXPECT_EQ(three[2], formula_frame({69}, 501.0)); // the left sample of the second frame
    // Three floats are a frame and a half, and the half frame moves the index by a whole one: 500
    // to 502.
    EXPECT_EQ(audio_phase(), 502.0);

    // Bytes past the last whole float are zeroed; a request below one float makes nothing.
    struct Case {
        int bytes;
        double phase_after;
    };
    // The cases share one phase and run in order. 14 bytes hold 3 floats, moving 502 to 504; the
    // others hold no whole float and leave it at 504.
    for (const Case& c : {Case{14, 504.0}, Case{3, 504.0}, Case{0, 504.0}, Case{-4, 504.0}}) {
        SCOPED_TRACE(c.bytes);
        const std::vector<std::uint8_t> stream = pull_bytes(c.bytes);
        // Starts at the first byte past the last whole float: 12 for a request of 14, and 0 for a
        // request of 3.
        for (std::size_t i = stream.size() / 4 * 4; i < stream.size(); ++i)
            EXPECT_EQ(stream[i], 0) << "byte " << i;
        EXPECT_EQ(audio_phase(), c.phase_after);
    }
}

TEST_F(AudioCallbackTest, TimeIndexWrapsPastOneBillion) {
    current_notes = {69};
    set_audio_phase(1e9 - 1.0);
    // Three frames, at times 999999999, 1000000000 and then 1, which leaves the index at 2.
    const std::vector<float> out = pull(24);
    EXPECT_EQ(out[0], formula_frame({69}, 1e9 - 1.0));
    EXPECT_EQ(out[2], formula_frame({69}, 1e9)); // 1e9 itself is not past the limit
    EXPECT_EQ(out[4], formula_frame({69}, 1.0));
    EXPECT_EQ(audio_phase(), 2.0);
}

// A request larger than one device buffer comes out as if made in one piece.
TEST_F(AudioCallbackTest, LargeRequestsMatchConsecutiveSmallOnes) {
    // 12296 bytes: three pieces of 4096 and one last frame, the same sizes the loops below ask
    // for.
    const int big = 3 * 4096 + 8;

    current_notes = {60, 67};
    const std::vector<float> sine_whole = pull(big);
    // The whole request moved the phase, so the pieces must start again from 0 to match it.
    set_audio_phase(0.0);
    std::vector<float> sine_pieces;
    for (int bytes : {4096, 4096, 4096, 8}) {
        const std::vector<float> piece = pull(bytes);
        sine_pieces.insert(sine_pieces.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(sine_whole, sine_pieces);

    // Rendering moves a synthesizer's voices on, so each run needs its own, loaded and struck
    // alike.
    auto first = loaded_synth();
    auto second = loaded_synth();
    first->noteOn(60, 100);
    second->noteOn(60, 100);
    global_synth = first.get();
    const std::vector<float> font_whole = pull(big);
    global_synth = second.get();
    std::vector<float> font_pieces;
    for (int bytes : {4096, 4096, 4096, 8}) {
        const std::vector<float> piece = pull(bytes);
        font_pieces.insert(font_pieces.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(font_whole, font_pieces);
    // Guards against a hollow pass, as two silent outputs would also be equal.
    EXPECT_GT(*std::max_element(font_whole.begin(), font_whole.end()), 0.0f);
}

TEST_F(AudioCallbackTest, ChoosesTheGenerator) {
    enum class Synth { Missing, Empty, Loaded };
    enum class Menu { Missing, FontChosen, SineChosen };
    struct Case {
        const char* name;
        Menu menu;
        Synth synth;
        bool soundfont;
    };
    const Case cases[] = {
        {"before the menu, font loaded", Menu::Missing, Synth::Loaded, true},
        {"SoundFont chosen, font loaded", Menu::FontChosen, Synth::Loaded, true},
        {"sine chosen, font loaded", Menu::SineChosen, Synth::Loaded, false},
        {"SoundFont chosen, no font", Menu::FontChosen, Synth::Empty, false},
        {"before the menu, no font", Menu::Missing, Synth::Empty, false},
        {"no synthesizer", Menu::FontChosen, Synth::Missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the phase back to 0, where the sine expected below starts, and clears what the
        // previous case set.
        reset();
        ApplicationMenu menu({}, nullptr, {});
        menu.use_sinusoid = c.menu == Menu::SineChosen;
        // The menu object exists in every case; "Missing" means the global pointer is left null.
        if (c.menu != Menu::Missing)
            global_menu_ptr = &menu;

        // The synthesizer and its twin hold note 60; the note set holds 69 only.
        std::unique_ptr<SoundFontSynth> synth, twin;
        if (c.synth != Synth::Missing) {
            synth = c.synth == Synth::Loaded ? loaded_synth() : std::make_unique<SoundFontSynth>();
            twin = c.synth == Synth::Loaded ? loaded_synth() : std::make_unique<SoundFontSynth>();
            synth->noteOn(60, 100);
            twin->noteOn(60, 100);
            global_synth = synth.get();
        }
        current_notes = {69};

        const std::vector<float> out = pull(4096);
        std::vector<float> twin_out(1024, 0.0f);
        if (twin)
            twin->render(twin_out.data(), 1024);
        if (c.soundfont) {
            // The callback scales the font's output by 0.6, and the twin's raw output gets the
            // same float multiplication so that equality can be exact.
            for (float& v : twin_out)
                v *= 0.6f;
            EXPECT_EQ(out, twin_out);
            EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.0f);
        } else {
            for (std::size_t frame = 0; frame < 512; ++frame)
                ASSERT_EQ(out[2 * frame], formula_frame({69}, static_cast<double>(frame)));
            // With a font loaded, a render by the callback would have moved this synthesizer
            // ahead, and its first block here would no longer match the twin's first block.
            if (synth) { // not rendered: it starts where its twin starts
                std::vector<float> synth_out(1024, 0.0f);
                synth->render(synth_out.data(), 1024);
                EXPECT_EQ(synth_out, twin_out);
            }
        }
        // The menu and synthesizers are destroyed at the end of this pass, so the globals must let
        // go of them first.
        global_menu_ptr = nullptr;
        global_synth = nullptr;
    }
}
