// Main-screen frame: background, text lines, piano keys lit by the note snapshot.
#include "app/main_screen.hpp"

#include "app/keyboard.hpp"
#include "app/main_view.hpp"
#include "app/staff_view.hpp"
#include "live/note_state.hpp"
#include "live/player.hpp"
#include "practice/practice_mode.hpp"
#include "practice/song_screen.hpp"
#include "recorder/recorder.hpp"
#include "ui/notices.hpp"

#include <mutex>

// The practice drill's texts end before the staff's brace.
static_assert(PRACTICE_STAFF_LEFT < BRACE_LEFT);

namespace {

// Main thread only: the staff's key, and the notes last written, respelled when either changes.
std::optional<MusicalKey> staff_key_chosen;
std::set<int> staff_notes;
std::vector<WrittenNote> staff_written;

const std::vector<WrittenNote>& written_notes(const std::set<int>& notes) {
    if (notes != staff_notes) {
        staff_notes = notes;
        staff_written = spell_held_notes(notes, staff_key_chosen);
    }
    return staff_written;
}

} // namespace

void set_staff_key(const std::optional<MusicalKey>& key) {
    staff_key_chosen = key;
    staff_written = spell_held_notes(staff_notes, key);
}

void build_main_screen(DrawList& list, std::uint64_t now) {
    list.clear();
    draw_clear(list, MAIN_BACKGROUND);
    add_top_buttons(list, current_state.load());
    const NoteSnapshot snapshot = take_note_snapshot();
    const MainScreenLines lines{chord_line(), notes_line(), keyboard_line(keyboard_base_note),
                                format_status_line(recorder_status(now))};
    add_main_lines(list, lines);
    add_wider_chord_line(list, lines.chord, snapshot.notes);
    if (staff_has_room(lines))
        add_grand_staff(list, written_notes(snapshot.notes),
                        staff_key_chosen ? staff_key_chosen->accidentals : 0);
    add_piano(list, snapshot.notes);
    add_notice(list, now);
}

void build_practice_screen(DrawList& list, const PracticeMode& practice, std::uint64_t now) {
    list.clear();
    draw_clear(list, MAIN_BACKGROUND);
    add_top_buttons(list, current_state.load(), true);
    const DrawList lines = practice.render(keyboard_base_note);
    list.insert(list.end(), lines.begin(), lines.end());
    // A target asked in notes is written on the grand staff, right of the drill's texts.
    if (const auto staff = practice.staffTarget(keyboard_base_note))
        add_grand_staff(list, write_notes(staff->notes, staff->tones, staff->key),
                        staff->key ? staff->key->accidentals : 0);
    NoteSnapshot snapshot = take_note_snapshot();
    // A target asked by ear sounds without lighting its keys.
    for (int note : practice.unlitNotes())
        snapshot.notes.erase(note);
    add_piano(list, snapshot.notes, practice.hintNotes(keyboard_base_note));
    add_notice(list, now);
}

NoteSet start_listening_to_the_keys() {
    const int state = current_state.load();
    if (state == PLAYING || state == PLAYING_LOOP || state == PLAYBACK_PAUSED)
        run_recorder_action(RecorderAction::Stop);
    keep_live_note_events(true);
    NotesLock lock(notes_mutex);
    return current_notes;
}

void open_practice(PracticeMode& practice) {
    const NoteSet held = start_listening_to_the_keys();
    // The drill's two octaves of computer keys stay on a real piano's keys (A0..C8): C1-B2 (24)
    // to C6-B7 (84).
    set_keyboard_base_range(24, 84);
    practice.setKeyboardBase(keyboard_base_note);
    practice.enter(held);
}

void close_practice(PracticeMode& practice) {
    practice.leave();
    set_keyboard_base_range(KEYBOARD_LOWEST_BASE, KEYBOARD_HIGHEST_BASE);
    set_staff_key(staff_key(practice.settings()));
    keep_live_note_events(false);
}

template <class Listener> void feed_live_notes(Listener& to) {
    static std::vector<LiveNoteEvent> events; // main thread only; keeps its buffer
    take_live_note_events(events);
    // Each note keeps its own time: a chord read over two frames, or late from JACK's queue,
    // settles as it was played.
    const std::uint64_t now = recorder_clock != nullptr ? recorder_clock() : 0;
    for (const LiveNoteEvent& event : events) {
        const auto age = static_cast<std::int64_t>(now > event.at_ms ? now - event.at_ms : 0);
        if (event.is_note_on)
            to.noteOn(event.note,
                      event.from_midi ? NoteInput::MidiKeyboard : NoteInput::ComputerKeyboard, age);
        else
            to.noteOff(event.note, age);
    }
}
template void feed_live_notes<PracticeMode>(PracticeMode&);
template void feed_live_notes<SongScreen>(SongScreen&);

void feed_practice(PracticeMode& practice) {
    practice.setKeyboardBase(keyboard_base_note);
    feed_live_notes(practice);
    practice.tick();
}
