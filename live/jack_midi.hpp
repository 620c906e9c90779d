// The MIDI keyboard read in JACK's process callback. Its sound is made on that thread, between the
// pieces of the period split at each message's frame; what else a note does (the lit keys, the
// recording, the practice mode, the player's pause) reaches the main thread through a lock-free
// queue. JACK's thread neither waits for notes_mutex nor allocates on the way.
#pragma once

#include "live/midi_stream.hpp"
#include "live/split_render.hpp"
#include "recorder/notes_mutex.hpp"

#include <cstddef>
#include <cstdint>

class SoundFontSynth;

// JACK's thread, the queue's only producer. One whole message, as MidiCallback takes it: note-on
// and note-off sound at once on the synthesizer's channel of the same number (midi_sounding keeps
// them), the pedals, controllers and pitch bend reach the synthesizer, all sound off (120) and all
// notes off (123) end the channel's notes. Notes and those two controllers are queued, dated by
// the recorder's clock, and the main thread is woken (midi_wake_hook). Anything else is dropped.
void play_midi_message(const std::uint8_t* bytes, std::size_t size);

// Main thread: applies the queued messages to the note state in order, under notes_mutex, as the
// NoteSource::JackMidi source (no synthesizer call: their sound was made). A queue that ran full
// (more messages between two frames than it holds) is made up for by matching the held notes to
// what sounds. Returns how many messages it applied.
std::size_t apply_queued_midi_messages();

// Main thread: every note JACK's thread sounds for the keyboard ended, its queued messages first
// applied; the note state's JackMidi notes are released. The caller holds notes_mutex.
void release_jack_midi_notes_locked() REQUIRES(notes_mutex);

// Main thread: the synthesizer the keyboard plays on JACK's thread (the program's global_synth),
// or null. Returns once that thread no longer uses the one set before, so it may be deleted.
void set_keyboard_synth(SoundFontSynth* synth);

// One JACK period: the MIDI messages of its events played at their frames (when `deliver`) and,
// when `render`, the sound rendered into left and right in pieces split at those frames (silence
// when not `sound`). `read(k, frame, data, size)` gives event k of `count`, in time order, or
// false. Allocates nothing; JACK's thread only.
class LivePeriod {
public:
    template <class Read>
    void run(float* left, float* right, std::uint32_t frames, std::uint32_t count, Read&& read,
             bool deliver, bool render, bool sound) {
        const auto frame_of = [&](std::uint32_t k, std::uint32_t& frame) {
            const std::uint8_t* data = nullptr;
            std::size_t size = 0;
            return read(k, frame, data, size);
        };
        const auto apply = [&](std::uint32_t k) {
            std::uint32_t frame = 0;
            const std::uint8_t* data = nullptr;
            std::size_t size = 0;
            if (!read(k, frame, data, size))
                return;
            // Fed even when not delivering, so the stream's state stays whole.
            parser_.feed(data, size, [&](const std::uint8_t* bytes, std::size_t n) {
                if (deliver)
                    play_midi_message(bytes, n);
            });
        };
        if (render) {
            renderer_.run(left, right, frames, count, frame_of, apply, sound);
        } else {
            for (std::uint32_t k = 0; k < count; ++k)
                apply(k);
        }
    }

    // Forgets a message in progress (a new connection).
    void resetParser() { parser_.reset(); }

private:
    MidiStreamParser parser_;
    SplitRenderer renderer_;
};
