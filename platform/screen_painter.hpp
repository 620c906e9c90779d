// Draws the core's draw lists with SDL: one painter for every screen. The lists stay in the
// layout's 1170 x 480 coordinates; the painter fits the layout to the renderer's output (one scale
// and offset, bars at the sides) and renders texts at the scaled font size, so they stay sharp.
// It owns the texts it has drawn recently, keyed by size too, so an unchanged line keeps its
// texture from frame to frame, and the fonts at the sizes in use. Main thread only.
#pragma once

#include "platform/text.hpp"
#include "platform/video.hpp"
#include "ui/draw_list.hpp"
#include "ui/view_transform.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ScreenPainter {
public:
    // `font_paths`: where the program font is looked for (font_search_paths); `music_font`: the
    // music font's file for DrawCommand::Kind::Glyph, or "" (glyphs are then drawn as lines).
    ScreenPainter(SDL_Renderer* renderer, std::vector<std::string> font_paths,
                  std::string music_font = {});

    // Draws the list in order (does not present), then forgets the texts and fonts it did not use.
    void draw(const DrawList& list);

private:
    Text& text(const DrawCommand& command);
    // The cached texture of the command's text in `font`, under `key` (what tells the font and
    // size apart) with the colour and text added; made on first use.
    Text& cachedText(std::string key, TTF_Font* font, const DrawCommand& command);
    TTF_Font* font(int points);
    TTF_Font* musicFont(int pixels);
    void fillRect(const PixelRect& rect);
    void glyph(const DrawCommand& command);

    struct CachedText {
        std::unique_ptr<Text> text;
        std::uint64_t frame;
    };
    struct CachedFont {
        FontPtr font;
        std::uint64_t frame = 0;
        bool tried = false; // a size that failed to open is not tried again every frame
    };
    SDL_Renderer* renderer_;
    std::vector<std::string> font_paths_;
    ViewTransform view_;
    std::unordered_map<std::string, CachedText> texts_;
    std::map<int, CachedFont> fonts_; // by point size
    std::string music_font_;
    std::unordered_map<int, FontPtr> music_fonts_; // by em in pixels; null when it did not open
    std::uint64_t frame_ = 0;
};
