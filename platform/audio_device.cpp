// The SDL2 playback device behind AudioCallback.
#include "platform/audio_device.hpp"

#include "audio/sample_rate.hpp"
#include "live/audio_callback.hpp"

#include <cstdlib>
#include <string_view>

std::atomic<SDL_AudioDeviceID> global_audio_stream{0};

AudioOutput::AudioOutput() {
    SDL_AudioSpec wanted{};
    wanted.freq = SAMPLE_RATE_HZ;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 512;
    // SDL's PipeWire driver asks the graph for a quantum of this size: a quarter of the default
    // latency, unless the user set one (PIPEWIRE_LATENCY).
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver != nullptr && std::string_view(driver) == "pipewire" &&
        std::getenv("PIPEWIRE_LATENCY") == nullptr)
        wanted.samples = 256;
    wanted.callback = AudioCallback;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes, and the callback always
    // sees the format above.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0)
        return;
    audio_sample_rate.store(obtained.freq);
    global_audio_stream.store(device);
    SDL_PauseAudioDevice(device, 0);
}

AudioOutput::~AudioOutput() {
    if (device == 0)
        return;
    global_audio_stream.store(0);
    SDL_CloseAudioDevice(device);
}

void pause_audio_output() {
    audio_output_paused = true;
    if (const SDL_AudioDeviceID device = global_audio_stream.load(); device != 0)
        SDL_PauseAudioDevice(device, 1);
}

void resume_audio_output() {
    audio_output_paused = false;
    if (const SDL_AudioDeviceID device = global_audio_stream.load(); device != 0)
        SDL_PauseAudioDevice(device, 0);
}
