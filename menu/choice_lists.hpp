// The MIDI port calls the menu's screens and its configuration file share: each stops anything
// the port access throws. Main thread only.
#pragma once

#include "menu/menu.hpp"

#include <string>

// The number of ports; 0 without a MIDI input or when counting fails.
unsigned midi_port_count(const MidiPortAccess& ports);

// Closes the current port and opens `port`; on failure `error` says why.
bool switch_midi_port(const MidiPortAccess& ports, int port, std::string& error);
