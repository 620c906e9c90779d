// Shared note state: the computer keyboard's entry points and the frame's snapshot.
#include "live/note_state.hpp"

#include "audio/soundfont.hpp"
#include "recorder/recorder.hpp"
#include "theory/theory.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <bitset>

NoteSet current_notes;
bool text_needs_update = true;
std::string global_notes_string;
std::string global_chord_name = "Brak wcisnietych klawiszy";

namespace {

// Guarded by notes_mutex: the notes each source has started and not yet released, per channel of
// the synthesizer (the computer keyboard and the player play on channel 0 only).
constexpr std::size_t MIDI_CHANNELS = 16;
std::array<std::array<std::bitset<128>, MIDI_CHANNELS>, NOTE_SOURCE_COUNT>
    held_by_source GUARDED_BY(notes_mutex);

// Guarded by notes_mutex. The reserve covers any burst between two frames, so the MIDI thread
// appends without allocating; events past it are dropped rather than grown into.
constexpr std::size_t LIVE_EVENT_CAPACITY = 1024;
bool keeping_live_events GUARDED_BY(notes_mutex) = false;
std::vector<LiveNoteEvent> live_events GUARDED_BY(notes_mutex);

// What JACK's thread sounds for the MIDI keyboard: two words of 64 notes per channel. Every
// access is sequentially consistent: a side that stops a note clears its own bit before it looks
// at the other side's, so of two sources letting go of one note at once at least one sees the
// other gone and sends the note-off.
std::array<std::array<std::atomic<std::uint64_t>, 2>, MIDI_CHANNELS> sounding_words{};
// The notes the computer keyboard or the player holds on channel 0, published for JACK's thread
// after every change of theirs; written under notes_mutex.
std::array<std::atomic<std::uint64_t>, 2> others_words{};

std::atomic<std::uint64_t>& word_of(std::array<std::atomic<std::uint64_t>, 2>& words,
                                    std::uint8_t note) {
    return words[(note / 64) % 2];
}
std::uint64_t bit_of(std::uint8_t note) {
    return std::uint64_t{1} << (note % 64);
}

std::bitset<128>& held(NoteSource source, std::uint8_t channel) REQUIRES(notes_mutex) {
    return held_by_source[static_cast<std::size_t>(source)][channel % MIDI_CHANNELS];
}

void publish_others_locked() REQUIRES(notes_mutex) {
    const std::bitset<128> others =
        held(NoteSource::ComputerKeyboard, 0) | held(NoteSource::Player, 0);
    for (std::size_t w = 0; w < 2; ++w) {
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < 64; ++b)
            if (others.test(64 * w + b))
                word |= std::uint64_t{1} << b;
        others_words[w].store(word);
    }
}

// Whether any source holds the note on that channel, or (channel MIDI_CHANNELS) on any channel.
bool held_by_any(std::uint8_t note, std::size_t channel) REQUIRES(notes_mutex) {
    for (const auto& source : held_by_source)
        for (std::size_t c = 0; c < MIDI_CHANNELS; ++c)
            if ((channel == MIDI_CHANNELS || c == channel) && source[c].test(note))
                return true;
    return false;
}

// Whether the note sounds on that channel by any road but the one `source` is letting go of:
// another source that sounds its notes here, or JACK's thread for the MIDI keyboard.
bool sounds_elsewhere_locked(std::uint8_t note, std::uint8_t channel) REQUIRES(notes_mutex) {
    const auto c = static_cast<std::size_t>(channel % MIDI_CHANNELS);
    for (std::size_t s = 0; s < NOTE_SOURCE_COUNT; ++s)
        if (s != static_cast<std::size_t>(NoteSource::JackMidi) && held_by_source[s][c].test(note))
            return true;
    return midi_sounding(note, channel);
}

void keep_event_locked(NoteSource source, std::uint8_t note, bool is_note_on,
                       std::optional<std::uint64_t> at_ms) REQUIRES(notes_mutex) {
    if (keeping_live_events && source != NoteSource::Player &&
        live_events.size() < LIVE_EVENT_CAPACITY)
        live_events.push_back({note, is_note_on,
                               source == NoteSource::Midi || source == NoteSource::JackMidi,
                               at_ms.value_or(recorder_clock != nullptr ? recorder_clock() : 0)});
}

} // namespace

void note_on_locked(NoteSource source, std::uint8_t note, std::uint8_t velocity,
                    std::uint8_t channel, std::optional<std::uint64_t> at_ms) {
    current_notes.insert(note);
    // A second source on the same note still sends its own note-on.
    if (source != NoteSource::JackMidi && IsGlobalSynthLoaded())
        global_synth->noteOn(note, velocity, channel);
    if (source != NoteSource::Player)
        record_live_note_locked(note, velocity, true, at_ms);
    if (note < 128) {
        held(source, channel).set(note);
        publish_others_locked();
    }
    keep_event_locked(source, note, true, at_ms);
    text_needs_update = true;
}

void note_off_locked(NoteSource source, std::uint8_t note, std::uint8_t velocity,
                     std::uint8_t channel, std::optional<std::uint64_t> at_ms) {
    if (note < 128) {
        held(source, channel).reset(note);
        publish_others_locked(); // before JACK's thread is asked below
    }
    // The note sounds and stays lit while any source still holds it.
    if (note >= 128 || !held_by_any(note, MIDI_CHANNELS))
        current_notes.erase(note);
    if (source != NoteSource::JackMidi && IsGlobalSynthLoaded() &&
        (note >= 128 || !sounds_elsewhere_locked(note, channel)))
        global_synth->noteOff(note, channel);
    if (source != NoteSource::Player)
        record_live_note_locked(note, velocity, false, at_ms);
    keep_event_locked(source, note, false, at_ms);
    text_needs_update = true;
}

