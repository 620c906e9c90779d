// The MIDI keyboard read on JACK's thread: sounded there at its frame, followed by the main thread
// from the queue, dated when it was played, and never lost to a full queue.
#include "live/audio_callback.hpp"
#include "live/jack_midi.hpp"
#include "live/midi_callback.hpp"
#include "live/note_state.hpp"
#include "live/spsc_queue.hpp"
#include "menu/menu.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A period's MIDI events, each at its frame, and the reader LivePeriod::run takes for them.
using Events = std::vector<std::pair<std::uint32_t, Bytes>>;
auto reader(const Events& events) {
    return [&events](std::uint32_t k, std::uint32_t& frame, const std::uint8_t*& data,
                     std::size_t& size) {
        frame = events[k].first;
        data = events[k].second.data();
        size = events[k].second.size();
        return true;
    };
}

void play(Bytes message) {
    play_midi_message(message.data(), message.size());
}

std::set<int> lit() {
    NotesLock lock(notes_mutex);
    return current_notes;
}

std::set<int> sine_notes() {
    NotesLock lock(notes_mutex);
    return sine_notes_locked();
}

class JackMidiTest : public RecorderFixture {
protected:
    void TearDown() override {
        apply_queued_midi_messages(); // nothing left for the next test
        RecorderFixture::TearDown();
    }
};

} // namespace

