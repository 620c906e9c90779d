// Draws the core's draw lists with SDL: one painter for every screen, owning the texts it has
// drawn recently so an unchanged line keeps its texture from frame to frame. Main thread only.
#pragma once

#include "app/draw_list.hpp"
#include "platform/text.hpp"
#include "platform/video.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct ScreenFonts {
    TTF_Font* main = nullptr;   // DrawFont::Main
    TTF_Font* button = nullptr; // DrawFont::Button
    TTF_Font* small = nullptr;  // DrawFont::Small
    std::string music;          // the music font's file for DrawCommand::Kind::Glyph, or ""
};

class ScreenPainter {
public:
    ScreenPainter(SDL_Renderer* renderer, ScreenFonts fonts);

    // Draws the list in order (does not present), then forgets the texts it did not draw.
    void draw(const DrawList& list);

private:
    Text& text(const DrawCommand& command);
    TTF_Font* musicFont(int pixels);
    void glyph(const DrawCommand& command);

    struct CachedText {
        std::unique_ptr<Text> text;
        std::uint64_t frame;
    };
    SDL_Renderer* renderer_;
    ScreenFonts fonts_;
    std::unordered_map<std::string, CachedText> texts_;
    std::unordered_map<int, FontPtr> music_fonts_; // by em in pixels; null when it did not open
    std::uint64_t frame_ = 0;
};
