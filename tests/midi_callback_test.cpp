/*
 * Sends raw MIDI messages to the live-playing code and checks what follows in the lit notes, the
 * recorder and player, and the rendered sound. Each parameterized test runs once per road: the
 * fixture stores the road in a global, and send() reads it to choose between the RtMidi callback
 * and the JACK pair of calls. The tests share global state such as current_notes, current_state,
 * text_needs_update and recorded_sequence, so loops put it back to a known value before each case.
 * Sound checks need a synthesizer attached through use_synth() and compare peak levels of rendered
 * blocks, since a released note fades rather than stopping dead.
 */
#include "audio/soundfont.hpp"
#include "live/jack_midi.hpp"
#include "live/midi_callback.hpp"
#include "live/note_state.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Tests that load this font assert that it loads, so they fail on a machine without the file at
// this path.
constexpr const char* SMALL_FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int RATE = 44100;

// The two roads of a MIDI keyboard's message: RtMidi's thread, which does everything there, and
// JACK's, which sounds it there and queues the rest for the main thread's next frame.
enum class Road { RtMidi, Jack };
// Set by the fixture before each test body. Being a global, it lets the captureless lambdas in the
// case tables call send() without knowing the road.
Road road = Road::RtMidi;

// Takes the message by value because the RtMidi callback wants a pointer to a mutable vector,
// while many callers pass entries of const tables. On either road the message has had its full
// effect when this returns, so a test can check state at once.
void send(Bytes message) {
    if (road == Road::RtMidi) {
        MidiCallback(0.0, &message, nullptr);
        return;
    }
    play_midi_message(message.data(), message.size());
    apply_queued_midi_messages(); // the frame that follows
}

// The synthesizer both roads play on.
void use_synth(SoundFontSynth* synth) {
    // Both pointers are set together so that the same test body works on either road. Only the
    // pointer is handed over: the caller keeps the object and must detach it with null.
    global_synth = synth;
    set_keyboard_synth(synth);
}

// The clock is moved before the message goes out, because recorded times and pause lengths are
// worked out from it.
void send_at(std::uint64_t now, Bytes message) {
    RecorderFixture::at(now);
    send(std::move(message));
}

class MidiCallbackTest : public RecorderFixture, public ::testing::WithParamInterface<Road> {
protected:
    // The base runs first, and the road is chosen before any derived SetUp or test body can send a
    // message.
    void SetUp() override {
        RecorderFixture::SetUp();
        road = GetParam();
    }
    void TearDown() override {
        // The hook is a global, so a test that leaves count_wake installed would otherwise pass it
        // on to the next test.
        midi_wake_hook = nullptr;
        // Also detaches the synthesizer of a test that made its own local one and did not clear
        // it.
        use_synth(nullptr);
        RecorderFixture::TearDown();
    }
};

// The synthesizer the callback drives, on the small font.
class MidiSynthTest : public MidiCallbackTest {
protected:
    void SetUp() override {
        MidiCallbackTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test here plays on a
        // synthesizer without a font.
        ASSERT_TRUE(synth.load(SMALL_FONT, RATE));
        use_synth(&synth);
    }
    void TearDown() override {
        // Detached here because the member is destroyed with the fixture object, after TearDown,
        // and the globals must not outlive it.
        use_synth(nullptr);
        MidiCallbackTest::TearDown();
    }
    SoundFontSynth synth;
};

// Counts calls of the wake hook. Tests set it to zero just before the message they measure.
int wakes = 0;
void count_wake() {
    ++wakes;
}

} // namespace

