// The metronome of the progression drill's tempo mode, counted in audio frames so that it stays
// in time with the notes: every output sample is a function of its absolute frame, whatever the
// device's buffers. The free functions are pure; Metronome hands a tempo from the main thread to
// the audio thread. Real-time safe: nothing here allocates, locks or blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

inline constexpr int CLICK_BEATS_PER_BAR = 4;
// A click's tone: a decaying cosine, higher and louder on a bar's first beat.
inline constexpr double CLICK_LENGTH_S = 0.03;
inline constexpr double CLICK_STRONG_HZ = 2000.0;
inline constexpr double CLICK_WEAK_HZ = 1000.0;
inline constexpr float CLICK_STRONG_LEVEL = 0.5f;
inline constexpr float CLICK_WEAK_LEVEL = 0.3f;
// General MIDI percussion (channel 10) for a SoundFont: high and low wood block.
inline constexpr int CLICK_STRONG_DRUM_NOTE = 76;
inline constexpr int CLICK_WEAK_DRUM_NOTE = 77;

// Beats from start_frame (beat 0, a bar's first) at bpm; bpm 0 means no click.
struct ClickSchedule {
    int sample_rate = 44100;
    int bpm = 0;
    std::int64_t start_frame = 0;
};

// Beat k's first frame: start_frame + floor(k * 60 * sample_rate / bpm), exact in integers.
std::int64_t click_beat_frame(const ClickSchedule& schedule, std::int64_t beat);
inline bool click_is_strong(std::int64_t beat) {
    return beat % CLICK_BEATS_PER_BAR == 0;
}
int click_length_frames(int sample_rate);

// A beat starting in a block: its frame's place in the block, and the beat's number.
struct ClickStart {
    int offset = 0;
    std::int64_t beat = 0;
    friend bool operator==(const ClickStart&, const ClickStart&) = default;
};
// The beats that start in [frame, frame + frames), earliest first, as many as `out` holds;
// returns how many were written. For a SoundFont click: render up to each offset, then strike.
int click_starts_in(const ClickSchedule& schedule, std::int64_t frame, int frames,
                    std::span<ClickStart> out);

// Adds the clicks sounding in [frame, frame + frames) into `interleaved` (stereo, 2 * frames
// floats), the same on both channels.
void render_click(const ClickSchedule& schedule, std::int64_t frame, float* interleaved,
                  int frames);

// start() and stop() on the main thread, everything else on the audio thread.
class Metronome {
public:
    // Clicks at bpm from the first frame of the next block the audio thread takes up; bpm <= 0
    // stops them.
    void start(int bpm); // main thread
    void stop() { start(0); }
    // The frame of beat 0 once the audio thread has taken up the latest start(), else -1 (and
    // -1 after stop()). Main thread.
    std::int64_t startFrame() const;
    // How far the clicks have come: ms from beat 0 to the start of the latest block the audio
    // thread took, or -1 before startFrame() is known. Main thread.
    double msSinceStart() const;

    // Audio thread, once per block before rendering it: takes up a new start() at `frame`.
    const ClickSchedule& update(std::int64_t frame, int sample_rate);
    // Audio thread: update() and render_click() for the block.
    void render(std::int64_t frame, int sample_rate, float* interleaved, int frames);

private:
    // The request's number in the high half, its bpm in the low: one atomic, read at once.
    std::atomic<std::uint64_t> request_{0};
    // Written by the audio thread: the frame it took up a request at, then that request's number.
    std::atomic<std::int64_t> started_frame_{-1};
    std::atomic<std::uint64_t> taken_number_{0};
    std::atomic<std::int64_t> latest_frame_{-1};
    std::atomic<int> latest_rate_{0};
    std::uint64_t taken_ = 0;  // audio thread only
    ClickSchedule schedule_{}; // audio thread only
};

// The practice mode's metronome: started and stopped by it on the main thread, rendered by
// AudioCallback on the audio thread on the same frames as the notes.
extern Metronome practice_metronome;
