// One line of text drawn with a font: the texture is rebuilt only when the string or colour
// changes. Main thread only (it owns an SDL texture).
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>

class Text {
public:
    Text(SDL_Renderer* renderer, TTF_Font* font, std::string string = {});
    ~Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    void setString(const std::string& string);
    void setColor(SDL_Color color);
    const std::string& string() const { return string_; }

    // Size of the drawn string in pixels; 0 x 0 for an empty string.
    void size(int& w, int& h);
    // An empty string draws nothing.
    void draw(float x, float y);

private:
    void rebuild();

    SDL_Renderer* renderer_;
    TTF_Font* font_;
    std::string string_;
    SDL_Color color_{255, 255, 255, 255};
    SDL_Texture* texture_ = nullptr;
    int w_ = 0;
    int h_ = 0;
    bool dirty_ = true;
};
