#include "app/note_state.hpp"
#include "audio/soundfont.hpp"
#include "midi/midi_callback.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::uint64_t fake_now = 0;
std::uint64_t fake_clock() {
    return fake_now;
}

void send(Bytes message) {
    MidiCallback(0.0, &message, nullptr);
}

void send_at(std::uint64_t now, Bytes message) {
    fake_now = now;
    send(std::move(message));
}

class MidiCallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder_clock = fake_clock;
        fake_now = 0;
        reset_notes_and_recorder();
    }
    void TearDown() override {
        global_synth = nullptr;
        current_state = IDLE;
    }
};

} // namespace

TEST_F(MidiCallbackTest, OtherMessagesChangeNothing) {
    const std::vector<Bytes> ignored = {
        {},
        {0x90},
        {0x90, 60},          // a note-on cut short
        {0x80, 60},          // a note-off cut short
        {0xC0, 5},           // program change
        {0xD0, 60},          // channel pressure
        {0xB0, 60, 0},       // control change
        {0xE0, 60, 64},      // pitch bend
        {0xA0, 60, 0},       // polyphonic aftertouch
        {0xAF, 60, 100},     // the same on channel 16
        {0xF0, 60, 0, 0xF7}, // system exclusive
        {0xF2, 60, 0},       // song position
        {0xF8},              // clock
        {0x3C, 60, 100},     // a data byte where the status belongs
        {0x90, 0xBC, 100},   // a note byte above 127 (60 with bit 7 set)
        {0x90, 62, 0x80},    // a velocity byte above 127
        {0x80, 0xBC, 0},     // a note-off of a note above 127
    };
    // While recording nothing may be recorded; during playback nothing may pause the player.
    for (int state : {RECORDING, PLAYING}) {
        for (const Bytes& message : ignored) {
            SCOPED_TRACE(::testing::Message()
                         << "state " << state << ", " << message.size() << " bytes, status "
                         << (message.empty() ? -1 : int(message[0])));
            current_state = state;
            current_notes = {60};
            text_needs_update = false;
            send(message);
            EXPECT_EQ(current_notes, (std::set<int>{60}));
            EXPECT_FALSE(text_needs_update);
            EXPECT_TRUE(recorded_sequence.empty());
            EXPECT_EQ(current_state.load(), state);
        }
    }
    MidiCallback(0.0, nullptr, nullptr);
    EXPECT_FALSE(text_needs_update);
}

TEST_F(MidiCallbackTest, NotesOnEveryChannelSoundAndStop) {
    struct Case {
        unsigned char channel;
        bool off_as_zero_velocity_note_on;
    };
    for (const Case c :
         {Case{0, false}, Case{9, false}, Case{15, false}, Case{0, true}, Case{9, true}}) {
        SCOPED_TRACE(::testing::Message() << "channel " << int(c.channel) + 1
                                          << (c.off_as_zero_velocity_note_on ? ", 9n vel 0" : ""));
        current_notes.clear();
        text_needs_update = false;
        send({static_cast<unsigned char>(0x90 | c.channel), 64, 100});
        send({static_cast<unsigned char>(0x90 | c.channel), 67, 1});
        EXPECT_EQ(current_notes, (std::set<int>{64, 67}));
        EXPECT_TRUE(text_needs_update);

        text_needs_update = false;
        const unsigned char off_status = c.off_as_zero_velocity_note_on ? 0x90 : 0x80;
        send({static_cast<unsigned char>(off_status | c.channel), 64, 0});
        EXPECT_EQ(current_notes, (std::set<int>{67}));
        EXPECT_TRUE(text_needs_update);
    }
}

TEST_F(MidiCallbackTest, RecordingKeepsTheReleaseVelocity) {
    current_state = RECORDING;
    recording_start_time = 1000;
    send_at(1010, {0x90, 60, 100});
    send_at(1020, {0x80, 60, 64}); // note-off with release velocity 64
    send_at(1030, {0x93, 62, 90});
    send_at(1045, {0x93, 62, 0}); // note-on with velocity 0

    const std::vector<RecordedNote> expected = {
        {10, 60, 100, true}, {20, 60, 64, false}, {30, 62, 90, true}, {45, 62, 0, false}};
    EXPECT_EQ(recorded_sequence, expected);
    EXPECT_EQ(current_state.load(), RECORDING);
}

TEST_F(MidiCallbackTest, EachNoteMessageTogglesTheLoopingPlayer) {
    recorded_sequence = {{0, 48, 100, true}, {5000, 48, 0, false}};
    current_state = PLAYING_LOOP;
    playback_start_time = 50;

    struct Step {
        std::uint64_t now;
        Bytes message;
        int state_after;
    };
    const Step chord[] = {
        {100, {0x90, 57, 100}, PLAYBACK_PAUSED}, {110, {0x90, 60, 100}, PLAYING_LOOP},
        {120, {0x90, 63, 100}, PLAYBACK_PAUSED}, {300, {0x80, 57, 0}, PLAYING_LOOP},
        {310, {0x80, 60, 0}, PLAYBACK_PAUSED},   {330, {0x90, 63, 0}, PLAYING_LOOP},
    };
    for (const Step& step : chord) {
        SCOPED_TRACE(step.now);
        send_at(step.now, step.message);
        EXPECT_EQ(current_state.load(), step.state_after);
        if (step.now == 120) {
            EXPECT_EQ(current_notes, (std::set<int>{57, 60, 63})); // the chord still sounds
        }
    }
    EXPECT_TRUE(current_notes.empty());
    // Paused from 100 to 110, from 120 to 300 and from 310 to 330.
    EXPECT_EQ(playback_paused_time.load(), 10u + 180u + 20u);
    EXPECT_EQ(paused_from_state.load(), PLAYING_LOOP);
    EXPECT_EQ(recorded_sequence.size(), 2u); // notes during playback are never recorded
}

TEST_F(MidiCallbackTest, AHeldKeyHoldsThePlayerClock) {
    recorded_sequence = {{0, 48, 100, true}, {10000, 48, 0, false}};
    current_state = PLAYING;
    playback_start_time = 0;

    send_at(1000, {0x90, 60, 100});
    EXPECT_EQ(format_status_line(recorder_status(1000)), "- Odtwarzanie (pauza): 00:09.000");
    EXPECT_EQ(format_status_line(recorder_status(4000)), "- Odtwarzanie (pauza): 00:09.000");

    send_at(4000, {0x80, 60, 40});
    EXPECT_EQ(current_state.load(), PLAYING);
    EXPECT_EQ(format_status_line(recorder_status(4500)), "- Odtwarzanie: 00:08.500");
}

TEST_F(MidiCallbackTest, DrivesALoadedSynthesizer) {
    SoundFontSynth synth;
    ASSERT_TRUE(synth.load("/usr/share/sounds/sf2/TimGM6mb.sf2", 44100));
    global_synth = &synth;

    EXPECT_LT(peak_of_render(synth, 4410), 1e-5f);
    send({0x95, 60, 100});
    EXPECT_GT(peak_of_render(synth, 4410), 0.01f);
    send({0x95, 60, 0});
    peak_of_render(synth, 44100 * 3); // let the release die away
    EXPECT_LT(peak_of_render(synth, 4410), 0.001f);
}
