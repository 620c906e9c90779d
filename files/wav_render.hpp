// The offline render of a recording through the synthesizer, without an audio device. Called by
// the export worker and by tests.
#pragma once

#include "files/wav_format.hpp"
#include "recorder/recorder.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class SoundFontSynth;

namespace WavExport {

struct ExportLength {
    // The latest event time plus the tail. 64 bits: a sum past 32 bits must not wrap round to
    // a short file that drops the last notes.
    std::uint64_t total_ms;
    std::uint64_t samples; // sample_rate * total_ms / 1000, rounded down
};
ExportLength export_length(const std::vector<RecordedNote>& notes, std::uint32_t tail_ms,
                           std::int32_t sample_rate);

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

} // namespace WavExport
