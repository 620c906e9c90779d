// JackClient: the program's own JACK client "sorvena": its MIDI input "midi_in" and, when the sound
// plays through JACK, its two outputs "out_l" and "out_r". On JACK the keyboard's port is connected
// to midi_in instead of to RtMidi's input, whose reading of the stream stays deaf after a sysex
// without its F7, and whose connection cannot be looked at. In JACK's process callback the period's
// MIDI events are applied in order and the sound is rendered in pieces split at each event's frame,
// so a note sounds exactly one period after it was played, whatever frame it came in. The rest of
// what a note does reaches the main thread through a lock-free queue (live/jack_midi.hpp).
//
// A server that stops (restarted from a patchbay, a PipeWire restart, a crash) calls JACK's
// shutdown callback on the client's own thread. From then the client is never called again but
// to close it, on the main thread (takeServerLoss): every call below answers as a client with
// no server would, so its holders go on and find it closed.
#pragma once

struct _jack_client;
using jack_client_t = _jack_client;

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// JACK's own lines pass through a filter of ours, installed once before the first client: they
// reach the error stream unless the thread is inside a JackQuiet scope. Without a server, JACK's
// library prints five lines about its socket at every call, and its absence is an answer there.
void install_jack_filter();
class JackQuiet {
public:
    JackQuiet();
    ~JackQuiet();
    JackQuiet(const JackQuiet&) = delete;
    JackQuiet& operator=(const JackQuiet&) = delete;

private:
    bool was_quiet_;
};

// Every JACK client of the process is opened and closed through these. JACK's library keeps one
// state for all the clients of a process, and a client opened while one whose server stopped is
// still open finds that state stale: JACK then frees the old client under its holder, whose next
// call ends the process ("WaitGraphChange(): Assertion 'manager' failed"). So no client is
// opened until every client of a stopped server is closed. Any thread; `settled` is the client's
// own flag, false when it is opened.
jack_client_t* open_jack_client(const char* name);
void close_jack_client(jack_client_t* client, std::atomic<bool>& settled);
// From a client's shutdown callback: it is now a client of a stopped server until it is closed.
void jack_client_server_stopped(std::atomic<bool>& settled);
// Whether a JACK server answers now, through a client opened and closed at once. It takes about
// 10 ms (up to 30) when none runs, so it is asked off the main thread. Any thread.
bool jack_server_answers();

class JackClient {
public:
    // The one client of the process, opened at the first call and shared until the last holder
    // lets it go, or until its server stops (a new one is opened then); null when no JACK server
    // answers. Main thread.
    static std::shared_ptr<JackClient> shared();
    // Main thread, once a frame: when the server of the shared client has stopped, closes that
    // client and returns the reason JACK gave, once; nothing otherwise.
    static std::optional<std::string> takeServerLoss();

    // Its server stopped (set on JACK's thread by the shutdown callback); any thread.
    bool serverGone() const;
    // Closed after its server stopped: nothing of it works any more, and a new client is needed.
    bool closed() const;
    // Closes the handle (deactivated first while the server still runs). Idempotent; main thread.
    void close();
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    // Connects the output port of that full name to midi_in, after dropping every other
    // connection; false and JACK's reason when it cannot. Main thread.
    bool connect(const std::string& source, std::string& error);
    void disconnect();
    // Whether the connection from that port exists now: JACK drops it when the port goes, and a
    // keyboard plugged in again under the same name is not connected by itself.
    bool connectedTo(const std::string& source) const;
    // While on, every message read is played on JACK's process thread (play_midi_message) and
    // queued for the main thread, which applies it in apply_queued_midi_messages.
    void setDelivering(bool on);
    // The full names of the MIDI output ports of the server (keyboards, bridges), in JACK's order.
    std::vector<std::string> midiOutputPorts() const;

    // Registers out_l and out_r, sets audio_sample_rate to the server's rate and from then renders
    // AudioCallback into them; connects them to the first two physical playback ports when there
    // are any. False when the ports cannot be made. Main thread.
    bool startAudio();
    // Back to silence (the ports stay); the callback no longer calls AudioCallback once it returns.
    void stopAudio();
    int sampleRate() const;
    unsigned bufferSize() const;

    struct State;

private:
    explicit JackClient(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
