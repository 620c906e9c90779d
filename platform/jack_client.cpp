// JackClient over JACK's client library.
#include "platform/jack_client.hpp"

#include "live/audio_callback.hpp"
#include "live/jack_midi.hpp"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>

namespace {
constexpr const char* CLIENT_NAME = "sorvena";
constexpr const char* MIDI_PORT_NAME = "midi_in";
} // namespace

struct JackClient::State {
    jack_client_t* client = nullptr;
    jack_port_t* midi_port = nullptr;
    std::array<jack_port_t*, 2> outputs{nullptr, nullptr};
    std::atomic<bool> delivering{false};
    std::atomic<bool> rendering{false};
    // A new connection starts the stream afresh; set by the main thread, read by JACK's.
    std::atomic<bool> reset_parser{false};
    // JACK's process thread only.
    LivePeriod period;

    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<State*>(arg);
        void* buffer = jack_port_get_buffer(self->midi_port, frames);
        if (self->reset_parser.exchange(false))
            self->period.resetParser();
        const bool audio = self->rendering.load();
        float* left = nullptr;
        float* right = nullptr;
        if (audio) {
            left = static_cast<float*>(jack_port_get_buffer(self->outputs[0], frames));
            right = static_cast<float*>(jack_port_get_buffer(self->outputs[1], frames));
        }
        const auto read = [&](std::uint32_t k, std::uint32_t& frame, const std::uint8_t*& data,
                              std::size_t& size) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, k) != 0)
                return false;
            frame = event.time;
            data = event.buffer;
            size = event.size;
            return true;
        };
        self->period.run(left, right, frames, jack_midi_get_event_count(buffer), read,
                         self->delivering.load(), audio, audio && !audio_output_paused.load());
        return 0;
    }
};

JackClient::JackClient(std::unique_ptr<State> state) : state_(std::move(state)) {}

JackClient::~JackClient() {
    if (state_->client != nullptr) {
        jack_deactivate(state_->client);
        jack_client_close(state_->client);
    }
}

std::shared_ptr<JackClient> JackClient::shared() {
    static std::weak_ptr<JackClient> existing;
    if (std::shared_ptr<JackClient> client = existing.lock())
        return client;
    // Without a server JACK's library prints five lines about its socket; the absence of a
    // server is an answer here, not a fault. The MIDI input puts its own filter in place later.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
    });
    auto state = std::make_unique<State>();
    state->client = jack_client_open(CLIENT_NAME, JackNoStartServer, nullptr);
    if (state->client == nullptr)
        return nullptr;
    std::shared_ptr<JackClient> client(new JackClient(std::move(state)));
    State& s = *client->state_;
    s.midi_port =
        jack_port_register(s.client, MIDI_PORT_NAME, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (s.midi_port == nullptr || jack_set_process_callback(s.client, &State::process, &s) != 0 ||
        jack_activate(s.client) != 0)
        return nullptr;
    existing = client;
    return client;
}

bool JackClient::connect(const std::string& source, std::string& error) {
    disconnect();
    state_->reset_parser = true;
    const int result =
        jack_connect(state_->client, source.c_str(), jack_port_name(state_->midi_port));
    if (result != 0 && result != EEXIST) {
        error = "JACK nie polaczyl portu " + source + " (" + std::to_string(result) + ")";
        return false;
    }
    return true;
}

void JackClient::disconnect() {
    jack_port_disconnect(state_->client, state_->midi_port);
}

bool JackClient::connectedTo(const std::string& source) const {
    return jack_port_connected_to(state_->midi_port, source.c_str()) != 0;
}

void JackClient::setDelivering(bool on) {
    state_->delivering = on;
}

bool JackClient::startAudio() {
    State& s = *state_;
    const char* names[2] = {"out_l", "out_r"};
    for (std::size_t k = 0; k < 2; ++k) {
        if (s.outputs[k] == nullptr)
            s.outputs[k] = jack_port_register(s.client, names[k], JACK_DEFAULT_AUDIO_TYPE,
                                              JackPortIsOutput, 0);
        if (s.outputs[k] == nullptr)
            return false;
    }
    audio_sample_rate.store(sampleRate());
    s.rendering = true;
    // A learner expects sound without patching: the first two physical playback ports.
    const char** playback = jack_get_ports(s.client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsInput | JackPortIsPhysical);
    for (std::size_t k = 0; playback != nullptr && k < 2 && playback[k] != nullptr; ++k)
        jack_connect(s.client, jack_port_name(s.outputs[k]), playback[k]);
    // A single playback port takes both sides.
    if (playback != nullptr && playback[0] != nullptr && playback[1] == nullptr)
        jack_connect(s.client, jack_port_name(s.outputs[1]), playback[0]);
    jack_free(static_cast<void*>(playback));
    return true;
}

void JackClient::stopAudio() {
    state_->rendering = false;
}

int JackClient::sampleRate() const {
    return static_cast<int>(jack_get_sample_rate(state_->client));
}

unsigned JackClient::bufferSize() const {
    return jack_get_buffer_size(state_->client);
}
