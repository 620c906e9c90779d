// The click, rendered per absolute frame. Real-time code: no allocation, no locks, no I/O.
#include "audio/click.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Frames in the interval of `bpm` beats, times bpm: beat k starts k * period / bpm frames in.
std::int64_t period(const ClickSchedule& s) {
    return std::int64_t{60} * s.sample_rate;
}

// Rounds down where C++ division truncates toward zero: for -1 and 4, q is 0 with a remainder and
// differing signs, giving -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The first beat starting at or after `frame` (never before beat 0).
std::int64_t first_beat_from(const ClickSchedule& s, std::int64_t frame) {
    // At 44100 Hz and 120 bpm beats are 22050 frames apart: d = 22050 gives 2645880 / 2646000 = 0,
    // so beat 1, which starts right there; d = 22051 gives beat 2.
    const std::int64_t d = frame - s.start_frame;
    if (d <= 0)
        return 0;
    // floor(k * P / bpm) >= d  <=>  k * P > (d - 1) * bpm
    return floor_div((d - 1) * s.bpm, period(s)) + 1;
}

} // namespace

// Counted from the start for each beat, so rounding never adds up: at 44100 Hz and 130 bpm beat 13
// falls on 264600, while 13 steps of 20353 would come 11 frames early. bpm must not be 0.
std::int64_t click_beat_frame(const ClickSchedule& schedule, std::int64_t beat) {
    return schedule.start_frame + floor_div(beat * period(schedule), schedule.bpm);
}

int click_length_frames(int sample_rate) {
    return static_cast<int>(std::lround(CLICK_LENGTH_S * sample_rate));
}

int click_starts_in(const ClickSchedule& schedule, std::int64_t frame, int frames,
                    std::span<ClickStart> out) {
    if (schedule.bpm <= 0 || schedule.sample_rate <= 0)
        return 0;
    int written = 0;
    for (std::int64_t beat = first_beat_from(schedule, frame);
         written < static_cast<int>(out.size()); ++beat) {
        const std::int64_t at = click_beat_frame(schedule, beat);
        // first_beat_from already rules out beats before the block, so offsets stay within 0 to
        // frames - 1.
        if (at >= frame + frames)
            break;
        out[static_cast<std::size_t>(written++)] = {static_cast<int>(at - frame), beat};
    }
    return written;
}

void render_click(const ClickSchedule& schedule, std::int64_t frame, float* interleaved,
                  int frames) {
    if (schedule.bpm <= 0 || schedule.sample_rate <= 0 || frames <= 0)
        return;
    const int length = click_length_frames(schedule.sample_rate);
    const double rate = schedule.sample_rate;
    const double decay = -6.0 / length; // down to e^-6 at the end
    // Every beat whose click reaches into the block: those begun before it first.
    std::int64_t beat = first_beat_from(schedule, frame);
    // Goes back over clicks still sounding. At 44100 Hz a click lasts 1323 frames, so at 120 bpm a
    // block 23000 frames in steps from beat 2 back to beat 1, which ends at 23373.
    while (beat > 0 && click_beat_frame(schedule, beat - 1) + length > frame)
        --beat;
    const std::int64_t end = frame + frames;
    for (;; ++beat) {
        const std::int64_t at = click_beat_frame(schedule, beat);
        if (at >= end)
            break;
        const bool strong = click_is_strong(beat);
        const double step =
            2.0 * std::numbers::pi * (strong ? CLICK_STRONG_HZ : CLICK_WEAK_HZ) / rate;
        const double level = strong ? CLICK_STRONG_LEVEL : CLICK_WEAK_LEVEL;
        // Clips the click to the block, while i below still counts from the beat's own first
        // frame, so a click cut by a block boundary continues with its phase and decay intact.
        const std::int64_t from = std::max(at, frame);
        const std::int64_t to = std::min(at + length, end);
        for (std::int64_t f = from; f < to; ++f) {
            const auto i = static_cast<double>(f - at);
            const auto value = static_cast<float>(level * std::cos(step * i) * std::exp(decay * i));
            float* sample = interleaved + 2 * (f - frame);
            // Adds to what the buffer holds, so the notes must be written there before the click.
            sample[0] += value;
            sample[1] += value;
        }
    }
}

void Metronome::start(int bpm) {
    // Relaxed is enough, as the main thread alone writes request_. The new number makes even an
    // unchanged tempo a new request, which restarts at beat 0.
    const std::uint64_t number = (request_.load(std::memory_order_relaxed) >> 32) + 1;
    const auto tempo = static_cast<std::uint32_t>(std::max(bpm, 0));
    request_.store(number << 32 | tempo, std::memory_order_release);
}

std::int64_t Metronome::startFrame() const {
    const std::uint64_t request = request_.load(std::memory_order_relaxed);
    // A differing number means the audio thread has yet to take the latest request. The acquire
    // pairs with the release in update(), so the frame read next belongs to a request already
    // taken.
    if ((request & 0xffffffffu) == 0 ||
        taken_number_.load(std::memory_order_acquire) != request >> 32)
        return -1;
    return started_frame_.load(std::memory_order_relaxed);
}

double Metronome::msSinceStart() const {
    // Read before latest_frame_: update() stores the block's frame before it publishes the
    // request's number.
    const std::int64_t start = startFrame();
    const int rate = latest_rate_.load(std::memory_order_relaxed);
    const std::int64_t latest = latest_frame_.load(std::memory_order_relaxed);
    if (start < 0 || rate <= 0 || latest < start)
        return -1;
    return static_cast<double>(latest - start) * 1000.0 / rate;
}

const ClickSchedule& Metronome::update(std::int64_t frame, int sample_rate) {
    latest_rate_.store(sample_rate, std::memory_order_relaxed);
    latest_frame_.store(frame, std::memory_order_relaxed);
    const std::uint64_t request = request_.load(std::memory_order_acquire);
    // Both begin at 0, so nothing is taken up before the first start(). A stop() arrives here too,
    // as a schedule with bpm 0.
    if (request != taken_) {
        taken_ = request;
        schedule_ = {sample_rate, static_cast<int>(request & 0xffffffffu), frame};
        started_frame_.store(frame, std::memory_order_relaxed);
        // Published last, so whoever sees this number also sees its started_frame_.
        taken_number_.store(request >> 32, std::memory_order_release);
    }
    return schedule_;
}

void Metronome::render(std::int64_t frame, int sample_rate, float* interleaved, int frames) {
    render_click(update(frame, sample_rate), frame, interleaved, frames);
}

Metronome practice_metronome;
