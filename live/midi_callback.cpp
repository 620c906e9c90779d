// MIDI input callback, and the release of what a MIDI keyboard holds.
#include "live/midi_callback.hpp"

#include "audio/soundfont.hpp"
#include "live/jack_midi.hpp"
#include "live/midi_message.hpp"
#include "live/note_state.hpp"
#include "recorder/recorder.hpp"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>

std::atomic<void (*)()> midi_wake_hook{nullptr};

namespace {

// Returns true when the held notes changed. Each controller acts on its own channel only.
bool control_change_locked(std::uint8_t channel, std::uint8_t controller, std::uint8_t value)
    REQUIRES(notes_mutex) {
    if (midi::is_synth_controller(controller)) {
        if (IsGlobalSynthLoaded())
            global_synth->controlChange(controller, value, channel);
        return false;
    }
    switch (controller) {
    case midi::CC_ALL_SOUND_OFF:
        release_channel_notes_locked(NoteSource::Midi, channel);
        if (IsGlobalSynthLoaded())
            global_synth->allSoundsOff(channel);
        return true;
    case midi::CC_ALL_NOTES_OFF:
        // Note-offs only: a pedal still down keeps holding what it holds, as it would for keys.
        release_channel_notes_locked(NoteSource::Midi, channel);
        return true;
    default:
        return false;
    }
}

} // namespace

void release_midi_notes_locked() {
    release_source_notes_locked(NoteSource::Midi);
    release_jack_midi_notes_locked();
    if (IsGlobalSynthLoaded())
        for (int channel = 0; channel < SoundFontSynth::CHANNELS; ++channel)
            global_synth->controlChange(midi::CC_SUSTAIN, 0, channel);
}

void release_lost_midi_keyboard() {
    NotesLock lock(notes_mutex);
    release_midi_notes_locked();
    if (IsGlobalSynthLoaded())
        for (int channel = 0; channel < SoundFontSynth::CHANNELS; ++channel)
            global_synth->controlChange(midi::CC_RESET_ALL_CONTROLLERS, 0, channel);
}

void MidiCallback(double /*timeStamp*/, std::vector<unsigned char>* message, void* /*userData*/) {
    if (message == nullptr)
        return;
    const std::optional<midi::ChannelMessage> read =
        midi::read_channel_message(message->data(), message->size());
    if (!read)
        return;
    const std::uint8_t channel = read->channel;
    const std::uint8_t data1 = read->data1;
    const std::uint8_t data2 = read->data2;

    bool notes_changed = false;
    // The library calls us from its own thread: nothing may escape back into it.
    try {
        NotesLock lock(notes_mutex);
        if (read->kind == midi::CONTROL_CHANGE) {
            notes_changed = control_change_locked(channel, data1, data2);
        } else if (read->kind == midi::PITCH_BEND) {
            if (IsGlobalSynthLoaded())
                global_synth->pitchBend(data1 | (data2 << 7), channel);
        } else {
            // A note-off keeps its release velocity (0 for a note-on with velocity 0).
            if (read->isNoteOn())
                note_on_locked(NoteSource::Midi, data1, data2, channel);
            else
                note_off_locked(NoteSource::Midi, data1, data2,
                                holding_channel_locked(NoteSource::Midi, data1, channel));
            toggle_player_from_midi_locked();
            notes_changed = true;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "MidiCallback: pominieto komunikat MIDI: %s\n", error.what());
        std::fflush(stderr);
    } catch (...) {
        std::fputs("MidiCallback: pominieto komunikat MIDI\n", stderr);
        std::fflush(stderr);
    }
    if (notes_changed) {
        if (void (*wake)() = midi_wake_hook.load())
            wake();
    }
}
