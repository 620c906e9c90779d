// SDL2 and SDL2_ttf behind RAII handles, and where the program's font is found.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>
#include <string>
#include <vector>

template <auto Fn> struct Deleter {
    template <class T> void operator()(T* p) const { Fn(p); }
};
using WindowPtr = std::unique_ptr<SDL_Window, Deleter<SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, Deleter<SDL_DestroyRenderer>>;
using FontPtr = std::unique_ptr<TTF_Font, Deleter<TTF_CloseFont>>;

// Places tried for LiberationMono-Regular.ttf, in order: the installed folder, ./ttf/, ttf/
// beside the executable, then the system's Liberation fonts.
std::vector<std::string> font_search_paths(const char* argv0);

// The first of font_search_paths that opens at that size, or null.
FontPtr open_program_font(const std::vector<std::string>& paths, int points);
