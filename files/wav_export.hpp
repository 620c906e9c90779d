// WAV export: the 16-bit mono PCM file, a writer that streams samples into it, the offline
// render of a recording through the synthesizer, and the worker thread "wav_export" that does
// both in the background. The flags are the only state the worker shares with other threads.
#pragma once

#include "audio/sample_rate.hpp"
#include "files/safe_write.hpp"
#include "recorder/recorder.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class SoundFontSynth;

// Set by the dialog callback and the worker, read by the main loop and the button bar;
// sequentially consistent loads, stores and one exchange, no lock.
extern std::atomic<bool> wav_export_in_progress; // a worker has been started and not ended
extern std::atomic<bool> wav_export_finished;    // a worker ended; the main loop has not said so
extern std::atomic<bool> wav_export_success;     // the last worker wrote its file

// The worker stores the flags only through these (a null pointer skips the store). Each points
// at its flag from static initialisation on and the program never changes them.
extern std::atomic<bool>* g_wav_export_in_progress;
extern std::atomic<bool>* g_wav_export_finished;
extern std::atomic<bool>* g_wav_export_success;

// Main loop, once per frame: when a worker has ended since the last call, says how on standard
// output ("WavExport: eksport zakonczony sukcesem." or "WavExport: eksport nie powiodl sie.")
// and returns that line; otherwise returns nothing.
std::optional<std::string> report_finished_wav_export();

namespace WavExport {

inline constexpr std::int32_t SAMPLE_RATE = SAMPLE_RATE_HZ;
inline constexpr std::uint32_t TAIL_MS = 2000;
inline constexpr std::size_t BLOCK_SAMPLES = 1024;
inline constexpr std::size_t HEADER_BYTES = 44;
// The most samples whose file still fits the 32-bit size fields of the header.
inline constexpr std::uint64_t MAX_SAMPLES = ((std::uint64_t{1} << 32) - 45) / 2;

// What the dialog callback hands the worker; the worker owns it from its start.
struct ExportJob {
    std::string output_path;         // after the extension rule
    std::vector<RecordedNote> notes; // the worker's own copy of the recording
    std::int32_t sample_rate = SAMPLE_RATE;
    std::uint32_t tail_ms = TAIL_MS; // rendered after the last note event
    // The synthesizer rendered through (the program's global_synth); it outlives the worker,
    // since shutdown waits for the worker first. Null fails the export.
    SoundFontSynth* synth = nullptr;
};

// ".wav" is appended unless the path ends in exactly ".wav" or ".WAV".
std::string with_wav_extension(const std::string& path);

struct ExportLength {
    // The latest event time plus the tail. 64 bits: a sum past 32 bits must not wrap round to
    // a short file that drops the last notes.
    std::uint64_t total_ms;
    std::uint64_t samples; // sample_rate * total_ms / 1000, rounded down
};
ExportLength export_length(const std::vector<RecordedNote>& notes, std::uint32_t tail_ms,
                           std::int32_t sample_rate);

// One sample as a 16-bit value: above 1 gives 32767; below -1 counts as -1; then times 32767,
// truncated toward zero (so -1 gives -32767, never -32768).
std::int16_t to_pcm16(float x);

// The 44-byte header of a mono 16-bit file of `samples` samples (at most MAX_SAMPLES).
std::array<std::uint8_t, HEADER_BYTES> wav_header(std::uint64_t samples, std::int32_t sample_rate);

// A WAV file written as it is rendered, through a ReplacingFileWriter: the header's sizes are
// filled in by finish(), and the file appears under its name only then. Memory stays the same
// whatever the length. One thread at a time.
class WavFileWriter {
public:
    bool open(const std::string& path, std::int32_t sample_rate);
    // False once the samples would no longer fit the header's size fields.
    bool append(std::span<const float> samples);
    bool finish();
    // Removes the unfinished file.
    void abandon();

    std::uint64_t samplesWritten() const { return samples_; }
    // Why the last call failed ("write: No space left on device").
    const std::string& error() const;

private:
    bool flush();

    ReplacingFileWriter file_;
    std::vector<std::uint8_t> pending_; // converted samples not yet written
    std::int32_t sample_rate_ = SAMPLE_RATE;
    std::uint64_t samples_ = 0;
    std::string error_;
};

// The whole file in one call. An open failure writes "WavExport: nie moge otworzyc pliku do
// zapisu: <path>" on the error stream, a failure to write or close one naming the path and the
// reason; either returns false and leaves an existing file as it was.
bool write_wav_file(const std::string& path, const std::vector<float>& samples, int sample_rate);

enum class RenderEnd { Done, SinkFailed, Cancelled };

// Renders `samples` mono samples of `notes` through `synth` in blocks of BLOCK_SAMPLES. Before
// each block every note not yet applied whose time is at most the block's end (in whole
// milliseconds) is applied, in order, stopping at the first later one. Each stereo frame gives
// (left + right) / 2 times the live output's gain. Every block goes to `sink`, which returns
// false to stop; `cancel`, when given, is looked at before each block. Allocates nothing.
RenderEnd render_recording(SoundFontSynth& synth, const std::vector<RecordedNote>& notes,
                           std::uint64_t samples, std::int32_t sample_rate,
                           const std::function<bool(std::span<const float>)>& sink,
                           const std::atomic<bool>* cancel = nullptr);

// How the worker silences the live output while it renders: main points these at the audio
// device before the loop starts; null does nothing. Read by the worker.
struct LiveOutputControl {
    void (*pause)() = nullptr;
    void (*resume)() = nullptr;
};
extern LiveOutputControl live_output;

// The worker's body on an ExportJob, which it frees: renders it through the job's synthesizer
// into its file and reports through the flags. 0 when the file was written, 1 otherwise.
int export_thread_func(void* job);

enum class ExportStart {
    Started,      // the worker runs on the job
    Busy,         // another export runs; nothing changed
    ThreadFailed, // no thread: the flags say the export ended in failure, `error` says why
};

// The one owner of the flags' transitions at a start: claims wav_export_in_progress in one
// step (two answers at once never start two workers), clears finished and success, and starts
// export_thread_func on the job in a thread named "wav_export", which takes the job; when no
// thread can be made, reports failure through the flags and the job stays with the caller. The
// thread is kept joinable rather than detached, so that shutdown can wait for it; a process that
// ends through exit() while it runs cancels it first, so no unfinished file is left and nothing
// aborts. Any thread.
ExportStart start_export(std::unique_ptr<ExportJob>& job, std::string& error);

// Waits for the last worker started, if any. Any thread but the worker's.
void wait_for_export_thread();

// Shutdown: a running worker stops before its next block, removes its unfinished file and
// reports failure; then waits for it. Any thread but the worker's.
void cancel_export_thread();

} // namespace WavExport
