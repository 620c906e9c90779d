// MIDI input callback, and the release of what a MIDI keyboard holds.
#include "live/midi_callback.hpp"

#include "audio/soundfont.hpp"
#include "live/jack_midi.hpp"
#include "live/note_state.hpp"
#include "recorder/recorder.hpp"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>

std::atomic<void (*)()> midi_wake_hook{nullptr};

namespace {

constexpr std::uint8_t NOTE_OFF = 0x80;
constexpr std::uint8_t NOTE_ON = 0x90;
constexpr std::uint8_t CONTROL_CHANGE = 0xB0;
constexpr std::uint8_t PITCH_BEND = 0xE0;

constexpr std::uint8_t CC_MODULATION = 1;
constexpr std::uint8_t CC_VOLUME = 7;
constexpr std::uint8_t CC_EXPRESSION = 11;
constexpr std::uint8_t CC_SUSTAIN = 64;
constexpr std::uint8_t CC_SOFT_PEDAL = 67;
constexpr std::uint8_t CC_ALL_SOUND_OFF = 120;
constexpr std::uint8_t CC_RESET_ALL_CONTROLLERS = 121;
constexpr std::uint8_t CC_ALL_NOTES_OFF = 123;

// Returns true when the held notes changed. Each controller acts on its own channel only.
bool control_change_locked(std::uint8_t channel, std::uint8_t controller, std::uint8_t value)
    REQUIRES(notes_mutex) {
    switch (controller) {
    case CC_MODULATION:
    case CC_VOLUME:
    case CC_EXPRESSION:
    case CC_SUSTAIN:
    case CC_SOFT_PEDAL:
        // The synthesizer keeps a note released under the sustain pedal sounding by itself; the
        // lit keys follow the keys held.
        if (IsGlobalSynthLoaded())
            global_synth->controlChange(controller, value, channel);
        return false;
    case CC_ALL_SOUND_OFF:
        release_channel_notes_locked(NoteSource::Midi, channel);
        if (IsGlobalSynthLoaded())
            global_synth->allSoundsOff(channel);
        return true;
    case CC_ALL_NOTES_OFF:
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
            global_synth->controlChange(CC_SUSTAIN, 0, channel);
}

void release_lost_midi_keyboard() {
    NotesLock lock(notes_mutex);
    release_midi_notes_locked();
    if (IsGlobalSynthLoaded())
        for (int channel = 0; channel < SoundFontSynth::CHANNELS; ++channel)
            global_synth->controlChange(CC_RESET_ALL_CONTROLLERS, 0, channel);
}

void MidiCallback(double /*timeStamp*/, std::vector<unsigned char>* message, void* /*userData*/) {
    if (message == nullptr || message->size() < 3)
        return;
    const std::uint8_t kind = (*message)[0] & 0xF0;
    if (kind != NOTE_OFF && kind != NOTE_ON && kind != CONTROL_CHANGE && kind != PITCH_BEND)
        return;
    const std::uint8_t channel = (*message)[0] & 0x0F;
    const std::uint8_t data1 = (*message)[1];
    const std::uint8_t data2 = (*message)[2];
    // Data bytes are 0..127. A note of 200 would sound nowhere, and once recorded it would end
    // the track of a saved file there, losing every note after it.
    if (data1 > 127 || data2 > 127)
        return;

    bool notes_changed = false;
    // The library calls us from its own thread: nothing may escape back into it.
    try {
        NotesLock lock(notes_mutex);
        if (kind == CONTROL_CHANGE) {
            notes_changed = control_change_locked(channel, data1, data2);
        } else if (kind == PITCH_BEND) {
            if (IsGlobalSynthLoaded())
                global_synth->pitchBend(data1 | (data2 << 7), channel);
        } else {
            // A note-off keeps its release velocity (0 for a note-on with velocity 0).
            if (kind == NOTE_ON && data2 != 0)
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
