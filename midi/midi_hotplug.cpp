// MIDI keyboards plugged in and pulled while the program runs.
#include "midi/midi_hotplug.hpp"

#include "live/midi_callback.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

namespace {

// The name without ALSA's " CLIENT:PORT" numbers at its end.
std::string without_alsa_numbers(const std::string& name) {
    const std::size_t space = name.rfind(' ');
    if (space == std::string::npos)
        return name;
    const std::string tail = name.substr(space + 1);
    const std::size_t colon = tail.find(':');
    const auto digits = [](const std::string& s) {
        return !s.empty() &&
               std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    if (colon == std::string::npos || !digits(tail.substr(0, colon)) ||
        !digits(tail.substr(colon + 1)))
        return name;
    return name.substr(0, space);
}

const std::string* find_port(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& candidate : names)
        if (same_midi_port(candidate, name))
            return &candidate;
    return nullptr;
}

} // namespace

bool same_midi_port(const std::string& a, const std::string& b) {
    return a == b || (!a.empty() && without_alsa_numbers(a) == without_alsa_numbers(b));
}

MidiPortWatcher::MidiPortWatcher(MidiWatcherAccess access, std::ostream& out)
    : access_(std::move(access)), out_(out) {}

void MidiPortWatcher::say(const std::string& line, bool connected) {
    out_ << line << std::endl;
    if (listener_)
        listener_(line, connected);
}

void MidiPortWatcher::noticeMenuChoice() {
    const std::int32_t chosen = access_.chosen_port();
    if (chosen == last_chosen_)
        return;
    last_chosen_ = chosen;
    // The menu moves its choice only when the port opened, so the open port is the one chosen;
    // a choice read from the configuration that could not be opened names nothing.
    if (chosen >= 0 && access_.open_index() == chosen) {
        preferred_ = access_.open_name();
        last_connected_ = preferred_;
    }
}

void MidiPortWatcher::poll(std::uint64_t now_ms) {
    noticeMenuChoice();
    if (!next_look_ms_ || now_ms >= *next_look_ms_) {
        access_.request_names();
        next_look_ms_ = now_ms + LOOK_INTERVAL_MS;
    }
    std::optional<std::vector<std::string>> names = access_.take_names();
    if (!names)
        return;

    const std::string open = access_.open_name();
    if (!open.empty()) {
        // A keyboard pulled and plugged in again between two looks is listed as before, but
        // JACK dropped its connection: it is let go and connected again like one that went.
        const bool lost = access_.connection_lost && access_.connection_lost();
        if (find_port(*names, open) != nullptr && !lost) {
            last_connected_ = open;
        } else {
            // Closed first, so no message of it can arrive after its notes are released.
            std::string error;
            access_.close(error);
            release_lost_midi_keyboard();
            say("Odlaczono urzadzenie MIDI: " + open, false);
            last_connected_ = open;
        }
    }
    if (access_.open_name().empty())
        connect(*names);
    if (!failed_.empty() && find_port(*names, failed_) == nullptr)
        failed_.clear();
    previous_names_ = std::move(*names);
}

void MidiPortWatcher::connect(const std::vector<std::string>& names) {
    const std::string* target = nullptr;
    if (!preferred_.empty()) {
        // The user's choice only: another keyboard plugged in meanwhile does not take its place.
        target = find_port(names, preferred_);
    } else {
        if (!last_connected_.empty())
            target = find_port(names, last_connected_);
        if (target == nullptr && !failed_.empty())
            target = find_port(names, failed_); // tried again at every look
        for (std::size_t k = 0; target == nullptr && k < names.size(); ++k)
            if (find_port(previous_names_, names[k]) == nullptr)
                target = &names[k];
    }
    if (target == nullptr)
        return;
    std::string error;
    if (access_.open(*target, error)) {
        say("Polaczono z urzadzeniem: " + *target, true);
        last_connected_ = *target;
        if (!preferred_.empty())
            preferred_ = *target; // ALSA's numbers may have changed
        failed_.clear();
    } else if (failed_ != *target) {
        say("Nie udalo sie polaczyc z urzadzeniem MIDI " + *target + ": " + error, false);
        failed_ = *target;
    }
}

MidiPortLister::MidiPortLister(std::function<std::vector<std::string>()> look)
    : look_(std::move(look)), thread_([this] { run(); }) {}

MidiPortLister::~MidiPortLister() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void MidiPortLister::request() {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    changed_.notify_all();
}

std::optional<std::vector<std::string>> MidiPortLister::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(result_, std::nullopt);
}

std::vector<std::string> MidiPortLister::waitAndTake() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return result_.has_value(); });
    return *std::exchange(result_, std::nullopt);
}

void MidiPortLister::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return requested_ || stopping_; });
        if (stopping_)
            return;
        requested_ = false;
        lock.unlock();
        std::vector<std::string> names;
        try {
            names = look_();
        } catch (...) {
            names.clear();
        }
        lock.lock();
        result_ = std::move(names);
        changed_.notify_all();
    }
}

void attach_port_lister(MidiWatcherAccess& access, std::function<std::vector<std::string>()> look) {
    auto lister = std::make_shared<MidiPortLister>(std::move(look));
    access.request_names = [lister] { lister->request(); };
    access.take_names = [lister] { return lister->take(); };
}
