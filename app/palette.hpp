// The program's colours, shared by every screen's draw list. Any thread.
#pragma once

#include "app/draw_list.hpp"

inline constexpr DrawColor PALETTE_BACKGROUND{30, 30, 30, 255}; // the main screen's
inline constexpr DrawColor PALETTE_WHITE{255, 255, 255, 255};
inline constexpr DrawColor PALETTE_BLACK{0, 0, 0, 255};
inline constexpr DrawColor PALETTE_GREEN{46, 204, 113, 255}; // lit keys, the menu's line, success
inline constexpr DrawColor PALETTE_GOLD{255, 215, 0, 255};   // the chord line, the target
inline constexpr DrawColor PALETTE_GREY{200, 200, 200, 255}; // the notes line, secondary text
