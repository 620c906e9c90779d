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

// Whether the video driver SDL chose may be used: "offscreen" and "dummy" show no window (SDL
// falls back to them when DISPLAY names an X server that does not answer), so they are taken
// only when `chosen` (SDL_VIDEODRIVER, a comma-separated list) names them.
bool video_driver_usable(const char* driver, const char* chosen);

// The line on the error stream when video_driver_usable is false.
std::string unusable_video_driver_line(const char* driver, const char* x_display);

// After SDL_Init: SIGHUP (the terminal closed) quits as SIGTERM does, through SDL's quit event,
// so what quitting keeps is kept. Broken pipes are ignored from then on, so a console that went
// with the terminal cannot end the program half way through keeping it.
void quit_on_hangup();

// After the window exists on X11: should the connection to the X server be lost, `keep` runs
// (with a line on the error stream) before the program exits with status 1, as Xlib would end
// it anyway. Main thread: Xlib calls back on the thread that found the connection gone.
void on_display_lost(void (*keep)());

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
