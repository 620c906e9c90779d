// The metronome's click: beats at exact frames, the bar's first beat stronger, the same sound
// however the stream is cut into blocks, and a tempo handed over to the audio thread.
#include "audio/click.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

// The stream from frame `from`, rendered in blocks of the given sizes taken in turn.
std::vector<float> rendered(const ClickSchedule& s, std::int64_t from, int frames,
                            const std::vector<int>& blocks) {
    // Two samples a frame, left and right. It has to start at zero because render_click adds to
    // the buffer instead of overwriting it.
    std::vector<float> out(2 * static_cast<std::size_t>(frames), 0.0f);
    std::size_t turn = 0;
    for (int done = 0; done < frames;) {
        // Goes round the list of sizes and cuts the last block to what is left: 1000 frames in
        // blocks of {333, 1, 4096, 64} become 333, 1 and 666. Sizes must be above zero, or the
        // loop would never end.
        const int n = std::min(blocks[turn++ % blocks.size()], frames - done);
        // Each block is given its absolute frame, while the write position counts from the start
        // of the buffer, at two samples a frame.
        render_click(s, from + done, out.data() + 2 * done, n);
        done += n;
    }
    return out;
}

// Frames (from the stream's start) where a click begins: a sound after a frame of silence.
std::vector<std::int64_t> onsets(const std::vector<float>& stereo) {
    std::vector<std::int64_t> found;
    // Looks at the left channel only. A buffer that begins inside a click reports frame 0 as an
    // onset, so callers that count beats have to begin in silence or on a beat.
    for (std::size_t f = 0; 2 * f < stereo.size(); ++f)
        if (stereo[2 * f] != 0.0f && (f == 0 || stereo[2 * f - 2] == 0.0f))
            found.push_back(static_cast<std::int64_t>(f));
    return found;
}

// Beats are numbered from 0 at `start`, and `from` is the frame where rendering begins. first_beat
// is above zero when the stream is joined later, and it decides which beats are strong.
struct Case {
    int rate, bpm;
    std::int64_t start, from;
    std::vector<std::int64_t> beats; // absolute frames of the first beats from `from`
    std::int64_t first_beat;         // the number of the first of them
};

const std::vector<Case>& cases() {
    // Each beat is worked out from the start and rounded down, so rounding does not add up: at 137
    // bpm beat 3 is at 3 * 60 * 48000 / 137 = 63065.69, hence 63065, whereas three rounded steps
    // of 21021 would give 63063. The row that joins late begins 2000 frames after beat 9, when
    // that beat's click is already over.
    static const std::vector<Case> table = {
        {44100, 60, 0, 0, {0, 44100, 88200, 132300, 176400}, 0},
        {48000, 120, 1000, 0, {1000, 25000, 49000, 73000, 97000}, 0},
        // 60 * 48000 / 137 = 21021.897... frames a beat
        {48000, 137, 0, 0, {0, 21021, 42043, 63065, 84087}, 0},
        // 60 * 44100 / 70 = 37800; the stream joined in the middle of the third bar
        {44100, 70, 500, 500 + 37800 * 9 + 2000, {500 + 37800 * 10, 500 + 37800 * 11}, 10},
        {22050, 200, 7, 0, {7, 6622, 13237, 19852}, 0},
    };
    return table;
}

} // namespace

