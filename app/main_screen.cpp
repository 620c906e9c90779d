// Main-screen frame: background, text lines, piano keys lit by the note snapshot.
#include "app/main_screen.hpp"

#include "app/keyboard.hpp"
#include "app/main_view.hpp"
#include "app/note_state.hpp"
#include "recorder/recorder.hpp"

void build_main_screen(DrawList& list, std::uint64_t now, const std::set<int>& hint) {
    list.clear();
    draw_clear(list, MAIN_BACKGROUND);
    add_top_buttons(list, current_state.load());
    const NoteSnapshot snapshot = take_note_snapshot();
    add_main_lines(list, {chord_line(), notes_line(), keyboard_line(keyboard_base_note),
                          format_status_line(recorder_status(now))});
    add_piano(list, snapshot.notes, hint);
}
