/*
 * Drives the recorder and player through their global state on a fake clock and checks the state,
 * stamps, held notes and status text that result. A test sets the clock with at(), runs an action
 * or plays a note, calls playback_tick() where the player has to advance, then compares. Time
 * moves only when a test moves it, so each expected stamp is exact arithmetic on the at() values.
 * The table-driven tests write the whole state with restore(), and where nothing else may change
 * they compare a full capture().
 */
#include "live/player.hpp"
#include "recorder/recorder.hpp"

#include "audio/soundfont.hpp"
#include "files/midi_file.hpp"
#include "live/note_state.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Every value an action may change, so a test can compare the whole recorder at once.
struct World {
    int state;
    // The state that Pause returns to from PLAYBACK_PAUSED; it tells a paused loop from a paused
    // single pass.
    int paused_from;
    std::uint64_t recording_start, total_paused, recording_pause_start;
    // Position in milliseconds for step recording. It moves with released notes and not with the
    // clock.
    std::uint32_t step_clock;
    std::uint64_t playback_start, playback_paused, playback_pause_start;
    // Position in the sequence of the next event the player will apply.
    std::size_t index;
    std::vector<RecordedNote> sequence;
    std::set<int> notes;

    // The defaulted comparison covers all members, so a new field is checked at once, provided
    // capture() and restore() handle it too.
    bool operator==(const World&) const = default;
};