TEST(Click, BeatsAtExactFrames) {
    for (const Case& c : cases()) {
        const ClickSchedule s{c.rate, c.bpm, c.start};
        for (std::size_t i = 0; i < c.beats.size(); ++i)
            EXPECT_EQ(click_beat_frame(s, c.first_beat + static_cast<std::int64_t>(i)), c.beats[i])
                << c.rate << " Hz, " << c.bpm << " bpm, beat " << i;

        // Ten frames past the last listed beat, enough for its onset to appear and too few to
        // reach another beat.
        const int frames = static_cast<int>(c.beats.back() - c.from) + 10;
        const auto out = rendered(s, c.from, frames, {frames});
        std::vector<std::int64_t> expected;
        for (std::int64_t b : c.beats)
            expected.push_back(b - c.from);
        EXPECT_EQ(onsets(out), expected) << c.rate << " Hz, " << c.bpm << " bpm";
        for (std::size_t i = 0; i < c.beats.size(); ++i) {
            const std::size_t f = static_cast<std::size_t>(c.beats[i] - c.from);
            // Four beats to the bar, counted from the schedule's start and not from where
            // rendering began: the row joined at beat 10 has 10 % 4 = 2 and 11 % 4 = 3, so both of
            // its beats are weak.
            const bool strong = (c.first_beat + static_cast<std::int64_t>(i)) % 4 == 0;
            EXPECT_EQ(out[2 * f], strong ? CLICK_STRONG_LEVEL : CLICK_WEAK_LEVEL)
                << c.bpm << " bpm, beat " << i;
            EXPECT_EQ(out[2 * f], out[2 * f + 1]) << "left and right differ";
        }
    }
}

// A click lasts CLICK_LENGTH_S and nothing sounds between clicks or before the first beat.
TEST(Click, SilentBetweenClicksAndBeforeTheFirstBeat) {
    const ClickSchedule s{44100, 60, 1000};
    const auto out = rendered(s, 0, 50000, {50000});
    const int length = click_length_frames(44100);
    // 1323 frames are 0.03 s at 44100 Hz.
    EXPECT_EQ(length, 1323);
    // Beats are 44100 frames apart, so the clicks begin at 1000 and 45100; the second ends at
    // 46423, within the 50000 frames rendered.
    for (int f = 0; f < 50000; ++f) {
        const bool in_click =
            (f >= 1000 && f < 1000 + length) || (f >= 45100 && f < 45100 + length);
        if (!in_click) {
            ASSERT_EQ(out[2 * static_cast<std::size_t>(f)], 0.0f) << "frame " << f;
        }
    }
    EXPECT_LT(std::abs(out[2 * (1000 + length - 1)]), 0.01f) << "the click has died away";
}

TEST(Click, TheStreamIsTheSameHoweverItIsCut) {
    // The cuts include single frames, blocks longer than a click and, with 1323, one as long as a
    // click at 44100 Hz. The samples have to be equal exactly, not nearly.
    const std::vector<std::vector<int>> cuts = {{1}, {7}, {512}, {333, 1, 4096, 64}, {2, 1323}};
    for (const Case& c : cases()) {
        const ClickSchedule s{c.rate, c.bpm, c.start};
        // 2000 frames beyond the last beat take in its whole click at each rate in the table.
        const int frames = static_cast<int>(c.beats.back() - c.from) + 2000;
        const auto whole = rendered(s, c.from, frames, {frames});
        for (const auto& cut : cuts)
            ASSERT_EQ(rendered(s, c.from, frames, cut), whole)
                << c.bpm << " bpm, blocks of " << cut.front() << "...";
        // Joined 100 frames into a click: its tail, then the same as before.
        const std::int64_t inside = c.beats.front() + 100;
        const int rest = frames - static_cast<int>(inside - c.from);
        const auto tail = rendered(s, inside, rest, {frames});
        ASSERT_EQ(tail, rendered(s, inside, rest, {100, 3, 999}));
        // Shows that the joining point really is inside a click; if it fell in silence, the
        // comparison below would prove little.
        ASSERT_NE(tail[0], 0.0f);
        ASSERT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + 2 * (inside - c.from)))
            << c.bpm << " bpm";
    }
}

TEST(Click, AddsToWhatTheBufferHolds) {
    const ClickSchedule s{44100, 120, 0};
    std::vector<float> out(2 * 256, 0.25f);
    // Frame 0 is both the schedule's start and a beat, so the first frame has to hold the old 0.25
    // plus the strong level in both channels.
    render_click(s, 0, out.data(), 256);
    EXPECT_EQ(out[0], 0.25f + CLICK_STRONG_LEVEL);
    EXPECT_EQ(out[1], 0.25f + CLICK_STRONG_LEVEL);
}

