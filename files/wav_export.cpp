// WAV export: the file format, the streaming writer, the offline render and the worker thread.
#include "files/wav_export.hpp"

#include "audio/audio_callback.hpp"
#include "audio/soundfont.hpp"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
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

LiveOutputControl live_output;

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

void report_open_failure(const std::string& path) {
    print_formatted(std::cerr, "WavExport: nie moge otworzyc pliku do zapisu: %s\n", path.c_str());
}

void report_write_failure(const std::string& path, const std::string& reason) {
    print_formatted(std::cerr, "WavExport: nie moge zapisac pliku %s: %s\n", path.c_str(),
                    reason.c_str());
}

void store(std::atomic<bool>* flag, bool value) {
    if (flag != nullptr)
        flag->store(value);
}

void put_u16(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* out, std::uint32_t value) {
    put_u16(out, value);
    put_u16(out + 2, value >> 16);
}

// Converted samples are written once this many bytes have gathered.
constexpr std::size_t FLUSH_BYTES = 64 * 1024;

// The live output stays silent while the worker drives the synthesizer, and comes back
// whichever way the render ends.
class LiveOutputPause {
public:
    LiveOutputPause() {
        if (live_output.pause != nullptr)
            live_output.pause();
    }
    ~LiveOutputPause() {
        if (live_output.resume != nullptr)
            live_output.resume();
    }
    LiveOutputPause(const LiveOutputPause&) = delete;
    LiveOutputPause& operator=(const LiveOutputPause&) = delete;
};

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
    SoundFontSynth* synth = job.synth;
    if (synth == nullptr || !synth->isLoaded()) {
        print_formatted(std::cerr, "WavExport: [watek] global_synth niezainicjalizowany.\n");
        return end_export(false);
    }

    WavFileWriter writer;
    if (!writer.open(path, job.sample_rate)) {
        report_open_failure(path);
        print_formatted(std::cerr, "WavExport: [watek] blad zapisu %s\n", path.c_str());
        return end_export(false);
    }
    RenderEnd rendered;
    {
        const LiveOutputPause pause;
        // The live synthesizer plays at JACK's rate, which may not be the file's.
        const int live_rate = synth->sampleRate();
        synth->setSampleRate(job.sample_rate);
        rendered = render_recording(
            *synth, job.notes, length.samples, job.sample_rate,
            [&writer](std::span<const float> block) { return writer.append(block); },
            &cancel_requested);
        synth->setSampleRate(live_rate);
    }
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

std::string with_wav_extension(const std::string& path) {
    if (path.size() >= 4) {
        const std::string_view tail = std::string_view(path).substr(path.size() - 4);
        if (tail == ".wav" || tail == ".WAV")
            return path;
    }
    return path + ".wav";
}

ExportLength export_length(const std::vector<RecordedNote>& notes, std::uint32_t tail_ms,
                           std::int32_t sample_rate) {
    std::uint64_t latest = 0;
    for (const RecordedNote& note : notes)
        latest = std::max<std::uint64_t>(latest, note.time_ms);
    const std::uint64_t total_ms = latest + tail_ms;
    const std::uint64_t rate = sample_rate > 0 ? static_cast<std::uint64_t>(sample_rate) : 0;
    return {total_ms, rate * total_ms / 1000};
}

std::int16_t to_pcm16(float x) {
    if (x > 1.0f)
        return 32767;
    if (std::isnan(x)) // converting it would be undefined
        return 0;
    if (x < -1.0f)
        x = -1.0f;
    return static_cast<std::int16_t>(static_cast<double>(x) * 32767.0);
}

std::array<std::uint8_t, HEADER_BYTES> wav_header(std::uint64_t samples, std::int32_t sample_rate) {
    const auto data_bytes = static_cast<std::uint32_t>(2 * std::min(samples, MAX_SAMPLES));
    const auto rate = static_cast<std::uint32_t>(sample_rate);
    std::array<std::uint8_t, HEADER_BYTES> h{};
    const auto tag = [&h](std::size_t at, const char(&text)[5]) {
        std::copy(text, text + 4, h.begin() + static_cast<std::ptrdiff_t>(at));
    };
    tag(0, "RIFF");
    put_u32(&h[4], 36 + data_bytes);
    tag(8, "WAVE");
    tag(12, "fmt ");
    put_u32(&h[16], 16);
    put_u16(&h[20], 1); // PCM
    put_u16(&h[22], 1); // mono
    put_u32(&h[24], rate);
    put_u32(&h[28], rate * 16 / 8);
    put_u16(&h[32], 2);
    put_u16(&h[34], 16);
    tag(36, "data");
    put_u32(&h[40], data_bytes);
    return h;
}

