#include "audio/soundfont.hpp"
#include "live/note_state.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

namespace {

class NoteStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        current_notes.clear();
        forget_held_notes_locked();
        keep_live_note_events(false);
        text_needs_update = true;
        global_chord_name = "Brak wcisnietych klawiszy";
        global_notes_string.clear();
        recorded_sequence.clear();
        current_state = IDLE;
    }
    void TearDown() override { global_synth = nullptr; }
};

} // namespace

TEST_F(NoteStateTest, FirstFrameBuildsLinesFromTheEmptySet) {
    const NoteSnapshot snapshot = take_note_snapshot();
    EXPECT_TRUE(snapshot.rebuilt);
    EXPECT_TRUE(snapshot.notes.empty());
    EXPECT_EQ(chord_line(), "AKORD: Brak wcisnietych klawiszy");
    EXPECT_EQ(notes_line(), "NUTY: ");
}

TEST_F(NoteStateTest, RebuildsOnlyAfterAChange) {
    take_note_snapshot();
    press_note(64, 100);
    press_note(60, 100);
    press_note(67, 100);
    NoteSnapshot snapshot = take_note_snapshot();
    EXPECT_TRUE(snapshot.rebuilt);
    EXPECT_EQ(snapshot.notes, (std::set<int>{60, 64, 67}));
    EXPECT_EQ(chord_line(), "AKORD: C");
    EXPECT_EQ(notes_line(), "NUTY: C4 E4 G4 ");

    // A frame without a change keeps the lines and reports no rebuild.
    global_chord_name = "untouched";
    snapshot = take_note_snapshot();
    EXPECT_FALSE(snapshot.rebuilt);
    EXPECT_EQ(global_chord_name, "untouched");
    EXPECT_EQ(snapshot.notes, (std::set<int>{60, 64, 67}));

    release_note(60);
    snapshot = take_note_snapshot();
    EXPECT_TRUE(snapshot.rebuilt);
    EXPECT_EQ(notes_line(), "NUTY: E4 G4 ");
    EXPECT_EQ(chord_line(), "AKORD: E + G (Interwal: 3 poltonow)");
}

TEST_F(NoteStateTest, ReleaseOfASilentNoteStillCountsAsAChange) {
    take_note_snapshot();
    release_note(70);
    EXPECT_TRUE(current_notes.empty());
    EXPECT_TRUE(take_note_snapshot().rebuilt);
}

TEST_F(NoteStateTest, TwoSourcesOnOneNoteShareOneEntry) {
    press_note(60, 100);
    press_note(60, 90); // a second source: the set does not count presses
    EXPECT_EQ(current_notes, (std::set<int>{60}));
    release_note(60); // the first release from either source silences it
    EXPECT_TRUE(current_notes.empty());
    release_note(60);
    EXPECT_TRUE(current_notes.empty());
}

TEST_F(NoteStateTest, LiveNotesAreRecordedOnlyWhileRecording) {
    press_note(60, 100);
    release_note(60);
    EXPECT_TRUE(recorded_sequence.empty());

    current_state = STEP_RECORDING;
    step_recording_clock = 0;
    press_note(60, 100);
    release_note(60);
    current_state = IDLE;
    ASSERT_EQ(recorded_sequence.size(), 2u);
    EXPECT_TRUE(recorded_sequence[0].is_note_on);
    EXPECT_EQ(recorded_sequence[0].velocity, 100);
    EXPECT_FALSE(recorded_sequence[1].is_note_on);
    EXPECT_EQ(recorded_sequence[1].velocity, 0);
    EXPECT_EQ(recorded_sequence[1].time_ms, 200u);
}

TEST_F(NoteStateTest, PressAndReleaseDriveALoadedSynthesizer) {
    SoundFontSynth synth;
    ASSERT_TRUE(synth.load("/usr/share/sounds/sf2/TimGM6mb.sf2", 44100));
    global_synth = &synth;

    EXPECT_LT(peak_of_render(synth, 4410), 1e-5f);
    press_note(60, 100);
    EXPECT_GT(peak_of_render(synth, 4410), 0.01f);
    release_note(60);
    peak_of_render(synth, 44100 * 3); // let the release die away
    EXPECT_LT(peak_of_render(synth, 4410), 0.001f);
}

// Each source's notes can be released alone: the computer keys' notes stay when the MIDI
// keyboard's go, and the recording gets a note-off for each released note.
TEST_F(NoteStateTest, ReleasingOneSourceLeavesTheOthers) {
    current_state = RECORDING;
    press_note(60, 100);
    {
        NotesLock lock(notes_mutex);
        note_on_locked(NoteSource::Midi, 64, 90);
        note_on_locked(NoteSource::Midi, 67, 90);
        note_on_locked(NoteSource::Player, 72, 80);
        note_off_locked(NoteSource::Midi, 67, 40);
        recorded_sequence.clear();
        release_source_notes_locked(NoteSource::Midi);
    }
    EXPECT_EQ(current_notes, (std::set<int>{60, 72}));
    ASSERT_EQ(recorded_sequence.size(), 1u);
    EXPECT_EQ(recorded_sequence[0].note, 64);
    EXPECT_FALSE(recorded_sequence[0].is_note_on);
}

// The practice mode sees every press of the two keyboards in order, even a tap within one
// frame, but never the player's notes, and nothing while it does not listen.
TEST_F(NoteStateTest, LiveEventsKeepEveryKeyboardPressInOrder) {
    press_note(50, 100);
    keep_live_note_events(true);
    press_note(60, 100);
    release_note(60);
    {
        NotesLock lock(notes_mutex);
        note_on_locked(NoteSource::Midi, 64, 90);
        note_on_locked(NoteSource::Player, 72, 80);
        // Read late from JACK's queue: dated when it was played.
        note_on_locked(NoteSource::JackMidi, 67, 90, 0, 1234);
    }
    std::vector<LiveNoteEvent> events;
    take_live_note_events(events);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(events[0].note == 60 && events[0].is_note_on && !events[0].from_midi);
    EXPECT_TRUE(events[1].note == 60 && !events[1].is_note_on && !events[1].from_midi);
    EXPECT_TRUE(events[2].note == 64 && events[2].is_note_on && events[2].from_midi);
    EXPECT_TRUE(events[3].note == 67 && events[3].from_midi && events[3].at_ms == 1234);
    take_live_note_events(events);
    EXPECT_TRUE(events.empty());
    keep_live_note_events(false);
    press_note(65, 100);
    take_live_note_events(events);
    EXPECT_TRUE(events.empty());
}
