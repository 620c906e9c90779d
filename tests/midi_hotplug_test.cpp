/*
 * Drives MidiPortWatcher with a hand-moved set of ports and a clock passed in as milliseconds, so
 * no device or waiting is needed. A test changes FakeMidi, polls over a span of time and checks
 * the lines printed, the port left open and the notes still held. Messages go through
 * MidiCallback, so the held notes and the recording are state shared with the rest of the program.
 * The last two tests take the port name comparison and the threaded lister by themselves.
 */
#include "midi/midi_hotplug.hpp"

#include "live/midi_callback.hpp"
#include "live/note_state.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <utility>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The system's ports and the program's input, moved by hand. A look answers at once.
struct FakeMidi {
    std::vector<std::string> ports;
    // Set by a request and cleared when the names are taken, so one request gives one answer.
    bool look_asked = false;
    int looks = 0;
    std::string open_name;
    std::int32_t open_index = -1;
    std::int32_t chosen = -1;
    std::vector<std::string> open_failures; // names that fail to open
    int closes = 0;
    bool connection_lost = false; // the open port's connection, as JACK drops it

    // The callbacks hold a pointer to this object, which therefore has to stay in place and
    // outlive the watcher.
    MidiWatcherAccess access() {
        MidiWatcherAccess a;
        a.request_names = [this] { look_asked = true; };
        a.take_names = [this]() -> std::optional<std::vector<std::string>> {
            if (!look_asked)
                return std::nullopt;
            look_asked = false;
            ++looks;
            return ports;
        };
        a.open_name = [this] { return open_name; };
        a.open_index = [this] { return open_index; };
        a.open = [this](const std::string& name, std::string& error) {
            const auto it = std::find(ports.begin(), ports.end(), name);
            if (it == ports.end() || std::count(open_failures.begin(), open_failures.end(), name)) {
                error = "odmowa";
                return false;
            }
            open_name = name;
            open_index = static_cast<std::int32_t>(it - ports.begin());
            connection_lost = false;
            return true;
        };
        a.close = [this](std::string&) {
            ++closes;
            open_name.clear();
            open_index = -1;
            return true;
        };
        a.chosen_port = [this] { return chosen; };
        // Counts only while a port is open, so after a close the watcher sees no lost connection.
        a.connection_lost = [this] { return !open_name.empty() && connection_lost; };
        return a;
    }

    // What the menu does when the user picks a port.
    void menuPicks(std::int32_t index) {
        // The index must be that of a listed port. The watcher is not told: it has to notice the
        // change when it next polls.
        open_name = ports[static_cast<std::size_t>(index)];
        open_index = index;
        chosen = index;
    }
};

void send(std::vector<unsigned char> message) {
    MidiCallback(0.0, &message, nullptr);
}

class MidiPortWatcherTest : public RecorderFixture {
protected:
    // Polls every frame from `from` to `to` milliseconds and returns the lines printed.
    std::string run(std::uint64_t from, std::uint64_t to) {
        out.str("");
        // A frame is 16 ms. The end is polled only if it lies on that grid from the start.
        for (std::uint64_t now = from; now <= to; now += 16)
            watcher.poll(now);
        return out.str();
    }

    FakeMidi midi;
    std::ostringstream out;
    // Comes last because it is built from the two members above and uses them as long as it polls.
    MidiPortWatcher watcher{midi.access(), out};
};

} // namespace

TEST_F(MidiPortWatcherTest, AKeyboardPluggedInLaterIsConnectedAtTheNextLook) {
    EXPECT_EQ(run(0, 2000), "");
    const int looks = midi.looks;
    EXPECT_GE(looks, 2);
    EXPECT_LE(looks, 3); // about once a second, not every frame

    midi.ports = {"SorvenaTestKeyboard:keys"};
    watcher.poll(2000); // the next look is due at 2008
    EXPECT_EQ(midi.open_name, "");
    EXPECT_EQ(run(2016, 3200), "Polaczono z urzadzeniem: SorvenaTestKeyboard:keys\n");
    EXPECT_EQ(midi.open_name, "SorvenaTestKeyboard:keys");
    EXPECT_EQ(run(3200, 6000), ""); // connected once
}

