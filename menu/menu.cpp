// ApplicationMenu: screens and keys, the configuration file, and the port, SoundFont file and
// preset lists. Main thread only.
#include "menu/menu.hpp"

#include "app/palette.hpp"
#include "audio/audio_callback.hpp"
#include "audio/sample_rate.hpp"
#include "audio/soundfont.hpp"
#include "files/safe_write.hpp"
#include "files/user_dirs.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

const std::vector<std::string> SF2_DIRECTORIES = {
    "/usr/share/sounds/sf2/",
    "/usr/share/soundfonts/",
    "./sf2/",
};

ApplicationMenu* global_menu_ptr = nullptr;
bool menu_active = true;

namespace {

constexpr MenuColor WHITE = PALETTE_WHITE;
constexpr MenuColor GREEN = PALETTE_GREEN;
constexpr MenuColor BACKGROUND{20, 20, 20, 240};
constexpr MenuColor RULE{100, 100, 100, 255};

bool is_plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Closes the current port and opens `port`; on failure `error` says why.
bool switch_port(const MidiPortAccess& ports, int port, std::string& error) {
    try {
        return ports.close(error) && ports.open(static_cast<unsigned>(port), error);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "nieznany blad";
    }
    return false;
}

// value() casts any number to the integer: undefined for a float out of range, and a large
// integer wraps round to another value (4294967296 would open port 0). Such a number counts as
// a value of the wrong type.
std::int32_t int32_value(const nlohmann::json& config, const char* key, std::int32_t fallback) {
    const auto it = config.find(key);
    if (it == config.end())
        return fallback;
    bool fits = true;
    if (it->is_number_float()) {
        const double v = it->get<double>();
        fits = v > -2147483649.0 && v < 2147483648.0;
    } else if (it->is_number_unsigned()) {
        fits = it->get<std::uint64_t>() <= 2147483647u;
    } else if (it->is_number_integer()) {
        const std::int64_t v = it->get<std::int64_t>();
        fits = v >= -2147483648LL && v <= 2147483647LL;
    }
    if (!fits)
        throw std::out_of_range(std::string("liczba spoza zakresu: ") + key);
    return it->get<std::int32_t>();
}

unsigned port_count(const MidiPortAccess& ports) {
    if (!ports.present())
        return 0;
    try {
        return ports.count();
    } catch (...) {
        return 0;
    }
}

} // namespace

std::string find_sf2_file(const std::vector<std::string>& directories, const std::string& name) {
    if (!is_plain_file_name(name))
        return {};
    for (const std::string& dir : directories) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec))
            continue;
        const std::string path = dir + name;
        if (fs::exists(fs::symlink_status(path, ec)))
            return path;
    }
    return {};
}

ApplicationMenu::ApplicationMenu(MidiPortAccess midi_in_, bool (*is_synth_loaded_)(),
                                 std::vector<std::string> sf2_directories_)
    : midi_in(std::move(midi_in_)), is_synth_loaded(is_synth_loaded_),
      sf2_directories(std::move(sf2_directories_)) {
    main_items = {
        "1. Wybór urządzenia MIDI",
        "2. Tryb: Sinusoida / SF2",
        "3. Wybierz plik SoundFont (SF2)",
        "4. Wybierz Bank i Instrument SF2",
        "5. O programie",
        "6. Wyjście z programu",
    };
    synth_modes = {
        "Graj fale sinusoidalna (SINE)",
        "Graj próbki SoundFont (SF2)",
        "Powrót do Menu Głównego",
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
    case ABOUT:
        break;
    }
    return 1;
}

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
        selected_index = selected_index >= n - 8 ? n - 1 : std::max(selected_index, 0) + 8;
        break;
    case Key::PageUp:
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
        if (screen == MAIN_MENU)
            menu_active_ = false;
        else
            backTo(0);
        break;
    default:
        break;
    }
}

void ApplicationMenu::leaveExitItem() {
    // Opening on the exit item would make the first Enter quit the program.
    if (screen == MAIN_MENU && selected_index == EXIT_ITEM)
        selected_index = 0;
}

void ApplicationMenu::reopen() {
    leaveExitItem();
    updateMidiDevices();
}

void ApplicationMenu::backTo(std::int32_t line) {
    screen = MAIN_MENU;
    selected_index = line;
}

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
            updateSf2Instruments();
            screen = PRESET_LIST;
            selected_index = 0;
            break;
        case 4:
            screen = ABOUT;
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
    case ABOUT:
        backTo(4);
        break;
    }
}

