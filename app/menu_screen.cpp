// The menu on the screen: SDL drawing of its frame and SDL events for its keys.
#include "app/menu_screen.hpp"

#include "app/note_state.hpp"
#include "audio/soundfont.hpp"
#include "midi/midi_input.hpp"
#include "platform/keys.hpp"
#include "platform/text.hpp"

#include <mutex>

void draw_menu_frame(SDL_Renderer* renderer, TTF_Font* font,
                     const std::vector<MenuDrawCommand>& frame) {
    for (const MenuDrawCommand& command : frame) {
        const MenuColor& c = command.color;
        switch (command.kind) {
        case MenuDrawCommand::Kind::Clear:
            SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
            SDL_RenderClear(renderer);
            break;
        case MenuDrawCommand::Kind::Line:
            SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
            SDL_RenderDrawLineF(renderer, command.x, command.y, command.x2, command.y2);
            break;
        case MenuDrawCommand::Kind::Text: {
            Text text(renderer, font, command.text);
            text.setColor({c.r, c.g, c.b, c.a});
            text.draw(command.x, command.y);
            break;
        }
        }
    }
}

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
    std::lock_guard lock(notes_mutex);
    global_menu_ptr = &menu;
}

MenuOwner::~MenuOwner() {
    std::lock_guard lock(notes_mutex);
    global_menu_ptr = nullptr;
}
