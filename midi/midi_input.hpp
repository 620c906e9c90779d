// The MIDI input: owned by main and lent to the menu; on ALSA (and other APIs) one RtMidiIn, on
// JACK the program's own JACK client (RtMidi's JACK client takes no shutdown callback). Main thread
// only; RtMidi calls MidiCallback on its own input thread. Nothing of the MIDI library escapes from
// here: every call catches what the library throws and answers with a value.
#pragma once

#include "midi/midi_hotplug.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MidiInput {
public:
    // The input as the system offers it: JACK when a JACK server answers and offers a MIDI port;
    // else the library's own choice of API, and when that throws (ALSA without a sequencer
    // device, as in containers) each other compiled API in turn, JACK taken through the program's
    // own client (opened now, or when a server first answers). Null when none can be created. On
    // JACK a client whose server stopped is replaced by a new one at the next look at the ports.
    static std::unique_ptr<MidiInput> create();
    // Another input on the same API as this one, for a second thread; null when it cannot be made.
    std::unique_ptr<MidiInput> createSibling() const;
    // Whether it is on JACK (else ALSA, or another API RtMidi offers).
    bool usesJack() const;

    ~MidiInput(); // closes the open port
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // 0 when the ports cannot be counted.
    unsigned getPortCount();
    // false, and an empty name, when the port cannot be named.
    bool getPortName(unsigned port, std::string& name);
    // Every port's name, in order; a port that cannot be named is left out.
    std::vector<std::string> portNames();
    // Opens the port: on JACK connects it to the program's own input "sorvena:midi_in", elsewhere
    // as RtMidi's "RtMidi Input"; false and the library's reason when it cannot.
    bool openPort(unsigned port, std::string& error);
    // Closes the open port, then opens the one of that name.
    bool openPortNamed(const std::string& name, std::string& error);
    bool closePort(std::string& error);
    // The open port's name and position when it was opened; "" and -1 when none is open.
    const std::string& openPortName() const;
    std::int32_t openPortIndex() const;
    // On JACK: a port is open and its connection is gone (a keyboard pulled and plugged in again
    // between two looks keeps its name, or its server stopped). Elsewhere always false.
    bool connectionLost() const;
    // Delivers every message of the open port, and of ports opened later, to MidiCallback.
    bool setCallback(std::string& error);
    void cancelCallback();

private:
    struct Impl;
    explicit MidiInput(std::unique_ptr<Impl> impl);
    // The input on JACK, read through the program's own client.
    static std::unique_ptr<MidiInput> jack_input(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The input of start-up: created as above; when the system has a port, port 0 is opened with
// MidiCallback and "Polaczono z urzadzeniem: " and its name are printed. Otherwise, or when the
// library fails on the way, the "Brak aktywnych klawiatur MIDI" line is printed and the input is
// kept without a port (null when it could not be created at all). The callback is set in either
// case, so a port opened later delivers too.
std::unique_ptr<MidiInput> start_midi_input();

// What MidiPortWatcher needs of `input`: its open port and, to look at the port names on the
// lister's thread, a JACK client that is never activated or, on other APIs, a sibling input.
// `chosen_port` answers the menu's choice.
MidiWatcherAccess midi_watcher_access(MidiInput& input, std::function<std::int32_t()> chosen_port);
