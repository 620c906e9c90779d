// ApplicationMenu's configuration file: config.json written on leaving and read once at
// start-up, and the SoundFont it names read ahead of the menu. Main thread only.
#include "menu/menu.hpp"

#include "audio/sample_rate.hpp"
#include "audio/soundfont.hpp"
#include "files/safe_write.hpp"
#include "files/settings_file.hpp"
#include "files/user_dirs.hpp"
#include "menu/choice_lists.hpp"
#include "ui/notices.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <utility>

std::string ApplicationMenu::configPath() const {
    return default_config_path();
}

// Builds the whole object anew from the members, so nothing else the old file held is carried
// over. A failure is only logged and the menu goes on.
void ApplicationMenu::saveConfiguration() {
    // std::map underneath: the keys are written in ascending order.
    nlohmann::json config;
    config["use_sinusoid"] = use_sinusoid.load();
    config["loaded_midi_port"] = loaded_midi_port;
    // Only the file name is stored, without its folder; loading searches the SoundFont folders for
    // it again.
    config["loaded_sf2_file"] = loaded_sf2_file;
    config["loaded_instrument_index"] = loaded_instrument_index;
    config["selected_instrument_index"] = selected_instrument_index;
    config["last_menu_selection"] = selected_index;
    config["config_version"] = 1;

    const std::string path = configPath();
    std::string text;
    try {
        // The strict handler throws on text that is not valid UTF-8, which a SoundFont's file name
        // may be. The function then returns before writing, and the previous file stays as it was.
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

// integer wraps round to another value (4294967296 would open port 0). Such a number counts as
// a value of the wrong type.
std::int32_t int32_value(const nlohmann::json& config, const char* key, std::int32_t fallback) {
    // A missing key is no error: the caller's current value stands.
    const auto it = config.find(key);
    if (it == config.end())
        return fallback;
    bool fits = true;
    // The conversion to an integer drops the fraction, so the limits lie one beyond the 32-bit
    // range and are themselves excluded: 2147483647.9 is accepted and becomes 2147483647, while
    // 2147483648.0 is refused.
    if (it->is_number_float()) {
        const double v = it->get<double>();
        fits = v > -2147483649.0 && v < 2147483648.0;
    } else if (it->is_number_unsigned()) {
        // The parser stores numbers without a minus sign as unsigned, so 4294967296 is caught
        // here. This test must come before is_number_integer, which is also true for unsigned
        // values.
        fits = it->get<std::uint64_t>() <= 2147483647u;
    } else if (it->is_number_integer()) {
        const std::int64_t v = it->get<std::int64_t>();
        fits = v >= -2147483648LL && v <= 2147483647LL;
    }
    if (!fits)
        throw std::out_of_range(std::string("liczba spoza zakresu: ") + key);
    // A string passes the range checks with `fits` still true and is refused here, where get
    // throws. Both kinds of exception end up in read_stored_values.
    return it->get<std::int32_t>();
}

// The values the file holds, read over the current ones in the order of its keys: a key of the
// wrong type stops the reading and leaves it and every later key at its old value.
struct StoredValues {
    // Filled by position in configured_soundfont_path and readConfiguration, so a field added or
    // moved here must be matched in both.
    bool use_sinusoid;
    std::int32_t loaded_midi_port;
    std::string loaded_sf2_file;
    std::int32_t loaded_instrument_index;
    std::int32_t selected_instrument_index;
    std::int32_t selected_index;
};

// Empty when every key read, else why the reading stopped and, in `key`, at which key.
std::string read_stored_values(const nlohmann::json& config, StoredValues& values,
                               const char** key = nullptr) {
    // Names the key being read, so that the handler can tell where reading stopped. If
    // loaded_midi_port holds "3" in quotes, use_sinusoid has already been taken from the file,
    // while the port and the four keys after it keep their old values.
    const char* at = nullptr;
    try {
        at = "use_sinusoid";
        values.use_sinusoid = config.value(at, values.use_sinusoid);
        at = "loaded_midi_port";
        values.loaded_midi_port = int32_value(config, at, values.loaded_midi_port);
        at = "loaded_sf2_file";
        values.loaded_sf2_file = config.value(at, values.loaded_sf2_file);
        at = "loaded_instrument_index";
        values.loaded_instrument_index = int32_value(config, at, values.loaded_instrument_index);
        at = "selected_instrument_index";
        values.selected_instrument_index =
            int32_value(config, at, values.selected_instrument_index);
        at = "last_menu_selection";
        const std::int32_t selection = int32_value(config, at, values.selected_index);
        // A negative selection is ignored without counting as a mismatch. There is no upper limit
        // here, since the number of lines depends on the screen.
        if (selection >= 0)
            values.selected_index = selection;
    } catch (const std::exception& e) {
        // configured_soundfont_path passes no `key`, as it does not report the mismatch.
        if (key != nullptr)
            *key = at;
        return e.what();
    }
    return {};
}

// Every name the file may hold; saveConfiguration writes them all.
constexpr std::array<const char*, 7> CONFIG_KEYS = {
    "use_sinusoid",
    "loaded_midi_port",
    "loaded_sf2_file",
    "loaded_instrument_index",
    "selected_instrument_index",
    "last_menu_selection",
    "config_version",
};

// A copy of the file kept beside it before the next save writes the defaults over it; said on
// the console and in the window.
void keep_unreadable_config(const ConfigFile& file, SettingsFileStatus status) {
    set_aside_unusable_settings("[Config] ", file.path, SettingsFileText{status, {}, file.error},
                                std::time(nullptr));
}

} // namespace

// Reads and parses without touching the menu, so it can run before a menu exists. The outcome is
// left in `state` and `error`; readConfiguration turns it into messages and has unusable files set
// aside.
ConfigFile read_config_file(const std::string& path) {
    ConfigFile file;
    file.path = path;
    SettingsFileText read = read_settings_file(path);
    switch (read.status) {
    case SettingsFileStatus::Missing:
        // The state is not set on this path, so it relies on the one ConfigFile starts with.
        return file;
    case SettingsFileStatus::CannotOpen:
        file.state = ConfigFile::State::CannotOpen;
        file.error = read.reason;
        return file;
    case SettingsFileStatus::NotAFile:
        file.state = ConfigFile::State::NotAFile;
        return file;
    case SettingsFileStatus::TooLarge:
        file.state = ConfigFile::State::TooLarge;
        return file;
    case SettingsFileStatus::Read:
        break;
    }
    auto config = std::make_shared<nlohmann::json>();
    try {
        // One value from the start; whatever follows it is not examined.
        std::istringstream in(std::move(read.text));
        in >> *config;
    } catch (const std::exception& e) {
        file.error = e.what();
        file.state = ConfigFile::State::Unparsable;
        return file;
    }
    // Text such as [1] or 5 is valid JSON but has no keys to look up, so it is told apart from a
    // parsing error.
    if (!config->is_object()) {
        file.state = ConfigFile::State::NotAnObject;
        return file;
    }
    file.state = ConfigFile::State::Read;
    // The document is handed over only together with State::Read; check the state before
    // dereferencing `json`.
    file.json = std::move(config);
    return file;
}

std::string default_config_path() {
    return user_config_file("config.json", "./sorvena_config.json");
}

// Finds the font the menu will load, without needing a menu. It uses the same key reader and the
// same folder search as the menu, so both arrive at the same file.
std::string configured_soundfont_path(const ConfigFile& file,
                                      const std::vector<std::string>& sf2_directories) {
    if (file.state != ConfigFile::State::Read)
        return {};
    // These stand in for the menu's members. If the file lacks loaded_sf2_file, or reading stops
    // at a key before it, the default font is the one looked for.
    StoredValues values{false, -1, ApplicationMenu::DEFAULT_SF2_FILE, 0, 0, 0};
    // The returned mismatch is dropped here because readConfiguration reports it when the menu
    // reads the file.
    read_stored_values(*file.json, values);
    return values.loaded_sf2_file.empty() ? std::string()
                                          : find_sf2_file(sf2_directories, values.loaded_sf2_file);
}

std::string configured_soundfont_path(const std::string& config_path,
                                      const std::vector<std::string>& sf2_directories) {
    return configured_soundfont_path(read_config_file(config_path), sf2_directories);
}

void ApplicationMenu::loadConfiguration() {
    loadConfiguration(read_config_file(configPath()));
}

// The members are read first, since both apply steps work from them. When nothing could be read,
// neither step runs and no port or font is touched.
void ApplicationMenu::loadConfiguration(const ConfigFile& file) {
    if (!readConfiguration(file))
        return;
    applyConfiguredPort();
    applyConfiguredSoundFont();
}

bool ApplicationMenu::readConfiguration() {
    return readConfiguration(read_config_file(configPath()));
}

// Returns false when no settings object was obtained, with the members unchanged. A value of the
// wrong type still returns true, because the keys before it have been taken over. Opens no port
// and loads no font.
bool ApplicationMenu::readConfiguration(const ConfigFile& file) {
    const std::string& path = file.path;
    switch (file.state) {
    case ConfigFile::State::Missing:
        std::cout << "[Config] Brak pliku konfiguracji (" << path
                  << "). Uzywam wartosci domyslnych." << std::endl;
        return false;
    case ConfigFile::State::CannotOpen:
        keep_unreadable_config(file, SettingsFileStatus::CannotOpen);
        return false;
    case ConfigFile::State::NotAFile:
        keep_unreadable_config(file, SettingsFileStatus::NotAFile);
        return false;
    case ConfigFile::State::TooLarge:
        std::cerr << "[Config] Plik konfiguracji jest wiekszy niz 1 MB, pomijam go: " << path
                  << std::endl;
        keep_unreadable_config(file, SettingsFileStatus::TooLarge);
        return false;
    case ConfigFile::State::Unparsable:
        std::cerr << "[Config] Blad parsowania JSON: " << file.error << std::endl;
        // The status is Read because the file itself could be read; only its content is unusable.
        keep_unreadable_config(file, SettingsFileStatus::Read);
        return false;
    case ConfigFile::State::NotAnObject:
        std::cerr << "[Config] Plik nie jest obiektem JSON: " << path << std::endl;
        keep_unreadable_config(file, SettingsFileStatus::Read);
        return false;
    case ConfigFile::State::Read:
        break;
    }
    const nlohmann::json& config = *file.json;

    // Starting from the members' current values lets a key missing from the file leave its member
    // alone.
    StoredValues values{use_sinusoid.load(),     loaded_midi_port,          loaded_sf2_file,
                        loaded_instrument_index, selected_instrument_index, selected_index};
    const char* wrong_key = nullptr;
    const std::string mismatch = read_stored_values(config, values, &wrong_key);
    // Copied back even after a mismatch: the fields from the wrong key onwards still hold the
    // members' own values, so assigning them changes nothing.
    use_sinusoid = values.use_sinusoid;
    loaded_midi_port = values.loaded_midi_port;
    loaded_sf2_file = values.loaded_sf2_file;
    loaded_instrument_index = values.loaded_instrument_index;
    selected_instrument_index = values.selected_instrument_index;
    selected_index = values.selected_index;
    if (!mismatch.empty()) {
        std::cerr << "[Config] Niezgodnosc typow w pliku JSON: " << mismatch << std::endl;
        // The library's text names the types, not the key.
        std::cerr << "[Config] Zly typ wartosci: " << wrong_key
                  << " (ta i dalsze wartosci zostaja bez zmian)" << std::endl;
    }
    // Unknown names are only reported. They disappear from the file at the next save, which writes
    // just the known keys.
    for (const auto& item : config.items())
        if (std::find_if(CONFIG_KEYS.begin(), CONFIG_KEYS.end(), [&](const char* known) {
                return item.key() == known;
            }) == CONFIG_KEYS.end())
            std::cerr << "[Config] Nieznana nazwa w pliku JSON (pominieta): " << item.key()
                      << std::endl;

    std::cout << "[Config] Wczytano:"
              << " use_sinusoid=" << (use_sinusoid ? 1 : 0)
              << " loaded_midi_port=" << loaded_midi_port << " loaded_sf2_file='" << loaded_sf2_file
              << "'"
              << " loaded_instrument_index=" << loaded_instrument_index
              << " selected_instrument_index=" << selected_instrument_index
              << " last_menu_selection=" << selected_index << std::endl;
    // Has to follow the assignment of selected_index above, since it corrects the restored
    // selection.
    leaveExitItem();
    return true;
}

// A negative number means no port was chosen. On failure loaded_midi_port keeps its value, so the
// next save still names the port and a device that is absent now can be opened at a later start.
void ApplicationMenu::applyConfiguredPort() {
    if (loaded_midi_port < 0)
        return;
    // The cast is valid only because negative numbers have returned above. With two ports, 0 and 1
    // pass and 2 is reported as unavailable.
    if (static_cast<unsigned>(loaded_midi_port) < midi_port_count(midi_in)) {
        std::string error;
        if (switch_midi_port(midi_in, loaded_midi_port, error))
            std::cout << "[Config] Otwarto port MIDI #" << loaded_midi_port << std::endl;
        else
            std::cerr << "[Config] Nie udalo sie otworzyc portu MIDI #" << loaded_midi_port << ": "
                      << error << std::endl;
    } else {
        std::cerr << "[Config] Port MIDI #" << loaded_midi_port
                  << " niedostepny (podlacz urzadzenie i uruchom ponownie)." << std::endl;
    }
}

// Loads the font by its stored name and then its preset. When the file is missing or will not
// load, loaded_sf2_file is left as read, so the next save keeps the user's choice.
void ApplicationMenu::applyConfiguredSoundFont() {
    if (loaded_sf2_file.empty() || global_synth == nullptr)
        return;
    const std::string sf2_path = find_sf2_file(sf2_directories, loaded_sf2_file);
    if (sf2_path.empty()) {
        std::cerr << "[Config] Plik SF2 z konfiguracji nie istnieje: " << loaded_sf2_file
                  << std::endl;
        return;
    }
    // The synthesizer is given the current audio sample rate, so that rate has to be settled
    // before the configuration is applied.
    if (!global_synth->load(sf2_path.c_str(), audio_sample_rate.load())) {
        std::cerr << "[Config] Nie udalo sie zaladowac SF2: " << sf2_path << std::endl;
        return;
    }
    std::cout << "[Config] Zaladowano SoundFont: " << sf2_path << std::endl;
    // The loaded preset overrides the selected one: a file with loaded 5 and selected 9 ends with
    // both at 5. A negative index selects nothing and leaves selected_instrument_index as read.
    if (loaded_instrument_index >= 0) {
        global_synth->selectPreset(loaded_instrument_index);
        selected_instrument_index = loaded_instrument_index;
        std::cout << "[Config] Wybrano preset #" << loaded_instrument_index << std::endl;
    }
}