void ApplicationMenu::pickPort(std::int32_t line) {
    const auto n = static_cast<std::int32_t>(midi_devices.size());
    if (line == n - 1) {
        backTo(0);
        return;
    }
    if (line < 0 || static_cast<unsigned>(line) >= port_count(midi_in))
        return;
    std::string error;
    if (switch_port(midi_in, line, error))
        loaded_midi_port = line;
    else
        std::cerr << "Nie udalo sie otworzyc portu MIDI #" << line << ": " << error << std::endl;
    backTo(0);
}

void ApplicationMenu::pickSf2File(std::int32_t line) {
    const auto n = static_cast<std::int32_t>(sf2_files.size());
    if (line == n - 1) {
        backTo(2);
        return;
    }
    if (line < 0 || line >= n || sf2_files[line] == NO_SF2_FILES_LINE)
        return;
    const std::string& name = sf2_files[line];
    const std::string path = find_sf2_file(sf2_directories, name);
    if (global_synth != nullptr && global_synth->load(path.c_str(), audio_sample_rate.load())) {
        loaded_sf2_file = name;
        loaded_instrument_index = 0;
        selected_instrument_index = 0;
    }
    backTo(3);
}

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
    frame.push_back({MenuDrawCommand::Kind::Text, highlighted ? GREEN : WHITE, x, y, 0, 0, text});
}

const std::vector<MenuDrawCommand>& ApplicationMenu::render() {
    frame.clear();
    frame.push_back({MenuDrawCommand::Kind::Clear, BACKGROUND, 0, 0, 0, 0, {}});
    renderText("=== MENU URUCHAMIANIA / KONFIGURACJI ===", 40, 30, false);
    renderText("Nawigacja: STRZAŁKI, Zatwierdź: ENTER, Wyjście z Menu: ESC", 40, 65, false);
    frame.push_back({MenuDrawCommand::Kind::Line, RULE, 40, 100, 1110, 100, {}});
    const bool loaded = is_synth_loaded != nullptr && is_synth_loaded();

    // A list of lines 35 pixels apart from (x, y), the selected one highlighted.
    const auto list = [this](const std::vector<std::string>& lines, float x, float y) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            renderText(lines[i], x, y + 35.0f * i, static_cast<std::int32_t>(i) == selected_index);
    };

    switch (screen) {
    case MAIN_MENU:
        list(main_items, 60, 130);
        break;
    case MIDI_PORT_LIST:
        renderText("WYBIERZ PORT URZADZENIA MIDI:", 60, 130, false);
        list(midi_devices, 80, 170);
        break;
    case GENERATOR:
        renderText("WYBIERZ GENERATOR DZWIEKU:", 60, 130, false);
        for (std::size_t i = 0; i < synth_modes.size(); ++i) {
            const bool active = (i == 0 && use_sinusoid) || (i == 1 && !use_sinusoid && loaded);
            renderText((active ? "[AKTYWNE] " : "") + synth_modes[i], 80, 170 + 35.0f * i,
                       static_cast<std::int32_t>(i) == selected_index);
        }
        break;
    case SF2_FILE_LIST:
        renderText("WYBIERZ PLIK SOUNDFONT (.SF2):", 60, 130, false);
        list(sf2_files, 80, 170);
        break;
    case PRESET_LIST:
        if (!loaded) {
            renderText("Plik SF2 nie jest obecnie załadowany!", 60, 130, false);
            renderText("-> Powrót do Menu Głównego", 80, 170, true);
            break;
        }
        renderText("WYBIERZ BANK / INSTRUMENT (PRESET):", 60, 130, false);
        {
            // Eight rows; past line 4 the highlighted row stays the sixth.
            const std::int32_t first = selected_index >= 5 ? selected_index - 5 : 0;
            const auto count = static_cast<std::int32_t>(sf2_instruments.size());
            for (std::int32_t j = 0; j < 8 && first + j < count; ++j) {
                const std::int32_t k = first + j;
                const std::string& name = sf2_instruments[k];
                renderText(k == selected_instrument_index ? "[GRA] " + name : name, 80,
                           170 + 35.0f * j, k == selected_index);
            }
        }
        break;
    case ABOUT:
        renderText("O PROGRAMIE:", 60, 130, false);
        renderText("Sorvena 1.261004-2~VURI2 - Aplikacja do przyswajania akordów", 80, 170, false);
        renderText("Wspiera: Dynamiczne ładowanie SF2 oraz obsługę plików formatu MIDI", 80, 210,
                   false);
        renderText("Korzysta z: SDL2, SDL2_ttf, FluidSynth, RtMidi, nlohmann/json", 80, 250, false);
        renderText("-> Naciśnij ENTER, aby powrócić", 80, 310, true);
        renderText("Podaczas grania, możesz wcisnąć klawisz ESC, aby wyświetlić menu", 80, 370,
                   false);
        break;
    }
    return frame;
}

