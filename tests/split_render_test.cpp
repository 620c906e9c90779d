#include "live/split_render.hpp"

#include "audio/soundfont.hpp"
#include "live/audio_callback.hpp"
#include "live/midi_callback.hpp"
#include "live/note_state.hpp"
#include "menu/menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr const char* GM_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr std::uint32_t PERIOD = 256;

// The index of the first sample where a and b differ; a.size() when none does.
std::size_t first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    const auto at = std::mismatch(a.begin(), a.end(), b.begin());
    return static_cast<std::size_t>(at.first - a.begin());
}

// Two synthesizers on the same font led through the same history, except for the note-ons under
// test, which only one of them gets: the first frame where their periods differ is where the new
// voice starts sounding, whatever the other voices play meanwhile.
class SplitRenderTest : public ::testing::Test {
protected:
    static constexpr int NONE = -1;

    void SetUp() override { reset_globals(); }
    void TearDown() override { reset_globals(); }

    static void reset_globals() {
        NotesLock lock(notes_mutex);
        current_notes.clear();
        forget_held_notes_locked();
        global_synth = nullptr;
        global_menu_ptr = nullptr;
    }

    // Both synthesizers new (a voice starts from what its slot last played, so their pasts must
    // be the same), then `lead_in` frames rendered straight through them (as an export or an
    // odd-sized device request does) with `held` sounding from the first.
    void prepare(int held, int lead_in) {
        for (SoundFontSynth* synth : {&with_events_, &without_}) {
            ASSERT_TRUE(synth->load(GM_FONT, 44100));
            if (held != NONE)
                synth->noteOn(held, 100);
            std::vector<float> out(2 * static_cast<std::size_t>(lead_in));
            synth->render(out.data(), static_cast<int>(out.size()));
        }
    }

    // A voice's first sound after the boundary it starts at (FluidSynth ramps a voice's gain up
    // from zero across its first block, so its first sample is silent).
    std::uint32_t first_sound(int note) {
        prepare(NONE, 0);
        with_events_.noteOn(note, 100);
        std::vector<float> out(2 * SoundFontSynth::BLOCK_FRAMES);
        with_events_.render(out.data(), static_cast<int>(out.size()));
        const auto sounding = std::find_if(out.begin(), out.end(), [](float v) { return v != 0; });
        EXPECT_NE(sounding, out.end());
        return static_cast<std::uint32_t>((sounding - out.begin()) / 2);
    }

    // One period through the split renderer on `synth`, striking notes[k] (NONE: nothing) at
    // event k; the left output.
    std::vector<float> period(SoundFontSynth& synth, const std::vector<std::uint32_t>& frames,
                              const std::vector<int>& notes) {
        {
            NotesLock lock(notes_mutex);
            global_synth = &synth;
        }
        std::vector<float> left(PERIOD);
        std::vector<float> right(PERIOD);
        const auto event = [&](std::uint32_t k, std::uint32_t& frame) {
            frame = frames[k];
            return true;
        };
        const auto apply = [&](std::uint32_t k) {
            if (notes[k] != NONE)
                synth.noteOn(notes[k], 100);
        };
        renderer_.run(left.data(), right.data(), PERIOD, static_cast<std::uint32_t>(frames.size()),
                      event, apply, true);
        NotesLock lock(notes_mutex);
        global_synth = nullptr;
        return left;
    }

    // The frame of the period (past its end for the next one) where the voice of `note` starts:
    // struck on one synthesizer at the events as `struck` says, on the other as `reference` says.
    std::uint32_t voice_start(const std::vector<std::uint32_t>& frames,
                              const std::vector<int>& struck, const std::vector<int>& reference,
                              std::uint32_t sound_after_start) {
        std::size_t at = first_difference(period(with_events_, frames, struck),
                                          period(without_, frames, reference));
        if (at == PERIOD) {
            const std::vector<int> none;
            at = PERIOD +
                 first_difference(period(with_events_, {}, none), period(without_, {}, none));
        }
        return static_cast<std::uint32_t>(at) - sound_after_start;
    }

    SoundFontSynth with_events_;
    SoundFontSynth without_;
    SplitRenderer renderer_;
};

struct Onset {
    std::uint32_t frame; // the note-on's frame in the period
    std::uint32_t start; // the block boundary its voice starts at
};

// Nothing sounds at the period's start: the synthesizer's grid is put on the period's first
// frame, whatever was rendered before, so the boundaries are at 0, 64, 128, 192 and 256, and each
// note-on starts at the start of the block that holds its frame (where FluidSynth's fade-in of
// the voice has its middle within 32 frames of the frame).
TEST_F(SplitRenderTest, FromSilenceANoteStartsAtTheStartOfTheBlockThatHoldsItsFrame) {
    const Onset cases[] = {{0, 0},     {1, 0},     {31, 0},    {32, 0},    {33, 0},
                           {63, 0},    {64, 64},   {96, 64},   {97, 64},   {127, 64},
                           {128, 128}, {161, 128}, {224, 192}, {225, 192}, {255, 192}};
    const std::uint32_t sound = first_sound(72);
    for (const Onset& c : cases) {
        SCOPED_TRACE(::testing::Message() << "note-on at frame " << c.frame);
        prepare(NONE, 100); // an odd length rendered before left the grid 36 frames into a block
        EXPECT_EQ(voice_start({c.frame}, {72}, {NONE}, sound), c.start);
    }
}

