// MIDI input over RtMidi.
#include "midi/midi_input.hpp"

#include "live/midi_callback.hpp"
#ifdef SORVENA_HAVE_JACK
#include "platform/jack_client.hpp"
#endif

#include <RtMidi.h>
#ifdef SORVENA_HAVE_JACK
#include <jack/jack.h>
#endif

#include <atomic>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <vector>

namespace {

constexpr const char* CLIENT_NAME = "RtMidi Input Client";
constexpr const char* PORT_NAME = "RtMidi Input";
constexpr unsigned QUEUE_SIZE_LIMIT = 100;
constexpr const char* NO_MIDI_LINE =
    "Brak aktywnych klawiatur MIDI. Uruchomiono tryb demonstracyjny okna.\n";

// Every call of ours into the MIDI library runs under one: its own reasons reach us through its
// error callback, and JACK's lines would only repeat them.
#ifdef SORVENA_HAVE_JACK
using QuietJack = JackQuiet;
#else
struct QuietJack {
    QuietJack() {} // NOLINT: a scope that does nothing without JACK
};
void install_jack_filter() {}
#endif

#ifdef SORVENA_HAVE_JACK
// JACK's MIDI output ports, as RtMidi lists them, through a client of our own that is never
// activated: the server does not wake it every period as it would a second RtMidi input, which
// on a busy machine turned into lost periods. Used on the lister's thread only.
class JackPortLook {
public:
    JackPortLook() = default;
    ~JackPortLook() { closeClient(); }
    JackPortLook(const JackPortLook&) = delete;
    JackPortLook& operator=(const JackPortLook&) = delete;

    std::vector<std::string> operator()() {
        if (lost_.exchange(false))
            closeClient();
        if (client_ == nullptr) {
            settled_ = false;
            client_ = open_jack_client("Sorvena port watcher");
            if (client_ == nullptr)
                return {};
            // Told on JACK's thread; the client is then only closed, here, at the next look.
            jack_on_info_shutdown(client_, &JackPortLook::serverGone, this);
        }
        std::vector<std::string> names;
        const char** ports =
            jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        for (const char** port = ports; port != nullptr && *port != nullptr; ++port)
            names.emplace_back(*port);
        jack_free(static_cast<void*>(ports));
        // Gone while it looked: the list is of a server that no longer runs.
        if (lost_.load())
            names.clear();
        return names;
    }

private:
    static void serverGone(jack_status_t, const char*, void* self) {
        auto* look = static_cast<JackPortLook*>(self);
        look->lost_ = true;
        jack_client_server_stopped(look->settled_);
    }
    void closeClient() {
        if (client_ != nullptr)
            close_jack_client(client_, settled_);
        client_ = nullptr;
    }

    jack_client_t* client_ = nullptr;
    std::atomic<bool> lost_{false};
    std::atomic<bool> settled_{false};
};
#endif

// RtMidi prints its reasons on the error stream before it throws from a constructor, so a failed
// attempt needs no report of ours.
std::unique_ptr<RtMidiIn> try_create(RtMidi::Api api) {
    QuietJack quiet;
    try {
        return std::make_unique<RtMidiIn>(api, CLIENT_NAME, QUEUE_SIZE_LIMIT);
    } catch (...) {
        return nullptr;
    }
}

#ifdef SORVENA_HAVE_JACK
// With a JACK server up the keyboard is best read on JACK's own thread, where its notes sound at
// their frames. RtMidi's own choice takes ALSA's sequencer whenever it has a port, and it always
// has one ("Midi Through"), so JACK is asked first and taken when it offers any MIDI port: a
// keyboard, or the ALSA bridge of PipeWire or a2jmidid. A bare jackd without a bridge offers
// none, and the keyboard is then read through ALSA as before. On JACK the ports are listed and
// read through the program's own client alone: RtMidi's JACK client takes no shutdown callback,
// and its thread ends the process when the server stops under it.
std::shared_ptr<JackClient> jack_with_ports() {
    QuietJack quiet;
    std::shared_ptr<JackClient> jack = JackClient::shared();
    if (jack == nullptr || jack->midiOutputPorts().empty())
        return nullptr;
    return jack;
}
#endif

} // namespace

struct MidiInput::Impl {
    std::unique_ptr<RtMidiIn> in; // null on JACK
#ifdef SORVENA_HAVE_JACK
    // On JACK the ports are listed and read through the program's own client. After its server
    // stopped it is closed; the next look for ports opens a client of the server that came back.
    std::shared_ptr<JackClient> jack;
    bool delivering = false;