// ---------------------------------------------------------------------------------------------
// Port, SoundFont file and preset lists

void ApplicationMenu::updateMidiDevices() {
    midi_devices.clear();
    const unsigned count = port_count(midi_in);
    for (unsigned k = 0; k < count; ++k) {
        std::string name;
        bool named = false;
        try {
            named = midi_in.name(k, name);
        } catch (...) {
            named = false;
        }
        midi_devices.push_back(std::to_string(k) + ": " + (named ? name : "Nieznane urzadzenie"));
    }
    if (midi_devices.empty())
        midi_devices.push_back(NO_MIDI_DEVICES_LINE);
    midi_devices.push_back(BACK_LINE);
}

void ApplicationMenu::updateSf2Files() {
    sf2_files.clear();
    try {
        for (const std::string& dir : sf2_directories) {
            if (!fs::is_directory(dir))
                continue;
            for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
                if (entry.path().extension() == ".sf2")
                    sf2_files.push_back(entry.path().filename().string());
            }
        }
    } catch (...) {
        std::cerr << "Blad podczas skanowania katalogu SF2" << std::endl;
    }
    if (sf2_files.empty())
        sf2_files.push_back(NO_SF2_FILES_LINE);
    sf2_files.push_back(BACK_LINE);
}

void ApplicationMenu::updateSf2Instruments() {
    sf2_instruments.clear();
    if (global_synth != nullptr && global_synth->isLoaded()) {
        const int count = global_synth->getPresetCount();
        for (int i = 0; i < count; ++i)
            sf2_instruments.emplace_back(global_synth->getPresetName(i));
    }
    sf2_instruments.push_back(BACK_LINE);
}

// ---------------------------------------------------------------------------------------------
// Configuration file

std::string ApplicationMenu::configPath() const {
    return default_config_path();
}

void ApplicationMenu::saveConfiguration() {
    // std::map underneath: the keys are written in ascending order.
    nlohmann::json config;
    config["use_sinusoid"] = use_sinusoid.load();
    config["loaded_midi_port"] = loaded_midi_port;
    config["loaded_sf2_file"] = loaded_sf2_file;
    config["loaded_instrument_index"] = loaded_instrument_index;
    config["selected_instrument_index"] = selected_instrument_index;
    config["last_menu_selection"] = selected_index;
    config["config_version"] = 1;

    const std::string path = configPath();
    std::string text;
    try {
        text = config.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const std::exception& e) {
        std::cerr << "[Config] Blad zapisu JSON: " << e.what() << std::endl;
        return;
    }
    text += '\n';

    // Written beside the target and renamed over it, so a crash or a full disk never leaves a
    // truncated file; a linked file is updated where it lives.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    if (!write_file_replacing(path, bytes)) {
        std::cerr << "[Config] Nie udalo sie zapisac konfiguracji: " << path << std::endl;
        return;
    }
    std::cout << "[Config] Zapisano konfiguracje do: " << path << std::endl;
}

