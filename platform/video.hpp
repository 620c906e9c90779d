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

// Whether the machine has a GPU to render with: a DRM render node under `dri_folder`.
bool has_render_node(const std::string& dri_folder = "/dev/dri");

// Before the window exists: without a GPU, SDL's default renderer is OpenGL emulated on the CPU
// (llvmpipe), which costs a quarter of a second and over 80 MB just to start. The few rectangles
// and texts of a frame cost far less drawn by SDL's software renderer into an unaccelerated
// window surface, so that is chosen there. With a GPU SDL chooses as usual, and what the user
// sets in SDL_RENDER_DRIVER or SDL_FRAMEBUFFER_ACCELERATION always wins.
void choose_renderer_for_machine();

// Places tried for LiberationMono-Regular.ttf, in order: the installed folder, ./ttf/, ttf/
// beside the executable, then the system's Liberation fonts.
std::vector<std::string> font_search_paths(const char* argv0);

// The first of font_search_paths that opens at that size, or null.
FontPtr open_program_font(const std::vector<std::string>& paths, int points);

// The music font of the staff (Euterpe, package fonts-oflb-euterpe), or "" when it is not
// installed: the staff is then drawn with shapes.
std::string music_font_path();
