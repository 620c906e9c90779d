// SoundFontSynth on FluidSynth.
#include "audio/soundfont.hpp"

#include <fluidsynth.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

SoundFontSynth* global_synth = nullptr;

bool IsGlobalSynthLoaded() {
    return global_synth != nullptr && global_synth->isLoaded();
}

namespace {

// Keeps FluidSynth's chatter off the console; its errors still reach it.
void quiet_fluidsynth_logs() {
    static std::once_flag once;
    std::call_once(once, [] {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    });
}

struct Preset {
    int bank;
    int program;
    std::string name;
};

} // namespace

struct SoundFontSynth::Font {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int sfont_id = -1;
    std::vector<Preset> presets;

    ~Font() {
        if (synth != nullptr)
            delete_fluid_synth(synth);
        if (settings != nullptr)
            delete_fluid_settings(settings);
    }
};

SoundFontSynth::SoundFontSynth() {
    quiet_fluidsynth_logs();
}

SoundFontSynth::~SoundFontSynth() {
    std::lock_guard lock(synthMutex);
    closeLocked();
}

void SoundFontSynth::closeLocked() {
    loaded.store(false);
    soundFont.reset();
}

bool SoundFontSynth::load(const char* path, int rate) {
    std::lock_guard lock(synthMutex);
    closeLocked();

    // Every failure ends in the same error line and no font.
    const auto open = [&]() -> std::unique_ptr<Font> {
        auto font = std::make_unique<Font>();
        font->settings = new_fluid_settings();
        // A rate FluidSynth refuses would otherwise leave it at its default and play out of tune.
        if (path == nullptr || font->settings == nullptr ||
            fluid_settings_setnum(font->settings, "synth.sample-rate", rate < 1 ? 44100.0 : rate) !=
                FLUID_OK ||
            fluid_settings_setint(font->settings, "synth.dynamic-sample-loading", 1) != FLUID_OK ||
            // Plain voices as the program has always sounded: no reverb or chorus, which would
            // also cost the audio thread their time on every request, even in silence.
            fluid_settings_setint(font->settings, "synth.reverb.active", 0) != FLUID_OK ||
            fluid_settings_setint(font->settings, "synth.chorus.active", 0) != FLUID_OK ||
            fluid_settings_setnum(font->settings, "synth.gain", SYNTH_GAIN) != FLUID_OK)
            return nullptr;
        font->synth = new_fluid_synth(font->settings);
        if (font->synth == nullptr)
            return nullptr;
        // No preset reset: only channel 0 plays, and a reset would load the samples of a preset
        // for every channel (the drum kit among them) at start.
        font->sfont_id = fluid_synth_sfload(font->synth, path, 0);
        fluid_sfont_t* sfont = font->sfont_id == FLUID_FAILED
                                   ? nullptr
                                   : fluid_synth_get_sfont_by_id(font->synth, font->sfont_id);
        if (sfont == nullptr)
            return nullptr;

        fluid_sfont_iteration_start(sfont);
        while (fluid_preset_t* preset = fluid_sfont_iteration_next(sfont)) {
            const char* name = fluid_preset_get_name(preset);
            font->presets.push_back({fluid_preset_get_banknum(preset), fluid_preset_get_num(preset),
                                     name != nullptr ? name : ""});
        }
        std::stable_sort(font->presets.begin(), font->presets.end(),
                         [](const Preset& a, const Preset& b) {
                             return a.bank != b.bank ? a.bank < b.bank : a.program < b.program;
                         });
        if (!font->presets.empty()) {
            const Preset& first = font->presets.front();
            if (fluid_synth_program_select(font->synth, 0, font->sfont_id, first.bank,
                                           first.program) != FLUID_OK)
                return nullptr;
        }
        return font;
    };

    std::unique_ptr<Font> font = open();
    if (font == nullptr) {
        std::cerr << "Blad tsf_load_filename: Nie udalo sie zaladowac pliku "
                  << (path != nullptr ? path : "") << std::endl;
        return false;
    }
    soundFont = std::move(font);
    loaded.store(true);
    return true;
}

bool SoundFontSynth::isLoaded() const {
    return loaded.load();
}

void SoundFontSynth::close() {
    std::lock_guard lock(synthMutex);
    closeLocked();
}

void SoundFontSynth::noteOn(int note, int velocity) {
    std::lock_guard lock(synthMutex);
    if (soundFont != nullptr)
        fluid_synth_noteon(soundFont->synth, 0, note, velocity);
}

void SoundFontSynth::noteOff(int note) {
    std::lock_guard lock(synthMutex);
    if (soundFont != nullptr)
        fluid_synth_noteoff(soundFont->synth, 0, note);
}

int SoundFontSynth::getPresetCount() const {
    std::lock_guard lock(synthMutex);
    return soundFont != nullptr ? static_cast<int>(soundFont->presets.size()) : 0;
}

const char* SoundFontSynth::getPresetName(int index) const {
    std::lock_guard lock(synthMutex);
    if (soundFont == nullptr || index < 0 || index >= static_cast<int>(soundFont->presets.size()))
        return "Nieznany Instrument";
    return soundFont->presets[static_cast<std::size_t>(index)].name.c_str();
}

void SoundFontSynth::selectPreset(int index) {
    std::lock_guard lock(synthMutex);
    if (soundFont == nullptr || index < 0 || index >= static_cast<int>(soundFont->presets.size()))
        return;
    const Preset& preset = soundFont->presets[static_cast<std::size_t>(index)];
    fluid_synth_program_select(soundFont->synth, 0, soundFont->sfont_id, preset.bank,
                               preset.program);
}

void SoundFontSynth::render(float* buffer, int count) {
    std::lock_guard lock(synthMutex);
    if (count <= 0)
        return;
    if (soundFont == nullptr) {
        std::fill(buffer, buffer + count, 0.0f);
        return;
    }
    const int frames = count / 2;
    if (frames > 0 &&
        fluid_synth_write_float(soundFont->synth, frames, buffer, 0, 2, buffer, 1, 2) != FLUID_OK)
        std::fill(buffer, buffer + 2 * frames, 0.0f);
}
