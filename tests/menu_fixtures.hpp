// Fixtures shared by the menu, configuration and discovery tests: a scratch folder, a fake MIDI
// port source and a synthesizer installed as global_synth.
#pragma once

#include "audio/soundfont.hpp"
#include "menu/menu.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

inline const char* const TEST_SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sorvena-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A sub-folder, created, as a string that ends with a slash (as the SoundFont folders do).
    std::string folder(const std::string& name) const {
        std::filesystem::create_directories(path_ / name);
        return (path_ / name).string() + "/";
    }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
