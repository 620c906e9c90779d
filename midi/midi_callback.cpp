// MIDI input callback.
#include "midi/midi_callback.hpp"

#include "app/note_state.hpp"
#include "audio/soundfont.hpp"
#include "recorder/recorder.hpp"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>

void MidiCallback(double /*timeStamp*/, std::vector<unsigned char>* message, void* /*userData*/) {
    if (message == nullptr || message->size() < 3)
        return;
    const unsigned char status = (*message)[0];
    if ((status & 0xE0) != 0x80)
        return;
    const std::uint8_t note = (*message)[1];
    const std::uint8_t velocity = (*message)[2];
    // Data bytes are 0..127. A note of 200 would sound nowhere, and once recorded it would end
    // the track of a saved file there, losing every note after it.
    if (note > 127 || velocity > 127)
        return;
    const bool is_note_on = (status & 0xF0) == 0x90 && velocity != 0;

    // The library calls us from its own thread: nothing may escape back into it.
    try {
        std::lock_guard lock(notes_mutex);
        // A note-off keeps its release velocity (0 for a note-on with velocity 0).
        if (is_note_on)
            note_on_locked(NoteSource::Midi, note, velocity);
        else
            note_off_locked(NoteSource::Midi, note, velocity);
        toggle_player_from_midi_locked();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "MidiCallback: pominieto komunikat MIDI: %s\n", error.what());
        std::fflush(stderr);
    } catch (...) {
        std::fputs("MidiCallback: pominieto komunikat MIDI\n", stderr);
        std::fflush(stderr);
    }
}
