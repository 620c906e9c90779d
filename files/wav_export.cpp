// The WAV export worker: the thread "wav_export" that renders a recording into its file, and the
// flags through which it reports to the main loop.
#include "files/wav_export.hpp"

#include "audio/soundfont.hpp"

#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <latch>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

std::atomic<bool> wav_export_in_progress{false};
std::atomic<bool> wav_export_finished{false};
std::atomic<bool> wav_export_success{false};

std::atomic<bool>* g_wav_export_in_progress = &wav_export_in_progress;
std::atomic<bool>* g_wav_export_finished = &wav_export_finished;
std::atomic<bool>* g_wav_export_success = &wav_export_success;

std::optional<std::string> report_finished_wav_export() {
    if (!wav_export_finished.exchange(false))
        return std::nullopt;
    std::string line = wav_export_success.load() ? "WavExport: eksport zakonczony sukcesem."
                                                 : "WavExport: eksport nie powiodl sie.";
    std::cout << line << std::endl;
    return line;
}

namespace WavExport {

namespace {

// The worker's lines are printf formats that carry their own line end.
[[gnu::format(printf, 2, 3)]] void print_formatted(std::ostream& out, const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        out << small << std::flush;
    } else {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
        out << text << std::flush;
    }
    va_end(again);
}

void store(std::atomic<bool>* flag, bool value) {
    if (flag != nullptr)
        flag->store(value);
}

std::mutex worker_mutex;
std::thread worker; // guarded by worker_mutex; the last worker started
std::atomic<bool> cancel_requested{false};

// Raises the flags in the order the main loop relies on: success before finished.
int end_export(bool written) {
    store(g_wav_export_in_progress, false);
    store(g_wav_export_success, written);
    store(g_wav_export_finished, true);
    return written ? 0 : 1;
}

int run_export(ExportJob& job) {
    const std::string& path = job.output_path;
    print_formatted(std::cout, "WavExport: [watek] start eksportu do %s\n", path.c_str());
    const ExportLength length = export_length(job.notes, job.tail_ms, job.sample_rate);
    print_formatted(std::cout, "WavExport: [watek] %llu ms, %llu probek\n",
                    static_cast<unsigned long long>(length.total_ms),
                    static_cast<unsigned long long>(length.samples));
    if (length.samples > MAX_SAMPLES) {
        print_formatted(std::cerr,
                        "WavExport: [watek] nagranie za dlugie na plik WAV (%llu probek, "
                        "najwiecej %llu)\n",
                        static_cast<unsigned long long>(length.samples),
                        static_cast<unsigned long long>(MAX_SAMPLES));
        return end_export(false);
    }
    const SoundFontSynth* live = job.synth;
    if (live == nullptr || !live->isLoaded()) {
        print_formatted(std::cerr, "WavExport: [watek] global_synth niezainicjalizowany.\n");
        return end_export(false);
    }
    // A synthesizer of the export's own, fresh for each export: what is played live meanwhile
    // never enters the file, the export never changes the live sound, and no tail of an earlier
    // export or of the live playing is left in it. The preset's samples come from FluidSynth's
    // sample cache, shared with the live synthesizer.
    SoundFontSynth synth;
    if (!synth.loadCopyOf(*live, job.sample_rate)) {
        print_formatted(std::cerr, "WavExport: [watek] nie moge wczytac SoundFontu do eksportu.\n");
        return end_export(false);
    }

    WavFileWriter writer;
    if (!writer.open(path, job.sample_rate)) {
        report_open_failure(path);
        print_formatted(std::cerr, "WavExport: [watek] blad zapisu %s\n", path.c_str());
        return end_export(false);
    }
    const RenderEnd rendered = render_recording(
        synth, job.notes, length.samples, job.sample_rate,
        [&writer](std::span<const float> block) { return writer.append(block); },
        &cancel_requested);
    if (rendered == RenderEnd::Cancelled) {
        writer.abandon();
        print_formatted(std::cerr,
                        "WavExport: [watek] eksport przerwany, plik %s nie zostal zapisany\n",
                        path.c_str());
        return end_export(false);
    }
    if (rendered != RenderEnd::Done || !writer.finish()) {
        report_write_failure(path, writer.error());
        print_formatted(std::cerr, "WavExport: [watek] blad zapisu %s\n", path.c_str());
        return end_export(false);
    }
    print_formatted(std::cout, "WavExport: [watek] zapisano %s (%zu probek)\n", path.c_str(),
                    static_cast<std::size_t>(writer.samplesWritten()));
    return end_export(true);
}

} // namespace

int export_thread_func(void* job_ptr) {
    const std::unique_ptr<ExportJob> job(static_cast<ExportJob*>(job_ptr));
    try {
        return run_export(*job);
    } catch (const std::exception& error) {
        print_formatted(std::cerr, "WavExport: [watek] blad eksportu: %s\n", error.what());
    } catch (...) {
        print_formatted(std::cerr, "WavExport: [watek] blad eksportu\n");
    }
    return end_export(false);
}

namespace {

void cancel_at_exit() {
    cancel_export_thread();
}

bool start_export_thread(std::unique_ptr<ExportJob>& job, std::string& error,
                         const std::function<void()>& announce) {
    // Registered after every static object of the program exists, so at exit() it runs before
    // their destructors: the worker stops, removes its unfinished file and is joined, instead
    // of a joinable thread being destroyed (which aborts the process).
    static const bool cancel_registered = std::atexit(cancel_at_exit) == 0;
    (void)cancel_registered;
    std::lock_guard lock(worker_mutex);
    // The worker started before has already cleared wav_export_in_progress; this only waits for
    // it to return.
    if (worker.joinable())
        worker.join();
    cancel_requested.store(false);
    try {
        ExportJob* taken = job.get();
        const auto go = std::make_shared<std::latch>(1);
        worker = std::thread([taken, go] {
            pthread_setname_np(pthread_self(), "wav_export");
            go->wait();
            export_thread_func(taken);
        });
        job.release();
        if (announce)
            announce();
        go->count_down();
        return true;
    } catch (const std::system_error& failure) {
        error = failure.what();
        return false;
    }
}

} // namespace

ExportStart start_export(std::unique_ptr<ExportJob>& job, std::string& error,
                         const std::function<void()>& announce) {
    bool idle = false;
    if (!wav_export_in_progress.compare_exchange_strong(idle, true))
        return ExportStart::Busy;
    wav_export_finished.store(false);
    wav_export_success.store(false);
    if (start_export_thread(job, error, announce))
        return ExportStart::Started;
    end_export(false);
    return ExportStart::ThreadFailed;
}

namespace {

void join_worker(bool cancel) {
    std::thread running;
    {
        std::lock_guard lock(worker_mutex);
        if (cancel)
            cancel_requested.store(true);
        running = std::move(worker);
    }
    if (running.joinable())
        running.join();
    // A cancel is meant for the worker that ran; later exports run in full.
    cancel_requested.store(false);
}

} // namespace

void wait_for_export_thread() {
    join_worker(false);
}

void cancel_export_thread() {
    join_worker(true);
}

} // namespace WavExport
