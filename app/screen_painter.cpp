// The SDL side of the draw lists.
#include "app/screen_painter.hpp"

#include <cmath>

namespace {

void set_colour(SDL_Renderer* renderer, DrawColor c) {
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
}

} // namespace

ScreenPainter::ScreenPainter(SDL_Renderer* renderer, ScreenFonts fonts)
    : renderer_(renderer), fonts_(fonts) {}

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
    if (cached.text == nullptr) {
        TTF_Font* font = command.font == DrawFont::Button  ? fonts_.button
                         : command.font == DrawFont::Small ? fonts_.small
                                                           : fonts_.main;
        cached.text = std::make_unique<Text>(renderer_, font, command.text);
        const DrawColor& c = command.color;
        cached.text->setColor({c.r, c.g, c.b, c.a});
    }
    cached.frame = frame_;
    return *cached.text;
}

void ScreenPainter::draw(const DrawList& list) {
    ++frame_;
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
            t.size(w, h);
            // Whole pixels: a texture placed at a half pixel is sampled a row or column off
            // and loses an edge of its letters.
            t.draw(std::round(command.x + (command.x2 - static_cast<float>(w)) * 0.5f),
                   std::round(command.y + (command.y2 - static_cast<float>(h)) * 0.5f));
            break;
        }
        }
    }
    std::erase_if(texts_, [this](const auto& entry) { return entry.second.frame != frame_; });
}