// The values are matched to the members of World by position, so the order here has to follow the
// declaration order. Several neighbours share a type, and swapping two of them would still
// compile.
World capture() {
    return {current_state,       paused_from_state,          recording_start_time,
            total_paused_time,   recording_pause_start_time, step_recording_clock,
            playback_start_time, playback_paused_time,       playback_pause_start_time,
            playback_index,      recorded_sequence,          current_notes};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of World.
// It prints only the sizes of the sequence and the note set: two worlds that differ just in the
// contents of equal-sized ones print the same text.
void PrintTo(const World& w, std::ostream* os) {
    *os << "state " << w.state << " from " << w.paused_from << " rec " << w.recording_start << "/"
        << w.total_paused << "/" << w.recording_pause_start << " step " << w.step_clock << " play "
        << w.playback_start << "/" << w.playback_paused << "/" << w.playback_pause_start
        << " index " << w.index << " events " << w.sequence.size() << " notes " << w.notes.size();
}

// Writes the globals directly, without running an action, so a test can start in any state, with
// clocks of its own choosing. text_needs_update is not part of World and has to be set separately.
void restore(const World& w) {
    current_state = w.state;
    paused_from_state = w.paused_from;
    recording_start_time = w.recording_start;
    total_paused_time = w.total_paused;
    recording_pause_start_time = w.recording_pause_start;
    step_recording_clock = w.step_clock;
    playback_start_time = w.playback_start;
    playback_paused_time = w.playback_paused;
    playback_pause_start_time = w.playback_pause_start;
    playback_index = w.index;
    recorded_sequence = w.sequence;
    current_notes = w.notes;
    // What each source holds goes with the notes set here.
    forget_held_notes_locked();
}

// Formats the status for the current fake time, so the result depends on the last at() as well as
// on the recorder's state.
std::string status_line() {
    return format_status_line(recorder_status(RecorderFixture::fake_clock()));
}

using RecorderTest = RecorderFixture;

// ---- The action table --------------------------------------------------------------------

enum class Effect {
    None,
    StartPlayback,
    ResumePlayback,
    PausePlayback,
    StartRecording,
    PauseRecording,
    ResumeRecording,
    StartStepRecording,
    LeaveStepRecording,
    Stop,
};

// One cell of the table: in this state, this action must lead to that state with that effect.
struct ActionCase {
    int state;
    RecorderAction action;
    int expected_state;
    Effect effect;
};

constexpr auto PLAY = RecorderAction::Play;
constexpr auto LOOP = RecorderAction::Loop;
constexpr auto REC = RecorderAction::Record;
constexpr auto STEP = RecorderAction::StepRecord;
constexpr auto PAUSE = RecorderAction::Pause;
constexpr auto STOP = RecorderAction::Stop;

// Seven states by six actions, 42 rows. The test walks the rows that are here and does not notice
// a missing one, so a new state or action needs its rows added by hand.
const ActionCase ACTION_TABLE[] = {
    {IDLE, PLAY, PLAYING, Effect::StartPlayback},
    {IDLE, LOOP, PLAYING_LOOP, Effect::StartPlayback},
    {IDLE, REC, RECORDING, Effect::StartRecording},
    {IDLE, STEP, STEP_RECORDING, Effect::StartStepRecording},
    {IDLE, PAUSE, IDLE, Effect::None},
    {IDLE, STOP, IDLE, Effect::Stop},

    {RECORDING, PLAY, RECORDING, Effect::None},
    {RECORDING, LOOP, RECORDING, Effect::None},
    {RECORDING, REC, RECORDING, Effect::None},
    {RECORDING, STEP, RECORDING, Effect::None},
    {RECORDING, PAUSE, RECORDING_PAUSED, Effect::PauseRecording},
    {RECORDING, STOP, IDLE, Effect::Stop},

    {STEP_RECORDING, PLAY, STEP_RECORDING, Effect::None},
    {STEP_RECORDING, LOOP, STEP_RECORDING, Effect::None},
    {STEP_RECORDING, REC, STEP_RECORDING, Effect::None},
    {STEP_RECORDING, STEP, IDLE, Effect::LeaveStepRecording},
    {STEP_RECORDING, PAUSE, STEP_RECORDING, Effect::None},
    {STEP_RECORDING, STOP, IDLE, Effect::Stop},

    {PLAYING, PLAY, PLAYING, Effect::None},
    {PLAYING, LOOP, PLAYING, Effect::None},
    {PLAYING, REC, PLAYING, Effect::None},
    {PLAYING, STEP, PLAYING, Effect::None},
    {PLAYING, PAUSE, PLAYBACK_PAUSED, Effect::PausePlayback},
    {PLAYING, STOP, IDLE, Effect::Stop},

    {PLAYING_LOOP, PLAY, PLAYING_LOOP, Effect::None},
    {PLAYING_LOOP, LOOP, PLAYING_LOOP, Effect::None},
    {PLAYING_LOOP, REC, PLAYING_LOOP, Effect::None},
    {PLAYING_LOOP, STEP, PLAYING_LOOP, Effect::None},
    {PLAYING_LOOP, PAUSE, PLAYBACK_PAUSED, Effect::PausePlayback},
    {PLAYING_LOOP, STOP, IDLE, Effect::Stop},

    // Paused from the loop: "Odtwórz" and "W pętli" choose afresh, "Pauza" goes back.
    {PLAYBACK_PAUSED, PLAY, PLAYING, Effect::ResumePlayback},
    {PLAYBACK_PAUSED, LOOP, PLAYING_LOOP, Effect::ResumePlayback},
    {PLAYBACK_PAUSED, REC, PLAYBACK_PAUSED, Effect::None},
    {PLAYBACK_PAUSED, STEP, PLAYBACK_PAUSED, Effect::None},
    {PLAYBACK_PAUSED, PAUSE, PLAYING_LOOP, Effect::ResumePlayback},
    {PLAYBACK_PAUSED, STOP, IDLE, Effect::Stop},

    {RECORDING_PAUSED, PLAY, RECORDING_PAUSED, Effect::None},
    {RECORDING_PAUSED, LOOP, RECORDING_PAUSED, Effect::None},
    {RECORDING_PAUSED, REC, RECORDING_PAUSED, Effect::None},
    {RECORDING_PAUSED, STEP, RECORDING_PAUSED, Effect::None},
    {RECORDING_PAUSED, PAUSE, RECORDING, Effect::ResumeRecording},
    {RECORDING_PAUSED, STOP, IDLE, Effect::Stop},
};

// Every cell starts from the same recorder, the action run at 10000 ms. The values an effect
// writes are spelled out: the playback paused 300 ms before its pause began at 8000 ms has been
// paused 300 + 2000 = 2300 ms on resuming; the recording paused 500 ms before its pause began at
// 7000 ms has been paused 500 + 3000 = 3500 ms.
TEST_F(RecorderTest, EveryCellOfTheActionTable) {
    for (const ActionCase& c : ACTION_TABLE) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " action " << int(c.action));
        // Each clock holds a different nonzero value and the index is 1, so a field that is
        // wrongly reset, or mixed up with another, shows in the comparison. No notes are held, so
        // Stop has none to close and the sequence must stay as it is in that case.
        const World before{c.state,
                           c.state == PLAYBACK_PAUSED ? PLAYING_LOOP : IDLE,
                           1000,
                           500,
                           7000,
                           750,
                           2000,
                           300,
                           8000,
                           1,
                           {{100, 60, 100, true}, {300, 60, 0, false}},
                           {}};
        restore(before);
        // Cleared for each row, because a flag left set by an earlier Stop would hide what this
        // action does.
        text_needs_update = false;
        at(10000);

        run_recorder_action(c.action);

        // Starts as a copy, so a field that the switch does not touch is required to be unchanged.
        World expected = before;
        expected.state = c.expected_state;
        switch (c.effect) {
        case Effect::None:
        // Leaving step recording changes only the state: the recorded notes and the step clock
        // stay.
        case Effect::LeaveStepRecording:
            break;
        case Effect::StartPlayback:
            expected.playback_start = 10000;
            expected.playback_paused = 0;
            expected.index = 0;
            break;
        // Only the paused total grows. The start time and the index stay, which is what lets
        // playback go on from the same place.
        case Effect::ResumePlayback:
            expected.playback_paused = 2300;
            break;
        case Effect::PausePlayback:
            expected.paused_from = c.state;
            expected.playback_pause_start = 10000;
            break;
        // The old notes go at the start of a recording, not when the first new note arrives.
        case Effect::StartRecording:
            expected.sequence.clear();
            expected.recording_start = 10000;
            expected.total_paused = 0;
            break;
        case Effect::PauseRecording:
            expected.recording_pause_start = 10000;
            break;
        case Effect::ResumeRecording:
            expected.total_paused = 3500;
            break;
        case Effect::StartStepRecording:
            expected.sequence.clear();
            expected.step_clock = 0;
            break;
        // Stop rewinds the player from every state, including the recording ones and IDLE. The
        // start times are left as they were.
        case Effect::Stop:
            expected.index = 0;
            expected.playback_paused = 0;
            break;
        }
        EXPECT_EQ(capture(), expected);
        EXPECT_EQ(text_needs_update, c.effect == Effect::Stop);
    }
}

