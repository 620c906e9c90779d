// The MIDI library's input callback: note messages from the MIDI keyboard become sounding notes,
// recorded notes and pauses of the player. Called on the MIDI library's input thread.
#pragma once

#include <vector>

// Takes notes_mutex (then, inside the synthesizer, its own lock). Note-on and note-off on any
// channel; a note-on with velocity 0 is a note-off. Everything else, anything shorter than
// three bytes and a note message with a data byte above 127, is dropped. The time stamp and
// user data are not used. Never throws.
void MidiCallback(double timeStamp, std::vector<unsigned char>* message, void* userData);
