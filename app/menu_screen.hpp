// The menu on the screen: its frame drawn with SDL, SDL events turned into the menu's, the MIDI
// input lent to it, and the one menu object of the program. Main thread only.
#pragma once

#include "menu/menu.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <vector>

class MidiInput;

MenuEvent menu_event_from_sdl(const SDL_Event& event);

// The ports of `input` for the menu; empty functions when there is no input. The input must
// outlive the menu.
MidiPortAccess midi_port_access(MidiInput* input);

// The program's menu over the SoundFont directories, reachable through global_menu_ptr, which is
// set and cleared under notes_mutex because the audio callback reads it under that lock.
class MenuOwner {
public:
    explicit MenuOwner(MidiInput* input);
    ~MenuOwner();
    MenuOwner(const MenuOwner&) = delete;
    MenuOwner& operator=(const MenuOwner&) = delete;

    ApplicationMenu menu;
};
