// ApplicationMenu: its screens, keys and drawing. The configuration file is in config_file.cpp,
// the port, SoundFont file and preset lists in choice_lists.cpp. Main thread only.
#include "menu/menu.hpp"

#include "audio/sample_rate.hpp"
#include "audio/soundfont.hpp"
#include "menu/choice_lists.hpp"
#include "menu/language_file.hpp"
#include "ui/i18n.hpp"
#include "ui/palette.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

ApplicationMenu* global_menu_ptr = nullptr;
// handleEvent does not use this flag directly; it changes the one its caller passes in.
bool menu_active = true;

namespace {

constexpr MenuColor WHITE = PALETTE_WHITE;
constexpr MenuColor BACKGROUND{20, 20, 20, 240};
constexpr MenuColor RULE{100, 100, 100, 255};

} // namespace

// Both scans in the body use midi_in and sf2_directories, so these must already be initialised.
// The preset list is not filled here; it is built when its screen is opened.
ApplicationMenu::ApplicationMenu(MidiPortAccess midi_in_, bool (*is_synth_loaded_)(),
                                 std::vector<std::string> sf2_directories_)
    : midi_in(std::move(midi_in_)), is_synth_loaded(is_synth_loaded_),
      sf2_directories(std::move(sf2_directories_)) {
    // The texts are kept untranslated and N_ only marks them; render translates them each time, so
    // a new language shows in the next frame. Their order must match the cases in
    // executeMainSelection, EXIT_ITEM and LANGUAGE_ITEM.
    main_items = {
        N_("1. Wybór urządzenia MIDI"),
        N_("2. Tryb: Sinusoida / SF2"),
        N_("3. Wybierz plik SoundFont (SF2)"),
        N_("4. Wybierz Bank i Instrument SF2"),
        N_("5. O programie"),
        N_("6. Wyjście z programu"),
        N_("7. Język / Language"),
    };
    synth_modes = {
        N_("Graj fale sinusoidalna (SINE)"),
        N_("Graj próbki SoundFont (SF2)"),
        N_("Powrót do Menu Głównego"),
    };
    updateMidiDevices();
    updateSf2Files();
    menu_active = true;
}

// ---------------------------------------------------------------------------------------------
// Keys and screens

std::size_t ApplicationMenu::lineCount() const {
    switch (screen) {
    case MAIN_MENU:
        return main_items.size();
    case MIDI_PORT_LIST:
        return midi_devices.size();
    case GENERATOR:
        return synth_modes.size();
    case SF2_FILE_LIST:
        return sf2_files.size();
    case PRESET_LIST:
        return sf2_instruments.size();
    case LANGUAGE_LIST:
        // Three languages and the back line; must agree with the list render builds for this
        // screen.
        return 4;
    case ABOUT:
        break;
    }
    // The about screen counts as one line, so any movement key there puts the selection on 0.
    return 1;
}

// Moves the selection within the current screen's lines, or acts on it. The caller's flags are
// changed in two cases only: Escape in the main menu closes the menu, and Enter on the exit item
// also ends the program.
void ApplicationMenu::handleEvent(const MenuEvent& event, bool& menu_active_, bool& running) {
    if (event.type != MenuEvent::Type::KeyDown)
        return;
    // Every list ends with its back line, so n is at least 1.
    const auto n = static_cast<std::int32_t>(lineCount() == 0 ? 1 : lineCount());
    switch (event.key) {
    // In 64 bits: a selection restored from a hand-edited file may sit at either 32-bit limit.
    case KEY_DOWN: {
        const std::int64_t next = std::int64_t{selected_index} + 1;
        selected_index = next >= n ? 0 : static_cast<std::int32_t>(next);
        break;
    }
    case KEY_UP: {
        const std::int64_t next = std::int64_t{selected_index} - 1;
        selected_index = next < 0 ? n - 1 : static_cast<std::int32_t>(next);
        break;
    }
    // Long lists (a General MIDI font has over a hundred presets) move a window of eight
    // lines at a time, or to either end.
    case Key::PageDown:
        // With 20 lines, 3 moves to 11 and 11 to 19; from 12 on it goes straight to 19. The first
        // test keeps the step of eight from passing the end, and in a list of eight lines or fewer
        // one press reaches the last line.
        selected_index = selected_index >= n - 8 ? n - 1 : std::max(selected_index, 0) + 8;
        break;
    case Key::PageUp:
        // With 20 lines, 15 moves to 7, and 8 or less goes to 0. A restored selection beyond the
        // list is first brought down to n, so 500 moves to 12.
        selected_index = selected_index <= 8 ? 0 : std::min(selected_index, n) - 8;
        break;
    case Key::Home:
        selected_index = 0;
        break;
    case Key::End:
        selected_index = n - 1;
        break;
    case KEY_RETURN:
        executeMainSelection(menu_active_, running);
        break;
    case KEY_ESCAPE:
        // Escape closes the menu only from the main screen. Elsewhere it returns there, to the
        // first line, without applying anything.
        if (screen == MAIN_MENU)
            menu_active_ = false;
        else
            backTo(0);
        break;
    default:
        break;
    }
}

