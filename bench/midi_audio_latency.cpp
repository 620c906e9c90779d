// From a note-on on a JACK MIDI port to the first sample of that note in a synthesizer's JACK
// output, in frames of the JACK server's clock: a probe client with a MIDI output and an audio
// input. Run by bench/midi_audio_latency.py, which starts the server, the synthesizer and this.
//
// Usage: midi_audio_latency NOTES AUDIO_SOURCE_PORT [MIDI_DESTINATION_PORT]
// Connects AUDIO_SOURCE_PORT to its input and, when given, its output to MIDI_DESTINATION_PORT
// (Sorvena connects to a new port by itself). Each note-on is sent at a random frame of a period
// once the input has been silent for a tenth of a second; its note-off follows the onset. Prints
// one line per note ("latency FRAMES", from the note-on's own frame) and then the period size
// ("period FRAMES").
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr float ONSET_LEVEL = 1e-3f;
constexpr float SILENCE_LEVEL = 1e-4f;
constexpr unsigned char NOTE = 60;

jack_port_t* midi_out = nullptr;
jack_port_t* audio_in = nullptr;
jack_client_t* client = nullptr;

enum class Phase { Silence, Onset };
Phase phase = Phase::Silence;
jack_nframes_t silent_frames = 0;
jack_nframes_t sent_at = 0;
bool release_pending = false;
std::uint32_t random_state = 12345; // the process thread's; a fixed seed, so runs compare

// Results, written by the process thread only.
constexpr int MAX_NOTES = 10000;
jack_nframes_t latencies[MAX_NOTES];
std::atomic<int> done{0};
int wanted = 0;

int process(jack_nframes_t frames, void*) {
    void* midi = jack_port_get_buffer(midi_out, frames);
    jack_midi_clear_buffer(midi);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(audio_in, frames));
    const jack_nframes_t start = jack_last_frame_time(client);
    if (release_pending) {
        const unsigned char off[3] = {0x80, NOTE, 0};
        jack_midi_event_write(midi, 0, off, 3);
        release_pending = false;
    }
    if (phase == Phase::Silence) {
        float peak = 0.0f;
        for (jack_nframes_t i = 0; i < frames; ++i)
            peak = std::fmax(peak, std::fabs(in[i]));
        silent_frames = peak < SILENCE_LEVEL ? silent_frames + frames : 0;
        if (silent_frames >= 4410 && done.load() < wanted) {
            const unsigned char on[3] = {0x90, NOTE, 100};
            random_state = random_state * 1664525u + 1013904223u;
            const jack_nframes_t offset = (random_state >> 8) % frames;
            // After the note-off of frame 0, if one goes in this period.
            jack_midi_event_write(midi, offset, on, 3);
            sent_at = start + offset;
            phase = Phase::Onset;
        }
        return 0;
    }
    for (jack_nframes_t i = 0; i < frames; ++i) {
        if (std::fabs(in[i]) > ONSET_LEVEL) {
            latencies[done.load()] = start + i - sent_at;
            done.fetch_add(1);
            release_pending = true;
            phase = Phase::Silence;
            silent_frames = 0;
            return 0;
        }
    }
    if (start - sent_at > 2 * 44100) { // lost on the way: released, and not counted
        release_pending = true;
        phase = Phase::Silence;
        silent_frames = 0;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s NOTES AUDIO_SOURCE_PORT [MIDI_DESTINATION_PORT]\n",
                     argv[0]);
        return 2;
    }
    wanted = std::atoi(argv[1]);
    if (wanted < 1 || wanted > MAX_NOTES)
        return 2;
    client = jack_client_open("latency_probe", JackNoStartServer, nullptr);
    if (client == nullptr) {
        std::fputs("no JACK server\n", stderr);
        return 1;
    }
    midi_out = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    audio_in = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, nullptr);
    if (midi_out == nullptr || audio_in == nullptr || jack_activate(client) != 0)
        return 1;
    if (jack_connect(client, argv[2], jack_port_name(audio_in)) != 0) {
        std::fprintf(stderr, "cannot connect %s\n", argv[2]);
        return 1;
    }
    if (argc > 3 && jack_connect(client, jack_port_name(midi_out), argv[3]) != 0) {
        std::fprintf(stderr, "cannot connect %s\n", argv[3]);
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5 * wanted);
    while (done.load() < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int count = done.load();
    for (int i = 0; i < count; ++i)
        std::printf("latency %u\n", latencies[i]);
    std::printf("period %u\n", jack_get_buffer_size(client));
    jack_client_close(client);
    return count == wanted ? 0 : 1;
}