TEST(SpscQueueTest, KeepsOrderAndRefusesWhenFull) {
    SpscQueue<int, 4> queue;
    int value = 0;
    EXPECT_FALSE(queue.pop(value));
    EXPECT_TRUE(queue.push(1));
    EXPECT_TRUE(queue.push(2));
    EXPECT_TRUE(queue.push(3));
    EXPECT_FALSE(queue.push(4)) << "holds N - 1";
    ASSERT_TRUE(queue.pop(value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(queue.push(4)); // round the ring
    for (int expected : {2, 3, 4}) {
        ASSERT_TRUE(queue.pop(value));
        EXPECT_EQ(value, expected);
    }
    EXPECT_FALSE(queue.pop(value));
}

// A producer thread and a consumer thread: every value arrives, once, in order.
TEST(SpscQueueTest, TwoThreadsLoseNothing) {
    constexpr int COUNT = 200'000;
    SpscQueue<int, 64> queue;
    std::thread producer([&] {
        for (int k = 0; k < COUNT;)
            if (queue.push(k))
                ++k;
    });
    int expected = 0;
    while (expected < COUNT) {
        int value = -1;
        if (!queue.pop(value))
            continue;
        ASSERT_EQ(value, expected);
        ++expected;
    }
    producer.join();
}

// The sound follows the message at once; the lit keys and the sine's other notes follow the
// main thread's next frame.
TEST_F(JackMidiTest, SoundsAtOnceAndLightsAtTheNextFrame) {
    press_note(48, 90);
    play({0x90, 60, 100});
    EXPECT_EQ(sine_notes(), (std::set<int>{48, 60}));
    EXPECT_EQ(lit(), (std::set<int>{48})) << "the main thread has not looked yet";
    EXPECT_EQ(apply_queued_midi_messages(), 1u);
    EXPECT_EQ(lit(), (std::set<int>{48, 60}));

    play({0x80, 60, 0});
    EXPECT_EQ(sine_notes(), (std::set<int>{48})) << "the note-off silences the sine at once";
    EXPECT_EQ(lit(), (std::set<int>{48, 60}));
    apply_queued_midi_messages();
    EXPECT_EQ(lit(), (std::set<int>{48}));
    release_note(48);
    EXPECT_TRUE(sine_notes().empty());
}

// A note is recorded at the time it was played, however late the frame that applies it.
TEST_F(JackMidiTest, RecordsEachNoteAtTheTimeItWasPlayed) {
    at(990);
    play({0x90, 55, 80}); // before the recording starts
    at(1000);
    {
        NotesLock lock(notes_mutex);
        current_state = RECORDING;
        recording_start_time = 1000;
    }
    at(1010);
    play({0x90, 60, 100});
    at(1025);
    play({0x80, 60, 64});
    at(1040);
    press_note(64, 90); // the computer key, recorded when it is pressed
    at(1050);
    apply_queued_midi_messages();
    at(1060);
    play({0x90, 67, 70});
    at(1075);
    apply_queued_midi_messages();
    NotesLock lock(notes_mutex);
    const std::vector<RecordedNote> expected = {
        {40, 64, 90, true},  // pressed at 1040, recorded before the queue was applied
        {40, 55, 80, true},  // played before the start, at 0, but after the note recorded last
        {40, 60, 100, true}, // played at 1010, likewise
        {40, 60, 64, false}, {60, 67, 70, true}, // played at 1060, applied at 1075
    };
    EXPECT_EQ(recorded_sequence, expected);
}

// More messages between two frames than the queue holds: the lit keys end up as the keys that
// sound, none lit for a key let go.
TEST_F(JackMidiTest, AFullQueueIsMadeUpForFromWhatSounds) {
    for (int round = 0; round < 300; ++round)
        for (std::uint8_t note = 40; note < 50; ++note) {
            play({0x90, note, 100});
            play({0x80, note, 0});
        }
    play({0x90, 72, 100});
    play({0x91, 74, 100});
    apply_queued_midi_messages();
    EXPECT_EQ(lit(), (std::set<int>{72, 74}));
    play({0x80, 72, 0});
    play({0x81, 74, 0});
    apply_queued_midi_messages();
    EXPECT_TRUE(lit().empty());
}

// A keyboard pulled out with keys down: what it sounds ends, queued messages included.
TEST_F(JackMidiTest, AKeyboardThatIsGoneLeavesNothingSounding) {
    press_note(48, 90);
    play({0x90, 60, 100});
    play({0x93, 64, 100});
    release_lost_midi_keyboard();
    EXPECT_EQ(lit(), (std::set<int>{48}));
    EXPECT_EQ(sine_notes(), (std::set<int>{48}));
    release_note(48);
}

// One period through the JACK wrapper's own code: each message sounds from its frame in the sine
// (the left and right sides alike), and the frame after the period lights its keys.
TEST_F(JackMidiTest, APeriodSoundsEachMessageFromItsFrame) {
    constexpr std::uint32_t PERIOD = 256;
    ApplicationMenu menu({}, nullptr, {});
    menu.use_sinusoid = true;
    {
        NotesLock lock(notes_mutex);
        global_menu_ptr = &menu;
    }
    LivePeriod period;
    std::vector<float> left(PERIOD);
    std::vector<float> right(PERIOD);
    for (std::uint32_t offset : {0u, 1u, 100u, PERIOD - 1}) {
        SCOPED_TRACE(offset);
        set_audio_phase(1000.0);
        // A note-on at the offset, sent as running status after a note-on of velocity 0.
        const Events events = {{0, {0x90, 50, 0}}, {offset, {69, 127}}};
        period.run(left.data(), right.data(), PERIOD, 2, reader(events), true, true, true);
        const auto first =
            std::find_if(left.begin(), left.end(), [](float v) { return v != 0.0f; });
        EXPECT_EQ(first - left.begin(), offset);
        EXPECT_EQ(left, right);
        apply_queued_midi_messages();
        EXPECT_EQ(lit(), (std::set<int>{69}));

        const Events off = {{0, {0x90, 69, 0}}};
        period.run(left.data(), right.data(), PERIOD, 1, reader(off), true, true, true);
        EXPECT_EQ(std::count(left.begin(), left.end(), 0.0f), PERIOD);
        apply_queued_midi_messages();
        EXPECT_TRUE(lit().empty());
    }
    NotesLock lock(notes_mutex);
    global_menu_ptr = nullptr;
}