TEST_P(MidiCallbackTest, OtherMessagesChangeNothing) {
    const std::vector<Bytes> ignored = {
        {},
        {0x90},
        {0x90, 60},          // a note-on cut short
        {0x80, 60},          // a note-off cut short
        {0xC0, 5},           // program change
        {0xD0, 60},          // channel pressure
        {0xB0, 60, 0},       // control change
        {0xE0, 60, 64},      // pitch bend (the synthesizer's alone)
        {0xB0, 64, 127},     // sustain pedal (the synthesizer's alone)
        {0xB0, 64},          // a control change cut short
        {0xB0, 0xFB, 0},     // a controller byte above 127 (123 with bit 7 set)
        {0xB0, 123, 0x80},   // a controller value above 127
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
        // Note 60 starts lit so that a wrongly accepted release shows. If the high bit were merely
        // masked off, 0xBC would become 60 and 0xFB would become 123, and {0x80, 0xBC, 0} would
        // darken the key instead of being dropped.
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
    // Bypasses send(), which cannot express a null message; the callback has to return without
    // touching anything.
    MidiCallback(0.0, nullptr, nullptr);
    EXPECT_FALSE(text_needs_update);
}

TEST_P(MidiCallbackTest, NotesOnEveryChannelSoundAndStop) {
    struct Case {
        unsigned char channel;
        bool off_as_zero_velocity_note_on;
    };
    // Channels count from 0 here, as in the low four bits of the status byte: 9 gives 0x99 for a
    // note-on, which the trace prints as channel 10.
    for (const Case c :
         {Case{0, false}, Case{9, false}, Case{15, false}, Case{0, true}, Case{9, true}}) {
        SCOPED_TRACE(::testing::Message() << "channel " << int(c.channel) + 1
                                          << (c.off_as_zero_velocity_note_on ? ", 9n vel 0" : ""));
        current_notes.clear();
        text_needs_update = false;
        send({static_cast<unsigned char>(0x90 | c.channel), 64, 100});
        // Velocity 1 is the smallest that still means note-on; 0 would be a release.
        send({static_cast<unsigned char>(0x90 | c.channel), 67, 1});
        EXPECT_EQ(current_notes, (std::set<int>{64, 67}));
        EXPECT_TRUE(text_needs_update);

        // Cleared again so that the next check proves the release itself asked for a redraw, not
        // the two presses before it.
        text_needs_update = false;
        const unsigned char off_status = c.off_as_zero_velocity_note_on ? 0x90 : 0x80;
        send({static_cast<unsigned char>(off_status | c.channel), 64, 0});
        EXPECT_EQ(current_notes, (std::set<int>{67}));
        EXPECT_TRUE(text_needs_update);
    }
}

TEST_P(MidiCallbackTest, RecordingKeepsTheReleaseVelocity) {
    current_state = RECORDING;
    recording_start_time = 1000;
    // Recorded times are relative to recording_start_time: 1010 - 1000 gives 10. The channel is
    // not kept, so the notes sent on 0x93 look like those sent on 0x90.
    send_at(1010, {0x90, 60, 100});
    send_at(1020, {0x80, 60, 64}); // note-off with release velocity 64
    send_at(1030, {0x93, 62, 90});
    send_at(1045, {0x93, 62, 0}); // note-on with velocity 0

    const std::vector<RecordedNote> expected = {
        {10, 60, 100, true}, {20, 60, 64, false}, {30, 62, 90, true}, {45, 62, 0, false}};
    EXPECT_EQ(recorded_sequence, expected);
    EXPECT_EQ(current_state.load(), RECORDING);
}

// Presses and releases both toggle, whichever keys are still down, so a three-note chord gives six
// changes. The recording is 5000 long and the last step comes at 330, well before its end.
TEST_P(MidiCallbackTest, EachNoteMessageTogglesTheLoopingPlayer) {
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
    // Resuming has to return to the looping state and not to plain PLAYING, so the state left at
    // the pause is remembered.
    EXPECT_EQ(paused_from_state.load(), PLAYING_LOOP);
    EXPECT_EQ(recorded_sequence.size(), 2u); // notes during playback are never recorded
}

TEST_P(MidiCallbackTest, AHeldKeyHoldsThePlayerClock) {
    recorded_sequence = {{0, 48, 100, true}, {10000, 48, 0, false}};
    current_state = PLAYING;
    playback_start_time = 0;

    send_at(1000, {0x90, 60, 100});
    // The line shows the time left: 10000 - 1000 is 9000. It reads the same at 4000 because the
    // clock stands still while paused.
    EXPECT_EQ(format_status_line(recorder_status(1000)), "- Odtwarzanie (pauza): 00:09.000");
    EXPECT_EQ(format_status_line(recorder_status(4000)), "- Odtwarzanie (pauza): 00:09.000");

    send_at(4000, {0x80, 60, 40});
    EXPECT_EQ(current_state.load(), PLAYING);
    // The pause lasted 3000, so at 4500 only 1500 has been played and 8500 is left.
    EXPECT_EQ(format_status_line(recorder_status(4500)), "- Odtwarzanie: 00:08.500");
}

TEST_P(MidiCallbackTest, DrivesALoadedSynthesizer) {
    SoundFontSynth synth;
    ASSERT_TRUE(synth.load("/usr/share/sounds/sf2/TimGM6mb.sf2", 44100));
    use_synth(&synth);

    // Silence before the first note shows that the later peak comes from the message and not from
    // the synthesizer itself.
    EXPECT_LT(peak_of_render(synth, 4410), 1e-5f);
    send({0x95, 60, 100});
    EXPECT_GT(peak_of_render(synth, 4410), 0.01f);
    send({0x95, 60, 0});
    peak_of_render(synth, 44100 * 3); // let the release die away
    EXPECT_LT(peak_of_render(synth, 4410), 0.001f);
}

TEST_P(MidiSynthTest, ANoteReleasedUnderThePedalSoundsUntilThePedalIsLifted) {
    for (unsigned char channel : {0, 9, 15}) {
        SCOPED_TRACE(int(channel) + 1);
        const auto cc = static_cast<unsigned char>(0xB0 | channel);
        for (bool pedal : {false, true}) {
            SCOPED_TRACE(pedal ? "pedal" : "no pedal");
            // Loading again starts each pass afresh, with no pedal or ringing note carried over
            // from the previous one.
            ASSERT_TRUE(synth.load(SMALL_FONT, RATE));
            send({static_cast<unsigned char>(0x90 | channel), 60, 100});
            const float held = peak_of_render(synth, RATE / 10);
            // The floor also keeps the later limits apart: held / 20 is then above 0.0025, clear
            // of the 0.001 that counts as silence.
            ASSERT_GT(held, 0.05f);
            if (pedal)
                send({cc, 64, 64}); // 64 is the lowest value that holds
            send({static_cast<unsigned char>(0x80 | channel), 60, 0});
            // The key is dark at once, whatever the pedal does.
            EXPECT_TRUE(current_notes.empty());

            // Rendering is what moves the synthesizer's time on. This second is thrown away, and
            // the next tenth is measured.
            peak_of_render(synth, RATE);
            const float second_later = peak_of_render(synth, RATE / 10);
            if (!pedal) {
                EXPECT_LT(second_later, 0.001f);
                continue;
            }
            EXPECT_GT(second_later, held / 20);
            // 63 is the highest value that lifts the pedal, one below the lowest that holds it, so
            // the two messages pin the threshold from both sides.
            send({cc, 64, 63}); // lifted
            peak_of_render(synth, RATE);
            EXPECT_LT(peak_of_render(synth, RATE / 10), 0.001f);
        }
    }
}

TEST_P(MidiSynthTest, ControllersAndPitchBendReachTheSynthesizer) {
    struct Case {
        unsigned char controller;
        unsigned char value;
    };
    for (const Case c : {Case{1, 90}, Case{7, 30}, Case{11, 45}, Case{64, 127}, Case{67, 100}}) {
        for (unsigned char channel : {0, 12}) {
            SCOPED_TRACE(::testing::Message()
                         << "controller " << int(c.controller) << ", channel " << int(channel) + 1);
            // The reload is needed for the other-channel check: without it, channel 1 would still
            // hold 90 from the first pass when channel 13 is tested, and would no longer equal the
            // starting value.
            ASSERT_TRUE(synth.load(SMALL_FONT, RATE));
            const int before = synth.controllerValue(c.controller, channel);
            // If the starting value already equalled the one sent, the test would pass without the
            // message arriving.
            ASSERT_NE(before, int(c.value));
            send({static_cast<unsigned char>(0xB0 | channel), c.controller, c.value});
            EXPECT_EQ(synth.controllerValue(c.controller, channel), int(c.value));
            // Its own channel only.
            const int other = channel == 0 ? 12 : 0;
            EXPECT_EQ(synth.controllerValue(c.controller, other), before);
        }
    }
    // Least significant seven bits first.
    send({0xE3, 0x05, 0x50});
    // The second data byte is the high part: 0x50 * 128 + 0x05 is 80 * 128 + 5 = 10245. The
    // untouched channel stays at 8192, the centre of the 14-bit range.
    EXPECT_EQ(synth.pitchBendValue(3), 0x50 * 128 + 0x05);
    EXPECT_EQ(synth.pitchBendValue(0), 8192);
    send({0xE0, 0, 0});
    EXPECT_EQ(synth.pitchBendValue(0), 0);
    EXPECT_EQ(synth.pitchBendValue(3), 0x50 * 128 + 0x05);
}

TEST_P(MidiSynthTest, OtherMessagesLeaveTheSoundAsItIs) {
    // Renders note 60 from a freshly loaded font after the given message, so two results differ
    // only if the message changed the sound. A pan_directly of 0 or more sets the pan on the
    // synthesizer itself, bypassing the MIDI roads; -1 leaves it alone.
    const auto sound_after = [&](const Bytes& message, int pan_directly = -1) {
        // EXPECT rather than ASSERT, because a fatal assertion returns void and this lambda
        // returns the samples.
        EXPECT_TRUE(synth.load(SMALL_FONT, RATE));
        if (pan_directly >= 0)
            synth.controlChange(10, pan_directly);
        send(message);
        send({0x90, 60, 100});
        // Half a second of stereo: 22050 frames of two floats each.
        std::vector<float> out(RATE / 2 * 2);
        synth.render(out.data(), static_cast<int>(out.size()));
        return out;
    };
    // An empty message is ignored, so this is the baseline. The direct pan that follows must
    // change it, or the comparisons in the loop could not detect a pan that got through.
    const std::vector<float> plain = sound_after({});
    // What the pan controller would do if it went through.
    ASSERT_NE(sound_after({}, 0), plain);
    // Pan, reset all controllers, a program change, pressure and aftertouch.
    for (const Bytes& message : std::vector<Bytes>{
             {0xB0, 10, 0}, {0xB0, 121, 0}, {0xC0, 40}, {0xD0, 127}, {0xA0, 60, 127}}) {
        SCOPED_TRACE(int(message[0]));
        // Compared sample for sample, with no tolerance, so even a slight influence on the sound
        // fails.
        EXPECT_EQ(sound_after(message), plain);
    }
}

TEST_P(MidiSynthTest, AllNotesAndAllSoundOffReleaseTheKeyboardsNotes) {
    struct Case {
        unsigned char status;
        unsigned char controller;
        bool silent_at_once; // all sound off on channel 1 cuts the computer key's note too
    };
    // Note 48 sounds on channel 1. Controller 120 on 0xB0 therefore silences everything, while on
    // 0xBF it cuts only channel 16 and 48 is still heard in the next block.
    for (const Case c : {Case{0xB0, 123, false}, Case{0xB7, 123, false}, Case{0xB0, 120, true},
                         Case{0xBF, 120, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << "status " << int(c.status) << ", controller " << int(c.controller));
        reset_notes_and_recorder();
        ASSERT_TRUE(synth.load(SMALL_FONT, RATE));
        current_state = RECORDING;
        press_note(48, 90); // the computer keyboard's note stays
        const auto on_channel = [&](unsigned char kind) {
            return static_cast<unsigned char>(kind | (c.status & 0x0F));
        };
        send_at(10, {on_channel(0x90), 60, 100});
        send_at(20, {on_channel(0x90), 64, 100});
        // Sent before 67 is pressed at 50. An unmatched release must not upset the held state, so
        // 67 still gets its own single note-off at 100.
        send_at(40, {on_channel(0x80), 67, 0}); // a note-off of a note never played changes nothing
        send_at(50, {on_channel(0x90), 67, 100});
        peak_of_render(synth, RATE / 10);
        // The flag, the counter and the hook are set only after the keys are down, so the checks
        // below see the effect of the controller message alone.
        text_needs_update = false;
        wakes = 0;
        midi_wake_hook = count_wake;

        send_at(100, {c.status, c.controller, 0});
        // Three notes are released, but the frame loop is woken once for the whole message.
        EXPECT_EQ(wakes, 1);
        EXPECT_EQ(current_notes, (std::set<int>{48}));
        EXPECT_TRUE(text_needs_update);
        // A recording gets the note-offs it would have had from the keys.
        const std::vector<RecordedNote> tail(recorded_sequence.end() - 3, recorded_sequence.end());
        // The last three entries must be the releases in ascending note order, all at the
        // message's time and with velocity 0. Note 48 is missing because its computer key is still
        // down.
        EXPECT_EQ(tail, (std::vector<RecordedNote>{
                            {100, 60, 0, false}, {100, 64, 0, false}, {100, 67, 0, false}}));

        std::vector<float> next(1024);
        synth.render(next.data(), static_cast<int>(next.size()));
        // Released only after the block is rendered, so that 48 is still held in the samples
        // examined below.
        release_note(48);
        // All sound off leaves FluidSynth a ramp of a few frames against a click.
        float after_64_frames = 0.0f;
        // Samples are interleaved stereo, so index 128 is where frame 64 starts.
        for (std::size_t i = 128; i < next.size(); ++i)
            after_64_frames = std::max(after_64_frames, std::fabs(next[i]));
        if (c.silent_at_once) {
            EXPECT_EQ(after_64_frames, 0.0f);
        } else {
            EXPECT_GT(after_64_frames, 0.001f); // the notes fade with their release, 48 sounds
            peak_of_render(synth, 2 * RATE);
            EXPECT_LT(peak_of_render(synth, RATE / 10), 0.001f);
        }
        // Played again, the keys light again.
        send({0x90, 60, 100});
        // The exact set also shows that 48 went dark with its own release.
        EXPECT_EQ(current_notes, (std::set<int>{60}));
        send({0x80, 60, 0});
    }
}

TEST_P(MidiSynthTest, AKeyboardThatIsGoneLeavesNothingSoundingOrBent) {
    press_note(48, 90);
    send({0x90, 60, 100});
    send({0xB2, 64, 127});
    send({0xB2, 1, 100});
    send({0xE2, 0, 0});
    // Checked first so that the zero and the centred bend below are known to come from the release
    // and not from messages that never arrived.
    ASSERT_EQ(synth.controllerValue(64, 2), 127);
    ASSERT_EQ(synth.pitchBendValue(2), 0);
    release_lost_midi_keyboard();
    // Only the lost keyboard's notes go; the computer keyboard still holds 48.
    EXPECT_EQ(current_notes, (std::set<int>{48}));
    EXPECT_EQ(synth.controllerValue(64, 2), 0);
    EXPECT_EQ(synth.controllerValue(1, 2), 0);
    EXPECT_EQ(synth.pitchBendValue(2), 8192);
    // With 48 let go as well, any sound left after two seconds would be a note of the lost
    // keyboard still hanging.
    release_note(48);
    peak_of_render(synth, 2 * RATE);
    EXPECT_LT(peak_of_render(synth, RATE / 10), 0.001f);
}

// Each channel keeps its own controllers, "all notes off" releases notes and leaves the pedal,
// and a note sounds and stays lit while any source (computer key or MIDI key) holds it.
TEST_P(MidiSynthTest, ANoteSoundsWhileAnySourceHoldsItOnItsChannel) {
    struct Case {
        const char* what;
        std::function<void()> play;
        std::set<int> lit;
        bool sounds; // a second later
    };
    // The order matters: the first case supplies the level the others are judged against. Lit keys
    // and sound are separate expectations, since volume can silence a lit note and the pedal can
    // keep a dark one ringing.
    const Case cases[] = {
        {"held",
         [] {
             send({0x90, 60, 100});
         },
         {60},
         true},
        {"volume 0 on channel 10 leaves channel 1",
         [] {
             send({0x90, 60, 100});
             send({0xB9, 7, 0});
         },
         {60},
         true},
        {"volume 0 on channel 1 silences it",
         [] {
             // Volume 0 makes the note inaudible but does not release it, so the key stays lit.
             send({0x90, 60, 100});
             send({0xB0, 7, 0});
         },
         {60},
         false},
        {"pedal of channel 2 leaves channel 1's release",
         [] {
             send({0xB1, 64, 127});
             send({0x90, 60, 100});
             send({0x80, 60, 0});
         },
         {},
         false},
        {"all notes off under the pedal",
         [] {
             // The keys count as released and go dark, but the pedal still holds the sound.
             send({0xB0, 64, 127});
             send({0x90, 60, 100});
             send({0xB0, 123, 0});
         },
         {},
         true},
        {"all notes off without the pedal",
         [] {
             send({0x90, 60, 100});
             send({0xB0, 123, 0});
         },
         {},
         false},
        {"all notes off of another channel",
         [] {
             send({0x90, 60, 100});
             send({0xB4, 123, 0});
         },
         {60},
         true},
        {"computer key released, MIDI key holds",
         [] {
             // Both sources play note 60 on the same channel, so releasing one must not send the
             // synthesizer a note-off while the other is down.
             press_note(60, 100);
             send({0x90, 60, 100});
             release_note(60);
         },
         {60},
         true},
        {"MIDI key released, computer key holds",
         [] {
             send({0x90, 60, 100});
             press_note(60, 100);
             send({0x80, 60, 0});
         },
         {60},
         true},
        {"computer key released, MIDI key of channel 5 holds",
         [] {
             // Here the MIDI key plays on channel 5 and the computer key on another, so the
             // release ends one sound while the lit note remains for the other.
             send({0x94, 60, 100});
             press_note(60, 100);
             release_note(60);
         },
         {60},
         true},
        {"both released",
         [] {
             press_note(60, 100);
             send({0x90, 60, 100});
             release_note(60);
             send({0x80, 60, 0});
         },
         {},
         false},
    };
    // Zero means not measured yet. The first case must exceed 0.01, so the reference is set
    // exactly once.
    float reference = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_notes_and_recorder();
        ASSERT_TRUE(synth.load(SMALL_FONT, RATE));
        c.play();
        EXPECT_EQ(current_notes, c.lit);
        peak_of_render(synth, RATE);
        const float level = peak_of_render(synth, RATE / 10);
        if (reference == 0.0f) {
            ASSERT_GT(level, 0.01f); // the first case: a plain held note
            reference = level;
        }
        // The wide gap between a quarter and a fiftieth of the reference leaves room for natural
        // decay on one side and a fading tail on the other.
        if (c.sounds)
            EXPECT_GT(level, reference / 4);
        else
            EXPECT_LT(level, reference / 50);
    }
}

TEST_P(MidiCallbackTest, TheFrameLoopIsWokenOnlyWhenTheHeldNotesChange) {
    midi_wake_hook = count_wake;
    // Releases wake the loop even when nothing is held: 61 was never played, and 60 is already up
    // when controllers 123 and 120 arrive. The pedal, bend, volume, program change and malformed
    // messages give no wake.
    const struct {
        Bytes message;
        int wakes;
    } cases[] = {
        {{0x90, 60, 100}, 1}, {{0x80, 60, 0}, 1},   {{0x99, 61, 0}, 1},   {{0xB0, 123, 0}, 1},
        {{0xB0, 120, 0}, 1},  {{0xB0, 64, 127}, 0}, {{0xE0, 0, 64}, 0},   {{0xB0, 7, 100}, 0},
        {{0xC0, 1}, 0},       {{0x90, 60}, 0},      {{0x90, 0x80, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.message[0]));
        wakes = 0;
        send(c.message);
        // On the JACK road the count covers both calls inside send(), so playing and then applying
        // a message must wake the loop once between them, not once each.
        EXPECT_EQ(wakes, c.wakes);
    }
    // With no hook installed a note must still be taken in as usual.
    midi_wake_hook = nullptr;
    send({0x90, 60, 100});
    EXPECT_EQ(current_notes, (std::set<int>{60}));
}

namespace {
// Gives each run a readable suffix in place of an index. GoogleTest allows only letters, digits
// and underscores in these names.
std::string road_name(const ::testing::TestParamInfo<Road>& info) {
    return info.param == Road::RtMidi ? "RtMidi" : "Jack";
}
} // namespace

// TEST_P bodies run only for fixtures instantiated by name, and a derived fixture does not inherit
// its base's instantiation, so each of the two needs its own.
INSTANTIATE_TEST_SUITE_P(Roads, MidiCallbackTest, ::testing::Values(Road::RtMidi, Road::Jack),
                         road_name);
INSTANTIATE_TEST_SUITE_P(Roads, MidiSynthTest, ::testing::Values(Road::RtMidi, Road::Jack),
                         road_name);