// Called after the configuration is read and when the menu is reopened, the two moments at which
// an old selection meets a fresh key press.
void ApplicationMenu::leaveExitItem() {
    // Opening on the exit item would make the first Enter quit the program.
    if (screen == MAIN_MENU && selected_index == EXIT_ITEM)
        selected_index = 0;
}

// Ports may have been plugged in or removed while the menu was closed, so their list is rebuilt.
// The screen and the rest of the selection stay where the user left them.
void ApplicationMenu::reopen() {
    leaveExitItem();
    updateMidiDevices();
}

// Screen and line change together because selected_index is shared by all screens: a line of a
// long list would mean something else in the main menu.
void ApplicationMenu::backTo(std::int32_t line) {
    screen = MAIN_MENU;
    selected_index = line;
}

// Acts on the selected line of whichever screen is open, not just the main one. Lists that can
// change are rebuilt before their screen opens, so line numbers match the ports, files or presets
// of that moment. The pick functions then handle the choice and usually return to the main menu.
void ApplicationMenu::executeMainSelection(bool& menu_active_, bool& running) {
    switch (screen) {
    case MAIN_MENU:
        switch (selected_index) {
        case 0:
            updateMidiDevices();
            screen = MIDI_PORT_LIST;
            selected_index = 0;
            break;
        case 1:
            screen = GENERATOR;
            selected_index = 0;
            break;
        case 2:
            updateSf2Files();
            screen = SF2_FILE_LIST;
            selected_index = 0;
            break;
        case 3:
            // Rebuilt on each opening because the names belong to the loaded font, which may have
            // changed since the last visit.
            updateSf2Instruments();
            screen = PRESET_LIST;
            selected_index = 0;
            break;
        case 4:
            screen = ABOUT;
            break;
        case LANGUAGE_ITEM:
            screen = LANGUAGE_LIST;
            // Opens on the current language. This relies on the LanguageChoice values being the
            // line numbers 0 to 2, as does the cast back in pickLanguage.
            selected_index = static_cast<std::int32_t>(ui_language_choice());
            break;
        case EXIT_ITEM:
            running = false;
            menu_active_ = false;
            break;
        default:
            break;
        }
        break;
    case MIDI_PORT_LIST:
        pickPort(selected_index);
        break;
    case GENERATOR:
        if (selected_index == 0 || selected_index == 1) {
            use_sinusoid = selected_index == 0;
            backTo(1);
        } else {
            backTo(0);
        }
        break;
    case SF2_FILE_LIST:
        pickSf2File(selected_index);
        break;
    case PRESET_LIST:
        pickPreset(selected_index);
        break;
    case LANGUAGE_LIST:
        pickLanguage(selected_index);
        break;
    case ABOUT:
        backTo(4);
        break;
    }
}

// The language takes effect before it is written, and the result of writing is not checked, so a
// failed write still leaves the new language in use for this run. With an empty language_file
// nothing is written.
void ApplicationMenu::pickLanguage(std::int32_t line) {
    if (line >= 0 && line < 3) {
        const auto choice = static_cast<LanguageChoice>(line);
        set_ui_language(choice);
        if (!language_file.empty())
            write_language_file(language_file, choice);
    }
    backTo(LANGUAGE_ITEM);
}

void ApplicationMenu::pickPort(std::int32_t line) {
    const auto n = static_cast<std::int32_t>(midi_devices.size());
    // The back line is tested first, because its number may equal that of a port that has appeared
    // since the list was built.
    if (line == n - 1) {
        backTo(0);
        return;
    }
    if (line < 0 || static_cast<unsigned>(line) >= midi_port_count(midi_in))
        return;
    std::string error;
    if (switch_midi_port(midi_in, line, error))
        loaded_midi_port = line;
    else
        std::cerr << "Nie udalo sie otworzyc portu MIDI #" << line << ": " << error << std::endl;
    backTo(0);
}

// Loads the chosen file and goes on to the main menu's preset item, the usual next step. If
// loading fails, the stored name and preset numbers stay as they were.
void ApplicationMenu::pickSf2File(std::int32_t line) {
    const auto n = static_cast<std::int32_t>(sf2_files.size());
    if (line == n - 1) {
        backTo(2);
        return;
    }
    // The range is tested before the line is used as an index, so a selection outside the list is
    // ignored.
    if (line < 0 || line >= n || sf2_files[line] == NO_SF2_FILES_LINE)
        return;
    const std::string& name = sf2_files[line];
    const std::string path = find_sf2_file(sf2_directories, name);
    if (global_synth != nullptr && global_synth->load(path.c_str(), audio_sample_rate.load())) {
        loaded_sf2_file = name;
        // A preset number from the previous font means nothing in this one, so both start again at
        // the first preset.
        loaded_instrument_index = 0;
        selected_instrument_index = 0;
    }
    backTo(3);
}