// ---------------------------------------------------------------------------------------------
// WavFileWriter

bool WavFileWriter::open(const std::string& path, std::int32_t sample_rate) {
    sample_rate_ = sample_rate;
    samples_ = 0;
    pending_.clear();
    pending_.reserve(FLUSH_BYTES + 2 * BLOCK_SAMPLES);
    if (!file_.open(path))
        return false;
    // A header for no samples yet; finish() writes the real sizes.
    const auto header = wav_header(0, sample_rate_);
    pending_.insert(pending_.end(), header.begin(), header.end());
    return true;
}

bool WavFileWriter::append(std::span<const float> samples) {
    if (samples.size() > MAX_SAMPLES - samples_) {
        error_ = "the recording is too long for a WAV file";
        abandon();
        return false;
    }
    for (const float x : samples) {
        const auto value = static_cast<std::uint16_t>(to_pcm16(x));
        pending_.push_back(static_cast<std::uint8_t>(value));
        pending_.push_back(static_cast<std::uint8_t>(value >> 8));
        if (pending_.size() >= FLUSH_BYTES && !flush())
            return false;
    }
    samples_ += samples.size();
    return true;
}

bool WavFileWriter::flush() {
    const bool ok = file_.append(pending_);
    pending_.clear();
    return ok;
}

bool WavFileWriter::finish() {
    return flush() && file_.overwrite(0, wav_header(samples_, sample_rate_)) && file_.commit();
}

void WavFileWriter::abandon() {
    pending_.clear();
    file_.abandon();
}

const std::string& WavFileWriter::error() const {
    return error_.empty() ? file_.error() : error_;
}

bool write_wav_file(const std::string& path, const std::vector<float>& samples, int sample_rate) {
    WavFileWriter writer;
    if (!writer.open(path, sample_rate)) {
        report_open_failure(path);
        return false;
    }
    if (writer.append(samples) && writer.finish())
        return true;
    report_write_failure(path, writer.error());
    return false;
}

// ---------------------------------------------------------------------------------------------
// Rendering

RenderEnd render_recording(SoundFontSynth& synth, const std::vector<RecordedNote>& notes,
                           std::uint64_t samples, std::int32_t sample_rate,
                           const std::function<bool(std::span<const float>)>& sink,
                           const std::atomic<bool>* cancel) {
    std::array<float, 2 * BLOCK_SAMPLES> stereo;
    std::array<float, BLOCK_SAMPLES> mono;
    const auto rate = static_cast<std::uint64_t>(std::max<std::int32_t>(sample_rate, 1));
    std::size_t next = 0;
    for (std::uint64_t start = 0; start < samples; start += BLOCK_SAMPLES) {
        if (cancel != nullptr && cancel->load())
            return RenderEnd::Cancelled;
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK_SAMPLES, samples - start));
        const std::uint64_t end_ms = (start + count) * 1000 / rate;
        for (; next < notes.size() && notes[next].time_ms <= end_ms; ++next) {
            const RecordedNote& note = notes[next];
            if (note.is_note_on)
                synth.noteOn(note.note, note.velocity);
            else
                synth.noteOff(note.note);
        }
        synth.render(stereo.data(), static_cast<int>(2 * count));
        for (std::size_t i = 0; i < count; ++i)
            mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f * SOUNDFONT_LEVEL;
        if (!sink(std::span<const float>(mono.data(), count)))
            return RenderEnd::SinkFailed;
    }
    return RenderEnd::Done;
}

// ---------------------------------------------------------------------------------------------
// The worker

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

bool start_export_thread(std::unique_ptr<ExportJob>& job, std::string& error) {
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
        worker = std::thread([taken] {
            pthread_setname_np(pthread_self(), "wav_export");
            export_thread_func(taken);
        });
        job.release();
        return true;
    } catch (const std::system_error& failure) {
        error = failure.what();
        return false;
    }
}

} // namespace

ExportStart start_export(std::unique_ptr<ExportJob>& job, std::string& error) {
    bool idle = false;
    if (!wav_export_in_progress.compare_exchange_strong(idle, true))
        return ExportStart::Busy;
    wav_export_finished.store(false);
    wav_export_success.store(false);
    if (start_export_thread(job, error))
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
