// WAV export: the worker thread "wav_export" that renders a recording into its file in the
// background (the file format is in wav_format.hpp, the render in wav_render.hpp). The flags are
// the only state the worker shares with other threads.
#pragma once

#include "files/wav_format.hpp"
#include "files/wav_render.hpp"
#include "recorder/recorder.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

inline constexpr std::uint32_t TAIL_MS = 2000;

// What the dialog callback hands the worker; the worker owns it from its start.
struct ExportJob {
    std::string output_path;         // after the extension rule
    std::vector<RecordedNote> notes; // the worker's own copy of the recording
    std::int32_t sample_rate = SAMPLE_RATE;
    std::uint32_t tail_ms = TAIL_MS; // rendered after the last note event
    // The live synthesizer (the program's global_synth), whose font and chosen preset the export
    // plays on a synthesizer of its own; it outlives the worker, since shutdown waits for the
    // worker first. Null fails the export.
    const SoundFontSynth* synth = nullptr;
};

// The worker's body on an ExportJob, which it frees: renders it on a fresh synthesizer with the
// live one's font and preset into its file and reports through the flags. 0 when the file was
// written, 1 otherwise.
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
// `announce`, when given, runs once the worker exists and before it prints anything, so the
// line saying the export started comes before the worker's own lines.
ExportStart start_export(std::unique_ptr<ExportJob>& job, std::string& error,
                         const std::function<void()>& announce = {});

// Waits for the last worker started, if any. Any thread but the worker's.
void wait_for_export_thread();

// Shutdown: a running worker stops before its next block, removes its unfinished file and
// reports failure; then waits for it. Any thread but the worker's.
void cancel_export_thread();

} // namespace WavExport
