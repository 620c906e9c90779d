// The one set of sounding notes shared by every source (computer keys, MIDI input, player) and
// every consumer (main screen, chord line, sine generator), and the lock that guards it.
#pragma once

#include "recorder/notes_mutex.hpp"
#include "theory/note_set.hpp"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Guarded by notes_mutex; written by the main, MIDI and dialog threads, read by the audio thread.
// A fixed bitset, so the MIDI thread changes it without allocating.
extern NoteSet current_notes GUARDED_BY(notes_mutex);

// Guarded by notes_mutex; set by every change of current_notes, cleared by the frame snapshot.
extern bool text_needs_update GUARDED_BY(notes_mutex);

// Main thread only; rebuilt by take_note_snapshot.
extern std::string global_notes_string;
extern std::string global_chord_name;

// Where a live note comes from. Each source's held notes are tracked, so one source's notes can
// all be released at once (a player that ends, a MIDI keyboard that is unplugged). JackMidi is a
// MIDI keyboard read in JACK's process callback: that thread sounds its notes itself, at their
// frames (see midi_sounding below), and through this road only the lit keys, the recording and
// the practice mode follow it, so these functions never call the synthesizer for it.
enum class NoteSource : std::uint8_t { ComputerKeyboard, Midi, Player, JackMidi };
inline constexpr std::size_t NOTE_SOURCE_COUNT = 4;

// The one road of a live note, for every source; the caller holds notes_mutex. The note enters
// or leaves current_notes, sounds or stops on the synthesizer's channel (0..15; a MIDI keyboard's
// own, 0 for the others), is recorded when the recorder runs (the player's own notes never are),
// and the chord and note lines are marked for rebuild. `velocity` of a note-off is its release
// velocity, as recorded. A note stays in current_notes while any source holds it, and sounds
// while any source holds it on that channel. `at_ms`, a reading of the recorder's clock, dates a
// note that was played before it reached here (JackMidi's, queued); empty means now.
void note_on_locked(NoteSource source, std::uint8_t note, std::uint8_t velocity,
                    std::uint8_t channel = 0, std::optional<std::uint64_t> at_ms = std::nullopt)
    REQUIRES(notes_mutex);
void note_off_locked(NoteSource source, std::uint8_t note, std::uint8_t velocity,
                     std::uint8_t channel = 0, std::optional<std::uint64_t> at_ms = std::nullopt)
    REQUIRES(notes_mutex);
// The channel on which the source holds the note: `channel` when it holds it there or nowhere,
// else the first channel that does (a note-off sent on another channel than its note-on).
std::uint8_t holding_channel_locked(NoteSource source, std::uint8_t note, std::uint8_t channel)
    REQUIRES(notes_mutex);
// Whether the source holds the note on that channel.
bool source_holds_locked(NoteSource source, std::uint8_t note, std::uint8_t channel)
    REQUIRES(notes_mutex);
// Note-offs (velocity 0) for every note the source holds; the other sources' notes stay.
void release_source_notes_locked(NoteSource source) REQUIRES(notes_mutex);
// The same for the notes the source holds on one channel.
void release_channel_notes_locked(NoteSource source, std::uint8_t channel) REQUIRES(notes_mutex);
// Forgets what every source holds, and what JACK's thread sounds for the MIDI keyboard, for a
// caller that has just cleared current_notes and silenced the synthesizer itself.
void forget_held_notes_locked() REQUIRES(notes_mutex);

// What JACK's thread sounds for a MIDI keyboard it reads, per channel. Set and cleared by that
// thread as it plays each message; cleared by the main thread when the keyboard is gone or the
// recorder stops. Any thread, lock-free: JACK's thread never waits for notes_mutex to play a note.
bool midi_sounding(std::uint8_t note, std::uint8_t channel);
// Sets or clears the note; returns whether it was set before.
bool set_midi_sounding(std::uint8_t note, std::uint8_t channel, bool on);
// The channel on which the note sounds: `channel` when it does there or nowhere, else the first.
std::uint8_t midi_sounding_channel(std::uint8_t note, std::uint8_t channel);
// Every note sounding on any channel.
NoteSet midi_sounding_notes();
// Whether the computer keyboard or the player holds the note (they play on channel 0 only), so
// JACK's thread leaves it sounding at the MIDI keyboard's note-off. Any thread, lock-free.
bool others_hold_on_channel0(std::uint8_t note);
// What the sine generator sounds: current_notes without the notes only JackMidi holds (their
// lit keys follow a frame late), with midi_sounding_notes() (sounding from their frames).
NoteSet sine_notes_locked() REQUIRES(notes_mutex);

// A note event of the computer or MIDI keyboard, for a listener on the main thread (the
// practice mode) that must see every press, even a tap shorter than a frame.
struct LiveNoteEvent {
    std::uint8_t note;
    bool is_note_on;
    bool from_midi;      // a MIDI keyboard's (RtMidi or JACK), not the computer keyboard's
    std::uint64_t at_ms; // when it was played, a reading of recorder_clock
};
// Starts (true) or stops keeping events for take_live_note_events; takes notes_mutex.
void keep_live_note_events(bool keep);
// Replaces `events` with the kept events since the last call, oldest first; takes notes_mutex.
// The two buffers are swapped, so a caller that keeps its vector allocates nothing from frame
// to frame. Main thread.
void take_live_note_events(std::vector<LiveNoteEvent>& events);

// Computer-keyboard note-on and note-off. Take notes_mutex; main thread.
void press_note(std::uint8_t note, std::uint8_t velocity);
void release_note(std::uint8_t note);

struct NoteSnapshot {
    std::set<int> notes; // what sounds now; lights the piano keys this frame
    bool rebuilt;        // the chord and note lines changed and must be set again
};

// Copies the note set and takes the change flag under notes_mutex; when the flag was set,
// rebuilds global_chord_name and global_notes_string outside the lock. Main thread.
NoteSnapshot take_note_snapshot();

// The two lines as the main screen shows them.
std::string chord_line();
std::string notes_line();
