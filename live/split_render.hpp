// SplitRenderer: one period of live sound into two output buffers, cut at the frame of each MIDI
// event so the event changes the sound from its own frame on. JACK's process callback uses it;
// it allocates nothing and waits only for what AudioCallback waits for.
#pragma once

#include "live/audio_callback.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

class SplitRenderer {
public:
    // Renders frames [0, frames) of left and right. `event(k, frame)` answers whether event k
    // (0 <= k < count, in time order) exists and sets its frame; `apply(k)` applies it. Each
    // event is applied after the sound before its frame is rendered (frames past the period
    // count as its last). With `sound` false the outputs are silent and the events still applied.
    template <class Event, class Apply>
    void run(float* left, float* right, std::uint32_t frames, std::uint32_t count, Event&& event,
             Apply&& apply, bool sound) {
        std::uint32_t done = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            std::uint32_t at = 0;
            if (!event(k, at))
                continue;
            at = std::min(at, frames);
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
