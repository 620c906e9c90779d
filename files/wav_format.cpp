// The WAV file: 16-bit mono PCM samples after a 44-byte header, and the writer that streams them.
// Used by the export worker and by tests; one thread at a time.
#include "files/wav_format.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string_view>

namespace WavExport {

namespace {

// Builds the 44-byte WAV header and turns float samples into 16-bit little-endian PCM on its way
// to disk. WavFileWriter expects open, then append as often as needed, then finish. Header and
// samples share one buffer, pending_, which flush hands to the file whenever 64 KiB have gathered.
// The running count samples_ caps the length in append and gives finish the sizes for the real
// header. write_wav_file runs the whole sequence and reports a failure on the error stream.
void put_u16(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

// Low half first, so 0x12345678 is stored as 78 56 34 12; put_u16 drops the upper bits by its
// casts.
void put_u32(std::uint8_t* out, std::uint32_t value) {
    put_u16(out, value);
    put_u16(out + 2, value >> 16);
}

// Converted samples are written once this many bytes have gathered.
constexpr std::size_t FLUSH_BYTES = 64 * 1024;

} // namespace

// Each line goes out in one piece, so the worker's lines never interleave with another thread's.
void report_open_failure(const std::string& path) {
    std::cerr << std::string("WavExport: nie moge otworzyc pliku do zapisu: ") + path.c_str() + '\n'
              << std::flush;
}

void report_write_failure(const std::string& path, const std::string& reason) {
    std::cerr << std::string("WavExport: nie moge zapisac pliku ") + path.c_str() + ": " +
                     reason.c_str() + '\n'
              << std::flush;
}

std::string with_wav_extension(const std::string& path) {
    // A shorter path would make size() - 4 wrap round and substr throw.
    if (path.size() >= 4) {
        const std::string_view tail = std::string_view(path).substr(path.size() - 4);
        if (tail == ".wav" || tail == ".WAV")
            return path;
    }
    return path + ".wav";
}

std::int16_t to_pcm16(float x) {
    if (x > 1.0f)
        return 32767;
    // NaN fails every comparison, so neither range check would catch it.
    if (std::isnan(x)) // converting it would be undefined
        return 0;
    if (x < -1.0f)
        x = -1.0f;
    return static_cast<std::int16_t>(static_cast<double>(x) * 32767.0);
}

std::array<std::uint8_t, HEADER_BYTES> wav_header(std::uint64_t samples, std::int32_t sample_rate) {
    // The cap is applied in 64 bits before narrowing: at MAX_SAMPLES this is 4294967250, and
    // adding 36 below still fits 32 bits.
    const auto data_bytes = static_cast<std::uint32_t>(2 * std::min(samples, MAX_SAMPLES));
    const auto rate = static_cast<std::uint32_t>(sample_rate);
    std::array<std::uint8_t, HEADER_BYTES> h{};
    const auto tag = [&h](std::size_t at, const char(&text)[5]) {
        std::copy(text, text + 4, h.begin() + static_cast<std::ptrdiff_t>(at));
    };
    tag(0, "RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 plus the data.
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
    // Written as a subtraction so that the sum cannot overflow; samples_ never exceeds MAX_SAMPLES
    // because of this same check.
    if (samples.size() > MAX_SAMPLES - samples_) {
        error_ = "the recording is too long for a WAV file";
        abandon();
        return false;
    }
    for (const float x : samples) {
        const auto value = static_cast<std::uint16_t>(to_pcm16(x));
        pending_.push_back(static_cast<std::uint8_t>(value));
        pending_.push_back(static_cast<std::uint8_t>(value >> 8));
        // The header counts towards the first flush, which therefore comes after (65536 - 44) / 2
        // = 32746 samples, later ones after 32768.
        if (pending_.size() >= FLUSH_BYTES && !flush())
            return false;
    }
    samples_ += samples.size();
    return true;
}

bool WavFileWriter::flush() {
    const bool ok = file_.append(pending_);
    // Cleared even when the write failed, so those bytes cannot be retried.
    pending_.clear();
    return ok;
}

bool WavFileWriter::finish() {
    // The order matters: flush puts the placeholder header and last samples in the file, overwrite
    // replaces that header, and commit runs only if both succeeded.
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

} // namespace WavExport
