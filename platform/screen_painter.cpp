// The SDL side of the draw lists.
#include "platform/screen_painter.hpp"

#include "ui/music_glyphs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// SDL keeps the draw colour as renderer state, so this goes before the lines or rectangles it is
// meant for. The alpha shows only under a blending draw mode, which is not set here.
void set_colour(SDL_Renderer* renderer, DrawColor c) {
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
}

int layout_points(DrawFont font) {
    switch (font) {
    case DrawFont::Button:
        return 14;
    case DrawFont::Small:
        return 16;
    case DrawFont::Main:
        break;
    }
    // Main ends up here, as would a value outside the enumeration.
    return 24;
}

ViewTransform output_view(SDL_Renderer* renderer) {
    int w = 0;
    int h = 0;
    // The size is in output pixels, which on a high-DPI display can differ from the window's size.
    // When SDL cannot tell, the default transform is used.
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0)
        return {};
    return fit_layout(w, h);
}

void line(SDL_Renderer* renderer, float x, float y, float x2, float y2) {
    SDL_RenderDrawLineF(renderer, x, y, x2, y2);
}

// Drawn as 24 chords of 15 degrees each. The last one ends at a full turn, where the first began,
// so the outline closes.
void ellipse(SDL_Renderer* renderer, float cx, float cy, float rx, float ry) {
    constexpr int SEGMENTS = 24;
    constexpr float TURN = 6.2831853f;
    for (int i = 0; i < SEGMENTS; ++i) {
        const float a = TURN * static_cast<float>(i) / SEGMENTS;
        const float b = TURN * static_cast<float>(i + 1) / SEGMENTS;
        line(renderer, cx + rx * std::cos(a), cy + ry * std::sin(a), cx + rx * std::cos(b),
             cy + ry * std::sin(b));
    }
}

// A music glyph the font cannot draw, as lines in its ink box (left, top, right, bottom).
void glyph_shape(SDL_Renderer* renderer, char32_t glyph, float l, float t, float r, float b) {
    const float w = r - l;
    const float h = b - t;
    const float cx = (l + r) / 2;
    const float cy = (t + b) / 2;
    switch (glyph) {
    case GLYPH_WHOLE_NOTE:
        ellipse(renderer, cx, cy, w / 2, h / 2);
        // A second outline one pixel inside the first thickens the ring.
        ellipse(renderer, cx, cy, w / 2 - 1, h / 2 - 1);
        break;
    case GLYPH_SHARP:
        line(renderer, l + w / 3, t, l + w / 3, b);
        line(renderer, r - w / 3, t, r - w / 3, b);
        // Screen y grows downwards, so both bars rise to the right: with h = 40 the upper one runs
        // from 5 above the middle to 8 above it, the lower one from 8 below to 5 below.
        line(renderer, l, cy - h / 8, r, cy - h / 5);
        line(renderer, l, cy + h / 5, r, cy + h / 8);
        break;
    case GLYPH_NATURAL:
        // The left stem stops at the left end of the lower bar, and the right stem starts at the
        // right end of the upper one.
        line(renderer, l + 1, t, l + 1, cy + h / 5);
        line(renderer, r - 1, cy - h / 5, r - 1, b);
        line(renderer, l, cy - h / 8, r, cy - h / 5);
        line(renderer, l, cy + h / 5, r, cy + h / 8);
        break;
    case GLYPH_FLAT:
    case GLYPH_DOUBLE_FLAT: {
        const int count = glyph == GLYPH_FLAT ? 1 : 2;
        // Each flat gets an equal share of the width. For a double flat 20 wide the step is 10:
        // the bowls are centred 5 and 15 from the left with a radius of 4, so each touches its own
        // stem.
        const float step = w / static_cast<float>(count);
        for (int i = 0; i < count; ++i) {
            const float x = l + step * static_cast<float>(i);
            line(renderer, x + 1, t, x + 1, b);
            ellipse(renderer, x + step / 2, b - h / 5, step / 2 - 1, h / 5);
        }
        break;
    }
    case GLYPH_DOUBLE_SHARP:
        line(renderer, l, t, r, b);
        line(renderer, l, b, r, t);
        break;
    case GLYPH_G_CLEF:
        line(renderer, cx, t, cx, b);
        ellipse(renderer, cx, t + h * 0.62f, w / 2, h / 6);
        break;
    case GLYPH_F_CLEF:
        ellipse(renderer, l + w / 4, t + h / 4, w / 4, h / 4);
        line(renderer, l + w / 2, t + h / 4, l, b);
        // The one-element array is a temporary that lives until the call ends, which is long
        // enough for the pointer SDL reads.
        SDL_RenderFillRectF(renderer, std::array<SDL_FRect, 1>{{{r - 3, t + h / 6, 2, 2}}}.data());
        SDL_RenderFillRectF(renderer, std::array<SDL_FRect, 1>{{{r - 3, t + h / 2, 2, 2}}}.data());
        break;
    default: // the brace, and anything else: a bracket
        line(renderer, r, t, l, cy);
        line(renderer, l, cy, r, b);
        break;
    }
}

} // namespace

