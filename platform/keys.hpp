// SDL's key codes turned into the core's Key at the edge. Main thread.
#pragma once

#include "ui/keys.hpp"

#include <SDL.h>

// Key::Unknown for a key the program does not use.
Key key_from_sdl(SDL_Keycode code);