// ---- Recording ---------------------------------------------------------------------------

TEST_F(RecorderTest, RealTimeRecordingStampsFromItsStart) {
    at(5000);
    run_recorder_action(REC);
    at(6000);
    press_note(60, 100);
    at(6500);
    release_note(60);
    at(7000);
    run_recorder_action(STOP);

    const std::vector<RecordedNote> expected{{1000, 60, 100, true}, {1500, 60, 0, false}};
    EXPECT_EQ(recorded_sequence, expected);
    EXPECT_EQ(current_state, IDLE);
    EXPECT_EQ(status_line(), "+ Dlugosc nagrania: 00:01.500");
}

// The pause from 2200 to 7200 adds 5000 ms to the paused total. The status stands still at 2200 -
// 1000 = 1200 while paused, and the press at 7500 is stamped 7500 - 1000 - 5000 = 1500. Note 60
// keeps its note-on without a note-off, since its release fell in the pause.
TEST_F(RecorderTest, RecordingPauseIsLeftOut) {
    at(1000);
    run_recorder_action(REC);
    at(2000);
    press_note(60, 100);
    at(2200);
    run_recorder_action(PAUSE);
    at(4000);
    EXPECT_EQ(status_line(), "+ Nagrywanie (pauza): 00:01.200");
    release_note(60); // released during the pause: not recorded
    at(7000);
    EXPECT_EQ(status_line(), "+ Nagrywanie (pauza): 00:01.200");
    at(7200);
    run_recorder_action(PAUSE);
    EXPECT_EQ(status_line(), "+ Nagrywanie: 00:01.200");
    at(7500);
    press_note(62, 90);
    EXPECT_EQ(status_line(), "+ Nagrywanie: 00:01.500");

    const std::vector<RecordedNote> expected{{1000, 60, 100, true}, {1500, 62, 90, true}};
    EXPECT_EQ(recorded_sequence, expected);
}

