// The program's colours, shared by every screen's draw list. The constants: any thread. The
// active palette: main thread only (the screens are built there).
#pragma once

#include "ui/draw_list.hpp"

#include <string_view>

inline constexpr DrawColor PALETTE_BACKGROUND{30, 30, 30, 255}; // the main screen's
inline constexpr DrawColor PALETTE_WHITE{255, 255, 255, 255};
inline constexpr DrawColor PALETTE_BLACK{0, 0, 0, 255};
inline constexpr DrawColor PALETTE_GREEN{46, 204, 113, 255}; // lit keys, the menu's line, success
inline constexpr DrawColor PALETTE_GOLD{255, 215, 0, 255};   // the chord line, the target
inline constexpr DrawColor PALETTE_GREY{200, 200, 200, 255}; // the notes line, secondary text

// The colours that carry a meaning (lit, hinted, right, wrong). The standard palette is green and
// red; the colour-blind-safe one is blue and orange (Okabe and Ito's set), which deuteranopes and
// protanopes tell apart, and it adds marks so no state is told by colour alone.
struct ScreenPalette {
    DrawColor white_key_lit;
    DrawColor black_key_lit;
    DrawColor white_key_hint;
    DrawColor black_key_hint;
    DrawColor right;             // a right answer, a success, the menu's chosen line
    DrawColor wrong;             // a wrong answer
    DrawColor failure;           // a failure in the notice row
    std::string_view right_mark; // put before the text of a right answer or a success
    std::string_view wrong_mark; // before a wrong answer or a failure
    bool key_marks;              // lit keys carry a square near their lower end
};

enum class PaletteKind { Standard, ColourSafe };

inline constexpr ScreenPalette STANDARD_PALETTE{PALETTE_GREEN,
                                                {39, 174, 96, 255},
                                                {120, 170, 255, 255},
                                                {52, 101, 200, 255},
                                                PALETTE_GREEN,
                                                {231, 76, 60, 255},
                                                {255, 99, 72, 255},
                                                "",
                                                "",
                                                false};

inline constexpr ScreenPalette COLOUR_SAFE_PALETTE{{0, 114, 178, 255},
                                                   {86, 180, 233, 255},
                                                   {230, 159, 0, 255},
                                                   {213, 94, 0, 255},
                                                   {86, 180, 233, 255},
                                                   {230, 159, 0, 255},
                                                   {230, 159, 0, 255},
                                                   "√ ",
                                                   "× ",
                                                   true};

const ScreenPalette& screen_palette(PaletteKind kind);

// The palette the screens are built in; the standard one until set.
PaletteKind active_palette_kind();
const ScreenPalette& active_palette();
void set_active_palette(PaletteKind kind);
