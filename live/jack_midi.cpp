// The MIDI keyboard on JACK's thread: its sound there, its note state on the main thread.
#include "live/jack_midi.hpp"

#include "audio/soundfont.hpp"
#include "live/midi_callback.hpp"
#include "live/midi_message.hpp"
#include "live/note_state.hpp"
#include "live/spsc_queue.hpp"
#include "recorder/recorder.hpp"

#include <atomic>
#include <optional>
#include <thread>

namespace {

constexpr std::uint8_t CHANNELS = 16;

struct QueuedMessage {
    midi::ChannelMessage message{};
    std::uint64_t at_ms = 0;
};

// A keyboard sends at most about a thousand messages a second down its cable; 4,095 slots hold
// far more than a frame's worth even from a program that floods the port.
SpscQueue<QueuedMessage, 4096> queue;
std::atomic<bool> queue_overflowed{false};

// The synthesizer JACK's thread plays on, and how many uses of it are under way there.
std::atomic<SoundFontSynth*> keyboard_synth{nullptr};
std::atomic<int> synth_users{0};

// One use of keyboard_synth: counted before the pointer is read, so set_keyboard_synth, which
// swaps the pointer and then waits for no use to be under way, never frees it under our feet.
class SynthUse {
public:
    SynthUse() {
        synth_users.fetch_add(1);
        SoundFontSynth* synth = keyboard_synth.load();
        synth_ = synth != nullptr && synth->isLoaded() ? synth : nullptr;
    }
    ~SynthUse() { synth_users.fetch_sub(1); }
    SynthUse(const SynthUse&) = delete;
    SynthUse& operator=(const SynthUse&) = delete;
    SoundFontSynth* synth() const { return synth_; }

private:
    SoundFontSynth* synth_ = nullptr;
};

// Ends a note JACK's thread sounds, unless the computer keyboard or the player holds it too.
void end_sounding(SoundFontSynth* synth, std::uint8_t note, std::uint8_t channel) {
    set_midi_sounding(note, channel, false); // before the other side is asked
    if (synth != nullptr && !(channel == 0 && others_hold_on_channel0(note)))
        synth->noteOff(note, channel);
}

// The sound of one message; true when the note state must follow it.
bool sound(SoundFontSynth* synth, const midi::ChannelMessage& message) {
    const std::uint8_t channel = message.channel;
    const std::uint8_t data1 = message.data1;
    if (message.isNoteOn()) {
        set_midi_sounding(data1, channel, true);
        if (synth != nullptr)
            synth->noteOn(data1, message.data2, channel);
        return true;
    }
    if (message.isNoteOff()) {
        end_sounding(synth, data1, midi_sounding_channel(data1, channel));
        return true;
    }
    if (message.kind == midi::PITCH_BEND) {
        if (synth != nullptr)
            synth->pitchBend(data1 | (message.data2 << 7), channel);
        return false;
    }
    if (midi::is_synth_controller(data1)) {
        if (synth != nullptr)
            synth->controlChange(data1, message.data2, channel);
        return false;
    }
    if (data1 != midi::CC_ALL_SOUND_OFF && data1 != midi::CC_ALL_NOTES_OFF)
        return false;
    for (std::uint8_t note = 0; note < 128; ++note)
        if (midi_sounding(note, channel))
            end_sounding(synth, note, channel);
    if (data1 == midi::CC_ALL_SOUND_OFF && synth != nullptr)
        synth->allSoundsOff(channel);
    return true;
}

void apply_locked(const QueuedMessage& queued) REQUIRES(notes_mutex) {
    const midi::ChannelMessage& message = queued.message;
    if (message.kind == midi::CONTROL_CHANGE) {
        release_channel_notes_locked(NoteSource::JackMidi, message.channel);
        return;
    }
    if (message.isNoteOn())
        note_on_locked(NoteSource::JackMidi, message.data1, message.data2, message.channel,
                       queued.at_ms);
    else
        note_off_locked(
            NoteSource::JackMidi, message.data1, message.data2,
            holding_channel_locked(NoteSource::JackMidi, message.data1, message.channel),
            queued.at_ms);
    toggle_player_from_midi_locked();
}

// After messages were lost to a full queue: the held notes made to match what sounds.
void match_sounding_locked() REQUIRES(notes_mutex) {
    for (std::uint8_t channel = 0; channel < CHANNELS; ++channel)
        for (std::uint8_t note = 0; note < 128; ++note) {
            const bool held = source_holds_locked(NoteSource::JackMidi, note, channel);
            if (held != midi_sounding(note, channel)) {
                if (held)
                    note_off_locked(NoteSource::JackMidi, note, 0, channel);
                else
                    note_on_locked(NoteSource::JackMidi, note, 64, channel);
            }
        }
}

// Every queued message applied in order, then a full queue made up for; how many were applied.
std::size_t apply_queue_locked() REQUIRES(notes_mutex) {
    std::size_t applied = 0;
    QueuedMessage message;
    while (queue.pop(message)) {
        apply_locked(message);
        ++applied;
    }
    if (queue_overflowed.exchange(false))
        match_sounding_locked();
    return applied;
}

} // namespace

void play_midi_message(const std::uint8_t* bytes, std::size_t size) {
    const std::optional<midi::ChannelMessage> message = midi::read_channel_message(bytes, size);
    if (!message)
        return;
    bool follow = false;
    {
        const SynthUse use;
        follow = sound(use.synth(), *message);
    }
    if (!follow)
        return;
    const std::uint64_t now = recorder_clock != nullptr ? recorder_clock() : 0;
    if (!queue.push({*message, now}))
        queue_overflowed = true;
    if (void (*wake)() = midi_wake_hook.load())
        wake();
}

std::size_t apply_queued_midi_messages() {
    NotesLock lock(notes_mutex);
    return apply_queue_locked();
}

void release_jack_midi_notes_locked() {
    apply_queue_locked();
    release_source_notes_locked(NoteSource::JackMidi);
    SoundFontSynth* synth = IsGlobalSynthLoaded() ? global_synth : nullptr;
    for (std::uint8_t channel = 0; channel < CHANNELS; ++channel)
        for (std::uint8_t note = 0; note < 128; ++note)
            if (midi_sounding(note, channel))
                end_sounding(synth, note, channel);
}

void set_keyboard_synth(SoundFontSynth* synth) {
    keyboard_synth.store(synth);
    while (synth_users.load() != 0)
        std::this_thread::yield();
}