// A press is stamped with the step clock, its release 200 ms later, and the clock then stands 250
// ms after the press. Two notes in a row therefore give 0, 200, 250 and 450 and leave the clock at
// 500, although real time jumped in the middle of the first.
TEST_F(RecorderTest, StepRecordingMovesItsClockPerRelease) {
    at(123456); // real time plays no part
    run_recorder_action(STEP);
    press_note(60, 100);
    at(200000);
    release_note(60);
    press_note(62, 100);
    release_note(62);

    const std::vector<RecordedNote> expected{
        {0, 60, 100, true}, {200, 60, 0, false}, {250, 62, 100, true}, {450, 62, 0, false}};
    EXPECT_EQ(recorded_sequence, expected);
    EXPECT_EQ(step_recording_clock, 500u);
    EXPECT_EQ(status_line(), "+ Nagrywanie krokowe: 00:00.500");
}

// A release is recorded even when its press came before the start, so a sequence can hold a
// note-off with no note-on before it.
TEST_F(RecorderTest, StartingARecordingClearsTheOldOne) {
    recorded_sequence = {{5, 70, 100, true}};
    current_notes = {64}; // held before the start: its note-on is not recorded
    run_recorder_action(REC);
    EXPECT_TRUE(recorded_sequence.empty());
    at(40);
    release_note(64);
    const std::vector<RecordedNote> expected{{40, 64, 0, false}};
    EXPECT_EQ(recorded_sequence, expected);
}

// The stamp that the closing note-offs must carry when Stop is pressed in the given state.
struct CloseCase {
    int state;
    std::uint32_t expected_time;
};

// Stop in a recording state writes a note-off for every held note, stamped with the recording
// time: 5000 - 1000 - 200 = 3800 while running, 4000 - 1000 - 200 = 2800 while paused, since time
// stopped with the pause. In step recording the stamp is the step clock itself. The note-offs come
// in ascending pitch, whatever order the notes were listed in.
TEST_F(RecorderTest, StopClosesHeldNotesOnlyWhenRecording) {
    // Recording began at 1000 with 200 paused; the current pause began at 4000; now is 5000.
    const CloseCase cases[] = {
        {RECORDING, 3800},
        {STEP_RECORDING, 250},
        {RECORDING_PAUSED, 2800},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.state);
        restore(World{c.state, IDLE, 1000, 200, 4000, 250, 0, 0, 0, 0, {}, {64, 60}});
        at(5000);
        run_recorder_action(STOP);
        const std::vector<RecordedNote> expected{{c.expected_time, 60, 0, false},
                                                 {c.expected_time, 64, 0, false}};
        EXPECT_EQ(recorded_sequence, expected);
        EXPECT_TRUE(current_notes.empty());
        EXPECT_EQ(current_state, IDLE);
        EXPECT_EQ(step_recording_clock, 250u); // closing does not advance the step clock
    }
    for (int state : {IDLE, PLAYING, PLAYING_LOOP, PLAYBACK_PAUSED}) {
        SCOPED_TRACE(state);
        // The index of 3 lies beyond the empty sequence, and Stop has to cope with that. Held
        // notes are dropped here too, but no note-offs are written, since that would alter a
        // finished recording.
        restore(World{state, PLAYING, 1000, 200, 4000, 250, 0, 0, 0, 3, {}, {64, 60}});
        run_recorder_action(STOP);
        EXPECT_TRUE(recorded_sequence.empty());
        EXPECT_TRUE(current_notes.empty());
        EXPECT_EQ(current_state, IDLE);
    }
}

