// AudioCallback: all live sound, pulled by the audio device thread. It plays the SoundFont
// synthesizer, or sounds every note of current_notes as a sine tone.
#pragma once

#include "audio/sample_rate.hpp"
#include "recorder/notes_mutex.hpp"

#include <atomic>
#include <cstdint>

// Set while the live output is paused (around a WAV export); an output that cannot pause its
// device (JACK's) writes silence instead of calling AudioCallback. Any thread.
extern std::atomic<bool> audio_output_paused;

// SDL2's callback form: fills all len bytes of stream with interleaved stereo 32-bit floats;
// bytes past the last whole float are zeroed. userdata is not read. Real-time safe: audio thread
// (tests call it directly).
void AudioCallback(void* userdata, std::uint8_t* stream, int len);

// Whether AudioCallback plays the SoundFont (its font loaded, the sine not chosen) rather than the
// sine. The caller holds notes_mutex.
bool soundfont_plays() REQUIRES(notes_mutex);

// The sine generator's time index, in frames. Audio thread only; tests read and set it while
// no device runs.
double audio_phase();
void set_audio_phase(double value);
