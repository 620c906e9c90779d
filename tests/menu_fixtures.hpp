// Fixtures shared by the menu, configuration and discovery tests: a fake MIDI port source and a
// synthesizer installed as global_synth (the scratch folder is tests/test_support.hpp's).
#pragma once

#include "audio/soundfont.hpp"
#include "menu/menu.hpp"
#include "tests/test_support.hpp"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

inline const char* const TEST_SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Ports named as given; records what the menu asks of it.
struct FakePorts {
    explicit FakePorts(std::vector<std::string> names_ = {}, std::vector<unsigned> unnamed_ = {})
        : names(std::move(names_)), unnamed(std::move(unnamed_)) {}

    std::vector<std::string> names;
    std::vector<unsigned> unnamed;  // ports whose name cannot be read
    bool fail_open = false;         // openPort answers false with "port zajety"
    bool throw_on_open = false;     // openPort throws, as a library might
    std::vector<std::string> calls; // "close", "open 1", ...

    MidiPortAccess access() {
        MidiPortAccess ports;
        ports.count = [this] { return static_cast<unsigned>(names.size()); };
        ports.name = [this](unsigned port, std::string& name) {
            for (unsigned u : unnamed)
                if (u == port)
                    return false;
            name = names.at(port);
            return true;
        };
        ports.close = [this](std::string&) {
            calls.push_back("close");
            return true;
        };
        ports.open = [this](unsigned port, std::string& error) {
            calls.push_back("open " + std::to_string(port));
            if (throw_on_open)
                throw std::runtime_error("biblioteka rzucila");
            if (fail_open)
                error = "port zajety";
            return !fail_open;
        };
        return ports;
    }
};

// Installs a synthesizer without a font as global_synth for one test.
class SynthScope {
public:
    SynthScope() : synth_(std::make_unique<SoundFontSynth>()) { global_synth = synth_.get(); }
    ~SynthScope() { global_synth = nullptr; }
    SynthScope(const SynthScope&) = delete;
    SynthScope& operator=(const SynthScope&) = delete;
    SoundFontSynth& operator*() { return *synth_; }
    SoundFontSynth* operator->() { return synth_.get(); }

private:
    std::unique_ptr<SoundFontSynth> synth_;
};

// Puts a link to the test SoundFont into `folder` under `name`.
inline void link_soundfont(const std::string& folder, const std::string& name) {
    std::filesystem::create_symlink(TEST_SOUNDFONT, folder + name);
}