    // The client to call, a new one when the last one's server stopped; null when none answers.
    JackClient* liveJack() {
        if (jack == nullptr || jack->closed() || jack->serverGone()) {
            QuietJack quiet;
            if (std::shared_ptr<JackClient> fresh = JackClient::shared()) {
                jack = std::move(fresh);
                jack->setDelivering(delivering);
            } else {
                return nullptr;
            }
        }
        return jack.get();
    }
#endif
    RtMidi::Api api = RtMidi::UNSPECIFIED; // set once at creation
    std::string open_name;
    std::int32_t open_index = -1;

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
        QuietJack quiet;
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

MidiInput::MidiInput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MidiInput::~MidiInput() = default;

std::unique_ptr<MidiInput> MidiInput::create() {
    install_jack_filter();
    auto impl = std::make_unique<Impl>();
#ifdef SORVENA_HAVE_JACK
    impl->jack = jack_with_ports();
    if (impl->jack != nullptr)
        return jack_input(std::move(impl));
#endif
    if (impl->in == nullptr)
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
#ifdef SORVENA_HAVE_JACK
            if (api == RtMidi::UNIX_JACK)
                return jack_input(std::move(impl));
#endif
            impl->in = try_create(api);
            if (impl->in != nullptr)
                break;
        }
    }
    if (impl->in == nullptr)
        return nullptr;
    impl->api = impl->in->getCurrentApi();
#ifdef SORVENA_HAVE_JACK
    if (impl->api == RtMidi::UNIX_JACK) {
        impl->in.reset();
        return jack_input(std::move(impl));
    }
#endif
    impl->in->setErrorCallback(&Impl::Remember, impl.get());
    return std::unique_ptr<MidiInput>(new MidiInput(std::move(impl)));
}

#ifdef SORVENA_HAVE_JACK
std::unique_ptr<MidiInput> MidiInput::jack_input(std::unique_ptr<Impl> impl) {
    // RtMidi's JACK client is never kept (see jack_with_ports): the program's own client reads
    // the keyboard, opened now or when a server first answers.
    impl->api = RtMidi::UNIX_JACK;
    if (impl->jack == nullptr) {
        QuietJack quiet;
        impl->jack = JackClient::shared();
    }
    return std::unique_ptr<MidiInput>(new MidiInput(std::move(impl)));
}
#endif

std::unique_ptr<MidiInput> MidiInput::createSibling() const {
    if (usesJack())
        return nullptr; // the port watcher looks through a client of its own there
    auto impl = std::make_unique<Impl>();
    impl->in = try_create(impl_->api);
    if (impl->in == nullptr)
        return nullptr;
    impl->api = impl->in->getCurrentApi();
    impl->in->setErrorCallback(&Impl::Remember, impl.get());
    return std::unique_ptr<MidiInput>(new MidiInput(std::move(impl)));
}

unsigned MidiInput::getPortCount() {
#ifdef SORVENA_HAVE_JACK
    if (usesJack()) {
        JackClient* jack = impl_->liveJack();
        return jack != nullptr ? static_cast<unsigned>(jack->midiOutputPorts().size()) : 0;
    }
#endif
    unsigned count = 0;
    std::string reason;
    // A warning here ("JACK server not running?") comes with a count of 0 and is no fault.
    if (!impl_->run([&] { count = impl_->in->getPortCount(); }, false, reason)) {
        impl_->reportError(reason);
        return 0;
    }
    return count;
}

bool MidiInput::getPortName(unsigned port, std::string& name) {
#ifdef SORVENA_HAVE_JACK
    if (usesJack()) {
        JackClient* jack = impl_->liveJack();
        const std::vector<std::string> names =
            jack != nullptr ? jack->midiOutputPorts() : std::vector<std::string>{};
        name = port < names.size() ? names[port] : std::string();
        return port < names.size();
    }
#endif
    std::string reason;
    if (!impl_->run([&] { name = impl_->in->getPortName(port); }, true, reason)) {
        impl_->reportError(reason);
        name.clear();
        return false;
    }
    return true;
}

std::vector<std::string> MidiInput::portNames() {
    std::vector<std::string> names;
    const unsigned count = getPortCount();
    for (unsigned k = 0; k < count; ++k) {
        std::string name;
        if (getPortName(k, name))
            names.push_back(std::move(name));
    }
    return names;
}

bool MidiInput::openPort(unsigned port, std::string& error) {
    std::string name;
#ifdef SORVENA_HAVE_JACK
    if (usesJack()) {
        QuietJack quiet;
        JackClient* jack = impl_->liveJack();
        if (jack == nullptr) {
            error = "serwer JACK nie odpowiada";
            return false;
        }
        if (!getPortName(port, name)) {
            error = "brak portu " + std::to_string(port);
            return false;
        }
        if (!jack->connect(name, error))
            return false;
        impl_->open_name = name;
        impl_->open_index = static_cast<std::int32_t>(port);
        return true;
    }
#endif
    if (!impl_->run([&] { name = impl_->in->getPortName(port); }, true, error) ||
        !impl_->run([&] { impl_->in->openPort(port, PORT_NAME); }, true, error))
        return false;
    impl_->open_name = name;
    impl_->open_index = static_cast<std::int32_t>(port);
    return true;
}

