// Cost of one AudioCallback request of 512 stereo frames, as a percentage of the 11.6 ms that the
// device takes to play it ("period_%"). The sine generator is measured with 1, 10 and 32 notes at
// the start of a run and after about three hours (time index 5e8, where sine arguments are
// large); the SoundFont generator with 10 and 32 notes held on FluidR3_GM, struck again every
// two seconds of sound so that their voices keep sounding. "naive" is the sine generator as first
// written (a power per note per frame and a fresh buffer per call), kept for comparison.
#include "audio/soundfont.hpp"
#include "live/audio_callback.hpp"
#include "live/note_state.hpp"
#include "theory/theory.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr int FRAMES = 512;
constexpr int REQUEST_BYTES = FRAMES * 2 * 4;
constexpr double PERIOD_SECONDS = static_cast<double>(FRAMES) / 44100.0;
constexpr const char* GM_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// Notes from C3 upwards, a major third apart modulo the range, so chords are spread out.
std::set<int> chord(int count) {
    std::set<int> notes;
    for (int k = 0; static_cast<int>(notes.size()) < count; ++k)
        notes.insert(48 + (k * 4) % 48 + k / 12);
    return notes;
}

void report_period_share(benchmark::State& state) {
    // Rate | invert turns (iterations x period / 100) into 100 x time / (iterations x period).
    // Google Benchmark prints an inverted rate with an "s" after it; the number is the percentage.
    state.counters["period_%"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * PERIOD_SECONDS / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Sine(benchmark::State& state) {
    {
        NotesLock lock(notes_mutex);
        current_notes = chord(static_cast<int>(state.range(0)));
    }
    const double start = static_cast<double>(state.range(1));
    std::vector<std::uint8_t> stream(REQUEST_BYTES);
    for (auto _ : state) {
        set_audio_phase(start); // the same stretch of time index on every pass
        AudioCallback(nullptr, stream.data(), REQUEST_BYTES);
        benchmark::DoNotOptimize(stream.data());
    }
    {
        NotesLock lock(notes_mutex);
        current_notes.clear();
    }
    report_period_share(state);
}
BENCHMARK(BM_Sine)->ArgNames({"notes", "phase"})->ArgsProduct({{1, 10, 32}, {0, 500000000}});

// The sine generator exactly as first described, allocation included.
double naive_phase = 0.0;
void naive_sine(std::uint8_t* stream, int len, double rate) {
    const int n = len / 4;
    std::vector<float> buffer(static_cast<std::size_t>(n), 0.0f);
    {
        NotesLock lock(notes_mutex);
        const float c = static_cast<float>(current_notes.size());
        for (int i = 0; c > 0 && i < n; i += 2) {
            float sum = 0.0f;
            for (int k : current_notes) {
                const float f = 440.0f * std::pow(2.0f, static_cast<float>(k - 69) / 12.0f);
                sum = static_cast<float>(sum + std::sin(static_cast<double>(f) * naive_phase /
                                                        rate * 2.0 * std::numbers::pi));
            }
            const float v = sum / c * 0.15f;
            buffer[static_cast<std::size_t>(i)] = v;
            if (i + 1 < n)
                buffer[static_cast<std::size_t>(i) + 1] = v;
            naive_phase += 1.0;
            if (naive_phase > 1e9)
                naive_phase = std::fmod(naive_phase, 1e9);
        }
    }
    std::memcpy(stream, buffer.data(), static_cast<std::size_t>(n) * 4);
}

void BM_SineNaive(benchmark::State& state) {
    {
        NotesLock lock(notes_mutex);
        current_notes = chord(static_cast<int>(state.range(0)));
    }
    const double start = static_cast<double>(state.range(1));
    std::vector<std::uint8_t> stream(REQUEST_BYTES);
    for (auto _ : state) {
        naive_phase = start;
        naive_sine(stream.data(), REQUEST_BYTES, 44100.0);
        benchmark::DoNotOptimize(stream.data());
    }
    {
        NotesLock lock(notes_mutex);
        current_notes.clear();
    }
    report_period_share(state);
}
BENCHMARK(BM_SineNaive)->ArgNames({"notes", "phase"})->ArgsProduct({{1, 10, 32}, {0, 500000000}});

void BM_SoundFont(benchmark::State& state) {
    SoundFontSynth synth;
    if (!synth.load(GM_FONT, 44100)) {
        state.SkipWithError("FluidR3_GM.sf2 does not load");
        return;
    }
    const std::set<int> notes = chord(static_cast<int>(state.range(0)));
    const auto strike = [&] {
        for (int note : notes) {
            synth.noteOff(note);
            synth.noteOn(note, 100);
        }
    };
    strike();
    global_synth = &synth;
    std::vector<std::uint8_t> stream(REQUEST_BYTES);
    constexpr int RESTRIKE_EVERY = 172; // callbacks, about two seconds of sound
    int since_strike = 0;
    for (auto _ : state) {
        if (++since_strike == RESTRIKE_EVERY) {
            state.PauseTiming();
            strike();
            since_strike = 0;
            state.ResumeTiming();
        }
        AudioCallback(nullptr, stream.data(), REQUEST_BYTES);
        benchmark::DoNotOptimize(stream.data());
    }
    global_synth = nullptr;
    report_period_share(state);
}
BENCHMARK(BM_SoundFont)->ArgName("notes")->Arg(10)->Arg(32);

} // namespace

BENCHMARK_MAIN();
