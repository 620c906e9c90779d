// The MIDI library's input callback: note messages from the MIDI keyboard become sounding notes,
// recorded notes and pauses of the player; its pedals and controllers reach the synthesizer.
// Called on the MIDI library's input thread; the release functions on the main thread.
#pragma once

#include "recorder/notes_mutex.hpp"

#include <atomic>
#include <vector>

// Takes notes_mutex (then, inside the synthesizer, its own lock). From every channel, each to the
// synthesizer's channel of the same number: note-on and note-off (a note-on with velocity 0 is a
// note-off); the sustain (64) and soft (67) pedals, modulation (1), volume (7), expression (11)
// and pitch bend; all sound off (120) and all notes off (123), which release the notes the
// keyboard holds on that channel (123 leaves the pedal as it is).
// Everything else, anything shorter than three bytes and a message with a data byte above 127,
// is dropped. The time stamp and user data are not used. Never throws.
void MidiCallback(double timeStamp, std::vector<unsigned char>* message, void* userData);

// Called by MidiCallback after each message that changed the held notes, outside notes_mutex, so
// the frame loop can wake at once instead of at its next tick. Null calls nothing. Set by main.
extern std::atomic<void (*)()> midi_wake_hook;

// Note-offs for every note the MIDI keyboard holds (read by RtMidi, or on JACK's thread with its
// queued messages applied first), and its sustain pedals lifted, so nothing it started keeps
// sounding. The caller holds notes_mutex.
void release_midi_notes_locked() REQUIRES(notes_mutex);
// For a keyboard that is gone: as above, and the synthesizer's controllers back at rest (pitch
// bend centred, pedals up, modulation and expression at their defaults). Holds notes_mutex.
void release_lost_midi_keyboard();
