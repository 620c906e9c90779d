// Main-screen draw list: geometry and colours of the buttons, lines and piano.
#include "app/main_view.hpp"

#include "app/buttons.hpp"
#include "theory/chord_readings.hpp"
#include "theory/theory.hpp"
#include "ui/i18n.hpp"

#include <algorithm>
#include <array>

namespace {

constexpr DrawColor BLACK = PALETTE_BLACK;
constexpr DrawColor WHITE = PALETTE_WHITE;
constexpr DrawColor WHITE_KEY{245, 245, 245, 255};
constexpr DrawColor BLACK_KEY{15, 15, 15, 255};

// The frame goes on after the fill, or the fill would cover it. White keys are 38 wide but 40
// apart, so two pixels of background stay between neighbours.
void add_key(DrawList& list, float x, float y, float w, float h, DrawColor fill) {
    draw_fill_rect(list, fill, x, y, w, h);
    draw_frame_rect(list, BLACK, x, y, w, h);
}

// `lit` is asked first, so a note in both sets takes the lit colour and its hint disappears while
// the key is held.
DrawColor key_colour(int note, const std::set<int>& lit, const std::set<int>& hint, DrawColor plain,
                     DrawColor lit_colour, DrawColor hint_colour) {
    if (lit.count(note) != 0)
        return lit_colour;
    return hint.count(note) != 0 ? hint_colour : plain;
}

// A square near the lower end of a lit key, so a lit key differs from a hinted one by more than
// its colour.
void add_key_mark(DrawList& list, float x, float bottom, float w, DrawColor colour) {
    // A black key (24 wide) gets a 10-pixel square and a white key (38 wide) a 14-pixel one. On a
    // white key ending at 450 the square runs from 424 to 438, centred.
    const float side = w <= 24.0f ? 10.0f : 14.0f;
    draw_fill_rect(list, colour, x + (w - side) / 2.0f, bottom - side - 12.0f, side, side);
}

} // namespace

void add_top_buttons(DrawList& list, int recorder_state, bool practice_open) {
    for (const TopButton& button : top_buttons) {
        const ButtonRect& r = button.rect;
        const auto& c = button.color;
        draw_fill_rect(list, {c.r, c.g, c.b, c.a}, r.x, r.y, r.w, r.h);
        if (button_framed(button, recorder_state, practice_open))
            draw_frame_rect(list, WHITE, r.x - 2.0f, r.y - 2.0f, r.w + 4.0f, r.h + 4.0f);
        draw_centered_text(list, WHITE, r.x, r.y, r.w, r.h, _(button.caption.c_str()),
                           DrawFont::Button);
    }
}

void add_piano(DrawList& list, const std::set<int>& lit, const std::set<int>& hint) {
    const ScreenPalette& palette = active_palette();
    // Left edge of each white key, indexed by note number; the slots of black keys stay 0 and must
    // not be read.
    std::array<float, 128> white_x{};
    int i = 0;
    for (int note = PIANO_LOWEST_NOTE; note <= PIANO_HIGHEST_NOTE; ++note) {
        if (is_black_key(note))
            continue;
        // `i` counts white keys only: note 48 lands at 26, note 50 at 66, and the 28th and last
        // white key at 1106.
        const float x = 26.0f + 40.0f * static_cast<float>(i++);
        white_x[static_cast<std::size_t>(note)] = x;
        add_key(
            list, x, 230.0f, 38.0f, 220.0f,
            key_colour(note, lit, hint, WHITE_KEY, palette.white_key_lit, palette.white_key_hint));
        if (palette.key_marks && lit.count(note) != 0)
            add_key_mark(list, x, 450.0f, 38.0f, WHITE);
    }
    // A second pass, because a black key reaches 11 pixels into the white key on its right, which
    // would paint over it in a single pass. Note 49 starts at 26 + 27 = 53 and ends at 77, while
    // note 50 starts at 66. The lowest drawn note has to be white, since each black key takes its
    // place from the note below.
    for (int note = PIANO_LOWEST_NOTE; note <= PIANO_HIGHEST_NOTE; ++note) {
        if (!is_black_key(note))
            continue;
        // The note below a black key is always white.
        const float x = white_x[static_cast<std::size_t>(note - 1)] + 27.0f;
        add_key(
            list, x, 230.0f, 24.0f, 130.0f,
            key_colour(note, lit, hint, BLACK_KEY, palette.black_key_lit, palette.black_key_hint));
        if (palette.key_marks && lit.count(note) != 0)
            add_key_mark(list, x, 360.0f, 24.0f, BLACK);
    }
}

std::string keyboard_line(int base_note) {
    return _("Klawiatura komputera: ") + get_note_name(base_note) +
           _(" (strzalki <- -> zmieniają oktawe)");
}

void add_main_lines(DrawList& list, const MainScreenLines& lines) {
    draw_text(list, {150, 200, 255, 255}, 20, 145, lines.keyboard);
    draw_text(list, {255, 180, 100, 255}, 20, 175, lines.status);
    draw_text(list, PALETTE_GOLD, 20, 65, lines.chord);
    draw_text(list, PALETTE_GREY, 20, 105, lines.notes);
}

void add_wider_chord_line(DrawList& list, const std::string& chord_line,
                          const std::set<int>& notes) {
    // The test matches the literal start of the line, so a change to that wording must be made
    // here too, or the wider name stops appearing.
    if (!chord_line.starts_with("AKORD: Nieznany akord"))
        return;
    const std::string name = wider_chord_name(notes);
    if (name.empty())
        return;
    // The chord line is ASCII in the monospaced main font; the brace of the staff starts at 882.
    constexpr float MAIN_ADVANCE = 24.0f * 1229.0f / 2048.0f;
    constexpr float SMALL_ADVANCE = 10.0f;
    constexpr float END = 870.0f;
    // One extra advance leaves a blank character after the chord line. A line of 30 characters
    // gives x of about 466, which leaves room for 40 small characters before 870.
    const float x = 20.0f + MAIN_ADVANCE * static_cast<float>(chord_line.size()) + MAIN_ADVANCE;
    std::string text = "czyli " + name;
    // Without the clamp a long chord line would make the difference negative, and converting that
    // to an unsigned type is undefined. From 58 characters on, the room is 0.
    const auto room = static_cast<std::size_t>(std::max(0.0f, (END - x) / SMALL_ADVANCE));
    if (text.size() > room)
        text.resize(room);
    // With no room the cut leaves an empty string, which is not drawn.
    if (!text.empty())
        draw_text(list, PALETTE_GREY, x, 71.0f, text, DrawFont::Small);
}
