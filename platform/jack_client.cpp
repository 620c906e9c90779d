// JackClient over JACK's client library.
#include "platform/jack_client.hpp"

#include "live/audio_callback.hpp"
#include "live/jack_midi.hpp"
#include "live/midi_callback.hpp"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {
constexpr const char* CLIENT_NAME = "sorvena";
constexpr const char* MIDI_PORT_NAME = "midi_in";

// The client shared() hands out; main thread.
std::weak_ptr<JackClient> current;

thread_local bool jack_quiet = false;

// Opens and closes, on whichever thread; and how many clients of a stopped server are open.
std::mutex clients_mutex;
std::atomic<int> stopped_clients{0};

void print_jack_line(const char* line) {
    if (!jack_quiet && line != nullptr)
        std::fprintf(stderr, "%s\n", line);
}
} // namespace

void install_jack_filter() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(print_jack_line);
        jack_set_info_function(print_jack_line);
    });
}

jack_client_t* open_jack_client(const char* name) {
    std::lock_guard lock(clients_mutex);
    if (stopped_clients.load() > 0)
        return nullptr;
    return jack_client_open(name, JackNoStartServer, nullptr);
}

void close_jack_client(jack_client_t* client, std::atomic<bool>& settled) {
    std::lock_guard lock(clients_mutex);
    jack_client_close(client);
    // Counted by its shutdown callback, if that came first; one that comes later counts nothing.
    if (settled.exchange(true))
        stopped_clients.fetch_sub(1);
}

void jack_client_server_stopped(std::atomic<bool>& settled) {
    if (!settled.exchange(true))
        stopped_clients.fetch_add(1);
}

bool jack_server_answers() {
    install_jack_filter();
    const JackQuiet quiet;
    jack_client_t* client = open_jack_client("Sorvena server look");
    if (client == nullptr)
        return false;
    // A server that stops in the moment it lives is counted as for any other client.
    std::atomic<bool> settled{false};
    jack_on_info_shutdown(
        client,
        [](jack_status_t, const char*, void* flag) {
            jack_client_server_stopped(*static_cast<std::atomic<bool>*>(flag));
        },
        &settled);
    close_jack_client(client, settled);
    return true;
}

JackQuiet::JackQuiet() : was_quiet_(jack_quiet) {
    jack_quiet = true;
}

JackQuiet::~JackQuiet() {
    jack_quiet = was_quiet_;
}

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
    // Set once by the shutdown callback, after the reason is written.
    std::atomic<bool> gone{false};
    std::atomic<bool> settled{false}; // see open_jack_client
    std::array<char, 256> reason{};
    // Main thread: the handle was closed.
    bool closed = false;

    // The handle while it may still be called; null once the server stopped or it was closed.
    jack_client_t* live() const { return closed || gone.load() ? nullptr : client; }

    // On JACK's own thread when the server goes away: no allocation, no lock, nothing of JACK.
    static void shutdown(jack_status_t, const char* why, void* arg) {
        auto* self = static_cast<State*>(arg);
        if (why != nullptr)
            std::strncpy(self->reason.data(), why, self->reason.size() - 1);
        self->gone.store(true);
        jack_client_server_stopped(self->settled);
        if (void (*wake)() = midi_wake_hook.load())
            wake();
    }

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
    close();
}

void JackClient::close() {
    State& s = *state_;
    if (s.client == nullptr)
        return;
    // A client whose server is gone is only closed: JACK's library then frees what it holds of
    // it without asking the server anything.
    if (!s.gone.load())
        jack_deactivate(s.client);
    close_jack_client(s.client, s.settled);
    s.client = nullptr;
    s.closed = true;
}

bool JackClient::serverGone() const {
    return state_->gone.load();
}

bool JackClient::closed() const {
    return state_->closed;
}

std::optional<std::string> JackClient::takeServerLoss() {
    const std::shared_ptr<JackClient> client = current.lock();
    if (client == nullptr || client->closed() || !client->serverGone())
        return std::nullopt;
    client->close();
    std::string reason = client->state_->reason.data();
    return reason.empty() ? std::string("brak powodu") : reason;
}

