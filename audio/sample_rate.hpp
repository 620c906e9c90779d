// The one sample rate of the program: the audio device is opened at it, the synthesizer renders
// at it and WAV files are written at it. Any thread.
#pragma once

#include <atomic>

inline constexpr int SAMPLE_RATE_HZ = 44100;

// The rate the live sound runs at: the device's or the JACK server's (44100 as opened), which the
// sine generator and the synthesizer follow. Set by the main thread before the device starts;
// read by the audio thread on every call.
extern std::atomic<int> audio_sample_rate;
