// The live sound's road, and the JACK server under it. Main thread only.
//
// The sound plays through the program's own JACK client when a server answers and the user chose
// no SDL driver (SDL_AUDIODRIVER, --audio=sdl), else through SDL's device; one line says which.
// A JACK server that stops is told on the console and in the window, the JACK keyboard's notes
// are let go, and the sound moves to SDL's device (silence when it has none, which its line
// says); once a second a server is looked for again, off the main thread, and the sound goes
// back to JACK when one answers. The keyboard comes back through the MIDI port watcher.
#pragma once

#include "platform/audio_device.hpp"

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>

class JackClient;

// The line and notice of a server that stopped, with the reason JACK gave.
std::string jack_server_stopped_line(const std::string& reason);

class LiveSound {
public:
    // How often a server is looked for while the sound that chose JACK plays on SDL.
    static constexpr std::uint64_t LOOK_INTERVAL_MS = 1000;

    // Opens the road as described above and prints its line.
    explicit LiveSound(bool sdl_asked);
    ~LiveSound(); // the JACK client first, then SDL's device
    LiveSound(const LiveSound&) = delete;
    LiveSound& operator=(const LiveSound&) = delete;

    // Once a frame. `jack_keyboard`: the MIDI keyboard is read on JACK, so its notes are let go
    // when the server stops.
    void poll(std::uint64_t now_ms, bool jack_keyboard);

private:
    void openSdl();
    bool openJack();

    std::optional<AudioOutput> sdl_;
    std::shared_ptr<JackClient> jack_;
    // The sound played on JACK until its server stopped, and goes back when one answers.
    bool back_to_jack_ = false;
    std::uint64_t next_look_ms_ = 0;
    // Whether a server answers, asked on a thread of its own (the look takes milliseconds).
    std::future<bool> look_;
};
