// The SDL side of the draw lists.
#include "app/screen_painter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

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
    return 24;
}

ViewTransform output_view(SDL_Renderer* renderer) {
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0)
        return {};
    return fit_layout(w, h);
}

} // namespace

ScreenPainter::ScreenPainter(SDL_Renderer* renderer, std::vector<std::string> font_paths)
    : renderer_(renderer), font_paths_(std::move(font_paths)) {}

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

Text& ScreenPainter::text(const DrawCommand& command) {
    const int points = scaled_points(layout_points(command.font), view_.scale);
    std::string key;
    key.reserve(command.text.size() + 7);
    key += static_cast<char>(points & 0xFF);
    key += static_cast<char>(points >> 8);
    key += static_cast<char>(command.color.r);
    key += static_cast<char>(command.color.g);
    key += static_cast<char>(command.color.b);
    key += static_cast<char>(command.color.a);
    key += command.text;
    CachedText& cached = texts_[key];
    TTF_Font* used = font(points);
    if (cached.text == nullptr) {
        cached.text = std::make_unique<Text>(renderer_, used, command.text);
        const DrawColor& c = command.color;
        cached.text->setColor({c.r, c.g, c.b, c.a});
    }
    cached.frame = frame_;
    return *cached.text;
}

void ScreenPainter::fillRect(const PixelRect& rect) {
    if (rect.w <= 0 || rect.h <= 0)
        return;
    const SDL_Rect r{rect.x, rect.y, rect.w, rect.h};
    SDL_RenderFillRect(renderer_, &r);
}

void ScreenPainter::draw(const DrawList& list) {
    ++frame_;
    view_ = output_view(renderer_);
    const int thickness = line_width(view_);
    // Nothing but the clear reaches the bars.
    const PixelRect area = to_screen_rect(view_, 0, 0, LAYOUT_WIDTH, LAYOUT_HEIGHT);
    const SDL_Rect clip{area.x, area.y, area.w, area.h};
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
            const int t = std::min({thickness, r.w, r.h});
            set_colour(renderer_, command.color);
            fillRect({r.x, r.y, r.w, t});
            fillRect({r.x, r.y + r.h - t, r.w, t});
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
            t.size(w, h);
            const PixelRect r = to_screen_rect(view_, command.x, command.y, command.x2, command.y2);
            // Whole pixels: a texture placed at a half pixel is sampled a row or column off
            // and loses an edge of its letters.
            t.draw(std::round(static_cast<float>(r.x) + static_cast<float>(r.w - w) * 0.5f),
                   std::round(static_cast<float>(r.y) + static_cast<float>(r.h - h) * 0.5f));
            break;
        }
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    std::erase_if(texts_, [this](const auto& entry) { return entry.second.frame != frame_; });
    std::erase_if(fonts_, [this](const auto& entry) { return entry.second.frame != frame_; });
}