// Unlike Stop, the step button leaves the note held and its note-on open in the sequence.
TEST_F(RecorderTest, LeavingStepRecordingWithItsButtonAddsNoNoteOff) {
    run_recorder_action(STEP);
    press_note(60, 100);
    run_recorder_action(STEP);
    EXPECT_EQ(current_state, IDLE);
    EXPECT_EQ(recorded_sequence.size(), 1u);
    EXPECT_EQ(current_notes, std::set<int>{60});
}

// ---- Playback ----------------------------------------------------------------------------

TEST_F(RecorderTest, TickAppliesEveryDueEventInOrder) {
    recorded_sequence = {
        {0, 60, 100, true}, {500, 64, 90, true}, {500, 60, 0, false}, {1000, 64, 0, false}};
    at(10000);
    run_recorder_action(PLAY);
    playback_tick();
    EXPECT_EQ(current_notes, std::set<int>{60});
    EXPECT_TRUE(text_needs_update);

    text_needs_update = false;
    at(10499);
    playback_tick();
    EXPECT_EQ(current_notes, std::set<int>{60});
    EXPECT_FALSE(text_needs_update);
    EXPECT_EQ(status_line(), "- Odtwarzanie: 00:00.501");

    at(10700); // both events at 500 in one tick, the note-off after the note-on
    playback_tick();
    EXPECT_EQ(current_notes, std::set<int>{64});
    EXPECT_EQ(current_state, PLAYING);

    at(11000);
    playback_tick();
    EXPECT_TRUE(current_notes.empty());
    EXPECT_EQ(current_state, IDLE);
    EXPECT_EQ(recorded_sequence.size(), 4u); // the player never records
}

// The cursor stands at 3 when the sequence shrinks to one event. The player has to compare it with
// the new size before reading an event, and treat a cursor past the end as the end of playback.
// Note 70 is never started, because the cursor is already beyond it.
TEST_F(RecorderTest, ShorterFileLoadedDuringPlaybackEndsIt) {
    recorded_sequence = {
        {0, 60, 100, true}, {0, 62, 100, true}, {0, 64, 100, true}, {5000, 60, 0, false}};
    run_recorder_action(PLAY);
    playback_tick();
    ASSERT_EQ(playback_index, 3u);
    recorded_sequence = {{0, 70, 100, true}}; // a load keeps the cursor where it was
    playback_tick();
    EXPECT_EQ(current_state, IDLE);
    // The player's end releases what it started, whatever the new file holds.
    EXPECT_TRUE(current_notes.empty());
}

// A file cut short before its note-offs: the notes end with the playback instead of hanging,
// and a note held on a keyboard meanwhile stays.
TEST_F(RecorderTest, PlayerEndReleasesOnlyItsOwnNotes) {
    SoundFontSynth synth;
    // ASSERT ends the test here if the SoundFont file is not installed, since the loudness checks
    // below mean nothing without it.
    ASSERT_TRUE(synth.load("/usr/share/sounds/sf2/TimGM6mb.sf2", 44100));
    global_synth = &synth;
    recorded_sequence = {{0, 60, 100, true}, {0, 64, 100, true}, {300, 60, 0, false}};
    at(1000);
    run_recorder_action(PLAY);
    playback_tick();
    press_note(50, 100);
    at(1400);
    // At 400 ms played the last event is applied and playback ends. Note 64 has no note-off in the
    // sequence, so the player has to release it itself; note 50 came from outside the player and
    // must stay in the set.
    playback_tick();
    EXPECT_EQ(current_state, IDLE);
    EXPECT_EQ(current_notes, std::set<int>{50});
    release_note(50);
    // The first render lets the releases fade and its peak is ignored. The second must be nearly
    // silent, which fails if note 64 still sounds in the synthesizer even though it has left
    // current_notes.
    peak_of_render(synth, 44100 * 3);
    EXPECT_LT(peak_of_render(synth, 4410), 0.001f);
    // The synthesizer is a local of this test, so the global pointer is cleared before it goes out
    // of scope.
    global_synth = nullptr;
}

