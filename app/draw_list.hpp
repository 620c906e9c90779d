// Draw lists: what a screen shows, in window pixels, built by the core without a window and drawn
// by one SDL function (app/draw_screen). Plain data: built and drawn on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct DrawColor {
    std::uint8_t r, g, b, a;
    friend bool operator==(const DrawColor&, const DrawColor&) = default;
};

// The program font at the sizes the screens use.
enum class DrawFont {
    Main,   // 24 px: the main screen's lines and the menu
    Button, // 14 px: the button captions
    Small,  // 16 px: notices and the practice mode's secondary lines
};

// The program font is monospaced (Liberation Mono), so a text's size follows from its code
// points: the advance of each size, plus the 2 px a last glyph such as "%" may reach past it,
// and the tallest line (accented capitals), as SDL_ttf measures them.
inline constexpr float FONT_ADVANCE[] = {14, 8, 10}; // Main, Button, Small
inline constexpr float FONT_OVERHANG = 2;
inline constexpr float FONT_HEIGHT[] = {28, 16, 20};

// At least the drawn width, and at most FONT_OVERHANG more.
inline float text_width(std::string_view text, DrawFont font) {
    std::size_t code_points = 0;
    for (const char c : text)
        code_points += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    if (code_points == 0)
        return 0;
    return static_cast<float>(code_points) * FONT_ADVANCE[static_cast<int>(font)] + FONT_OVERHANG;
}

struct DrawCommand {
    enum class Kind {
        Clear,      // fill the whole target with color
        Line,       // from (x, y) to (x2, y2)
        FillRect,   // rectangle at (x, y), x2 wide and y2 high, filled
        FrameRect,  // the same rectangle, outlined one pixel inside its edges
        Text,       // text with its top-left corner at (x, y)
        CenterText, // text centred in the rectangle (x, y, x2 wide, y2 high), at whole pixels
    };
    Kind kind;
    DrawColor color;
    float x = 0, y = 0, x2 = 0, y2 = 0;
    std::string text = {}; // an initializer, so the builders below may leave it out
    DrawFont font = DrawFont::Main;
    friend bool operator==(const DrawCommand&, const DrawCommand&) = default;
};

using DrawList = std::vector<DrawCommand>;

// Appends one command; the builders of every screen go through these.
inline void draw_clear(DrawList& list, DrawColor color) {
    list.push_back({DrawCommand::Kind::Clear, color, 0, 0, 0, 0, {}});
}
inline void draw_line(DrawList& list, DrawColor color, float x, float y, float x2, float y2) {
    list.push_back({DrawCommand::Kind::Line, color, x, y, x2, y2, {}});
}
inline void draw_fill_rect(DrawList& list, DrawColor color, float x, float y, float w, float h) {
    list.push_back({DrawCommand::Kind::FillRect, color, x, y, w, h, {}});
}
inline void draw_frame_rect(DrawList& list, DrawColor color, float x, float y, float w, float h) {
    list.push_back({DrawCommand::Kind::FrameRect, color, x, y, w, h, {}});
}
inline void draw_text(DrawList& list, DrawColor color, float x, float y, std::string text,
                      DrawFont font = DrawFont::Main) {
    list.push_back({DrawCommand::Kind::Text, color, x, y, 0, 0, std::move(text), font});
}
inline void draw_centered_text(DrawList& list, DrawColor color, float x, float y, float w, float h,
                               std::string text, DrawFont font) {
    list.push_back({DrawCommand::Kind::CenterText, color, x, y, w, h, std::move(text), font});
}