TEST_F(MidiPortWatcherTest, APulledKeyboardReleasesItsNotesAndIsConnectedAgainByName) {
    midi.ports = {"Thru:out", "Piano:midi"};
    midi.open_name = "Piano:midi"; // as start-up opened it
    midi.open_index = 1;
    // Lets the watcher see both ports while the piano is open, so Thru:out counts as an old port
    // later.
    run(0, 1000);

    current_state = RECORDING;
    press_note(48, 90); // the computer keyboard's note stays
    at(100);
    send({0x90, 60, 100});
    // On a second channel, since the release has to reach beyond the first one.
    send({0x91, 64, 100});
    // Controller 64 is the sustain pedal, pressed here. The notes are released in spite of it, as
    // the recording below shows.
    send({0xB0, 64, 127});
    text_needs_update = false;

    midi.ports = {"Thru:out"};
    at(500);
    EXPECT_EQ(run(1100, 2100), "Odlaczono urzadzenie MIDI: Piano:midi\n");
    EXPECT_EQ(midi.closes, 1);
    EXPECT_EQ(midi.open_name, "");
    EXPECT_EQ(current_notes, (std::set<int>{48}));
    EXPECT_TRUE(text_needs_update);
    // The two note-offs carry the time 500 and velocity 0. Note 48 gets none, because it came from
    // the computer keyboard.
    const std::vector<RecordedNote> expected = {{0, 48, 90, true},
                                                {100, 60, 100, true},
                                                {100, 64, 100, true},
                                                {500, 60, 0, false},
                                                {500, 64, 0, false}};
    EXPECT_EQ(recorded_sequence, expected);
    // The port that was there all along is not taken instead.
    EXPECT_EQ(run(2100, 4000), "");
    EXPECT_EQ(midi.open_name, "");

    // Back, behind a port that is new as well: the keyboard that was pulled is the one taken.
    midi.ports = {"Thru:out", "Other:out", "Piano:midi"};
    EXPECT_EQ(run(4000, 5100), "Polaczono z urzadzeniem: Piano:midi\n");
    EXPECT_EQ(midi.open_name, "Piano:midi");
    send({0x90, 62, 100});
    EXPECT_EQ(current_notes, (std::set<int>{48, 62}));
}

// Pulled and plugged in again between two looks: the name is listed as before, but the
// connection is gone. Its notes are released and it is connected again.
TEST_F(MidiPortWatcherTest, AKeyboardPluggedInAgainBetweenTwoLooksIsLetGoAndConnectedAgain) {
    midi.ports = {"Thru:out", "Piano:midi"};
    run(0, 1100);
    midi.menuPicks(1);
    run(1100, 2200);
    ASSERT_EQ(midi.open_name, "Piano:midi");
    press_note(48, 90);
    send({0x90, 60, 100});
    send({0x93, 64, 100});
    ASSERT_EQ(current_notes, (std::set<int>{48, 60, 64}));

    // The list of ports stays the same, so the flag is the only sign of the loss.
    midi.connection_lost = true;
    EXPECT_EQ(run(2200, 3300),
              "Odlaczono urzadzenie MIDI: Piano:midi\nPolaczono z urzadzeniem: Piano:midi\n");
    EXPECT_EQ(midi.closes, 1);
    EXPECT_EQ(midi.open_name, "Piano:midi");
    EXPECT_EQ(current_notes, (std::set<int>{48}));
    // Connected once: the connection stands again.
    EXPECT_EQ(run(3300, 6000), "");
    send({0x90, 62, 100});
    EXPECT_EQ(current_notes, (std::set<int>{48, 62}));
}

// The window is told each line too, and whether a keyboard is now connected.
TEST_F(MidiPortWatcherTest, TheListenerHearsEveryLine) {
    std::vector<std::pair<std::string, bool>> heard;
    watcher.setListener(
        [&heard](const std::string& line, bool connected) { heard.emplace_back(line, connected); });
    midi.ports = {"Piano:midi"};
    run(0, 1100);
    midi.ports = {};
    run(1100, 2200);
    // The listener gets the line without the newline that the stream has.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Polaczono z urzadzeniem: Piano:midi", true},
        {"Odlaczono urzadzenie MIDI: Piano:midi", false}};
    EXPECT_EQ(heard, expected);
}

TEST_F(MidiPortWatcherTest, WithoutAChoiceANewKeyboardTakesThePlaceOfAPulledOne) {
    midi.ports = {"A:out"};
    run(0, 1000);
    EXPECT_EQ(midi.open_name, "A:out");
    // Nothing was picked in the menu, so the watcher is not tied to A:out and takes the next port
    // that appears.
    midi.ports = {};
    run(1000, 2000);
    midi.ports = {"B:out"};
    EXPECT_EQ(run(2000, 3100), "Polaczono z urzadzeniem: B:out\n");
}

