// The offline render of a recording through the synthesizer, block by block, without an audio
// device. Runs on the export worker; allocates nothing.
#include "files/wav_render.hpp"

#include "audio/soundfont.hpp"

#include <algorithm>
#include <array>

namespace WavExport {

// Works out how long a recording's audio lasts and renders it through the synthesizer in blocks
// handed to a sink. export_length searches for the latest event, so it accepts notes in any order,
// whereas render_recording walks them once with a single index and needs them sorted by time.
ExportLength export_length(const std::vector<RecordedNote>& notes, std::uint32_t tail_ms,
                           std::int32_t sample_rate) {
    std::uint64_t latest = 0;
    for (const RecordedNote& note : notes)
        latest = std::max<std::uint64_t>(latest, note.time_ms);
    const std::uint64_t total_ms = latest + tail_ms;
    const std::uint64_t rate = sample_rate > 0 ? static_cast<std::uint64_t>(sample_rate) : 0;
    return {total_ms, rate * total_ms / 1000};
}

RenderEnd render_recording(SoundFontSynth& synth, const std::vector<RecordedNote>& notes,
                           std::uint64_t samples, std::int32_t sample_rate,
                           const std::function<bool(std::span<const float>)>& sink,
                           const std::atomic<bool>* cancel) {
    std::array<float, 2 * BLOCK_SAMPLES> stereo;
    std::array<float, BLOCK_SAMPLES> mono;
    // At least 1, because the block's end time is divided by it.
    const auto rate = static_cast<std::uint64_t>(std::max<std::int32_t>(sample_rate, 1));
    std::size_t next = 0;
    for (std::uint64_t start = 0; start < samples; start += BLOCK_SAMPLES) {
        if (cancel != nullptr && cancel->load())
            return RenderEnd::Cancelled;
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK_SAMPLES, samples - start));
        // Computed from the total position, so rounding does not build up over blocks. At 44100 Hz
        // the first block ends at 1024 * 1000 / 44100 = 23 ms, and a note at 20 ms sounds from
        // that block's start.
        const std::uint64_t end_ms = (start + count) * 1000 / rate;
        for (; next < notes.size() && notes[next].time_ms <= end_ms; ++next) {
            const RecordedNote& note = notes[next];
            if (note.is_note_on)
                synth.noteOn(note.note, note.velocity);
            else
                synth.noteOff(note.note);
        }
        // The length is in floats, two per stereo frame; the last block may be shorter.
        synth.render(stereo.data(), static_cast<int>(2 * count));
        for (std::size_t i = 0; i < count; ++i)
            mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f * SOUNDFONT_LEVEL;
        if (!sink(std::span<const float>(mono.data(), count)))
            return RenderEnd::SinkFailed;
    }
    return RenderEnd::Done;
}

} // namespace WavExport