// A file loaded while a recording runs: the notes played after it follow the loaded ones, so
// the sequence stays in time order and saves to a file that loads back.
TEST_F(RecorderTest, RecordingGoesOnAfterTheNotesOfAFileLoadedDuringIt) {
    const std::vector<RecordedNote> long_file = {{0, 70, 90, true}, {9000, 70, 0, false}};
    const std::vector<RecordedNote> short_file = {{0, 70, 90, true}, {500, 70, 0, false}};
    struct Case {
        const char* what;
        RecorderAction start;                  // at 1000; note 60 is played at 1500
        bool paused_across_load;               // paused at 2000, resumed at 5000
        // A reference, so the vectors above have to outlive the table of cases.
        const std::vector<RecordedNote>& file; // loaded at 3000
        RecordedNote before;                   // what the load hands back
        std::uint32_t on, off; // stamps of note 72 played at 5500 and released at 5600
    };
    const Case cases[] = {
        {"recording", REC, false, long_file, {500, 60, 100, true}, 11500, 11600},
        {"paused recording", REC, true, long_file, {500, 60, 100, true}, 9500, 9600},
        {"step recording", STEP, false, long_file, {0, 60, 100, true}, 9000, 9200},
        {"short file", REC, false, short_file, {500, 60, 100, true}, 4500, 4600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        at(1000);
        run_recorder_action(c.start);
        at(1500);
        record_live_note_locked(60, 100, true);
        if (c.paused_across_load) {
            at(2000);
            run_recorder_action(PAUSE);
        }
        at(3000);
        // A copy is passed because the call exchanges contents: the argument comes back holding
        // the notes recorded before the load.
        std::vector<RecordedNote> loaded = c.file;
        replace_recording_locked(loaded);
        EXPECT_EQ(loaded, std::vector<RecordedNote>{c.before});
        if (c.paused_across_load) {
            at(5000);
            run_recorder_action(PAUSE);
        }
        at(5500);
        record_live_note_locked(72, 100, true);
        at(5600);
        record_live_note_locked(72, 64, false);

        std::vector<RecordedNote> expected = c.file;
        expected.push_back({c.on, 72, 100, true});
        expected.push_back({c.off, 72, 64, false});
        EXPECT_EQ(recorded_sequence, expected);
        // The round trip through the MIDI bytes must keep times, velocities and order exactly,
        // including the release velocity of 64.
        std::vector<RecordedNote> reloaded;
        ASSERT_TRUE(parse_midi_file(midi_file_bytes(recorded_sequence), reloaded));
        EXPECT_EQ(reloaded, expected);
    }
}

// A load outside recording leaves every clock alone.
TEST_F(RecorderTest, LoadOutsideRecordingOnlyReplacesTheSequence) {
    recorded_sequence = {{0, 60, 100, true}};
    at(4000);
    run_recorder_action(PLAY);
    const World before = capture();
    std::vector<RecordedNote> loaded = {{0, 70, 90, true}, {9000, 70, 0, false}};
    replace_recording_locked(loaded);
    World expected = before;
    expected.sequence = {{0, 70, 90, true}, {9000, 70, 0, false}};
    EXPECT_EQ(capture(), expected);
    EXPECT_EQ(loaded, (std::vector<RecordedNote>{{0, 60, 100, true}}));
}

// Looping needs this case most: an empty sequence has no length, so restarting it would never
// finish. Both modes accept the action and then drop to IDLE on the first tick.
TEST_F(RecorderTest, EmptySequenceEndsAtTheFirstTick) {
    for (RecorderAction action : {PLAY, LOOP}) {
        run_recorder_action(action);
        EXPECT_EQ(current_state, action == PLAY ? PLAYING : PLAYING_LOOP);
        playback_tick();
        EXPECT_EQ(current_state, IDLE);
    }
}

// A new pass starts at the time of the tick that ended the old one, here 3010 and not the exact
// 3000, so a late tick delays the next pass instead of shortening it. The remaining time is
// counted from that start: at 4010 exactly 1000 of 2000 ms are left.
TEST_F(RecorderTest, LoopRestartsAndCountsDownEachPass) {
    recorded_sequence = {{0, 60, 100, true}, {2000, 60, 0, false}};
    at(1000);
    run_recorder_action(LOOP);
    EXPECT_EQ(status_line(), "- Odtwarzanie (petla): 00:02.000");
    playback_tick();
    EXPECT_EQ(current_notes, std::set<int>{60});
    at(1500);
    EXPECT_EQ(status_line(), "- Odtwarzanie (petla): 00:01.500");

    at(3010); // the pass ends: the note-off is applied and the next pass starts now
    playback_tick();
    EXPECT_TRUE(current_notes.empty());
    EXPECT_EQ(current_state, PLAYING_LOOP);
    EXPECT_EQ(playback_start_time, 3010u);
    EXPECT_EQ(playback_index, 0u);
    EXPECT_EQ(status_line(), "- Odtwarzanie (petla): 00:02.000");

    at(3026); // time 0 of the new pass comes with the next tick
    playback_tick();
    EXPECT_EQ(current_notes, std::set<int>{60});
    at(4010);
    EXPECT_EQ(status_line(), "- Odtwarzanie (petla): 00:01.000");
}

// The pause from 500 to 1500 adds 1000 ms, so the note-off at 2000 falls due at 3000 on the clock.
// Resuming with Play turns the loop into a single pass, and playback ends there instead of
// restarting.
TEST_F(RecorderTest, PausedLoopResumedWithPlayEndsAfterThisPass) {
    recorded_sequence = {{0, 60, 100, true}, {2000, 60, 0, false}};
    at(0);
    run_recorder_action(LOOP);
    playback_tick();
    at(500);
    run_recorder_action(PAUSE);
    at(1000);
    playback_tick(); // a tick while paused changes nothing
    EXPECT_EQ(current_state, PLAYBACK_PAUSED);
    EXPECT_EQ(status_line(), "- Odtwarzanie (pauza): 00:01.500");
    at(1500);
    run_recorder_action(PLAY);
    EXPECT_EQ(current_state, PLAYING);
    at(2999); // 1999 played: not due yet
    playback_tick();
    EXPECT_EQ(current_notes, std::set<int>{60});
    at(3000);
    playback_tick();
    EXPECT_TRUE(current_notes.empty());
    EXPECT_EQ(current_state, IDLE);
}

// Every MIDI message flips between playing and paused, note-offs included, so a chord of three
// notes sends six and ends in the state it began in. The pauses last from 100 to 200, 300 to 400
// and 500 to 600, hence 300 ms in total.
TEST_F(RecorderTest, MidiNotesTogglePlayerPause) {
    recorded_sequence = {{0, 60, 100, true}, {5000, 60, 0, false}};
    at(0);
    run_recorder_action(LOOP);
    // A three-note chord: three note-ons, then three note-offs, 100 ms apart.
    const int after_each[] = {PLAYBACK_PAUSED, PLAYING_LOOP,    PLAYBACK_PAUSED,
                              PLAYING_LOOP,    PLAYBACK_PAUSED, PLAYING_LOOP};
    for (int i = 0; i < 6; ++i) {
        at(100 * (i + 1));
        {
            NotesLock lock(notes_mutex);
            toggle_player_from_midi_locked();
        }
        EXPECT_EQ(current_state, after_each[i]) << "message " << i;
    }
    EXPECT_EQ(playback_paused_time, 300u); // three pauses of 100 ms

    // "Pauza" resumes a pause made from the keyboard, and the other way round.
    {
        NotesLock lock(notes_mutex);
        toggle_player_from_midi_locked();
    }
    run_recorder_action(PAUSE);
    EXPECT_EQ(current_state, PLAYING_LOOP);
    run_recorder_action(PAUSE);
    {
        NotesLock lock(notes_mutex);
        toggle_player_from_midi_locked();
    }
    EXPECT_EQ(current_state, PLAYING_LOOP);

    // Outside playback a MIDI note leaves the recorder alone.
    for (int state : {IDLE, RECORDING, STEP_RECORDING, RECORDING_PAUSED}) {
        current_state = state;
        NotesLock lock(notes_mutex);
        toggle_player_from_midi_locked();
        EXPECT_EQ(current_state, state);
    }
}

// Checks the sound itself as well as the note set. Note 64 has no note-off in the sequence and the
// one for 60 is not due until 5000, so the silence at the end can only come from Stop.
TEST_F(RecorderTest, PlayerDrivesTheSynthesizerAndStopSilencesIt) {
    SoundFontSynth synth;
    ASSERT_TRUE(synth.load("/usr/share/sounds/sf2/TimGM6mb.sf2", 44100));
    global_synth = &synth;

    recorded_sequence = {{0, 60, 100, true}, {0, 64, 100, true}, {5000, 60, 0, false}};
    run_recorder_action(PLAY);
    playback_tick();
    EXPECT_EQ(current_notes, (std::set<int>{60, 64}));
    EXPECT_GT(peak_of_render(synth, 4410), 0.01f);

    run_recorder_action(STOP);
    EXPECT_TRUE(current_notes.empty());
    peak_of_render(synth, 44100 * 3); // let the release die away
    EXPECT_LT(peak_of_render(synth, 4410), 0.001f);
}

// ---- Status line -------------------------------------------------------------------------

struct StatusCase {
    int state;
    std::uint64_t now;
    const char* line;
};

// Recording lines show the time recorded, playback lines the time left. At 10700 the player has
// played 500 ms of 3000, leaving 2500; in the loop at 14200 it has played 4000, which is 1000 into
// the second pass, leaving 2000. The paused lines use the time the pause began, so a much later
// clock changes nothing: 4000 - 1000 - 500 = 2500 recorded, and 3000 - 800 = 2200 left.
TEST_F(RecorderTest, StatusLineInEveryState) {
    // Last event at 3000; recording began at 1000 with 500 paused, its pause at 4000;
    // playback began at 10000 with 200 paused, its pause at 11000.
    const StatusCase cases[] = {
        {IDLE, 99999, "+ Dlugosc nagrania: 00:03.000"},
        {RECORDING, 5500, "+ Nagrywanie: 00:04.000"},
        {STEP_RECORDING, 0, "+ Nagrywanie krokowe: 00:00.750"},
        {PLAYING, 10700, "- Odtwarzanie: 00:02.500"},
        {PLAYING, 13200, "- Odtwarzanie: 00:00.000"},
        {PLAYING_LOOP, 14200, "- Odtwarzanie (petla): 00:02.000"},
        {PLAYBACK_PAUSED, 50000, "- Odtwarzanie (pauza): 00:02.200"},
        {RECORDING_PAUSED, 90000, "+ Nagrywanie (pauza): 00:02.500"},
    };
    for (const StatusCase& c : cases) {
        restore(World{c.state,
                      PLAYING,
                      1000,
                      500,
                      4000,
                      750,
                      10000,
                      200,
                      11000,
                      0,
                      {{3000, 60, 0, false}},
                      {}});
        at(c.now);
        EXPECT_EQ(status_line(), c.line);
    }
}

// 6000000 ms is 100 minutes, which widens the minutes field and does not wrap into hours. The cut
// line keeps the mark and space, 2 bytes, plus 61 bytes of the label, so with a label this long
// the time is lost entirely.
TEST_F(RecorderTest, StatusLineHasNoMinuteLimitAndIsCutAt63Bytes) {
    recorded_sequence = {{6000000, 60, 0, false}};
    EXPECT_EQ(status_line(), "+ Dlugosc nagrania: 100:00.000");

    const std::string long_label(80, 'x');
    const std::string line = format_status_line({"+", long_label.c_str(), 0});
    EXPECT_EQ(line, "+ " + long_label.substr(0, 61));
}

} // namespace
