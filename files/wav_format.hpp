// The WAV file: 16-bit mono PCM after a 44-byte header, and a writer that streams samples into
// it. One thread at a time.
#pragma once

#include "audio/sample_rate.hpp"
#include "files/safe_write.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace WavExport {

inline constexpr std::int32_t SAMPLE_RATE = SAMPLE_RATE_HZ;
// The render hands the writer blocks of this many samples.
inline constexpr std::size_t BLOCK_SAMPLES = 1024;
inline constexpr std::size_t HEADER_BYTES = 44;
// The most samples whose file still fits the 32-bit size fields of the header.
inline constexpr std::uint64_t MAX_SAMPLES = ((std::uint64_t{1} << 32) - 45) / 2;

// ".wav" is appended unless the path ends in exactly ".wav" or ".WAV".
std::string with_wav_extension(const std::string& path);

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

// The two error lines of a file that cannot be opened or written, on the error stream:
// "WavExport: nie moge otworzyc pliku do zapisu: <path>" and
// "WavExport: nie moge zapisac pliku <path>: <reason>".
void report_open_failure(const std::string& path);
void report_write_failure(const std::string& path, const std::string& reason);

} // namespace WavExport
