// The default SDL2 playback device, pulling all live sound from AudioCallback. Opened and closed
// by main; paused and resumed around the WAV export.
#pragma once

#include <SDL.h>

#include <atomic>

// The open device playing the part of the audio stream; 0 when there is no audio output.
// Written by the main thread when the device opens and closes; read by whoever pauses it.
extern std::atomic<SDL_AudioDeviceID> global_audio_stream;

// Owns the device: opens it at 44100 Hz, 32-bit float stereo, 512 frames per request (256 on
// PipeWire without PIPEWIRE_LATENCY), and starts
// it. A device that cannot be opened leaves the program silent and is not reported. Closing
// waits for a running callback to return. Main thread.
class AudioOutput {
public:
    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool isOpen() const { return device != 0; }

private:
    SDL_AudioDeviceID device = 0;
};

// Stop and restart the callbacks; nothing happens without a device. Any thread.
void pause_audio_output();
void resume_audio_output();
