// Draw lists: what a screen shows, in window pixels, built by the core without a window and drawn
// by one SDL function (ScreenPainter::draw, platform/screen_painter). Plain data: built and drawn
// on the main thread.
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
        Glyph,      // one glyph of the music font (UTF-8 in text), its origin on the baseline at
                    // (x, y), its em x2 pixels; drawn as a shape where the font has none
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
inline void draw_glyph(DrawList& list, DrawColor color, float x, float y, float em,
                       char32_t glyph) {
    std::string text;
    const auto c = static_cast<std::uint32_t>(glyph);
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    list.push_back({DrawCommand::Kind::Glyph, color, x, y, em, 0, std::move(text)});
}
// The glyph of a Glyph command's UTF-8 text (0 when it holds none).
inline char32_t glyph_of(const std::string& text) {
    if (text.empty())
        return 0;
    const auto b = [&text](std::size_t i) {
        return i < text.size() ? static_cast<std::uint32_t>(static_cast<unsigned char>(text[i]))
                               : 0u;
    };
    const std::uint32_t first = b(0);
    if (first < 0x80)
        return first;
    if (first < 0xE0)
        return ((first & 0x1F) << 6) | (b(1) & 0x3F);
    if (first < 0xF0)
        return ((first & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return ((first & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}
inline void draw_centered_text(DrawList& list, DrawColor color, float x, float y, float w, float h,
                               std::string text, DrawFont font) {
    list.push_back({DrawCommand::Kind::CenterText, color, x, y, w, h, std::move(text), font});
}