std::shared_ptr<JackClient> JackClient::shared() {
    if (std::shared_ptr<JackClient> client = current.lock(); client != nullptr) {
        if (!client->closed() && !client->serverGone())
            return client;
        // Its loss is told first (takeServerLoss); a new server is reached after that.
        if (!client->closed())
            return nullptr;
    }
    install_jack_filter();
    const JackQuiet quiet;
    auto state = std::make_unique<State>();
    state->client = open_jack_client(CLIENT_NAME);
    if (state->client == nullptr)
        return nullptr;
    std::shared_ptr<JackClient> client(new JackClient(std::move(state)));
    State& s = *client->state_;
    s.midi_port =
        jack_port_register(s.client, MIDI_PORT_NAME, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (s.midi_port == nullptr)
        return nullptr;
    jack_on_info_shutdown(s.client, &State::shutdown, &s);
    if (jack_set_process_callback(s.client, &State::process, &s) != 0 ||
        jack_activate(s.client) != 0)
        return nullptr;
    current = client;
    return client;
}

bool JackClient::connect(const std::string& source, std::string& error) {
    jack_client_t* client = state_->live();
    if (client == nullptr) {
        error = "serwer JACK zatrzymany";
        return false;
    }
    disconnect();
    state_->reset_parser = true;
    const int result = jack_connect(client, source.c_str(), jack_port_name(state_->midi_port));
    if (result != 0 && result != EEXIST) {
        error = "JACK nie polaczyl portu " + source + " (" + std::to_string(result) + ")";
        return false;
    }
    return true;
}

void JackClient::disconnect() {
    if (jack_client_t* client = state_->live())
        jack_port_disconnect(client, state_->midi_port);
}

bool JackClient::connectedTo(const std::string& source) const {
    return state_->live() != nullptr &&
           jack_port_connected_to(state_->midi_port, source.c_str()) != 0;
}

std::vector<std::string> JackClient::midiOutputPorts() const {
    std::vector<std::string> names;
    jack_client_t* client = state_->live();
    if (client == nullptr)
        return names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    for (const char** port = ports; port != nullptr && *port != nullptr; ++port)
        names.emplace_back(*port);
    jack_free(static_cast<void*>(ports));
    return names;
}

void JackClient::setDelivering(bool on) {
    state_->delivering = on;
}

bool JackClient::startAudio() {
    State& s = *state_;
    jack_client_t* client = s.live();
    if (client == nullptr)
        return false;
    const char* names[2] = {"out_l", "out_r"};
    for (std::size_t k = 0; k < 2; ++k) {
        if (s.outputs[k] == nullptr)
            s.outputs[k] =
                jack_port_register(client, names[k], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (s.outputs[k] == nullptr)
            return false;
    }
    audio_sample_rate.store(sampleRate());
    s.rendering = true;
    // A learner expects sound without patching: the first two physical playback ports.
    const char** playback = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsInput | JackPortIsPhysical);
    for (std::size_t k = 0; playback != nullptr && k < 2 && playback[k] != nullptr; ++k)
        jack_connect(client, jack_port_name(s.outputs[k]), playback[k]);
    // A single playback port takes both sides.
    if (playback != nullptr && playback[0] != nullptr && playback[1] == nullptr)
        jack_connect(client, jack_port_name(s.outputs[1]), playback[0]);
    jack_free(static_cast<void*>(playback));
    return true;
}

void JackClient::stopAudio() {
    state_->rendering = false;
}

int JackClient::sampleRate() const {
    jack_client_t* client = state_->live();
    return client != nullptr ? static_cast<int>(jack_get_sample_rate(client)) : 0;
}

unsigned JackClient::bufferSize() const {
    jack_client_t* client = state_->live();
    return client != nullptr ? jack_get_buffer_size(client) : 0;
}
