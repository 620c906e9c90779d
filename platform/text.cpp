// Cached text textures over SDL2_ttf.
#include "platform/text.hpp"

// Renders a string to a texture lazily: the setters store a new value and mark the object dirty,
// and the next size() or draw() rebuilds first, so several changes between two draws cost one
// render. The renderer and font are borrowed and must stay alive while the object uses them; the
// texture is its own.
Text::Text(SDL_Renderer* renderer, TTF_Font* font, std::string string)
    : renderer_(renderer), font_(font), string_(std::move(string)) {}

Text::~Text() {
    if (texture_ != nullptr)
        SDL_DestroyTexture(texture_);
}

void Text::setString(const std::string& string) {
    if (string == string_)
        return;
    string_ = string;
    dirty_ = true;
}

void Text::setColor(SDL_Color color) {
    if (color.r == color_.r && color.g == color_.g && color.b == color_.b && color.a == color_.a)
        return;
    color_ = color;
    dirty_ = true;
}

void Text::rebuild() {
    // Cleared before rendering, so a failed render is not repeated until the string or colour
    // changes.
    dirty_ = false;
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    w_ = h_ = 0;
    if (string_.empty() || font_ == nullptr)
        return;
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font_, string_.c_str(), color_);
    if (surface == nullptr)
        return;
    texture_ = SDL_CreateTextureFromSurface(renderer_, surface);
    w_ = surface->w;
    h_ = surface->h;
    SDL_FreeSurface(surface);
}

void Text::size(int& w, int& h) {
    if (dirty_)
        rebuild();
    w = w_;
    h = h_;
}

void Text::draw(float x, float y) {
    if (dirty_)
        rebuild();
    if (texture_ == nullptr)
        return;
    const SDL_FRect dst{x, y, static_cast<float>(w_), static_cast<float>(h_)};
    SDL_RenderCopyF(renderer_, texture_, nullptr, &dst);
}