ScreenPainter::ScreenPainter(SDL_Renderer* renderer, std::vector<std::string> font_paths,
                             std::string music_font)
    : renderer_(renderer), font_paths_(std::move(font_paths)), music_font_(std::move(music_font)) {}

// Null when no path opens at this size. The failure is kept in the entry too, so the files are not
// tried again for every text of the frame.
TTF_Font* ScreenPainter::font(int points) {
    CachedFont& cached = fonts_[points];
    if (!cached.tried) {
        cached.tried = true;
        for (auto path = font_paths_.begin(); path != font_paths_.end(); ++path) {
            cached.font.reset(TTF_OpenFont(path->c_str(), points));
            if (cached.font != nullptr) {
                // The path that opened goes first, so the next size is found at once.
                std::rotate(font_paths_.begin(), path, path + 1);
                break;
            }
        }
    }
    cached.frame = frame_;
    return cached.font.get();
}

// The caller's key tells the font and size; colour and text are added here, so the same word in
// two colours makes two entries. That is why the colour is set only once, when the entry is made.
Text& ScreenPainter::cachedText(std::string key, TTF_Font* font, const DrawCommand& command) {
    const DrawColor& c = command.color;
    key += static_cast<char>(c.r);
    key += static_cast<char>(c.g);
    key += static_cast<char>(c.b);
    key += static_cast<char>(c.a);
    key += command.text;
    CachedText& cached = texts_[key];
    if (cached.text == nullptr) {
        cached.text = std::make_unique<Text>(renderer_, font, command.text);
        cached.text->setColor({c.r, c.g, c.b, c.a});
    }
    cached.frame = frame_;
    return *cached.text;
}

// Needs view_ of the current frame. The scaled size is part of the key, so after a resize the
// texts are made anew and the old ones go at the end of draw.
Text& ScreenPainter::text(const DrawCommand& command) {
    const int points = scaled_points(layout_points(command.font), view_.scale);
    std::string key;
    key.reserve(command.text.size() + 7);
    // The size takes two bytes, low byte first: 300 becomes 0x2C, 0x01.
    key += static_cast<char>(points & 0xFF);
    key += static_cast<char>(points >> 8);
    return cachedText(std::move(key), font(points), command);
}

void ScreenPainter::fillRect(const PixelRect& rect) {
    // Sides can come out negative from FrameRect, whose side bars are what is left between the top
    // and bottom ones.
    if (rect.w <= 0 || rect.h <= 0)
        return;
    const SDL_Rect r{rect.x, rect.y, rect.w, rect.h};
    SDL_RenderFillRect(renderer_, &r);
}

TTF_Font* ScreenPainter::musicFont(int pixels) {
    // The entry is made even when the font does not open, so a failure is remembered as null and
    // not tried again. The sweep at the end of draw does not touch this map.
    auto [it, added] = music_fonts_.try_emplace(pixels);
    if (added && !music_font_.empty())
        it->second.reset(TTF_OpenFont(music_font_.c_str(), pixels));
    return it->second.get();
}

void ScreenPainter::glyph(const DrawCommand& command) {
    // The glyph's origin and em scale with the layout, so it stays sharp at any window size.
    const ViewPoint at = to_screen(view_, command.x, command.y);
    // For a glyph, x2 carries the em size in layout pixels, not a second point.
    const float em_pixels = command.x2 * view_.scale;
    const int em = static_cast<int>(std::lround(em_pixels));
    const char32_t code = glyph_of(command.text);
    // An em that rounds to zero has no font size to open and goes to the line shapes below.
    TTF_Font* font = em > 0 ? musicFont(em) : nullptr;
    if (font != nullptr && TTF_GlyphIsProvided32(font, static_cast<Uint32>(code)) != 0) {
        std::string key;
        key.reserve(command.text.size() + 9);
        key += '\x7f'; // apart from the program font's keys, whose first byte is a DrawFont
        key += std::to_string(em);
        // The command's y is the baseline while the text is placed by its top, hence the ascent: a
        // baseline at 100 with an ascent of 30 draws from 70.
        cachedText(std::move(key), font, command)
            .draw(std::round(at.x), std::round(at.y) - static_cast<float>(TTF_FontAscent(font)));
        return;
    }
    const GlyphInk ink = glyph_ink(code).value_or(GlyphInk{0, 0, 0, 0});
    // Ink boxes count 2048 units to the em, with y growing upwards, so the vertical edges are
    // subtracted. At an em of 64 pixels a unit is 1/32 pixel, and a top of 512 lies 16 pixels
    // above the baseline.
    const float u = em_pixels / 2048.0f;
    set_colour(renderer_, command.color);
    glyph_shape(renderer_, code, at.x + static_cast<float>(ink.left) * u,
                at.y - static_cast<float>(ink.top) * u, at.x + static_cast<float>(ink.right) * u,
                at.y - static_cast<float>(ink.bottom) * u);
}

