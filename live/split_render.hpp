// SplitRenderer: one period of live sound into two output buffers, cut at the frame of each MIDI
// event so the event changes the sound from its own frame on. JACK's process callback uses it;
// it allocates nothing and waits only for what AudioCallback waits for.
//
// The sine starts a note at its very frame. The SoundFont synthesizer starts a voice only at the
// first frame of one of its blocks, and fades each new voice in over that first block (its gain
// rises from 0 across the 64 frames), so the voice is heard about half a block after it starts.
// There each event is applied where its voice starts at the start of the block that holds its
// frame: the fade-in's middle lands within 32 frames of the frame, before or after it. Applied
// at the boundary nearest its frame, the sound came a further half block late.
#pragma once

#include "audio/soundfont.hpp"
#include "live/audio_callback.hpp"
#include "recorder/notes_mutex.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

class SplitRenderer {
public:
    // Renders frames [0, frames) of left and right. `event(k, frame)` answers whether event k
    // (0 <= k < count, in time order) exists and sets its frame; `apply(k)` applies it. Each
    // event is applied after the sound before its frame is rendered (frames past the period
    // count as its last), or under the SoundFont where `cut` puts it. With `sound` false the
    // outputs are silent and the events still applied at their frames.
    template <class Event, class Apply>
    void run(float* left, float* right, std::uint32_t frames, std::uint32_t count, Event&& event,
             Apply&& apply, bool sound) {
        const int phase = sound ? periodBlockPhase() : NO_GRID;
        std::uint32_t done = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            std::uint32_t at = 0;
            if (!event(k, at))
                continue;
            at = std::max(done, cut(std::min(at, frames), phase));
            if (at > done) {
                render(left, right, done, at, sound);
                done = at;
            }
            apply(k);
        }
        render(left, right, done, frames, sound);
    }

private:
    static constexpr std::uint32_t PIECE_FRAMES = 1024;

    // Where an event of frame `at` is applied, given the SoundFont's block phase at the period's
    // first frame (NO_GRID for the sine): at the start of the block that holds its frame, where
    // its voice starts. A block start before the period cannot be reached; the event is then
    // applied at its own frame and its voice starts at the next boundary.
    static constexpr int NO_GRID = -1;
    static std::uint32_t cut(std::uint32_t at, int phase) {
        if (phase == NO_GRID)
            return at;
        constexpr auto block = static_cast<std::uint32_t>(SoundFontSynth::BLOCK_FRAMES);
        const std::uint32_t into_block = (static_cast<std::uint32_t>(phase) + at) % block;
        return into_block <= at ? at - into_block : at;
    }

    // The SoundFont's block phase at the period's first frame, its grid first put on that frame
    // when no voice sounds (a period of a multiple of the block then keeps it there, so no event
    // of the period has its boundary before the period); NO_GRID when the sine plays.
    static int periodBlockPhase() {
        NotesLock lock(notes_mutex);
        if (!soundfont_plays())
            return NO_GRID;
        global_synth->alignToBlock();
        return global_synth->blockPhase();
    }

    void render(float* left, float* right, std::uint32_t from, std::uint32_t to, bool sound) {
        while (from < to) {
            const std::uint32_t n = std::min(to - from, PIECE_FRAMES);
            if (sound) {
                AudioCallback(nullptr, reinterpret_cast<std::uint8_t*>(interleaved_.data()),
                              static_cast<int>(2 * n * sizeof(float)));
                for (std::uint32_t i = 0; i < n; ++i) {
                    left[from + i] = interleaved_[2 * i];
                    right[from + i] = interleaved_[2 * i + 1];
                }
            } else {
                std::fill(left + from, left + from + n, 0.0f);
                std::fill(right + from, right + from + n, 0.0f);
            }
            from += n;
        }
    }

    std::array<float, 2 * PIECE_FRAMES> interleaved_{};
};
