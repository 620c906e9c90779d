// MIDI input over RtMidi.
#include "midi/midi_input.hpp"

#include "midi/midi_callback.hpp"

#include <RtMidi.h>

#include <exception>
#include <iostream>
#include <vector>

namespace {

constexpr const char* CLIENT_NAME = "RtMidi Input Client";
constexpr const char* PORT_NAME = "RtMidi Input";
constexpr unsigned QUEUE_SIZE_LIMIT = 100;
constexpr const char* NO_MIDI_LINE =
    "Brak aktywnych klawiatur MIDI. Uruchomiono tryb demonstracyjny okna.\n";

// RtMidi prints its reasons on the error stream before it throws from a constructor, so a failed
// attempt needs no report of ours.
std::unique_ptr<RtMidiIn> try_create(RtMidi::Api api) {
    try {
        return std::make_unique<RtMidiIn>(api, CLIENT_NAME, QUEUE_SIZE_LIMIT);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

struct MidiInput::Impl {
    std::unique_ptr<RtMidiIn> in;

    // What RtMidi reported through its error callback during the current call. With the callback
    // set it prints nothing and throws nothing itself, so every call below inspects this.
    bool reported = false;
    bool reported_error = false; // not a mere warning
    std::string reported_text;

    // RtMidi reports on the thread that called into it, which is always the main thread here.
    static void Remember(RtMidiError::Type type, const std::string& text, void* user) {
        auto* impl = static_cast<Impl*>(user);
        impl->reported = true;
        impl->reported_error = type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING;
        try {
            impl->reported_text = text;
        } catch (...) {
            impl->reported_text.clear();
        }
    }

    // Runs one library call. False and the reason when it threw, or reported an error (or, when
    // warnings_fail, a warning: RtMidi warns and returns when it did nothing).
    template <class Call> bool run(Call call, bool warnings_fail, std::string& reason) {
        reported = false;
        reported_error = false;
        reported_text.clear();
        try {
            call();
        } catch (const RtMidiError& error) {
            reason = error.getMessage();
            return false;
        } catch (const std::exception& error) {
            reason = error.what();
            return false;
        } catch (...) {
            reason = "nieznany blad biblioteki MIDI";
            return false;
        }
        if (reported && (reported_error || warnings_fail)) {
            reason = reported_text;
            return false;
        }
        return true;
    }

    // Errors of calls whose callers only need a plain answer still reach the error stream.
    void reportError(const std::string& reason) const {
        if (reported_error)
            std::cerr << "Blad MIDI: " << reason << std::endl;
    }
};

MidiInput::MidiInput(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

MidiInput::~MidiInput() = default;

std::unique_ptr<MidiInput> MidiInput::create() {
    auto impl = std::make_unique<Impl>();
    impl->in = try_create(RtMidi::UNSPECIFIED);
    if (impl->in == nullptr) {
        // UNSPECIFIED gives up at the first compiled API when it throws (ALSA without
        // /dev/snd/seq) instead of going on to the next one, so go on here from the second.
        std::vector<RtMidi::Api> apis;
        RtMidi::getCompiledApi(apis);
        for (std::size_t i = 1; i < apis.size(); ++i) {
            const RtMidi::Api api = apis[i];
            if (api == RtMidi::UNSPECIFIED || api == RtMidi::RTMIDI_DUMMY)
                continue;
            impl->in = try_create(api);
            if (impl->in != nullptr)
                break;
        }
    }
    if (impl->in == nullptr)
        return nullptr;
    impl->in->setErrorCallback(&Impl::Remember, impl.get());
    return std::unique_ptr<MidiInput>(new MidiInput(std::move(impl)));
}

unsigned MidiInput::getPortCount() {
    unsigned count = 0;
    std::string reason;
    // A warning here ("JACK server not running?") comes with a count of 0 and is no fault.
    if (!impl->run([&] { count = impl->in->getPortCount(); }, false, reason)) {
        impl->reportError(reason);
        return 0;
    }
    return count;
}

bool MidiInput::getPortName(unsigned port, std::string& name) {
    std::string reason;
    if (!impl->run([&] { name = impl->in->getPortName(port); }, true, reason)) {
        impl->reportError(reason);
        name.clear();
        return false;
    }
    return true;
}

bool MidiInput::openPort(unsigned port, std::string& error) {
    return impl->run([&] { impl->in->openPort(port, PORT_NAME); }, true, error);
}

bool MidiInput::closePort(std::string& error) {
    return impl->run([&] { impl->in->closePort(); }, true, error);
}

bool MidiInput::setCallback(std::string& error) {
    return impl->run([&] { impl->in->setCallback(&MidiCallback, nullptr); }, true, error);
}

void MidiInput::cancelCallback() {
    std::string ignored;
    impl->run([&] { impl->in->cancelCallback(); }, false, ignored);
}

std::unique_ptr<MidiInput> start_midi_input() {
    std::unique_ptr<MidiInput> input = MidiInput::create();
    if (input == nullptr) {
        std::cout << NO_MIDI_LINE;
        return nullptr;
    }
    if (input->getPortCount() > 0) {
        std::string error;
        if (input->openPort(0, error)) {
            if (input->setCallback(error)) {
                std::string name;
                if (input->getPortName(0, name)) {
                    std::cout << "Polaczono z urzadzeniem: " << name << std::endl;
                    return input;
                }
                error = "nie mozna odczytac nazwy portu";
                input->cancelCallback();
            }
            std::string ignored;
            input->closePort(ignored);
        }
        // A port that fails on the way counts as no port; its reason is still worth a line.
        std::cerr << "Nie udalo sie polaczyc z portem MIDI 0: " << error << std::endl;
    }
    std::cout << NO_MIDI_LINE;
    return input;
}