// selected_instrument_index marks the line in the list and is set for any preset line;
// loaded_instrument_index changes only when a loaded synthesizer was told to select it. The back
// line alters neither.
void ApplicationMenu::pickPreset(std::int32_t line) {
    const auto n = static_cast<std::int32_t>(sf2_instruments.size());
    if (line != n - 1 && line >= 0 && line < n) {
        selected_instrument_index = line;
        if (global_synth != nullptr && global_synth->isLoaded()) {
            global_synth->selectPreset(line);
            loaded_instrument_index = line;
        }
    }
    backTo(3);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void ApplicationMenu::renderText(const std::string& text, float x, float y, bool highlighted) {
    frame.push_back({MenuDrawCommand::Kind::Text, highlighted ? active_palette().right : WHITE, x,
                     y, 0, 0, text});
}

// Describes the picture as commands in drawing order, beginning with the clear, and leaves the
// drawing to the caller. The returned reference is to the member `frame`, which the next call
// empties and refills, so use it before then.
const std::vector<MenuDrawCommand>& ApplicationMenu::render() {
    frame.clear();
    frame.push_back({MenuDrawCommand::Kind::Clear, BACKGROUND, 0, 0, 0, 0, {}});
    renderText(_("=== MENU URUCHAMIANIA / KONFIGURACJI ==="), 40, 30, false);
    renderText(_("Nawigacja: STRZAŁKI, Zatwierdź: ENTER, Wyjście z Menu: ESC"), 40, 65, false);
    frame.push_back({MenuDrawCommand::Kind::Line, RULE, 40, 100, 1110, 100, {}});
    // Without a callback the menu behaves as if no font were loaded.
    const bool loaded = is_synth_loaded != nullptr && is_synth_loaded();

    // A list of lines 35 pixels apart from (x, y), the selected one highlighted.
    const auto list = [this](const std::vector<std::string>& lines, float x, float y) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            renderText(_(lines[i].c_str()), x, y + 35.0f * i,
                       static_cast<std::int32_t>(i) == selected_index);
    };

    switch (screen) {
    case MAIN_MENU:
        list(main_items, 60, 130);
        break;
    case MIDI_PORT_LIST:
        renderText(_("WYBIERZ PORT URZADZENIA MIDI:"), 60, 130, false);
        list(midi_devices, 80, 170);
        break;
    case GENERATOR:
        renderText(_("WYBIERZ GENERATOR DZWIEKU:"), 60, 130, false);
        for (std::size_t i = 0; i < synth_modes.size(); ++i) {
            // At most one line is marked. In SoundFont mode with no font loaded, neither is.
            const bool active = (i == 0 && use_sinusoid) || (i == 1 && !use_sinusoid && loaded);
            renderText((active ? _("[AKTYWNE] ") : "") + std::string(_(synth_modes[i].c_str())), 80,
                       170 + 35.0f * i, static_cast<std::int32_t>(i) == selected_index);
        }
        break;
    case SF2_FILE_LIST:
        renderText(_("WYBIERZ PLIK SOUNDFONT (.SF2):"), 60, 130, false);
        list(sf2_files, 80, 170);
        break;
    case PRESET_LIST:
        // Without a loaded font updateSf2Instruments lists only the back line, so Enter on the
        // line drawn here goes back.
        if (!loaded) {
            renderText(_("Plik SF2 nie jest obecnie załadowany!"), 60, 130, false);
            renderText(_("-> Powrót do Menu Głównego"), 80, 170, true);
            break;
        }
        renderText(_("WYBIERZ BANK / INSTRUMENT (PRESET):"), 60, 130, false);
        {
            // Eight rows; past line 4 the highlighted row stays the sixth.
            const std::int32_t first = selected_index >= 5 ? selected_index - 5 : 0;
            const auto count = static_cast<std::int32_t>(sf2_instruments.size());
            for (std::int32_t j = 0; j < 8 && first + j < count; ++j) {
                const std::int32_t k = first + j;
                const std::string& name = sf2_instruments[k];
                renderText(k == selected_instrument_index ? _("[GRA] ") + name : name, 80,
                           170 + 35.0f * j, k == selected_index);
            }
        }
        break;
    case LANGUAGE_LIST:
        // The heading is not translated and carries both languages, so it can be found whichever
        // one is set.
        renderText("JĘZYK / LANGUAGE:", 60, 130, false);
        // The order must follow the LanguageChoice values, since pickLanguage casts the line
        // number to the choice.
        list({N_("Automatycznie"), "Polski", "English", N_("Powrót do Menu Głównego")}, 80, 170);
        break;
    case ABOUT:
        renderText(_("O PROGRAMIE:"), 60, 130, false);
        renderText(_("Sorvena 1.261004-2~VURI2 - Aplikacja do przyswajania akordów"), 80, 170,
                   false);
        renderText(_("Wspiera: Dynamiczne ładowanie SF2 oraz obsługę plików formatu MIDI"), 80, 210,
                   false);
        renderText(_("Korzysta z: SDL2, SDL2_ttf, FluidSynth, RtMidi, nlohmann/json"), 80, 250,
                   false);
        renderText(_("-> Naciśnij ENTER, aby powrócić"), 80, 310, true);
        renderText(_("Podaczas grania, możesz wcisnąć klawisz ESC, aby wyświetlić menu"), 80, 370,
                   false);
        break;
    }
    return frame;
}
