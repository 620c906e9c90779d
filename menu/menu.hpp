// ApplicationMenu: the start-up and settings menu, its configuration file and its lists of MIDI
// ports, SoundFont files and presets. Main thread only, except use_sinusoid (see below).
// The menu knows no window: render() lists what to draw and the app layer draws it with SDL.
#pragma once

#include "ui/draw_list.hpp"
#include "ui/keys.hpp"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// SoundFont directories in search order; each ends with a slash and a file name is appended to it.
extern const std::vector<std::string> SF2_DIRECTORIES;

// The part of an SDL event the menu looks at.
struct MenuEvent {
    enum class Type { Quit, KeyDown, Other };
    Type type = Type::Other;
    Key key = Key::Unknown; // of a KeyDown, repeats included
};

// Access to the MIDI input's ports, filled by main from the MIDI input object and by tests from
// a fake. Empty functions mean the program has no MIDI input. None of them may throw; the menu
// still stops anything thrown, so nothing of the MIDI library ends the program.
struct MidiPortAccess {
    std::function<unsigned()> count;
    // false when the name cannot be read
    std::function<bool(unsigned port, std::string& name)> name;
    // false and the reason when the port cannot be closed or opened
    std::function<bool(std::string& error)> close;
    std::function<bool(unsigned port, std::string& error)> open;

    bool present() const { return static_cast<bool>(count); }
};

// A menu frame is a draw list like every screen's; it uses Clear, Line and Text in the main font.
using MenuColor = DrawColor;
using MenuDrawCommand = DrawCommand;

enum MenuScreen : std::int32_t {
    MAIN_MENU = 0,
    MIDI_PORT_LIST = 1,
    GENERATOR = 2,
    SF2_FILE_LIST = 3,
    PRESET_LIST = 4,
    ABOUT = 5,
    LANGUAGE_LIST = 6,
};

// The main menu's last item, "6. Wyjscie z programu".
inline constexpr std::int32_t EXIT_ITEM = 5;
// "7. Jezyk / Language": Automatycznie / Polski / English, kept in jezyk.json.
inline constexpr std::int32_t LANGUAGE_ITEM = 6;

// The first line of sf2_files when no SoundFont file was found; Enter on it does nothing.
inline constexpr const char* NO_SF2_FILES_LINE = "Brak plikow .sf2 w /usr/share/sounds/sf2/";
inline constexpr const char* NO_MIDI_DEVICES_LINE = "Brak dostepnych urzadzen MIDI";
// The back line of the port, file and preset lists.
inline constexpr const char* BACK_LINE = "Powrot do Menu Glownego";

// The configuration file as read once at start-up, before anything is said about it: the font
// read ahead and the menu's settings both come from this one reading.
struct ConfigFile {
    enum class State { Missing, CannotOpen, NotAFile, TooLarge, Unparsable, NotAnObject, Read };
    State state = State::Missing;
    std::string path;
    std::string error; // the parser's text when Unparsable, the system's when CannotOpen
    std::shared_ptr<const nlohmann::json> json; // the object when Read
};

// Reads and parses `path` silently (at most SETTINGS_FILE_MAX_BYTES).
ConfigFile read_config_file(const std::string& path);

class ApplicationMenu {
public:
    // Lists the ports and the SoundFont files found in sf2_directories, and sets menu_active, so
    // the menu shows as soon as it exists.
    ApplicationMenu(MidiPortAccess midi_in, bool (*is_synth_loaded)(),
                    std::vector<std::string> sf2_directories);
    ~ApplicationMenu() = default;
    ApplicationMenu(const ApplicationMenu&) = delete;
    ApplicationMenu& operator=(const ApplicationMenu&) = delete;

    // Arrow keys, Enter and Escape; may clear menu_active (main screen) or running (quit).
    void handleEvent(const MenuEvent& event, bool& menu_active, bool& running);
    // Enter on the current screen.
    void executeMainSelection(bool& menu_active, bool& running);
    // The whole frame of the current screen; valid until the next call.
    const std::vector<MenuDrawCommand>& render();
    void renderText(const std::string& text, float x, float y, bool highlighted);

    // $HOME/.config/sorvena/config.json (the folder is created) or ./sorvena_config.json.
    std::string configPath() const;
    void saveConfiguration();
    // Reads the file once at start-up and applies it: the stored port, SoundFont and preset.
    // The three steps below, in that order; a file missing or not a JSON object stops after the
    // first.
    // A file that could not be read is copied aside first, since the next save writes over it.
    void loadConfiguration();
    void loadConfiguration(const ConfigFile& file);
    // Reads the file into the members and says what it read; false when there was nothing to read.
    bool readConfiguration();
    bool readConfiguration(const ConfigFile& file);
    // Reopens the stored port when the system has it.
    void applyConfiguredPort();
    // Loads the stored SoundFont from the SoundFont folders and selects the stored preset.
    void applyConfiguredSoundFont();

    // The menu shown again from the piano: the port list refreshed, and the exit item never
    // the one highlighted.
    void reopen();

    void updateMidiDevices();
    void updateSf2Files();
    void updateSf2Instruments();

    // The frame built by render(); the app layer draws it.
    std::vector<MenuDrawCommand> frame;
    MidiPortAccess midi_in;
    // Asked once per frame whether a SoundFont is loaded; null answers false.
    bool (*is_synth_loaded)();
    // Where SoundFont files are listed and looked up, in order.
    std::vector<std::string> sf2_directories;
    MenuScreen screen = MAIN_MENU;
    std::int32_t selected_index = 0;
    // true selects the sine generator. Written by the main thread, read by the audio thread.
    std::atomic<bool> use_sinusoid{false};
    std::int32_t loaded_midi_port = -1;
    static constexpr const char* DEFAULT_SF2_FILE = "FluidR3_GM.sf2";
    std::string loaded_sf2_file = DEFAULT_SF2_FILE;
    std::int32_t loaded_instrument_index = 0;
    std::vector<std::string> main_items;
    std::vector<std::string> midi_devices;
    std::vector<std::string> synth_modes;
    std::vector<std::string> sf2_files;
    std::vector<std::string> sf2_instruments;
    std::int32_t selected_instrument_index = 0;
    // Where the language chosen in the menu is kept; empty keeps it for this run only.
    std::string language_file;

private:
    std::size_t lineCount() const;
    void backTo(std::int32_t line);
    void leaveExitItem();
    void pickPort(std::int32_t line);
    void pickSf2File(std::int32_t line);
    void pickPreset(std::int32_t line);
    void pickLanguage(std::int32_t line);
};

// $HOME/.config/sorvena/config.json (the folder is created) or ./sorvena_config.json.
std::string default_config_path();

// The SoundFont file that loadConfiguration would load from the file at `config_path`, found in
// `sf2_directories`; empty when it would load none. Reads silently, so a font can be read ahead
// of the start-up lines.
std::string configured_soundfont_path(const std::string& config_path,
                                      const std::vector<std::string>& sf2_directories);
std::string configured_soundfont_path(const ConfigFile& file,
                                      const std::vector<std::string>& sf2_directories);

// The path of a SoundFont named `name` in the first of `directories` that holds it, or empty.
// A name that is not a plain file name (holds a '/', or is "." or "..") is found nowhere.
std::string find_sf2_file(const std::vector<std::string>& directories, const std::string& name);

// The screen shown: the start-up menu or the main screen. Main thread only.
extern bool menu_active;

// Set and cleared by main under notes_mutex; the audio callback reads it under the same lock.
extern ApplicationMenu* global_menu_ptr;
