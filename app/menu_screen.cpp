// The menu on the screen: SDL drawing of its frame and SDL events for its keys.
#include "app/menu_screen.hpp"

#include "audio/soundfont.hpp"
#include "live/note_state.hpp"
#include "midi/midi_input.hpp"
#include "platform/keys.hpp"

#include <mutex>

// Key-downs that SDL repeats while a key is held pass through like first presses, as the repeat
// flag is not looked at. Other event types give a default MenuEvent.
MenuEvent menu_event_from_sdl(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        return {MenuEvent::Type::Quit, Key::Unknown};
    case SDL_KEYDOWN:
        return {MenuEvent::Type::KeyDown, key_from_sdl(event.key.keysym.sym)};
    default:
        return {};
    }
}

MidiPortAccess midi_port_access(MidiInput* input) {
    MidiPortAccess ports;
    if (input == nullptr)
        return ports;
    // The lambdas capture the pointer by value, so they can outlive this call but not the input
    // itself.
    ports.count = [input] { return input->getPortCount(); };
    ports.name = [input](unsigned port, std::string& name) {
        return input->getPortName(port, name);
    };
    ports.close = [input](std::string& error) { return input->closePort(error); };
    ports.open = [input](unsigned port, std::string& error) {
        return input->openPort(port, error);
    };
    return ports;
}

MenuOwner::MenuOwner(MidiInput* input)
    : menu(midi_port_access(input), IsGlobalSynthLoaded, SF2_DIRECTORIES) {
    // The menu member is already built when the lock is taken, so a thread reading the pointer
    // under notes_mutex cannot meet a half-made menu.
    NotesLock lock(notes_mutex);
    global_menu_ptr = &menu;
}

// This body runs before the menu member is destroyed, so the pointer is gone before the object it
// named.
MenuOwner::~MenuOwner() {
    NotesLock lock(notes_mutex);
    global_menu_ptr = nullptr;
}