std::uint8_t holding_channel_locked(NoteSource source, std::uint8_t note, std::uint8_t channel) {
    if (note >= 128 || held(source, channel).test(note))
        return channel;
    for (std::uint8_t c = 0; c < MIDI_CHANNELS; ++c)
        if (held(source, c).test(note))
            return c;
    return channel;
}

bool source_holds_locked(NoteSource source, std::uint8_t note, std::uint8_t channel) {
    return note < 128 && held(source, channel).test(note);
}

void release_source_notes_locked(NoteSource source) {
    for (std::uint8_t channel = 0; channel < MIDI_CHANNELS; ++channel)
        release_channel_notes_locked(source, channel);
}

void release_channel_notes_locked(NoteSource source, std::uint8_t channel) {
    for (std::size_t note = 0; note < 128; ++note)
        if (held(source, channel).test(note))
            note_off_locked(source, static_cast<std::uint8_t>(note), 0, channel);
}

void forget_held_notes_locked() {
    for (auto& source : held_by_source)
        for (auto& notes : source)
            notes.reset();
    publish_others_locked();
    for (auto& channel : sounding_words)
        for (auto& word : channel)
            word.store(0);
}

bool midi_sounding(std::uint8_t note, std::uint8_t channel) {
    return note < 128 &&
           (word_of(sounding_words[channel % MIDI_CHANNELS], note).load() & bit_of(note)) != 0;
}

bool set_midi_sounding(std::uint8_t note, std::uint8_t channel, bool on) {
    if (note >= 128)
        return false;
    auto& word = word_of(sounding_words[channel % MIDI_CHANNELS], note);
    const std::uint64_t before = on ? word.fetch_or(bit_of(note)) : word.fetch_and(~bit_of(note));
    return (before & bit_of(note)) != 0;
}

std::uint8_t midi_sounding_channel(std::uint8_t note, std::uint8_t channel) {
    if (midi_sounding(note, channel))
        return channel;
    for (std::uint8_t c = 0; c < MIDI_CHANNELS; ++c)
        if (midi_sounding(note, c))
            return c;
    return channel;
}

NoteSet midi_sounding_notes() {
    NoteSet notes;
    for (auto& channel : sounding_words)
        for (std::size_t w = 0; w < 2; ++w)
            for (std::uint64_t word = channel[w].load(); word != 0; word &= word - 1)
                notes.insert(static_cast<int>(64 * w) + std::countr_zero(word));
    return notes;
}

bool others_hold_on_channel0(std::uint8_t note) {
    return note < 128 && (word_of(others_words, note).load() & bit_of(note)) != 0;
}

NoteSet sine_notes_locked() {
    NoteSet notes = current_notes;
    std::bitset<128> jack_only;
    std::bitset<128> others;
    for (std::size_t s = 0; s < NOTE_SOURCE_COUNT; ++s)
        for (const auto& channel : held_by_source[s])
            (s == static_cast<std::size_t>(NoteSource::JackMidi) ? jack_only : others) |= channel;
    jack_only &= ~others;
    if (jack_only.any())
        for (int note = 0; note < 128; ++note)
            if (jack_only.test(static_cast<std::size_t>(note)))
                notes.erase(note);
    for (int note : midi_sounding_notes())
        notes.insert(note);
    return notes;
}

void keep_live_note_events(bool keep) {
    // Allocated and freed outside the lock; under it the empty buffer is only swapped in.
    std::vector<LiveNoteEvent> fresh;
    if (keep)
        fresh.reserve(LIVE_EVENT_CAPACITY);
    NotesLock lock(notes_mutex);
    keeping_live_events = keep;
    live_events.swap(fresh);
}

void take_live_note_events(std::vector<LiveNoteEvent>& events) {
    events.clear();
    // Outside the lock, and only the first time: the buffer goes back to the MIDI thread's side.
    if (events.capacity() < LIVE_EVENT_CAPACITY)
        events.reserve(LIVE_EVENT_CAPACITY);
    NotesLock lock(notes_mutex);
    events.swap(live_events);
}

void press_note(std::uint8_t note, std::uint8_t velocity) {
    NotesLock lock(notes_mutex);
    note_on_locked(NoteSource::ComputerKeyboard, note, velocity);
}

void release_note(std::uint8_t note) {
    NotesLock lock(notes_mutex);
    note_off_locked(NoteSource::ComputerKeyboard, note, 0);
}

NoteSnapshot take_note_snapshot() {
    NoteSnapshot snapshot;
    // The bitset is copied under the lock and the set built outside it: the audio and MIDI
    // threads never wait on this frame's allocation.
    NoteSet held;
    {
        NotesLock lock(notes_mutex);
        held = current_notes;
        snapshot.rebuilt = text_needs_update;
        text_needs_update = false;
    }
    snapshot.notes = held;
    if (snapshot.rebuilt) {
        global_chord_name = identify_chord(snapshot.notes);
        global_notes_string.clear();
        for (int note : snapshot.notes)
            global_notes_string += get_note_name(note) + " ";
    }
    return snapshot;
}

std::string chord_line() {
    return "AKORD: " + global_chord_name;
}
std::string notes_line() {
    return "NUTY: " + global_notes_string;
}
