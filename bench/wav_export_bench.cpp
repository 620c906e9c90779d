// Exporting to WAV on FluidR3_GM.sf2: a 5-minute chord recording and a 3-minute song read from a
// format-1 MIDI file of four tracks, each export on a synthesizer of its own loaded from the live
// one (as the program does; its load is timed too). Per export: seconds, times faster than real
// time ("x_realtime") and the most resident memory the export added to the process
// ("peak_above_rss_MB": the high-water mark, reset before the export, less the resident size
// before it).
//
// `wav_export_bench --write-files=DIR` writes DIR/chord.mid and DIR/song.mid;
// `wav_export_bench --export=IN.mid --out=OUT.wav` does a whole export as the program would
// (font load included), for bench/wav_export_compare.sh to set beside fluidsynth and timidity.
#include "audio/soundfont.hpp"
#include "files/midi_file.hpp"
#include "files/wav_export.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* GM_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr double MB = 1024.0 * 1024.0;

// A learner's practice: a triad a second for five minutes, each held 950 ms, round a
// I-vi-IV-V progression in two inversions.
std::vector<RecordedNote> chord_recording() {
    const int roots[] = {60, 57, 65, 67};
    std::vector<RecordedNote> notes;
    for (std::uint32_t second = 0; second < 300; ++second) {
        const int root = roots[second % 4] - (second % 8 < 4 ? 0 : 12);
        const bool minor = second % 4 == 1;
        const int chord[] = {root, root + (minor ? 3 : 4), root + 7};
        for (const int n : chord)
            notes.push_back({second * 1000, static_cast<std::uint8_t>(n), 100, true});
        for (const int n : chord)
            notes.push_back({second * 1000 + 950, static_cast<std::uint8_t>(n), 0, false});
    }
    return notes;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// One track of notes on channel 0: every `step` ticks a note from `pick`, held `hold` ticks.
std::vector<std::uint8_t> track(std::uint32_t step, std::uint32_t hold, std::uint32_t ticks,
                                std::uint8_t velocity, const std::function<int()>& pick) {
    std::vector<std::uint8_t> events;
    for (std::uint32_t t = 0; t + step <= ticks; t += step) {
        const auto note = static_cast<std::uint8_t>(pick());
        write_vlq(events, t == 0 ? 0 : step - hold);
        events.insert(events.end(), {0x90, note, velocity});
        write_vlq(events, hold);
        events.insert(events.end(), {0x80, note, 0});
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> chunk = {'M', 'T', 'r', 'k'};
    put_u32(chunk, static_cast<std::uint32_t>(events.size()));
    chunk.insert(chunk.end(), events.begin(), events.end());
    return chunk;
}

// Three minutes at 120 beats a minute, 480 ticks a beat: melody in eighths, arpeggio in
// sixteenths, bass in quarters and sustained triads, all on channel 0 (the program plays one
// preset).
std::vector<std::uint8_t> song_file() {
    constexpr std::uint32_t ticks = 180 * 2 * 480;
    std::mt19937 random(7);
    const int scale[] = {0, 2, 4, 5, 7, 9, 11};
    const auto in_scale = [&](int base, int span) {
        return base + 12 * static_cast<int>(random() % static_cast<unsigned>(span)) +
               scale[random() % 7];
    };
    int chord_step = 0;
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 4, 0x01, 0xE0};
    for (const auto& t : {
             track(240, 220, ticks, 90, [&] { return in_scale(72, 1); }),
             track(120, 110, ticks, 70, [&] { return in_scale(60, 1); }),
             track(480, 460, ticks, 100, [&] { return in_scale(36, 2); }),
             track(1920, 1900, ticks, 80, [&] { return 60 + scale[chord_step++ % 7]; }),
         })
        file.insert(file.end(), t.begin(), t.end());
    return file;
}

bool write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::vector<RecordedNote> song_recording() {
    const std::string path = "/tmp/sorvena_wav_bench_" + std::to_string(::getpid()) + ".mid";
    std::vector<RecordedNote> notes;
    if (!write_bytes(path, song_file()) || !import_from_midi(path, notes))
        std::abort();
    std::remove(path.c_str());
    return notes;
}

// A line of /proc/self/status in kB.
double status_mb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
    return 0.0;
}

void reset_peak_rss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

SoundFontSynth& gm_synth() {
    static SoundFontSynth* synth = [] {
        auto* s = new SoundFontSynth();
        if (!s->load(GM_FONT, 44100))
            std::abort();
        global_synth = s;
        return s;
    }();
    return *synth;
}

// The worker's console lines are not part of the measurement.
struct QuietConsole {
    std::streambuf* out = std::cout.rdbuf(nullptr);
    ~QuietConsole() {
        std::cout.rdbuf(out);
        std::cout.clear();
    }
};

void BM_ExportWav(benchmark::State& state, std::vector<RecordedNote> (*recording)()) {
    gm_synth();
    const std::vector<RecordedNote> notes = recording();
    const std::string out = "/tmp/sorvena_wav_bench_" + std::to_string(::getpid()) + ".wav";
    const WavExport::ExportLength length =
        WavExport::export_length(notes, WavExport::TAIL_MS, WavExport::SAMPLE_RATE);
    double peak_above = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        reset_peak_rss();
        const double before = status_mb("VmRSS");
        auto* job = new WavExport::ExportJob{out, notes};
        job->synth = &gm_synth();
        state.ResumeTiming();
        {
            const QuietConsole quiet;
            if (WavExport::export_thread_func(job) != 0)
                state.SkipWithError("export failed");
        }
        state.PauseTiming();
        peak_above = std::max(peak_above, status_mb("VmHWM") - before);
        state.ResumeTiming();
    }
    std::remove(out.c_str());
    const double seconds = static_cast<double>(length.total_ms) / 1000.0;
    state.counters["audio_s"] = seconds;
    state.counters["x_realtime"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_above_rss_MB"] = peak_above;
    state.counters["events"] = static_cast<double>(notes.size());
    state.counters["file_MB"] = static_cast<double>(44 + 2 * length.samples) / MB;
}
BENCHMARK_CAPTURE(BM_ExportWav, chord_5min, chord_recording)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportWav, song_3min, song_recording)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int write_files(const std::string& dir) {
    return export_to_midi(dir + "/chord.mid", chord_recording()) &&
                   write_bytes(dir + "/song.mid", song_file())
               ? 0
               : 1;
}

int export_file(const std::string& in, const std::string& out) {
    std::vector<RecordedNote> notes;
    if (!import_from_midi(in, notes))
        return 1;
    auto* job = new WavExport::ExportJob{out, std::move(notes)};
    job->synth = &gm_synth();
    return WavExport::export_thread_func(job);
}

std::string flag_value(const char* arg, const std::string& flag) {
    const std::string s = arg;
    return s.rfind(flag, 0) == 0 ? s.substr(flag.size()) : std::string();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && !flag_value(argv[1], "--write-files=").empty())
        return write_files(flag_value(argv[1], "--write-files="));
    if (argc == 3 && !flag_value(argv[1], "--export=").empty())
        return export_file(flag_value(argv[1], "--export="), flag_value(argv[2], "--out="));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
