// AudioCallback and its sine generator.
//
// Audio thread: no allocation, no I/O, no logging; holds notes_mutex only while generating.
// Lock order: notes_mutex, then the synthesizer's own mutex inside render.
#include "live/audio_callback.hpp"

#include "audio/click.hpp"
#include "audio/sample_rate.hpp"
#include "audio/soundfont.hpp"
#include "live/note_state.hpp"
#include "menu/menu.hpp"
#include "theory/theory.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

std::atomic<bool> audio_output_paused{false};

namespace {

// One request of the device as opened (512 stereo frames). A larger request is generated in
// pieces of this size, so the callback never allocates.
constexpr std::size_t CHUNK_FLOATS = 1024;

constexpr float SINE_LEVEL = 0.15f;
constexpr double PHASE_WRAP = 1e9;

// Audio thread only.
std::array<float, CHUNK_FLOATS> chunk;
double phase = 0.0;
// Whole frames handed to the device since the start: the practice metronome's clock, advanced
// by every call whatever it sounds, so the clicks keep their frames.
std::int64_t frames_rendered = 0;

// The sounding notes in ascending order, with each frequency computed once per call rather than
// once per frame; the per-frame sine is kept as it is, so the output does not change.
struct SineVoices {
    std::array<double, 128> freq; // midi_to_freq widened to double
    int cached = 0;
    // Notes past the cache (only possible with notes outside 0..127): computed per frame.
    NoteSet::const_iterator rest;
    NoteSet::const_iterator end;
    float count = 0.0f;

    explicit SineVoices(const NoteSet& notes) : rest(notes.begin()), end(notes.end()) {
        for (; rest != end && cached < static_cast<int>(freq.size()); ++rest)
            freq[static_cast<std::size_t>(cached++)] = static_cast<double>(midi_to_freq(*rest));
        count = static_cast<float>(notes.size());
    }
};

double voice(double f, double rate) {
    return std::sin(f * phase / rate * 2.0 * std::numbers::pi);
}

// Fills n floats; an odd n ends with the left sample of a last frame.
void generate_sine(float* out, std::size_t n, const SineVoices& voices, double rate) {
    for (std::size_t i = 0; i < n; i += 2) {
        float sum = 0.0f;
        for (int k = 0; k < voices.cached; ++k)
            sum = static_cast<float>(static_cast<double>(sum) +
                                     voice(voices.freq[static_cast<std::size_t>(k)], rate));
        for (auto it = voices.rest; it != voices.end; ++it)
            sum = static_cast<float>(static_cast<double>(sum) +
                                     voice(static_cast<double>(midi_to_freq(*it)), rate));
        const float v = sum / voices.count * SINE_LEVEL;
        out[i] = v;
        if (i + 1 < n)
            out[i + 1] = v;
        phase += 1.0;
        if (phase > PHASE_WRAP)
            phase = std::fmod(phase, PHASE_WRAP);
    }
}

} // namespace

double audio_phase() {
    return phase;
}

void set_audio_phase(double value) {
    phase = value;
}

bool soundfont_plays() {
    const ApplicationMenu* menu = global_menu_ptr;
    return (menu == nullptr || !menu->use_sinusoid.load()) && IsGlobalSynthLoaded();
}

void AudioCallback(void* /*userdata*/, std::uint8_t* stream, int len) {
    if (len <= 0)
        return;
    const auto floats = static_cast<std::size_t>(len) / sizeof(float);
    const double rate = audio_sample_rate.load(std::memory_order_relaxed);
    {
        NotesLock lock(notes_mutex);
        const bool soundfont = soundfont_plays();
        // Each piece starts silent, so an odd count leaves its last float at zero. The
        // metronome's clicks are added on the piece's own frames, in either generator.
        std::int64_t frame = frames_rendered;
        const auto produce = [&](auto&& generate) {
            for (std::size_t done = 0; done < floats;) {
                const std::size_t n = std::min(CHUNK_FLOATS, floats - done);
                std::fill_n(chunk.begin(), n, 0.0f);
                generate(chunk.data(), n);
                const int whole = static_cast<int>(n / 2);
                practice_metronome.render(frame, static_cast<int>(rate), chunk.data(), whole);
                frame += whole;
                std::memcpy(stream + done * sizeof(float), chunk.data(), n * sizeof(float));
                done += n;
            }
        };
        if (soundfont) {
            produce([](float* out, std::size_t n) {
                global_synth->render(out, static_cast<int>(n));
                for (std::size_t i = 0; i < n; ++i)
                    out[i] *= SOUNDFONT_LEVEL;
            });
        } else if (const NoteSet sine = sine_notes_locked(); !sine.empty()) {
            const SineVoices voices(sine);
            produce([&](float* out, std::size_t n) { generate_sine(out, n, voices, rate); });
        } else {
            produce([](float*, std::size_t) {});
        }
        frames_rendered += static_cast<std::int64_t>(floats / 2);
    }
    std::memset(stream + floats * sizeof(float), 0, static_cast<std::size_t>(len) % sizeof(float));
}
