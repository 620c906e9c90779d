// SoundFontSynth: one SoundFont 2 font played on channel 0 with one chosen preset, rendered as
// interleaved stereo floats. Safe from any thread: its own mutex serialises every operation but
// isLoaded. Callers that hold notes_mutex take it first; the wrapper never calls out while locked.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

// FluidSynth's output gain, chosen so that a C major triad (60, 64, 67) at velocity 100 on
// preset 0 of FluidR3_GM.sf2 peaks at 0.39 after the audio callback's 0.6.
inline constexpr double SYNTH_GAIN = 1.5;

class SoundFontSynth {
public:
    SoundFontSynth();
    ~SoundFontSynth();
    SoundFontSynth(const SoundFontSynth&) = delete;
    SoundFontSynth& operator=(const SoundFontSynth&) = delete;

    // Replaces the font; the old one is gone even when the new one fails. rate < 1 means 44100.
    bool load(const char* path, int rate);
    // Never waits: answers false while a load runs.
    bool isLoaded() const;
    void close();

    void noteOn(int note, int velocity);
    void noteOff(int note);

    // Presets in bank, then program order.
    int getPresetCount() const;
    // "Nieznany Instrument" out of range; the pointer lives until the font is closed or replaced.
    const char* getPresetName(int index) const;
    // Selects the preset at that position of the list; out of range is ignored.
    void selectPreset(int index);

    // Overwrites count / 2 stereo frames; without a font writes count zeros.
    void render(float* buffer, int count);

private:
    struct Font; // the FluidSynth objects and the preset list
    void closeLocked();

    std::unique_ptr<Font> soundFont;
    mutable std::mutex synthMutex;
    std::atomic<bool> loaded{false};
};

// Created by main before the audio device opens, deleted at shutdown. The pointer is set and
// cleared under notes_mutex; the audio and MIDI threads read it only while holding it.
extern SoundFontSynth* global_synth;

// false when global_synth is null, else its isLoaded.
bool IsGlobalSynthLoaded();