TEST(Click, StartsInABlockForAPercussionNote) {
    for (const Case& c : cases()) {
        const ClickSchedule s{c.rate, c.bpm, c.start};
        const int frames = static_cast<int>(c.beats.back() - c.from) + 1;
        std::vector<ClickStart> all;
        // The closest beats in the table are 6615 frames apart, so a block of 4099 holds at most
        // one start and the room for four is not the limit here.
        for (int done = 0, block = 0; done < frames; done += block) {
            block = std::min(4099, frames - done);
            std::array<ClickStart, 4> starts{};
            // Returns how many entries it filled. Offsets count from the start of the block, hence
            // the added `done`, while beat numbers run on from the schedule's start.
            const int n = click_starts_in(s, c.from + done, block, starts);
            for (int i = 0; i < n; ++i)
                all.push_back({starts[static_cast<std::size_t>(i)].offset + done,
                               starts[static_cast<std::size_t>(i)].beat});
        }
        ASSERT_EQ(all.size(), c.beats.size()) << c.bpm << " bpm";
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].offset, c.beats[i] - c.from) << c.bpm << " bpm, beat " << i;
            EXPECT_EQ(all[i].beat, c.first_beat + static_cast<std::int64_t>(i));
        }
    }
    // No more than the room given.
    std::array<ClickStart, 2> room{};
    // At 600 bpm a beat comes every 4410 frames, ten in this block, but only the first two fit;
    // the second is beat 1 at offset 4410. A tempo of 0 gives no starts at all.
    EXPECT_EQ(click_starts_in({44100, 600, 0}, 0, 44100, room), 2);
    EXPECT_EQ(room[1], (ClickStart{4410, 1}));
    EXPECT_EQ(click_starts_in({44100, 0, 0}, 0, 44100, room), 0) << "tempo off";
}

TEST(Metronome, TakesUpATempoAtTheNextBlock) {
    Metronome metronome;
    std::vector<float> block(2 * 512);
    // Clears the block first, since rendering adds to it and sound from the previous pull would
    // otherwise remain.
    const auto pull = [&](std::int64_t frame) {
        std::fill(block.begin(), block.end(), 0.0f);
        metronome.render(frame, 44100, block.data(), 512);
    };
    pull(0);
    EXPECT_EQ(metronome.startFrame(), -1);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](float v) { return v == 0.0f; }));

    metronome.start(60);
    // start() only leaves a request. The next render takes it up, and the first frame of that
    // block becomes beat 0.
    EXPECT_EQ(metronome.startFrame(), -1) << "not yet taken up";
    pull(512);
    EXPECT_EQ(metronome.startFrame(), 512);
    EXPECT_EQ(block[0], CLICK_STRONG_LEVEL);
    const std::int64_t second_beat = 512 + 44100;
    // Rounds down to the start of the block holding the beat: 44612 / 512 * 512 = 44544, with the
    // beat 68 frames in. The blocks between are skipped, which works because rendering goes by the
    // frame number it is given and not by the number of calls.
    const std::int64_t block_of_it = second_beat / 512 * 512;
    pull(block_of_it);
    EXPECT_EQ(block[2 * static_cast<std::size_t>(second_beat - block_of_it)], CLICK_WEAK_LEVEL);

    metronome.start(120); // started again: a new bar from the next block
    pull(100 * 512);
    EXPECT_EQ(metronome.startFrame(), 100 * 512);
    EXPECT_EQ(block[0], CLICK_STRONG_LEVEL);

    metronome.stop();
    // Unlike start(), stop() shows in startFrame() at once, without a render in between.
    EXPECT_EQ(metronome.startFrame(), -1);
    // Block 101 begins 512 frames into the click that started at block 100, so stop() has to cut
    // off that click's tail as well as later beats.
    for (std::int64_t b = 101; b < 400; ++b) {
        pull(b * 512);
        ASSERT_TRUE(std::all_of(block.begin(), block.end(), [](float v) { return v == 0.0f; }))
            << "a click after stop() at block " << b;
    }
}
