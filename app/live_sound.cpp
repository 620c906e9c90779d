// The live sound on JACK or SDL, following the JACK server.
#include "app/live_sound.hpp"

#include "audio/sample_rate.hpp"
#include "audio/soundfont.hpp"
#include "live/midi_callback.hpp"
#ifdef SORVENA_HAVE_JACK
#include "platform/jack_client.hpp"
#endif
#include "ui/notices.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace {

// The synthesizer renders at the rate of the road that plays it: a new road may have another
// (JACK's server at 48000 Hz, SDL's device at 44100 Hz).
void follow_sample_rate() {
    const int rate = audio_sample_rate.load();
    if (IsGlobalSynthLoaded() && global_synth->sampleRate() != rate)
        global_synth->setSampleRate(rate);
}

} // namespace

std::string jack_server_stopped_line(const std::string& reason) {
    return "Serwer JACK zatrzymany: " + reason;
}

LiveSound::LiveSound(bool sdl_asked) {
#ifdef SORVENA_HAVE_JACK
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (!sdl_asked && (driver == nullptr || *driver == '\0') && openJack())
        return;
#else
    (void)sdl_asked;
#endif
    openSdl();
}

LiveSound::~LiveSound() {
    if (look_.valid())
        look_.wait();
    jack_.reset();
    sdl_.reset();
}

void LiveSound::openSdl() {
    sdl_.emplace();
    const char* name = SDL_GetCurrentAudioDriver();
    std::cout << "Dzwiek: SDL (" << (name != nullptr ? name : "brak urzadzenia") << ", "
              << audio_sample_rate.load() << " Hz)" << std::endl;
}

bool LiveSound::openJack() {
#ifdef SORVENA_HAVE_JACK
    std::shared_ptr<JackClient> jack = JackClient::shared();
    if (jack == nullptr)
        return false;
    // One road at a time: both would share the synthesizer's blocks between them.
    const bool had_sdl = sdl_.has_value();
    sdl_.reset();
    if (!jack->startAudio()) {
        if (had_sdl)
            openSdl();
        return false;
    }
    jack_ = std::move(jack);
    std::cout << "Dzwiek: JACK (klient sorvena, " << jack_->sampleRate() << " Hz, okres "
              << jack_->bufferSize() << " ramek)" << std::endl;
    return true;
#else
    return false;
#endif
}

void LiveSound::poll(std::uint64_t now_ms, bool jack_keyboard) {
#ifdef SORVENA_HAVE_JACK
    if (const std::optional<std::string> reason = JackClient::takeServerLoss()) {
        const std::string line = jack_server_stopped_line(*reason);
        std::cout << line << std::endl;
        post_notice(NoticeKind::Failure, line);
        // JACK's thread, which sounded them, is gone: they end here, with their note-offs in
        // the recording.
        if (jack_keyboard)
            release_lost_midi_keyboard();
    }
    if (jack_ != nullptr && jack_->closed()) {
        jack_.reset();
        openSdl();
        if (!sdl_->isOpen())
            std::cout << "Dzwiek: brak (urzadzenie SDL sie nie otworzylo)" << std::endl;
        follow_sample_rate();
        back_to_jack_ = true;
        next_look_ms_ = now_ms + LOOK_INTERVAL_MS;
    }
    if (!back_to_jack_ || jack_ != nullptr)
        return;
    if (look_.valid()) {
        if (look_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        if (look_.get() && openJack()) {
            follow_sample_rate();
            return;
        }
    }
    if (now_ms >= next_look_ms_) {
        next_look_ms_ = now_ms + LOOK_INTERVAL_MS;
        look_ = std::async(std::launch::async, jack_server_answers);
    }
#else
    (void)now_ms;
    (void)jack_keyboard;
#endif
}