TEST_F(MidiPortWatcherTest, TheMenusChoiceIsTheOnlyPortConnectedAgain) {
    midi.ports = {"A:out", "B:out"};
    midi.open_name = "A:out";
    midi.open_index = 0;
    run(0, 1000);
    midi.menuPicks(1);
    // The watcher learns of the menu's choice by polling, so the name is remembered only after
    // this.
    run(1000, 1100);
    EXPECT_EQ(watcher.preferredName(), "B:out");

    midi.ports = {"A:out"};
    EXPECT_EQ(run(1100, 2200), "Odlaczono urzadzenie MIDI: B:out\n");
    midi.ports = {"A:out", "C:out"}; // a new keyboard does not take the chosen one's place
    EXPECT_EQ(run(2200, 4000), "");
    EXPECT_EQ(midi.open_name, "");

    midi.ports = {"B:out", "A:out", "C:out"};
    EXPECT_EQ(run(4000, 5100), "Polaczono z urzadzeniem: B:out\n");
    // The index has moved from 1 to 0, so the port was found by name and the index follows the new
    // list.
    EXPECT_EQ(midi.open_index, 0);
}

TEST_F(MidiPortWatcherTest, AChoiceThatCouldNotBeOpenedNamesNoPort) {
    midi.chosen = 3; // read from the configuration; the port is not there
    run(0, 1000);
    EXPECT_EQ(watcher.preferredName(), "");
    midi.ports = {"A:out"};
    EXPECT_EQ(run(1000, 2100), "Polaczono z urzadzeniem: A:out\n");
}

TEST_F(MidiPortWatcherTest, APortThatFailsToOpenIsReportedOnceAndTriedAgain) {
    midi.ports = {"A:out"};
    midi.open_failures = {"A:out"};
    // Three seconds cover several looks, but the line comes once. The connection made after the
    // failure is cleared shows that trying went on all the same.
    EXPECT_EQ(run(0, 3000), "Nie udalo sie polaczyc z urzadzeniem MIDI A:out: odmowa\n");
    midi.open_failures.clear();
    EXPECT_EQ(run(3000, 4100), "Polaczono z urzadzeniem: A:out\n");
}

TEST_F(MidiPortWatcherTest, AnAlsaPortComesBackUnderNewNumbers) {
    midi.ports = {"Keyboard:Keyboard MIDI 1 24:0"};
    run(0, 1000);
    midi.menuPicks(0);
    midi.ports = {};
    run(1000, 2100);
    midi.ports = {"Keyboard:Keyboard MIDI 1 28:0"};
    // ALSA gave the device another client number, 28 for 24. The port matches the remembered name
    // apart from the numbers and is opened under its new one.
    EXPECT_EQ(run(2100, 3200), "Polaczono z urzadzeniem: Keyboard:Keyboard MIDI 1 28:0\n");
}

TEST(SameMidiPortTest, OnlyAlsasNumbersMayDiffer) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Only a trailing pair of numbers is set aside: 24:0 may change or be absent, but MIDI 1 and
    // MIDI 2 stay apart, and 1:x is no such pair, so those names are compared whole.
    for (const Case c : {
             Case{"SorvenaTestKeyboard:keys", "SorvenaTestKeyboard:keys", true},
             Case{"K:K MIDI 1 24:0", "K:K MIDI 1 28:0", true},
             Case{"K:K MIDI 1 24:0", "K:K MIDI 2 24:0", false},
             Case{"K:K MIDI 1 24:0", "K:K MIDI 1", true},
             Case{"a:b 1:x", "a:b 2:x", false},
             Case{"a:b", "a:c", false},
             Case{"", "", true},
             Case{"", "x", false},
         }) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(same_midi_port(c.a, c.b), c.same);
        EXPECT_EQ(same_midi_port(c.b, c.a), c.same);
    }
}

TEST(MidiPortListerTest, LooksOnItsOwnThreadWhenAsked) {
    std::thread::id looked_on;
    int looks = 0;
    // The lambda runs on the lister's thread and writes the two locals above, which are declared
    // first so that they outlive the lister. The test reads looked_on only after waitAndTake has
    // returned.
    MidiPortLister lister([&] {
        looked_on = std::this_thread::get_id();
        ++looks;
        return std::vector<std::string>{"P:" + std::to_string(looks)};
    });
    EXPECT_EQ(lister.take(), std::nullopt);
    lister.request();
    EXPECT_EQ(lister.waitAndTake(), std::vector<std::string>{"P:1"});
    EXPECT_NE(looked_on, std::this_thread::get_id());
    EXPECT_EQ(lister.take(), std::nullopt); // taken once
    lister.request();
    // The second answer is P:2, so each request led to one look and taking an answer caused none.
    EXPECT_EQ(lister.waitAndTake(), std::vector<std::string>{"P:2"});
}
