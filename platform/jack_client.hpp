// JackClient: the program's own JACK client "sorvena": its MIDI input "midi_in" and, when the sound
// plays through JACK, its two outputs "out_l" and "out_r". On JACK the keyboard's port is connected
// to midi_in instead of to RtMidi's input, whose reading of the stream stays deaf after a sysex
// without its F7, and whose connection cannot be looked at. In JACK's process callback the period's
// MIDI events are applied in order and the sound is rendered in pieces split at each event's frame,
// so a note sounds exactly one period after it was played, whatever frame it came in. The rest of
// what a note does reaches the main thread through a lock-free queue (live/jack_midi.hpp).
#pragma once

#include <memory>
#include <string>

class JackClient {
public:
    // The one client of the process, opened at the first call and shared until the last holder
    // lets it go; null when no JACK server answers. Main thread.
    static std::shared_ptr<JackClient> shared();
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