// A note sounds, so the grid cannot be moved: it stays 10 frames into a block at the period's
// start (boundaries at 54, 118, 182 and 246). The block that holds the first 54 frames started
// before the period and cannot be reached: a note-on there waits for the period's first boundary.
TEST_F(SplitRenderTest, UnderASoundingNoteANoteStartsAtTheStartOfItsBlockWhenItCanBeReached) {
    const Onset cases[] = {{0, 54},    {21, 54},   {53, 54},   {54, 54},   {55, 54},
                           {86, 54},   {87, 54},   {117, 54},  {118, 118}, {150, 118},
                           {181, 118}, {214, 182}, {245, 182}, {246, 246}, {255, 246}};
    const std::uint32_t sound = first_sound(72);
    for (const Onset& c : cases) {
        SCOPED_TRACE(::testing::Message() << "note-on at frame " << c.frame);
        prepare(48, 10);
        EXPECT_EQ(voice_start({c.frame}, {72}, {NONE}, sound), c.start);
    }
}

// Two note-ons in one period, each where its own voice starts at the start of its own block: the
// earlier one never holds the later back, nor the later the earlier.
TEST_F(SplitRenderTest, SeveralNoteOnsInAPeriodEachStartAtTheirOwnBoundary) {
    struct Pair {
        std::uint32_t first;
        std::uint32_t second;
        std::uint32_t first_start;
        std::uint32_t second_start;
    };
    const std::uint32_t sound72 = first_sound(72);
    const std::uint32_t sound76 = first_sound(76);
    for (const Pair& c : {Pair{40, 70, 0, 64}, Pair{10, 200, 0, 192}, Pair{100, 101, 64, 64},
                          Pair{70, 130, 64, 128}, Pair{20, 40, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << "note-ons at " << c.first << " and " << c.second);
        prepare(NONE, 0);
        EXPECT_EQ(voice_start({c.first, c.second}, {72, 76}, {NONE, NONE}, sound72), c.first_start);
        // Both synthesizers strike the first, one of them the second too.
        prepare(NONE, 0);
        EXPECT_EQ(voice_start({c.first, c.second}, {72, 76}, {72, NONE}, sound76), c.second_start);
    }
}

// The sine starts at the note-on's very frame, whatever the SoundFont's grid, and its samples are
// those of one unbroken render from that frame on.
TEST_F(SplitRenderTest, TheSineStartsAtTheNoteOnsOwnFrameBitForBit) {
    ApplicationMenu menu({}, nullptr, {});
    menu.use_sinusoid = true;
    for (std::uint32_t offset : {0u, 1u, 100u, PERIOD - 1}) {
        SCOPED_TRACE(::testing::Message() << "note-on at frame " << offset);
        prepare(NONE, 10); // the SoundFont is loaded, with its grid off the period
        {
            NotesLock lock(notes_mutex);
            global_synth = &with_events_;
            global_menu_ptr = &menu;
        }
        set_audio_phase(1000.0);
        std::vector<unsigned char> on = {0x90, 69, 100};
        std::vector<unsigned char> off = {0x80, 69, 0};
        std::vector<float> left(PERIOD);
        std::vector<float> right(PERIOD);
        renderer_.run(
            left.data(), right.data(), PERIOD, 1,
            [&](std::uint32_t, std::uint32_t& frame) {
                frame = offset;
                return true;
            },
            [&](std::uint32_t) { MidiCallback(0.0, &on, nullptr); }, true);
        MidiCallback(0.0, &off, nullptr);

        set_audio_phase(1000.0);
        MidiCallback(0.0, &on, nullptr);
        std::vector<float> whole(2 * (PERIOD - offset));
        AudioCallback(nullptr, reinterpret_cast<std::uint8_t*>(whole.data()),
                      static_cast<int>(whole.size() * sizeof(float)));
        MidiCallback(0.0, &off, nullptr);

        EXPECT_EQ(std::count(left.begin(), left.begin() + offset, 0.0f),
                  static_cast<std::ptrdiff_t>(offset));
        for (std::uint32_t i = offset; i < PERIOD; ++i) {
            ASSERT_EQ(left[i], whole[2 * (i - offset)]) << "frame " << i;
            ASSERT_EQ(right[i], whole[2 * (i - offset) + 1]) << "frame " << i;
        }
        EXPECT_NE(left[offset], 0.0f);
        reset_globals();
    }
}

} // namespace
