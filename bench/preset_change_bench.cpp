// The audio thread while an instrument is chosen and a font loaded, notes sounding: a thread
// renders 256-frame periods at 44100 Hz in real time (a note struck on it every period, as a
// keyboard's thread would), while the main thread selects Strings, Guitar and Organ on
// FluidR3_GM and then loads the font again. Prints, for each change, how long the change took on
// the main thread and the longest render call (with its note-on) during it, against the
// period's 5.8 ms. The program's own synthesizer, so a build of another version of
// audio/soundfont.cpp measures that version.
#include "audio/soundfont.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int PERIOD = 256;
constexpr int RATE = 44100;
constexpr const char* GM_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Renders periods in real time until told to stop; keeps the longest call since the last reset.
class AudioThread {
public:
    explicit AudioThread(SoundFontSynth& synth) : synth_(synth), thread_([this] { run(); }) {}
    ~AudioThread() {
        stop_ = true;
        thread_.join();
    }
    void reset() { longest_ns_ = 0; }
    double longestMs() const { return static_cast<double>(longest_ns_.load()) / 1e6; }

private:
    void run() {
        std::vector<float> buffer(2 * PERIOD);
        const auto period = std::chrono::nanoseconds(1'000'000'000LL * PERIOD / RATE);
        auto next = Clock::now();
        for (int k = 0; !stop_; ++k) {
            const auto start = Clock::now();
            synth_.noteOn(48 + k % 24, 90, k % 4);
            synth_.noteOff(48 + (k + 12) % 24, k % 4);
            synth_.render(buffer.data(), static_cast<int>(buffer.size()));
            const auto took =
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
            longest_ns_ = std::max<long long>(longest_ns_.load(), took.count());
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    SoundFontSynth& synth_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> longest_ns_{0};
    std::thread thread_;
};

} // namespace

int main() {
    SoundFontSynth synth;
    if (!synth.load(GM_FONT, RATE)) {
        std::fprintf(stderr, "no %s\n", GM_FONT);
        return 1;
    }
    const double period_ms = 1000.0 * PERIOD / RATE;
    std::printf("period %d frames (%.1f ms)\n", PERIOD, period_ms);
    std::printf("%-28s %12s %18s\n", "change", "main thread", "longest render");
    AudioThread audio(synth);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto report = [&](const char* what, Clock::time_point start) {
        const double took = ms(Clock::now() - start);
        // A few periods more, for a render that was waiting when the change ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::printf("%-28s %9.1f ms %12.2f ms%s\n", what, took, audio.longestMs(),
                    audio.longestMs() > period_ms ? "  LATE" : "");
    };
    for (const int preset : {48, 24, 19, 0}) {
        audio.reset();
        const auto start = Clock::now();
        synth.selectPreset(preset);
        char what[64];
        std::snprintf(what, sizeof what, "preset %d %s", preset, synth.getPresetName(preset));
        report(what, start);
    }
    audio.reset();
    const auto start = Clock::now();
    synth.load(GM_FONT, RATE);
    report("font loaded again", start);
}
