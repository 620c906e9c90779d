// The one sample rate of the program: the audio device is opened at it, the synthesizer renders
// at it and WAV files are written at it. Any thread.
#pragma once

inline constexpr int SAMPLE_RATE_HZ = 44100;
