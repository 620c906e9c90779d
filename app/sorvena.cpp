// Sorvena's entry: start-up, the event-and-draw loop on the main thread, shutdown.
// Handles are declared in teardown order, so leaving main releases them in reverse.
#include "app/keyboard.hpp"
#include "app/main_screen.hpp"
#include "app/note_state.hpp"
#include "audio/soundfont.hpp"
#include "platform/text.hpp"
#include "platform/video.hpp"
#include "recorder/recorder.hpp"

#include <array>
#include <cstdio>
#include <iostream>
#include <optional>

namespace {

// SoundFonts tried at start when the configuration loaded none.
constexpr std::array<const char*, 4> FALLBACK_SOUNDFONTS = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/default.sf2",
    "/usr/share/soundfonts/FluidR3_GM.sf2",
    "./sf2/FluidR3_GM.sf2",
};

struct SdlSession {
    ~SdlSession() { SDL_Quit(); }
};

struct TtfSession {
    ~TtfSession() { TTF_Quit(); }
};

// global_synth is cleared under notes_mutex, so the audio callback never sees it half-deleted.
struct GlobalSynthOwner {
    GlobalSynthOwner() {
        std::lock_guard lock(notes_mutex);
        global_synth = new SoundFontSynth();
    }
    ~GlobalSynthOwner() {
        std::lock_guard lock(notes_mutex);
        delete global_synth;
        global_synth = nullptr;
    }
    GlobalSynthOwner(const GlobalSynthOwner&) = delete;
    GlobalSynthOwner& operator=(const GlobalSynthOwner&) = delete;
};

void load_fallback_soundfont() {
    for (const char* path : FALLBACK_SOUNDFONTS) {
        if (global_synth->load(path, 44100)) {
            std::cout << "[Main] Fallback: zaladowano domyslny SF2: " << path << std::endl;
            return;
        }
    }
}

void print_synth_diagnostics() {
    const int loaded = global_synth->isLoaded() ? 1 : 0;
    std::cout << "[DEBUG] global_synth ptr = " << static_cast<const void*>(global_synth)
              << std::endl;
    std::cout << "[DEBUG] global_synth->isLoaded() = " << loaded << std::endl;
    std::cout << "[MAIN] global_synth      = " << static_cast<const void*>(global_synth)
              << std::endl;
    std::cout << "[MAIN] isLoaded()        = " << loaded << std::endl;
    std::cout << "[MAIN] &global_synth     = " << static_cast<const void*>(&global_synth)
              << std::endl;
    std::fflush(stdout);
}

} // namespace

int main(int /*argc*/, char* argv[]) {
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO) != 0) {
        std::cerr << "Blad SDL: " << SDL_GetError() << std::endl;
        return -1;
    }
    SdlSession sdl;
    WindowPtr window;
    RendererPtr renderer;
    std::optional<GlobalSynthOwner> synth;
    std::optional<TtfSession> ttf;
    FontPtr main_font;
    FontPtr button_font;
    std::optional<Text> chord_text, notes_text, keyboard_text, status_text;

    if (TTF_Init() != 0) {
        std::cerr << "Blad TTF_Init: " << SDL_GetError() << std::endl;
        return -1;
    }
    ttf.emplace();

    window.reset(SDL_CreateWindow("Sorvena (SoundFont Ready)", SDL_WINDOWPOS_UNDEFINED,
                                  SDL_WINDOWPOS_UNDEFINED, 1170, 480, 0));
    if (window != nullptr)
        renderer.reset(SDL_CreateRenderer(window.get(), -1, 0));
    if (window == nullptr || renderer == nullptr) {
        std::cerr << "Blad okna/renderera: " << SDL_GetError() << std::endl;
        return -1;
    }

    const auto font_paths = font_search_paths(argv[0]);
    main_font = open_program_font(font_paths, 24);
    button_font = open_program_font(font_paths, 14);

    chord_text.emplace(renderer.get(), main_font.get(), "AKORD: Brak wcisnietych klawiszy");
    notes_text.emplace(renderer.get(), main_font.get(), "NUTY: ");
    keyboard_text.emplace(renderer.get(), main_font.get());
    status_text.emplace(renderer.get(), main_font.get());
    status_text->setColor({255, 180, 100, 255});
    keyboard_text->setColor({150, 200, 255, 255});
    chord_text->setColor({255, 215, 0, 255});
    notes_text->setColor({200, 200, 200, 255});

    recorder_clock = SDL_GetTicks64;

    synth.emplace();

    if (!global_synth->isLoaded())
        load_fallback_soundfont();
    print_synth_diagnostics();

    // No start-up menu yet: the main screen is the only screen, and Escape leaves the program.
    menu_active = false;

    MainScreenTexts texts{*chord_text, *notes_text, *keyboard_text, *status_text};
    bool running = true;
    while (running) {
        SDL_Event event;
        if (SDL_PollEvent(&event) != 0) {
            switch (event.type) {
            case SDL_QUIT:
                running = false;
                break;
            case SDL_KEYDOWN:
                if (handle_key_down(static_cast<std::uint32_t>(event.key.keysym.sym),
                                    event.key.repeat != 0) == KeyResult::ShowMenu)
                    running = false;
                break;
            case SDL_KEYUP:
                handle_key_up(static_cast<std::uint32_t>(event.key.keysym.sym));
                break;
            default:
                break;
            }
            continue;
        }

        draw_main_screen(renderer.get(), texts, SDL_GetTicks64());
        SDL_RenderPresent(renderer.get());
        SDL_Delay(16);
    }

    computer_keys_pressed.clear();
    return 0;
}
