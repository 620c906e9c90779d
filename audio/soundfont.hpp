// SoundFontSynth: one SoundFont 2 font played on 16 channels with one chosen preset, rendered as
// interleaved stereo floats. Safe from any thread. Its synthesizer mutex serialises the calls
// that play and render; what reads the disk (a font parsed, a preset's samples read) runs outside
// it, under a second mutex of its own, so the audio thread never waits on a disk read. Callers
// that hold notes_mutex take it first; the wrapper never calls out while locked.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

// Gain of the SoundFont output, live and in the WAV export alike.
inline constexpr float SOUNDFONT_LEVEL = 0.6f;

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
    // The old font plays on while the new one is read, and is swapped out in one step.
    bool load(const char* path, int rate);
    // Starts reading the font at `path` on a thread of its own, so that a later load() of the same
    // path and rate, by any synthesizer, only waits for what is left of that reading: the program
    // reads its font while the window comes up. One reading ahead at a time; a second call
    // replaces the first. Any thread.
    static void readAhead(const std::string& path, int rate);
    // Loads the font `other` plays, with its chosen preset, into a synthesizer of its own at
    // `rate`: nothing `other` plays or has played reaches this one. FluidSynth keeps the samples
    // it has read in a cache of the process, so the preset's samples are shared with `other`
    // rather than read and held twice; the font's preset list is parsed again. false when `other`
    // has no font or the font cannot be read.
    bool loadCopyOf(const SoundFontSynth& other, int rate);

    // Never waits. While a load runs it answers for the font that is still playing.
    bool isLoaded() const;
    void close();

    // Channels 0..15 as MIDI numbers them less one; every channel plays the chosen preset (channel
    // 9 too: no drum kit), so a keyboard's controllers act only on the notes of its own channel.
    // The computer keyboard and the player play on channel 0. Out of range is ignored.
    static constexpr int CHANNELS = 16;
    void noteOn(int note, int velocity, int channel = 0);
    void noteOff(int note, int channel = 0);
    // The note released on every channel.
    void noteOffEverywhere(int note);
    // A controller as MIDI numbers it: sustain (64, down from 64), soft pedal (67), modulation (1),
    // volume (7), expression (11), reset all controllers (121).
    void controlChange(int controller, int value, int channel = 0);
    // 0..16383, centre 8192.
    void pitchBend(int value14, int channel = 0);
    // Every voice of the channel silent at once, without its release, whatever the pedal holds.
    void allSoundsOff(int channel = 0);
    // The channel's controller and pitch bend as set; -1 without a font.
    int controllerValue(int controller, int channel = 0) const;
    int pitchBendValue(int channel = 0) const;

    // Presets in bank, then program order.
    int getPresetCount() const;
    // "Nieznany Instrument" out of range; the pointer lives until the font is closed or replaced.
    const char* getPresetName(int index) const;
    // Selects the preset at that position of the list; out of range, or the preset already
    // selected, is ignored. The preset's
    // samples are read first, outside the synthesizer mutex, and the switch itself only takes
    // them from FluidSynth's sample cache: the sound never waits on the disk. Not for the audio
    // thread (it reads the disk and allocates).
    void selectPreset(int index);
    // The position of the preset selected; 0 without a font.
    int selectedPreset() const;

    // The rate it renders at (0 without a font), and another rate for the font it has: every
    // voice stops.
    int sampleRate() const;
    void setSampleRate(int rate);

    // Overwrites count / 2 stereo frames; without a font writes count zeros.
    void render(float* buffer, int count);

    // FluidSynth renders in blocks of this many frames (a constant of the library) and starts a
    // voice only at the first frame of a block: a note-on applied inside a block sounds from the
    // next one. Nothing in its API starts a voice inside a block.
    static constexpr int BLOCK_FRAMES = 64;
    // Frames rendered since the last block boundary, 0 .. BLOCK_FRAMES - 1 (0: the next frame
    // rendered starts a block). Every render counts; a new font starts at 0 and a change of rate
    // keeps it. 0 without a font.
    int blockPhase() const;
    // With no voice sounding, renders the silence left of the current block and drops it, so the
    // next frame rendered starts a block; with a voice sounding does nothing, as dropping frames
    // would be heard. Allocates nothing.
    void alignToBlock();

private:
    struct Font; // the FluidSynth objects and the preset list
    // The new font with the preset at position `preset` on every channel (the first when past
    // the list; none when negative, which reads no sample), or null; touches nothing of this
    // object.
    static std::unique_ptr<Font> openFont(const char* path, int rate, int preset = 0);
    // Puts `font` in place of the current one and deletes the old one outside the synthesizer
    // mutex; reports a failed load. Holds load_mutex_.
    bool install(std::unique_ptr<Font> font, const char* path);
    // The font read ahead for this path and rate, waited for; null when none was.
    static std::unique_ptr<Font> takeReadAhead(const char* path, int rate);
    struct ReadAheadSlot;
    static ReadAheadSlot& readAheadSlot();

    // Replaced only under both mutexes, so either one is enough to read it; its preset list and
    // path never change, its chosen preset changes under both.
    std::unique_ptr<Font> font_;
    // Taken by every call that plays or renders, the audio thread's too; never held over a disk
    // read or a font's parse.
    mutable std::mutex synth_mutex_;
    // Serialises what replaces the font or changes its preset, so two loads never swap in the
    // wrong order and a preset's samples are read without the synthesizer mutex. The audio thread
    // never takes it. Taken before synth_mutex_.
    mutable std::mutex load_mutex_;
    std::atomic<bool> loaded_{false};
};

// Created by main before the audio device opens, deleted at shutdown. The pointer is set and
// cleared under notes_mutex; the audio and MIDI threads read it only while holding it.
extern SoundFontSynth* global_synth;

// false when global_synth is null, else its isLoaded.
bool IsGlobalSynthLoaded();
