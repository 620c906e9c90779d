// JackMidiIn: the program's own JACK MIDI input port, "sorvena:midi_in". On JACK the keyboard's
// port is connected to it instead of to RtMidi's input, whose reading of the stream stays deaf
// after a sysex without its F7, and whose connection cannot be looked at.
#pragma once

#include <memory>
#include <string>

class JackMidiIn {
public:
    // The client, active, with its port; null when no JACK server answers.
    static std::unique_ptr<JackMidiIn> open();
    ~JackMidiIn();
    JackMidiIn(const JackMidiIn&) = delete;
    JackMidiIn& operator=(const JackMidiIn&) = delete;

    // Connects the output port of that full name to the input, after dropping every other
    // connection; false and JACK's reason when it cannot. Main thread.
    bool connect(const std::string& source, std::string& error);
    void disconnect();
    // Whether the connection from that port exists now: JACK drops it when the port goes, and a
    // keyboard plugged in again under the same name is not connected by itself.
    bool connectedTo(const std::string& source) const;
    // While on, every message read is passed to MidiCallback on JACK's process thread.
    void setDelivering(bool on);

    struct State;

private:
    explicit JackMidiIn(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
