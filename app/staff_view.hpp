// The grand staff of the main screen: the notes held, spelled as their chord is, written with a
// music font's glyphs (ui/draw_list.hpp) in the free space right of the text lines. Pure; the
// main thread builds it every frame.
#pragma once

#include "app/main_view.hpp"
#include "practice/settings.hpp"
#include "theory/staff.hpp"
#include "ui/draw_list.hpp"
#include "ui/music_glyphs.hpp"

#include <optional>
#include <set>
#include <vector>

// Layout pixels of the staff: five lines STAFF_SPACE apart, the treble's top line at
// TREBLE_TOP_LINE, the bass's at BASS_TOP_LINE.
inline constexpr float STAFF_SPACE = 8.0f;
inline constexpr float TREBLE_TOP_LINE = 88.0f;
inline constexpr float BASS_TOP_LINE = 152.0f;
inline constexpr float STAFF_LEFT = 902.0f; // the line joining the staves
inline constexpr float STAFF_RIGHT = 1160.0f;
inline constexpr float BRACE_LEFT = 882.0f;   // the brace's ink
inline constexpr float NOTE_HEAD_X = 1060.0f; // the ink's left edge of a head on the normal side
// Positions beyond the outer lines written as they sound; farther notes go an octave at a time
// under an 8va or 8vb sign.
inline constexpr int STAFF_LEDGER_LIMIT = 6;
// A staff's notes spanning more than its room even so (C#4 with G9) fold the farthest in by
// octaves, so every note still shows its letter and accidental: treble positions stay in
// -4..14, bass positions in -6..12.
inline constexpr int TREBLE_LOWEST = -4;
inline constexpr int BASS_HIGHEST = 12;

// The em size, in layout pixels, that gives STAFF_SPACE (the font's staff space is 398 units).
float music_em();

// The key whose signature the staff shows, as the practice mode spells: the progression's key,
// in the chord drill the roots' key; nothing when all roots are drilled.
std::optional<MusicalKey> staff_key(const PracticeSettings& settings);

// The notes spelled as their chord is: the tones of the practice chord they form (root in the
// bass first, as the practice mode names it) by their letters above the root, other notes as
// spell_pitch_class spells them in the key.
std::vector<WrittenNote> spell_held_notes(const std::set<int>& notes,
                                          const std::optional<MusicalKey>& key);

// The notes written with the spellings of `tones` (matched by pitch class), a note of no tone as
// spell_pitch_class spells it in the key. A drill's target in its hint voicing is
// write_notes(practice_hint_notes(item, base), practice_chord_tones(item, key), key).
std::vector<WrittenNote> write_notes(const std::set<int>& notes,
                                     const std::vector<SpelledNote>& tones,
                                     const std::optional<MusicalKey>& key);

// The staves, brace, clefs, key signature and the notes as heads with their ledger lines and
// accidentals (chord_accidentals: heads sharing a line each with its sign). A spelling the staff
// cannot write goes through drawable_spelling first, so no head ever reads as another pitch.
void add_grand_staff(DrawList& list, const std::vector<WrittenNote>& notes, int key_accidentals);

// Whether the staff leaves the four lines clear: it steps aside while one of them reaches its
// brace (about fourteen notes held make the "NUTY:" line that long).
bool staff_has_room(const MainScreenLines& lines);

// The box a draw list's commands from `first` on cover, glyphs by their ink; texts by
// `text_width` (layout pixels of a string in the font given), 28 pixels high for the main font.
struct LayoutBox {
    float left, top, right, bottom;
};
LayoutBox layout_box(const DrawList& list, std::size_t first = 0);
// The main font is monospaced: every glyph advances 1229/2048 of its 24-pixel em.
float main_font_text_width(const std::string& text);
