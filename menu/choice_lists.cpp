// The menu's lists: the MIDI ports, the SoundFont files in the SoundFont folders and the presets
// of the loaded font, each ending with its back line. Main thread only.
#include "menu/choice_lists.hpp"

#include "audio/soundfont.hpp"

#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace fs = std::filesystem;

// Each entry ends with a slash because find_sf2_file joins folder and name as plain text. The
// order is the search order: a name present in two folders is taken from the earlier one.
const std::vector<std::string> SF2_DIRECTORIES = {
    "/usr/share/sounds/sf2/",
    "/usr/share/soundfonts/",
    "./sf2/",
};

namespace {

// Accepts one path component only, so a name from config.json joined to a folder names an entry
// directly in that folder.
bool is_plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

// A failed close stops the chain and open is not tried. `port` must not be negative, as it is cast
// to unsigned; the callers check that first.
bool switch_midi_port(const MidiPortAccess& ports, int port, std::string& error) {
    try {
        return ports.close(error) && ports.open(static_cast<unsigned>(port), error);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "nieznany blad";
    }
    return false;
}

unsigned midi_port_count(const MidiPortAccess& ports) {
    if (!ports.present())
        return 0;
    try {
        return ports.count();
    } catch (...) {
        return 0;
    }
}

std::string find_sf2_file(const std::vector<std::string>& directories, const std::string& name) {
    if (!is_plain_file_name(name))
        return {};
    for (const std::string& dir : directories) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec))
            continue;
        const std::string path = dir + name;
        // symlink_status does not follow links, so a link counts as found even when its target is
        // gone.
        if (fs::exists(fs::symlink_status(path, ec)))
            return path;
    }
    return {};
}

void ApplicationMenu::updateMidiDevices() {
    midi_devices.clear();
    const unsigned count = midi_port_count(midi_in);
    for (unsigned k = 0; k < count; ++k) {
        std::string name;
        bool named = false;
        try {
            named = midi_in.name(k, name);
        } catch (...) {
            named = false;
        }
        // A port whose name cannot be read still gets a line: pickPort takes the line number as
        // the port number, so a skipped port would shift all later ones.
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
                // The comparison is case-sensitive: "a.sf2" is listed, "a.SF2" is not.
                if (entry.path().extension() == ".sf2")
                    sf2_files.push_back(entry.path().filename().string());
            }
        }
    } catch (...) {
        // Names gathered before the exception stay listed; the folders after it are not scanned.
        std::cerr << "Blad podczas skanowania katalogu SF2" << std::endl;
    }
    if (sf2_files.empty())
        sf2_files.push_back(NO_SF2_FILES_LINE);
    sf2_files.push_back(BACK_LINE);
}

// Line i is preset i, which pickPreset passes straight to selectPreset.
void ApplicationMenu::updateSf2Instruments() {
    sf2_instruments.clear();
    if (global_synth != nullptr && global_synth->isLoaded()) {
        const int count = global_synth->getPresetCount();
        for (int i = 0; i < count; ++i)
            sf2_instruments.emplace_back(global_synth->getPresetName(i));
    }
    sf2_instruments.push_back(BACK_LINE);
}