void ScreenPainter::draw(const DrawList& list) {
    // Advanced before any drawing: whatever is used from here on is stamped with the new number,
    // and the sweep at the end tells it from leftovers.
    ++frame_;
    view_ = output_view(renderer_);
    const int thickness = line_width(view_);
    // Nothing but the clear reaches the bars.
    const PixelRect area = to_screen_rect(view_, 0, 0, LAYOUT_WIDTH, LAYOUT_HEIGHT);
    const SDL_Rect clip{area.x, area.y, area.w, area.h};
    // SDL_RenderClear ignores the clip rectangle, so a Clear still paints the whole output.
    SDL_RenderSetClipRect(renderer_, &clip);
    for (const DrawCommand& command : list) {
        switch (command.kind) {
        case DrawCommand::Kind::Clear:
            set_colour(renderer_, command.color);
            SDL_RenderClear(renderer_);
            break;
        case DrawCommand::Kind::Line: {
            set_colour(renderer_, command.color);
            const ViewPoint a = to_screen(view_, command.x, command.y);
            const ViewPoint b = to_screen(view_, command.x2, command.y2);
            if (thickness == 1) {
                SDL_RenderDrawLineF(renderer_, a.x, a.y, b.x, b.y);
                break;
            }
            // A line as thick as a layout pixel: side by side copies across its direction.
            const bool flat = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
            for (int i = 0; i < thickness; ++i) {
                const auto d = static_cast<float>(i);
                // The copies go down for a mostly horizontal line and to the right for a steep
                // one, starting at the line itself: with a thickness of 2, (0,0)-(10,2) is drawn
                // again as (0,1)-(10,3).
                if (flat)
                    SDL_RenderDrawLineF(renderer_, a.x, a.y + d, b.x, b.y + d);
                else
                    SDL_RenderDrawLineF(renderer_, a.x + d, a.y, b.x + d, b.y);
            }
            break;
        }
        case DrawCommand::Kind::FillRect:
            set_colour(renderer_, command.color);
            fillRect(to_screen_rect(view_, command.x, command.y, command.x2, command.y2));
            break;
        case DrawCommand::Kind::FrameRect: {
            // Outlined inside its edges, one layout pixel wide.
            const PixelRect r = to_screen_rect(view_, command.x, command.y, command.x2, command.y2);
            // Capped by the rectangle's own sides, so a frame thinner than the line does not spill
            // outside it.
            const int t = std::min({thickness, r.w, r.h});
            set_colour(renderer_, command.color);
            fillRect({r.x, r.y, r.w, t});
            fillRect({r.x, r.y + r.h - t, r.w, t});
            // The sides run only between the top and bottom bars, so corners are not painted
            // twice. With t = 2, a height of 10 leaves 6; a height of 3 leaves -1, which fillRect
            // skips.
            fillRect({r.x, r.y + t, t, r.h - 2 * t});
            fillRect({r.x + r.w - t, r.y + t, t, r.h - 2 * t});
            break;
        }
        case DrawCommand::Kind::Text: {
            const ViewPoint at = to_screen(view_, command.x, command.y);
            // Scaled, on whole pixels (see below); at scale 1 where the layout puts it.
            if (view_.scale == 1.0f)
                text(command).draw(at.x, at.y);
            else
                text(command).draw(std::round(at.x), std::round(at.y));
            break;
        }
        case DrawCommand::Kind::CenterText: {
            Text& t = text(command);
            int w = 0;
            int h = 0;
            // The font was opened at the scaled size, so this is already in screen pixels and is
            // compared with the screen rectangle unscaled. Text wider than the rectangle sticks
            // out equally on both sides.
            t.size(w, h);
            const PixelRect r = to_screen_rect(view_, command.x, command.y, command.x2, command.y2);
            // Whole pixels: a texture placed at a half pixel is sampled a row or column off
            // and loses an edge of its letters.
            t.draw(std::round(static_cast<float>(r.x) + static_cast<float>(r.w - w) * 0.5f),
                   std::round(static_cast<float>(r.y) + static_cast<float>(r.h - h) * 0.5f));
            break;
        }
        case DrawCommand::Kind::Glyph:
            glyph(command);
            break;
        }
    }
    // The clip is renderer state as well, and would otherwise limit what is drawn after the list.
    SDL_RenderSetClipRect(renderer_, nullptr);
    // Texts go before the program fonts they were made with. A text kept here was asked for in
    // this frame, and so was its font, which therefore stays too.
    std::erase_if(texts_, [this](const auto& entry) { return entry.second.frame != frame_; });
    std::erase_if(fonts_, [this](const auto& entry) { return entry.second.frame != frame_; });
}