bool MidiInput::openPortNamed(const std::string& name, std::string& error) {
    const unsigned count = getPortCount();
    for (unsigned k = 0; k < count; ++k) {
        std::string candidate;
        if (getPortName(k, candidate) && candidate == name)
            return closePort(error) && openPort(k, error);
    }
    error = "brak portu " + name;
    return false;
}

bool MidiInput::closePort(std::string& error) {
#ifdef SORVENA_HAVE_JACK
    if (usesJack()) {
        QuietJack quiet;
        if (impl_->jack != nullptr)
            impl_->jack->disconnect(); // nothing once its server stopped
    } else
#endif
        if (!impl_->run([&] { impl_->in->closePort(); }, true, error))
        return false;
    impl_->open_name.clear();
    impl_->open_index = -1;
    return true;
}

bool MidiInput::usesJack() const {
    return impl_->api == RtMidi::UNIX_JACK;
}

const std::string& MidiInput::openPortName() const {
    return impl_->open_name;
}

std::int32_t MidiInput::openPortIndex() const {
    return impl_->open_index;
}

bool MidiInput::connectionLost() const {
#ifdef SORVENA_HAVE_JACK
    if (usesJack() && !impl_->open_name.empty()) {
        QuietJack quiet;
        // A connection to a server that stopped is gone with it, even if the new server's
        // keyboard has the same name.
        return impl_->jack == nullptr || impl_->jack->closed() || impl_->jack->serverGone() ||
               !impl_->jack->connectedTo(impl_->open_name);
    }
#endif
    return false;
}

bool MidiInput::setCallback(std::string& error) {
#ifdef SORVENA_HAVE_JACK
    if (usesJack()) {
        impl_->delivering = true;
        if (impl_->jack != nullptr)
            impl_->jack->setDelivering(true);
        return true;
    }
#endif
    return impl_->run([&] { impl_->in->setCallback(&MidiCallback, nullptr); }, true, error);
}

void MidiInput::cancelCallback() {
#ifdef SORVENA_HAVE_JACK
    if (usesJack()) {
        impl_->delivering = false;
        if (impl_->jack != nullptr)
            impl_->jack->setDelivering(false);
        return;
    }
#endif
    std::string ignored;
    impl_->run([&] { impl_->in->cancelCallback(); }, false, ignored);
}

std::unique_ptr<MidiInput> start_midi_input() {
    std::unique_ptr<MidiInput> input = MidiInput::create();
    if (input == nullptr) {
        std::cout << NO_MIDI_LINE;
        return nullptr;
    }
    std::string error;
    // Set before any port is open, so a port that the menu or the watcher opens later delivers.
    if (!input->setCallback(error))
        std::cerr << "Blad MIDI: " << error << std::endl;
    else if (input->getPortCount() > 0) {
        if (input->openPort(0, error)) {
            std::cout << "Polaczono z urzadzeniem: " << input->openPortName() << std::endl;
            return input;
        }
        // A port that fails on the way counts as no port; its reason is still worth a line.
        std::cerr << "Nie udalo sie polaczyc z portem MIDI 0: " << error << std::endl;
    }
    std::cout << NO_MIDI_LINE;
    return input;
}

MidiWatcherAccess midi_watcher_access(MidiInput& input, std::function<std::int32_t()> chosen_port) {
    MidiWatcherAccess access;
    access.open_name = [&input] { return input.openPortName(); };
    access.open_index = [&input] { return input.openPortIndex(); };
    access.open = [&input](const std::string& name, std::string& error) {
        return input.openPortNamed(name, error);
    };
    access.close = [&input](std::string& error) { return input.closePort(error); };
    access.connection_lost = [&input] { return input.connectionLost(); };
    access.chosen_port = std::move(chosen_port);
#ifdef SORVENA_HAVE_JACK
    if (input.usesJack()) {
        auto look = std::make_shared<JackPortLook>();
        attach_port_lister(access, [look] {
            QuietJack quiet;
            return (*look)();
        });
        return access;
    }
#endif
    // The sibling is made on the lister's thread at its first look, which may take a while when
    // it connects to a sound server, and used only there.
    auto sibling = std::make_shared<std::unique_ptr<MidiInput>>();
    bool tried = false;
    attach_port_lister(access, [&input, sibling, tried]() mutable {
        QuietJack quiet;
        if (!tried) {
            tried = true;
            *sibling = input.createSibling();
        }
        return *sibling != nullptr ? (*sibling)->portNames() : std::vector<std::string>{};
    });
    return access;
}