namespace {

// The values the file holds, read over the current ones in the order of its keys: a key of the
// wrong type stops the reading and leaves it and every later key at its old value.
struct StoredValues {
    bool use_sinusoid;
    std::int32_t loaded_midi_port;
    std::string loaded_sf2_file;
    std::int32_t loaded_instrument_index;
    std::int32_t selected_instrument_index;
    std::int32_t selected_index;
};

// Empty when every key read, else why the reading stopped.
std::string read_stored_values(const nlohmann::json& config, StoredValues& values) {
    try {
        values.use_sinusoid = config.value("use_sinusoid", values.use_sinusoid);
        values.loaded_midi_port = int32_value(config, "loaded_midi_port", values.loaded_midi_port);
        values.loaded_sf2_file = config.value("loaded_sf2_file", values.loaded_sf2_file);
        values.loaded_instrument_index =
            int32_value(config, "loaded_instrument_index", values.loaded_instrument_index);
        values.selected_instrument_index =
            int32_value(config, "selected_instrument_index", values.selected_instrument_index);
        const std::int32_t selection =
            int32_value(config, "last_menu_selection", values.selected_index);
        if (selection >= 0)
            values.selected_index = selection;
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

enum class ConfigRead { Missing, Unparsable, NotAnObject, Read };

ConfigRead parse_config_file(const std::string& path, nlohmann::json& config, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ConfigRead::Missing;
    try {
        // One value from the start; whatever follows it is not examined.
        in >> config;
    } catch (const std::exception& e) {
        error = e.what();
        return ConfigRead::Unparsable;
    }
    return config.is_object() ? ConfigRead::Read : ConfigRead::NotAnObject;
}

} // namespace

std::string default_config_path() {
    return user_config_file("config.json", "./sorvena_config.json");
}

std::string configured_soundfont_path(const std::string& config_path,
                                      const std::vector<std::string>& sf2_directories) {
    nlohmann::json config;
    std::string error;
    if (parse_config_file(config_path, config, error) != ConfigRead::Read)
        return {};
    StoredValues values{false, -1, ApplicationMenu::DEFAULT_SF2_FILE, 0, 0, 0};
    read_stored_values(config, values);
    return values.loaded_sf2_file.empty() ? std::string()
                                          : find_sf2_file(sf2_directories, values.loaded_sf2_file);
}

void ApplicationMenu::loadConfiguration() {
    if (!readConfiguration())
        return;
    applyConfiguredPort();
    applyConfiguredSoundFont();
}

bool ApplicationMenu::readConfiguration() {
    const std::string path = configPath();
    nlohmann::json config;
    std::string error;
    switch (parse_config_file(path, config, error)) {
    case ConfigRead::Missing:
        std::cout << "[Config] Brak pliku konfiguracji (" << path
                  << "). Uzywam wartosci domyslnych." << std::endl;
        return false;
    case ConfigRead::Unparsable:
        std::cerr << "[Config] Blad parsowania JSON: " << error << std::endl;
        return false;
    case ConfigRead::NotAnObject:
        std::cerr << "[Config] Plik nie jest obiektem JSON: " << path << std::endl;
        return false;
    case ConfigRead::Read:
        break;
    }

    StoredValues values{use_sinusoid.load(),     loaded_midi_port,          loaded_sf2_file,
                        loaded_instrument_index, selected_instrument_index, selected_index};
    const std::string mismatch = read_stored_values(config, values);
    use_sinusoid = values.use_sinusoid;
    loaded_midi_port = values.loaded_midi_port;
    loaded_sf2_file = values.loaded_sf2_file;
    loaded_instrument_index = values.loaded_instrument_index;
    selected_instrument_index = values.selected_instrument_index;
    selected_index = values.selected_index;
    if (!mismatch.empty())
        std::cerr << "[Config] Niezgodnosc typow w pliku JSON: " << mismatch << std::endl;

    std::cout << "[Config] Wczytano:"
              << " use_sinusoid=" << (use_sinusoid ? 1 : 0)
              << " loaded_midi_port=" << loaded_midi_port << " loaded_sf2_file='" << loaded_sf2_file
              << "'"
              << " loaded_instrument_index=" << loaded_instrument_index
              << " selected_instrument_index=" << selected_instrument_index
              << " last_menu_selection=" << selected_index << std::endl;
    leaveExitItem();
    return true;
}

void ApplicationMenu::applyConfiguredPort() {
    if (loaded_midi_port < 0)
        return;
    if (static_cast<unsigned>(loaded_midi_port) < port_count(midi_in)) {
        std::string error;
        if (switch_port(midi_in, loaded_midi_port, error))
            std::cout << "[Config] Otwarto port MIDI #" << loaded_midi_port << std::endl;
        else
            std::cerr << "[Config] Nie udalo sie otworzyc portu MIDI #" << loaded_midi_port << ": "
                      << error << std::endl;
    } else {
        std::cerr << "[Config] Port MIDI #" << loaded_midi_port
                  << " niedostepny (podlacz urzadzenie i uruchom ponownie)." << std::endl;
    }
}

void ApplicationMenu::applyConfiguredSoundFont() {
    if (loaded_sf2_file.empty() || global_synth == nullptr)
        return;
    const std::string sf2_path = find_sf2_file(sf2_directories, loaded_sf2_file);
    if (sf2_path.empty()) {
        std::cerr << "[Config] Plik SF2 z konfiguracji nie istnieje: " << loaded_sf2_file
                  << std::endl;
        return;
    }
    if (!global_synth->load(sf2_path.c_str(), audio_sample_rate.load())) {
        std::cerr << "[Config] Nie udalo sie zaladowac SF2: " << sf2_path << std::endl;
        return;
    }
    std::cout << "[Config] Zaladowano SoundFont: " << sf2_path << std::endl;
    if (loaded_instrument_index >= 0) {
        global_synth->selectPreset(loaded_instrument_index);
        selected_instrument_index = loaded_instrument_index;
        std::cout << "[Config] Wybrano preset #" << loaded_instrument_index << std::endl;
    }
}
