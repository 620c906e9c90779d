// The SDL side of the draw lists.
#include "app/screen_painter.hpp"

#include "app/staff_view.hpp"

#include <array>
#include <cmath>

namespace {

void set_colour(SDL_Renderer* renderer, DrawColor c) {
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
}

void line(SDL_Renderer* renderer, float x, float y, float x2, float y2) {
    SDL_RenderDrawLineF(renderer, x, y, x2, y2);
}

// Approximated by 24 straight chords of 15 degrees each; the last one ends at a full turn and
// closes the outline.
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
    // The shapes scale with the box, and y grows downwards, so `t` is smaller than `b`. Colour is
    // not set here: the caller must set the renderer's draw colour first.
    const float w = r - l;
    const float h = b - t;
    const float cx = (l + r) / 2;
    const float cy = (t + b) / 2;
    switch (glyph) {
    case GLYPH_WHOLE_NOTE:
        ellipse(renderer, cx, cy, w / 2, h / 2);
        // A second outline one pixel further in thickens the ring.
        ellipse(renderer, cx, cy, w / 2 - 1, h / 2 - 1);
        break;
    case GLYPH_SHARP:
        // The stems stand at one and two thirds of the width. Both crossbars rise to the right: in
        // a box 40 high the upper one goes from 5 to 8 pixels above the centre.
        line(renderer, l + w / 3, t, l + w / 3, b);
        line(renderer, r - w / 3, t, r - w / 3, b);
        line(renderer, l, cy - h / 8, r, cy - h / 5);
        line(renderer, l, cy + h / 5, r, cy + h / 8);
        break;
    case GLYPH_NATURAL:
        // The left stem runs from the top to just below the centre and the right one from just
        // above it to the bottom, so the two slanted bars join them into the natural's offset box.
        line(renderer, l + 1, t, l + 1, cy + h / 5);
        line(renderer, r - 1, cy - h / 5, r - 1, b);
        line(renderer, l, cy - h / 8, r, cy - h / 5);
        line(renderer, l, cy + h / 5, r, cy + h / 8);
        break;
    case GLYPH_FLAT:
    case GLYPH_DOUBLE_FLAT: {
        const int count = glyph == GLYPH_FLAT ? 1 : 2;
        // A double flat splits the box into two equal columns: at a width of 20 the stems stand at
        // l + 1 and l + 11, each with a bowl of radius 4 across. The bowl's centre lies h / 5
        // above the bottom, so it just touches the box's lower edge.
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
        // The loop is centred at 62% of the height: in a box 100 high it spans about 45 to 79 from
        // the top, with the stem through it.
        ellipse(renderer, cx, t + h * 0.62f, w / 2, h / 6);
        break;
    case GLYPH_F_CLEF:
        ellipse(renderer, l + w / 4, t + h / 4, w / 4, h / 4);
        line(renderer, l + w / 2, t + h / 4, l, b);
        // SDL wants a pointer to the rectangle; the temporary array provides one and lives until
        // the call has returned.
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

ScreenPainter::ScreenPainter(SDL_Renderer* renderer, ScreenFonts fonts)
    : renderer_(renderer), fonts_(fonts) {}

// Returns the cached text for this font, colour and string, making it on first use. The five bytes
// in front of the string are the font and the four colour channels, so the same words in two
// colours are two entries.
Text& ScreenPainter::text(const DrawCommand& command) {
    std::string key;
    key.reserve(command.text.size() + 5);
    key += static_cast<char>(command.font);
    key += static_cast<char>(command.color.r);
    key += static_cast<char>(command.color.g);
    key += static_cast<char>(command.color.b);
    key += static_cast<char>(command.color.a);
    key += command.text;
    CachedText& cached = texts_[key];
    // Null means the lookup above has just inserted the entry.
    if (cached.text == nullptr) {
        TTF_Font* font = command.font == DrawFont::Button  ? fonts_.button
                         : command.font == DrawFont::Small ? fonts_.small
                                                           : fonts_.main;
        cached.text = std::make_unique<Text>(renderer_, font, command.text);
        const DrawColor& c = command.color;
        cached.text->setColor({c.r, c.g, c.b, c.a});
    }
    // The stamp keeps the entry through the clean-up at the end of draw(); every path that uses a
    // cached text must set it.
    cached.frame = frame_;
    return *cached.text;
}

// One font per pixel size. A failed open stays in the map as null, so the file is not tried again
// for that size on every frame, and the caller falls back to drawn shapes.
TTF_Font* ScreenPainter::musicFont(int pixels) {
    auto [it, added] = music_fonts_.try_emplace(pixels);
    if (added && !fonts_.music.empty())
        it->second.reset(TTF_OpenFont(fonts_.music.c_str(), pixels));
    return it->second.get();
}

void ScreenPainter::glyph(const DrawCommand& command) {
    // For a glyph `x2` holds the em size in pixels, not a coordinate. A size that rounds to 0 or
    // less gets no font.
    const int em = static_cast<int>(std::lround(command.x2));
    const char32_t code = glyph_of(command.text);
    TTF_Font* font = em > 0 ? musicFont(em) : nullptr;
    if (font != nullptr && TTF_GlyphIsProvided32(font, static_cast<Uint32>(code)) != 0) {
        std::string key;
        key.reserve(command.text.size() + 9);
        key += '\x7f'; // apart from the program font's keys, whose first byte is a DrawFont
        key += std::to_string(em);
        key += static_cast<char>(command.color.r);
        key += static_cast<char>(command.color.g);
        key += static_cast<char>(command.color.b);
        key += static_cast<char>(command.color.a);
        key += command.text;
        CachedText& cached = texts_[key];
        if (cached.text == nullptr) {
            cached.text = std::make_unique<Text>(renderer_, font, command.text);
            const DrawColor& c = command.color;
            cached.text->setColor({c.r, c.g, c.b, c.a});
        }
        cached.frame = frame_;
        // The command's y is the baseline while a text is placed by its top, so the font's ascent
        // is taken off: baseline 300 with an ascent of 80 draws at 220.
        cached.text->draw(std::round(command.x),
                          std::round(command.y) - static_cast<float>(TTF_FontAscent(font)));
        return;
    }
    // A glyph without a known ink box gets an empty one at the command's own point.
    const GlyphInk ink = glyph_ink(code).value_or(GlyphInk{0, 0, 0, 0});
    // Ink boxes are in units of 1/2048 em with y pointing up, hence the subtraction for top and
    // bottom. At an em of 64, a top of 1024 lies 32 pixels above the baseline.
    const float u = command.x2 / 2048.0f;
    set_colour(renderer_, command.color);
    glyph_shape(renderer_, code, command.x + static_cast<float>(ink.left) * u,
                command.y - static_cast<float>(ink.top) * u,
                command.x + static_cast<float>(ink.right) * u,
                command.y - static_cast<float>(ink.bottom) * u);
}

void ScreenPainter::draw(const DrawList& list) {
    // Advanced before any drawing, so that entries used by this list carry a number that older
    // ones do not.
    ++frame_;
    // Commands are painted in list order, later ones over earlier ones, so a Clear belongs at the
    // front.
    for (const DrawCommand& command : list) {
        switch (command.kind) {
        case DrawCommand::Kind::Clear:
            set_colour(renderer_, command.color);
            SDL_RenderClear(renderer_);
            break;
        case DrawCommand::Kind::Line:
            set_colour(renderer_, command.color);
            SDL_RenderDrawLineF(renderer_, command.x, command.y, command.x2, command.y2);
            break;
        case DrawCommand::Kind::FillRect:
        case DrawCommand::Kind::FrameRect: {
            // Here `x2` and `y2` are a width and a height, whereas for a Line they are the end
            // point.
            const SDL_FRect rect{command.x, command.y, command.x2, command.y2};
            set_colour(renderer_, command.color);
            if (command.kind == DrawCommand::Kind::FillRect)
                SDL_RenderFillRectF(renderer_, &rect);
            else
                SDL_RenderDrawRectF(renderer_, &rect);
            break;
        }
        case DrawCommand::Kind::Text:
            text(command).draw(command.x, command.y);
            break;
        case DrawCommand::Kind::CenterText: {
            Text& t = text(command);
            int w = 0;
            int h = 0;
            // The text's own size is needed to centre it in the box. A text 45 wide in a box at
            // 100 of width 90 would start at 122.5 and is rounded to 123; one wider than its box
            // sticks out on both sides.
            t.size(w, h);
            // Whole pixels: a texture placed at a half pixel is sampled a row or column off
            // and loses an edge of its letters.
            t.draw(std::round(command.x + (command.x2 - static_cast<float>(w)) * 0.5f),
                   std::round(command.y + (command.y2 - static_cast<float>(h)) * 0.5f));
            break;
        }
        case DrawCommand::Kind::Glyph:
            glyph(command);
            break;
        }
    }
    // Drops the texts this list did not use, so the cache holds no more than the last list needed
    // and a changing line does not pile up old versions. Drawing two different lists in turn would
    // rebuild the texts they do not share each time.
    std::erase_if(texts_, [this](const auto& entry) { return entry.second.frame != frame_; });
}
