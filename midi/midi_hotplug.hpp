// MidiPortWatcher: a MIDI keyboard plugged in at any time is connected, one that is pulled leaves
// nothing sounding, and the one the menu chose is connected again by its name when it returns.
// poll runs on the main thread; MidiPortLister looks at the port names on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// What the watcher needs of the MIDI system. None of the functions may throw.
struct MidiWatcherAccess {
    // Asks for a fresh list of the system's input port names; never waits.
    std::function<void()> request_names;
    // The list of the latest look finished since the last call, if any; never waits.
    std::function<std::optional<std::vector<std::string>>()> take_names;
    // The program's input: the open port's name and position in the list ("" and -1 when none),
    // opening the port of a name (the open one is closed first) and closing; false and the
    // reason when the library fails.
    std::function<std::string()> open_name;
    std::function<std::int32_t()> open_index;
    std::function<bool(const std::string& name, std::string& error)> open;
    std::function<bool(std::string& error)> close;
    // Whether the open port's connection is gone though its name is still listed; may be empty
    // (never lost). Never waits.
    std::function<bool()> connection_lost;
    // The port the menu opened last (its position in the list then), -1 before any.
    std::function<std::int32_t()> chosen_port;
};

class MidiPortWatcher {
public:
    // Looks this often, and only then notices a port that came or went.
    static constexpr std::uint64_t LOOK_INTERVAL_MS = 1000;

    // Lines go to `out`: "Polaczono z urzadzeniem: NAME" and "Odlaczono urzadzenie MIDI: NAME".
    MidiPortWatcher(MidiWatcherAccess access, std::ostream& out);

    // Once a frame. Asks for a look every LOOK_INTERVAL_MS; when one has come in: a port that is
    // gone, or whose connection is gone, is closed and every note it held released
    // (release_lost_midi_keyboard); without an open
    // port, the port the menu chose is opened when it is there, and without such a choice the
    // port last connected, or else the first port that was not there at the previous look.
    void poll(std::uint64_t now_ms);

    // Also told every line written, and whether it says a keyboard is now connected (the window
    // shows it); main thread.
    void setListener(std::function<void(const std::string& line, bool connected)> listener) {
        listener_ = std::move(listener);
    }

    // The name to connect to again: the menu's choice, empty when there is none.
    const std::string& preferredName() const { return preferred_; }

private:
    void noticeMenuChoice();
    void connect(const std::vector<std::string>& names);
    void say(const std::string& line, bool connected);

    MidiWatcherAccess access_;
    std::ostream& out_;
    std::function<void(const std::string&, bool)> listener_;
    std::optional<std::uint64_t> next_look_ms_;
    std::int32_t last_chosen_ = -1;
    std::string preferred_;
    std::string last_connected_;
    std::string failed_; // reported once until it opens or goes
    std::vector<std::string> previous_names_;
};

// Two names of one port: equal, or equal but for ALSA's client and port numbers at the end
// ("Keyboard:Keyboard MIDI 1 24:0"), which change when a device is plugged in again.
bool same_midi_port(const std::string& a, const std::string& b);

// Runs `look` on a thread of its own whenever asked, and keeps its latest answer under its own
// mutex. A look of the MIDI library may take milliseconds (and longer when it connects to a sound
// server), so the frame loop never runs one itself. `look` runs only on that thread.
class MidiPortLister {
public:
    explicit MidiPortLister(std::function<std::vector<std::string>()> look);
    ~MidiPortLister(); // waits for a look in progress
    MidiPortLister(const MidiPortLister&) = delete;
    MidiPortLister& operator=(const MidiPortLister&) = delete;

    void request();
    std::optional<std::vector<std::string>> take();
    // For tests: waits until a look has finished and takes it.
    std::vector<std::string> waitAndTake();

private:
    void run();

    std::function<std::vector<std::string>()> look_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool requested_ = false;
    bool stopping_ = false;
    std::optional<std::vector<std::string>> result_;
    std::thread thread_;
};

// request_names and take_names over a lister of its own that runs `look`.
void attach_port_lister(MidiWatcherAccess& access, std::function<std::vector<std::string>()> look);
