// JackMidiIn over JACK's client library.
#include "midi/jack_midi_in.hpp"

#include "midi/midi_callback.hpp"
#include "midi/midi_stream.hpp"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace {
// Receives MIDI through a JACK client of its own and hands whole messages to MidiCallback. open()
// builds the client, port and callback in that order; from then on JACK calls process for every
// block, which feeds the events' bytes to the parser. The main thread steers that thread only
// through two atomic flags, one gating delivery and one asking for a parser reset.
constexpr const char* CLIENT_NAME = "sorvena";
constexpr const char* PORT_NAME = "midi_in";
// The longest message delivered (the parser's), reserved once so delivery never allocates.
constexpr std::size_t MESSAGE_ROOM = 16;
} // namespace

struct JackMidiIn::State {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::atomic<bool> delivering{false};
    // A new connection starts the stream afresh; set by the main thread, read by JACK's.
    std::atomic<bool> reset_parser{false};
    // JACK's process thread only.
    MidiStreamParser parser;
    std::vector<unsigned char> message;

    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<State*>(arg);
        void* buffer = jack_port_get_buffer(self->port, frames);
        // The exchange takes the request once, so the parser is touched on this thread alone,
        // before any byte of this block.
        if (self->reset_parser.exchange(false))
            self->parser.reset();
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        const bool deliver = self->delivering.load();
        for (jack_nframes_t k = 0; k < count; ++k) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, k) != 0)
                continue;
            self->parser.feed(event.buffer, event.size,
                              [&](const std::uint8_t* bytes, std::size_t size) {
                                  // Parsing goes on while delivery is off, so the parser keeps its
                                  // place in the stream and only the finished messages are
                                  // dropped.
                                  if (!deliver)
                                      return;
                                  self->message.assign(bytes, bytes + size);
                                  MidiCallback(0.0, &self->message, nullptr);
                              });
        }
        return 0;
    }
};

JackMidiIn::JackMidiIn(std::unique_ptr<State> state) : state_(std::move(state)) {}

JackMidiIn::~JackMidiIn() {
    if (state_->client != nullptr) {
        // Stops process before state_ is freed, since JACK holds a raw pointer to it.
        jack_deactivate(state_->client);
        jack_client_close(state_->client);
    }
}

std::unique_ptr<JackMidiIn> JackMidiIn::open() {
    auto state = std::make_unique<State>();
    state->message.reserve(MESSAGE_ROOM);
    state->client = jack_client_open(CLIENT_NAME, JackNoStartServer, nullptr);
    if (state->client == nullptr)
        return nullptr;
    // Owned from here on, so a failed step below closes the client through the destructor. State
    // stays at one heap address, which the callback keeps.
    std::unique_ptr<JackMidiIn> input(new JackMidiIn(std::move(state)));
    State& s = *input->state_;
    s.port = jack_port_register(s.client, PORT_NAME, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (s.port == nullptr || jack_set_process_callback(s.client, &State::process, &s) != 0 ||
        jack_activate(s.client) != 0)
        return nullptr;
    return input;
}

bool JackMidiIn::connect(const std::string& source, std::string& error) {
    // The old connection goes first, so a failed connect leaves the input unconnected.
    disconnect();
    state_->reset_parser = true;
    const int result = jack_connect(state_->client, source.c_str(), jack_port_name(state_->port));
    // EEXIST means the two ports are already connected, which counts as success.
    if (result != 0 && result != EEXIST) {
        error = "JACK nie polaczyl portu " + source + " (" + std::to_string(result) + ")";
        return false;
    }
    return true;
}

void JackMidiIn::disconnect() {
    jack_port_disconnect(state_->client, state_->port);
}

bool JackMidiIn::connectedTo(const std::string& source) const {
    return jack_port_connected_to(state_->port, source.c_str()) != 0;
}

void JackMidiIn::setDelivering(bool on) {
    state_->delivering = on;
}
