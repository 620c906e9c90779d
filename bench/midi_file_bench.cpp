// Loading a recording of one million note events in our own layout (about 4 MB): milliseconds
// per load, MB/s, and the peak heap that one load takes ("peak_MB"), next to the file itself
// ("file_MB") and the sequence it yields ("sequence_MB"). "parse" leaves the disk out.
// `midi_file_bench --write-file=PATH` only writes the file, for bench/midi_load_compare.sh.
#include "files/midi_file.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <new>
#include <random>
#include <string>
#include <unistd.h>

// Heap accounting for this program: every allocation goes through these.
namespace {
// Heap held at this moment, counted in usable block sizes, and the largest value it has had since
// a benchmark last set the peak back. Both are atomic because an allocation may come from any
// thread.
std::atomic<std::size_t> heap_now{0};
std::atomic<std::size_t> heap_peak{0};

void* counted_alloc(std::size_t size) {
    // malloc(0) may return null, which the next test would take for a lack of memory, so a size of
    // 0 asks for one byte.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    // The usable size is counted, not the size asked for: counted_free gets only a pointer and
    // must subtract the same number.
    const std::size_t now = heap_now += malloc_usable_size(p);
    std::size_t peak = heap_peak.load();
    // A failed exchange loads the current peak into `peak`. With now = 120 and peak = 100, if
    // another thread stores 130 first, the retry sees 130 and the loop ends without lowering it.
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void counted_free(void* p) {
    if (p == nullptr)
        return;
    // Must come before the free, as the block's size can't be asked for afterwards.
    heap_now -= malloc_usable_size(p);
    std::free(p);
}
} // namespace

void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
// The sized forms drop the size the compiler passes; it may be less than the usable size that was
// added.
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}

namespace {

constexpr int EVENTS = 1000000;
constexpr double MB = 1024.0 * 1024.0;

// Chords of one to four notes played and released at a steady pace, as a long recording holds.
std::vector<RecordedNote> long_recording() {
    // A fixed seed, so that runs load the same recording and can be compared.
    std::mt19937 random(2024);
    std::vector<RecordedNote> sequence;
    sequence.reserve(EVENTS);
    std::uint32_t t = 0;
    while (sequence.size() < EVENTS) {
        const int size = 1 + static_cast<int>(random() % 4);
        // Roots run from 36 to 83 and the fourth note lies 12 above, so the highest note is 95,
        // within MIDI's 127.
        const std::uint8_t root = static_cast<std::uint8_t>(36 + random() % 48);
        t += 20 + random() % 100;
        for (int k = 0; k < size; ++k)
            sequence.push_back({t, static_cast<std::uint8_t>(root + 4 * k), 100, true});
        t += 50 + random() % 70;
        for (int k = 0; k < size; ++k)
            sequence.push_back({t, static_cast<std::uint8_t>(root + 4 * k), 0, false});
    }
    // A pass adds two events per note, so the last chord can overshoot: from 999,998 a four-note
    // chord gives 1,000,006. The cut makes the count exact but can leave the last notes without
    // their note-offs.
    sequence.resize(EVENTS);
    return sequence;
}

// Written on the first call and shared by the benchmarks after that; main deletes it. The process
// id in the name keeps simultaneous runs apart.
const std::string& bench_file() {
    static const std::string path = [] {
        std::string p = "/tmp/sorvena_bench_" + std::to_string(::getpid()) + ".mid";
        if (!export_to_midi(p, long_recording()))
            std::abort();
        return p;
    }();
    return path;
}

void report(benchmark::State& state, std::size_t file_bytes, std::size_t peak, std::size_t notes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_bytes));
    state.counters["file_MB"] = static_cast<double>(file_bytes) / MB;
    state.counters["sequence_MB"] = static_cast<double>(notes * sizeof(RecordedNote)) / MB;
    state.counters["peak_MB"] = static_cast<double>(peak) / MB;
    state.counters["events"] = static_cast<double>(notes);
}

void BM_ImportFromMidi(benchmark::State& state) {
    const std::string& path = bench_file();
    std::size_t peak = 0, notes = 0;
    for (auto _ : state) {
        std::vector<RecordedNote> sequence;
        // Taken anew in each pass, after the previous sequence is freed, so the peak counts what
        // this load adds, the sequence it fills included.
        const std::size_t base = heap_now.load();
        heap_peak = base;
        if (!import_from_midi(path, sequence))
            state.SkipWithError("load failed");
        peak = heap_peak.load() - base;
        notes = sequence.size();
        benchmark::DoNotOptimize(sequence.data());
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    report(state, static_cast<std::size_t>(in.tellg()), peak, notes);
}
BENCHMARK(BM_ImportFromMidi)->Unit(benchmark::kMillisecond);

void BM_ParseMidiFile(benchmark::State& state) {
    std::ifstream in(bench_file(), std::ios::binary);
    // Read before the loop: these bytes are already part of `base`, so peak_MB leaves them out,
    // and the disk is not timed.
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    std::size_t peak = 0, notes = 0;
    for (auto _ : state) {
        std::vector<RecordedNote> sequence;
        const std::size_t base = heap_now.load();
        heap_peak = base;
        parse_midi_file(bytes, sequence);
        peak = heap_peak.load() - base;
        notes = sequence.size();
        benchmark::DoNotOptimize(sequence.data());
    }
    report(state, bytes.size(), peak, notes);
}
BENCHMARK(BM_ParseMidiFile)->Unit(benchmark::kMillisecond);

void BM_ExportToMidi(benchmark::State& state) {
    const std::vector<RecordedNote> sequence = long_recording();
    // Beside the shared input file, so that saving doesn't overwrite what the loading benchmarks
    // read.
    const std::string path = bench_file() + ".out";
    for (auto _ : state)
        if (!export_to_midi(path, sequence))
            state.SkipWithError("save failed");
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * in.tellg());
    std::remove(path.c_str());
}
BENCHMARK(BM_ExportToMidi)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const std::string write_flag = "--write-file=";
    if (argc == 2 && std::string(argv[1]).rfind(write_flag, 0) == 0)
        return export_to_midi(argv[1] + write_flag.size(), long_recording()) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // After the runs, since they read the file. If a filter left them all out, this call first
    // writes it.
    std::remove(bench_file().c_str());
    return 0;
}
