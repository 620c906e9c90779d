// SoundFontSynth on FluidSynth.
#include "audio/soundfont.hpp"

#include <fluidsynth.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <future>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

SoundFontSynth* global_synth = nullptr;

bool IsGlobalSynthLoaded() {
    return global_synth != nullptr && global_synth->isLoaded();
}

namespace {

// libInstPatch, which FluidSynth asks to read any file that is not a SoundFont 2, logs its failed
// assertions on such a file as GLib "CRITICAL" lines that look like a crash. It logs without a
// domain of its own and its messages name its functions; the rest go to GLib's usual output.
void drop_instpatch_messages(const gchar* domain, GLogLevelFlags level, const gchar* message,
                             gpointer data) {
    if (message != nullptr && g_str_has_prefix(message, "ipatch_"))
        return;
    g_log_default_handler(domain, level, message, data);
}

// Keeps FluidSynth's chatter off the console; its errors still reach it.
void quiet_fluidsynth_logs() {
    static std::once_flag once;
    std::call_once(once, [] {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        g_log_set_handler(nullptr,
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                          drop_instpatch_messages, nullptr);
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
    int rate = 0;
    int block_phase = 0; // frames rendered since the synthesizer's last block boundary
    std::vector<Preset> presets;
    std::string path;
    int preset = 0; // the position in `presets` every channel plays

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

// The font being read ahead, and what it is read for.
struct SoundFontSynth::ReadAheadSlot {
    std::mutex mutex;
    std::string path;
    int rate = 0;
    std::future<std::unique_ptr<Font>> font;
};

SoundFontSynth::ReadAheadSlot& SoundFontSynth::readAheadSlot() {
    // Never destroyed: a reading still running at exit is not waited for by a destructor that
    // may run after FluidSynth's own state is gone.
    static auto* slot = new ReadAheadSlot;
    return *slot;
}

void SoundFontSynth::readAhead(const std::string& path, int rate) {
    quiet_fluidsynth_logs();
    ReadAheadSlot& slot = readAheadSlot();
    std::lock_guard lock(slot.mutex);
    slot.path = path;
    slot.rate = rate;
    try {
        slot.font =
            std::async(std::launch::async, [path, rate] { return openFont(path.c_str(), rate); });
    } catch (const std::system_error&) {
        // No thread: the font is read when it is loaded, as without reading ahead.
        slot.font = {};
    }
}

std::unique_ptr<SoundFontSynth::Font> SoundFontSynth::takeReadAhead(const char* path, int rate) {
    ReadAheadSlot& slot = readAheadSlot();
    std::future<std::unique_ptr<Font>> font;
    {
        std::lock_guard lock(slot.mutex);
        if (!slot.font.valid() || path == nullptr || slot.path != path || slot.rate != rate)
            return nullptr;
        font = std::move(slot.font);
    }
    return font.get();
}

SoundFontSynth::~SoundFontSynth() = default;

std::unique_ptr<SoundFontSynth::Font> SoundFontSynth::openFont(const char* path, int rate,
                                                               int preset) {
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
    font->rate = rate < 1 ? 44100 : rate;
    font->synth = new_fluid_synth(font->settings);
    // Channel 10 of a keyboard plays the chosen preset as every other channel does.
    if (font->synth == nullptr ||
        fluid_synth_set_channel_type(font->synth, 9, CHANNEL_TYPE_MELODIC) != FLUID_OK)
        return nullptr;
    // No preset reset: a reset would load the samples of the drum kit too; every channel gets
    // the one preset below, whose samples are loaded once.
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
    if (!font->presets.empty() && preset >= 0) {
        if (preset >= static_cast<int>(font->presets.size()))
            preset = 0;
        font->preset = preset;
        const Preset& chosen = font->presets[static_cast<std::size_t>(preset)];
        for (int channel = 0; channel < CHANNELS; ++channel)
            if (fluid_synth_program_select(font->synth, channel, font->sfont_id, chosen.bank,
                                           chosen.program) != FLUID_OK)
                return nullptr;
    }
    font->path = path;
    return font;
}

bool SoundFontSynth::load(const char* path, int rate) {
    std::lock_guard load_lock(load_mutex_);
    // Parsing a large font takes a good part of a second; the audio thread, which waits on
    // synth_mutex_ while it holds notes_mutex, must not wait for it.
    std::unique_ptr<Font> font = takeReadAhead(path, rate);
    if (font == nullptr)
        font = openFont(path, rate);
    return install(std::move(font), path);
}

bool SoundFontSynth::loadCopyOf(const SoundFontSynth& other, int rate) {
    std::string path;
    int preset = 0;
    {
        std::lock_guard other_lock(other.load_mutex_);
        if (other.font_ != nullptr) {
            path = other.font_->path;
            preset = other.font_->preset;
        }
    }
    std::lock_guard load_lock(load_mutex_);
    return install(path.empty() ? nullptr : openFont(path.c_str(), rate, preset), path.c_str());
}

bool SoundFontSynth::install(std::unique_ptr<Font> font, const char* path) {
    const bool ok = font != nullptr;
    {
        std::lock_guard lock(synth_mutex_);
        font_.swap(font);
        loaded_.store(ok);
    }
    // `font` now holds the old font, deleted here outside the lock.
    font.reset();
    if (!ok) {
        std::cerr << "Blad tsf_load_filename: Nie udalo sie zaladowac pliku "
                  << (path != nullptr ? path : "") << std::endl;
        return false;
    }
    return true;
}

bool SoundFontSynth::isLoaded() const {
    return loaded_.load();
}

void SoundFontSynth::close() {
    std::lock_guard load_lock(load_mutex_);
    std::unique_ptr<Font> old;
    {
        std::lock_guard lock(synth_mutex_);
        loaded_.store(false);
        font_.swap(old);
    }
}

namespace {
bool valid_channel(int channel) {
    return channel >= 0 && channel < SoundFontSynth::CHANNELS;
}
} // namespace

void SoundFontSynth::noteOn(int note, int velocity, int channel) {
    std::lock_guard lock(synth_mutex_);
    if (font_ != nullptr && valid_channel(channel))
        fluid_synth_noteon(font_->synth, channel, note, velocity);
}

void SoundFontSynth::noteOff(int note, int channel) {
    std::lock_guard lock(synth_mutex_);
    if (font_ != nullptr && valid_channel(channel))
        fluid_synth_noteoff(font_->synth, channel, note);
}

void SoundFontSynth::noteOffEverywhere(int note) {
    std::lock_guard lock(synth_mutex_);
    if (font_ != nullptr)
        for (int channel = 0; channel < CHANNELS; ++channel)
            fluid_synth_noteoff(font_->synth, channel, note);
}

void SoundFontSynth::controlChange(int controller, int value, int channel) {
    std::lock_guard lock(synth_mutex_);
    if (font_ != nullptr && valid_channel(channel))
        fluid_synth_cc(font_->synth, channel, controller, value);
}

void SoundFontSynth::pitchBend(int value14, int channel) {
    std::lock_guard lock(synth_mutex_);
    if (font_ != nullptr && valid_channel(channel))
        fluid_synth_pitch_bend(font_->synth, channel, value14);
}

void SoundFontSynth::allSoundsOff(int channel) {
    std::lock_guard lock(synth_mutex_);
    if (font_ != nullptr && valid_channel(channel))
        fluid_synth_all_sounds_off(font_->synth, channel);
}

int SoundFontSynth::controllerValue(int controller, int channel) const {
    std::lock_guard lock(synth_mutex_);
    int value = -1;
    if (font_ == nullptr || !valid_channel(channel) ||
        fluid_synth_get_cc(font_->synth, channel, controller, &value) != FLUID_OK)
        return -1;
    return value;
}

int SoundFontSynth::pitchBendValue(int channel) const {
    std::lock_guard lock(synth_mutex_);
    int value = -1;
    if (font_ == nullptr || !valid_channel(channel) ||
        fluid_synth_get_pitch_bend(font_->synth, channel, &value) != FLUID_OK)
        return -1;
    return value;
}

int SoundFontSynth::getPresetCount() const {
    std::lock_guard lock(synth_mutex_);
    return font_ != nullptr ? static_cast<int>(font_->presets.size()) : 0;
}

const char* SoundFontSynth::getPresetName(int index) const {
    std::lock_guard lock(synth_mutex_);
    if (font_ == nullptr || index < 0 || index >= static_cast<int>(font_->presets.size()))
        return "Nieznany Instrument";
    return font_->presets[static_cast<std::size_t>(index)].name.c_str();
}

void SoundFontSynth::selectPreset(int index) {
    std::lock_guard load_lock(load_mutex_);
    if (font_ == nullptr || index < 0 || index >= static_cast<int>(font_->presets.size()) ||
        index == font_->preset)
        return;
    Font& font = *font_;
    const Preset& preset = font.presets[static_cast<std::size_t>(index)];
    const Preset& previous = font.presets[static_cast<std::size_t>(font.preset)];
    // With dynamic sample loading FluidSynth reads a preset's samples from the disk when a
    // channel selects it (36 to 168 ms for FluidR3's strings), under its own lock, which a note-on
    // takes too. So a synthesizer of our own on the same file, never played, reads them first:
    // they land in FluidSynth's sample cache, which every synthesizer of the process shares, and
    // the switch below only finds them there. It also holds the previous preset's samples, so the
    // live synthesizer letting them go frees nothing under the synthesizer mutex; they are freed
    // here when the reader goes, unless a voice still plays them.
    const std::unique_ptr<Font> reader = openFont(font.path.c_str(), font.rate, -1);
    if (reader != nullptr)
        for (const Preset* held : {&preset, &previous})
            fluid_synth_pin_preset(reader->synth, reader->sfont_id, held->bank, held->program);
    std::lock_guard lock(synth_mutex_);
    for (int channel = 0; channel < CHANNELS; ++channel)
        fluid_synth_program_select(font.synth, channel, font.sfont_id, preset.bank, preset.program);
    font.preset = index;
}

int SoundFontSynth::selectedPreset() const {
    std::lock_guard load_lock(load_mutex_);
    return font_ != nullptr ? font_->preset : 0;
}

int SoundFontSynth::sampleRate() const {
    std::lock_guard lock(synth_mutex_);
    return font_ != nullptr ? font_->rate : 0;
}

void SoundFontSynth::setSampleRate(int rate) {
    std::lock_guard lock(synth_mutex_);
    if (font_ == nullptr || rate < 1 || rate == font_->rate)
        return;
        // Deprecated for a rate chosen once before the synthesizer is made, but the one way to
        // change it on a synthesizer that keeps its font and presets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(font_->synth, static_cast<float>(rate));
#pragma GCC diagnostic pop
    font_->rate = rate;
}

void SoundFontSynth::render(float* buffer, int count) {
    std::lock_guard lock(synth_mutex_);
    if (count <= 0)
        return;
    if (font_ == nullptr) {
        std::fill(buffer, buffer + count, 0.0f);
        return;
    }
    const int frames = count / 2;
    if (frames > 0 &&
        fluid_synth_write_float(font_->synth, frames, buffer, 0, 2, buffer, 1, 2) != FLUID_OK)
        std::fill(buffer, buffer + 2 * frames, 0.0f);
    font_->block_phase = (font_->block_phase + frames) % BLOCK_FRAMES;
}

int SoundFontSynth::blockPhase() const {
    std::lock_guard lock(synth_mutex_);
    return font_ != nullptr ? font_->block_phase : 0;
}

void SoundFontSynth::alignToBlock() {
    std::lock_guard lock(synth_mutex_);
    // No voice: the block's rest is silence (reverb and chorus are off), or the last samples of
    // a voice that ended inside it, below FluidSynth's noise floor.
    if (font_ == nullptr || font_->block_phase == 0 ||
        fluid_synth_get_active_voice_count(font_->synth) != 0)
        return;
    std::array<float, 2 * BLOCK_FRAMES> dropped;
    fluid_synth_write_float(font_->synth, BLOCK_FRAMES - font_->block_phase, dropped.data(), 0, 2,
                            dropped.data(), 1, 2);
    font_->block_phase = 0;
}
