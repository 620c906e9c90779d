// Every thread of the program at once on the real core: two MIDI keyboards sending notes (one read
// by RtMidi's thread, one on JACK's thread, whose notes the main thread's frames take up), the
// audio device thread pulling sound from the SoundFont and the sine generator, a WAV export
// worker, and the main thread clicking the recorder's buttons, ticking the player, drawing
// frames, loading and saving files, all on a clock moved by hand. Built with ThreadSanitizer
// (label "stress"), it proves the locking; the invariants are checked in every build.
#include "audio/soundfont.hpp"
#include "files/midi_file.hpp"
#include "files/wav_export.hpp"
#include "live/audio_callback.hpp"
#include "live/jack_midi.hpp"
#include "live/midi_callback.hpp"
#include "live/note_state.hpp"
#include "live/player.hpp"
#include "menu/menu.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Bounded by counts, not by time: about a second or two in a normal build.
constexpr int MAIN_ITERATIONS = 3000;
constexpr int MIDI_MESSAGES = 6000;
constexpr int MAX_EXPORTS = 3;
constexpr std::uint64_t FRAME_MS = 16;

std::atomic<std::uint64_t> fake_now{1000};
std::uint64_t fake_clock() {
    return fake_now.load();
}

bool in_time_order(const std::vector<RecordedNote>& sequence) {
    return std::is_sorted(
        sequence.begin(), sequence.end(),
        [](const RecordedNote& a, const RecordedNote& b) { return a.time_ms < b.time_ms; });
}

bool is_recording(int state) {
    return state == RECORDING || state == STEP_RECORDING || state == RECORDING_PAUSED;
}

// A short tune of its own: a few chords over two seconds.
std::vector<RecordedNote> tune(std::uint8_t root, std::uint32_t step_ms) {
    std::vector<RecordedNote> notes;
    std::uint32_t t = 0;
    for (int chord = 0; chord < 4; ++chord, t += step_ms) {
        for (int offset : {0, 4, 7})
            notes.push_back({t, static_cast<std::uint8_t>(root + chord + offset), 90, true});
        for (int offset : {0, 4, 7})
            notes.push_back(
                {t + step_ms / 2, static_cast<std::uint8_t>(root + chord + offset), 0, false});
    }
    return notes;
}

using Deliver = void (*)(std::vector<unsigned char>&);
void through_rtmidi(std::vector<unsigned char>& message) {
    MidiCallback(0.0, &message, nullptr);
}
void through_jack(std::vector<unsigned char>& message) {
    play_midi_message(message.data(), message.size());
}

// A MIDI keyboard: notes on every channel, releases of both kinds, the sustain pedal, and
// messages the callback must drop.
void midi_thread(std::atomic<int>& sent, Deliver deliver, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> note(36, 96);
    std::uniform_int_distribution<int> channel(0, 15);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int i = 0; i < MIDI_MESSAGES; ++i) {
        const auto n = static_cast<unsigned char>(note(random));
        const auto ch = static_cast<unsigned char>(channel(random));
        std::vector<unsigned char> message;
        switch (kind(random)) {
        case 0:
            message = {static_cast<unsigned char>(0x90 | ch), n, 0}; // release as a note-on
            break;
        case 1:
            message = {static_cast<unsigned char>(0xB0 | ch), 64, 127}; // sustain pedal down
            break;
        case 2:
            message = {static_cast<unsigned char>(0xC0 | ch), 5}; // program change
            break;
        case 3:
        case 4:
        case 5:
            message = {static_cast<unsigned char>(0x80 | ch), n, 64};
            break;
        default:
            message = {static_cast<unsigned char>(0x90 | ch), n, 100};
            break;
        }
        deliver(message);
        sent.fetch_add(1);
        if (i % 64 == 0)
            std::this_thread::yield();
    }
    // Every note the keyboard may still hold is released, as a player lifting their hands, and
    // the pedal of every channel (each holds its own channel's notes) is lifted.
    for (int n = 36; n <= 96; ++n) {
        std::vector<unsigned char> message = {0x80, static_cast<unsigned char>(n), 0};
        deliver(message);
    }
    for (unsigned char ch = 0; ch < 16; ++ch) {
        std::vector<unsigned char> pedal_up = {static_cast<unsigned char>(0xB0 | ch), 64, 0};
        deliver(pedal_up);
    }
}

struct AudioResult {
    long calls = 0;
    bool finite = true;
};

void audio_thread(const std::atomic<bool>& done, AudioResult& result) {
    std::array<float, 1024> buffer{};
    while (!done.load()) {
        AudioCallback(nullptr, reinterpret_cast<std::uint8_t*>(buffer.data()),
                      static_cast<int>(sizeof buffer));
        ++result.calls;
        for (float sample : buffer)
            result.finite = result.finite && std::isfinite(sample);
    }
}

float peak(const std::array<float, 1024>& buffer) {
    float p = 0.0f;
    for (float sample : buffer)
        p = std::max(p, std::fabs(sample));
    return p;
}

class StressTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(FONT))
            GTEST_SKIP() << "no " << FONT;
        recorder_clock = fake_clock;
        synth = std::make_unique<SoundFontSynth>();
        ASSERT_TRUE(synth->load(FONT, 44100));
        menu = std::make_unique<ApplicationMenu>(MidiPortAccess{}, IsGlobalSynthLoaded,
                                                 std::vector<std::string>{});
        reset_notes_and_recorder();
        {
            NotesLock lock(notes_mutex);
            global_synth = synth.get();
            global_menu_ptr = menu.get();
        }
        set_keyboard_synth(synth.get());
    }

    void TearDown() override {
        WavExport::wait_for_export_thread();
        set_keyboard_synth(nullptr);
        {
            NotesLock lock(notes_mutex);
            global_synth = nullptr;
            global_menu_ptr = nullptr;
        }
        menu.reset();
        synth.reset();
    }

    const ScratchDir scratch;
    const fs::path dir = scratch.path();
    std::unique_ptr<SoundFontSynth> synth;
    std::unique_ptr<ApplicationMenu> menu;
};

TEST_F(StressTest, AllThreadsAtOnceKeepTheNoteStateAndTheRecordingSound) {
    const std::string long_file = (dir / "long.mid").string();
    const std::string short_file = (dir / "short.mid").string();
    ASSERT_TRUE(export_to_midi(long_file, tune(48, 500)));
    ASSERT_TRUE(export_to_midi(short_file, tune(60, 100)));

    std::atomic<bool> audio_done{false};
    std::atomic<int> midi_sent{0};
    AudioResult audio;
    std::thread audio_worker(audio_thread, std::cref(audio_done), std::ref(audio));
    std::thread midi_worker(midi_thread, std::ref(midi_sent), through_rtmidi, 7u);
    std::thread jack_worker(midi_thread, std::ref(midi_sent), through_jack, 8u);

    std::mt19937 random(11);
    std::uniform_int_distribution<int> dice(0, 99);
    std::uniform_int_distribution<int> key(48, 72);
    int recordings_ended = 0, loads = 0, saves = 0, exports = 0;
    std::vector<std::string> disorder; // where the recording was found out of time order

    const auto check_order = [&](const char* when) {
        NotesLock lock(notes_mutex);
        if (!in_time_order(recorded_sequence))
            disorder.push_back(when);
    };

    for (int i = 0; i < MAIN_ITERATIONS; ++i) {
        fake_now.fetch_add(FRAME_MS);
        const int roll = dice(random);
        if (roll < 12) {
            const auto action = static_cast<RecorderAction>(roll % 6);
            const bool was_recording = is_recording(current_state.load());
            run_recorder_action(action);
            const int state = current_state.load();
            if (action == RecorderAction::Stop) {
                EXPECT_EQ(state, IDLE);
            }
            if (was_recording && !is_recording(state)) {
                ++recordings_ended;
                check_order("at the end of a recording");
            }
        } else if (roll < 20) {
            const auto note = static_cast<std::uint8_t>(key(random));
            if (roll < 16)
                press_note(note, 100);
            else
                release_note(note);
        } else if (roll == 20) {
            // "Wczytaj": read outside the lock, swap in under it.
            std::vector<RecordedNote> loaded;
            ASSERT_TRUE(import_from_midi(loads % 2 == 0 ? long_file : short_file, loaded));
            {
                NotesLock lock(notes_mutex);
                replace_recording_locked(loaded);
            }
            ++loads;
            if (is_recording(current_state.load()))
                check_order("after a load during a recording");
        } else if (roll == 21) {
            // "Zapisz": a copy under the lock, written outside it, and it loads back the same.
            std::vector<RecordedNote> copy;
            {
                NotesLock lock(notes_mutex);
                copy = recorded_sequence;
            }
            const std::string path = (dir / "saved.mid").string();
            ASSERT_TRUE(export_to_midi(path, copy));
            std::vector<RecordedNote> back;
            ASSERT_TRUE(import_from_midi(path, back));
            EXPECT_EQ(back.size(), copy.size());
            ++saves;
        } else if (roll == 22) {
            menu->use_sinusoid = !menu->use_sinusoid.load();
        } else if (roll == 23 && exports < MAX_EXPORTS && !wav_export_in_progress.load()) {
            // "Export WAV": the worker takes its own copy of the recording.
            auto job = std::make_unique<WavExport::ExportJob>();
            job->output_path = (dir / ("export" + std::to_string(exports) + ".wav")).string();
            job->tail_ms = 200;
            {
                NotesLock lock(notes_mutex);
                job->notes = recorded_sequence;
            }
            {
                NotesLock lock(notes_mutex);
                job->synth = global_synth;
            }
            std::string error;
            ASSERT_EQ(WavExport::start_export(job, error), WavExport::ExportStart::Started)
                << error;
            ++exports;
        }
        // The frame: the JACK keyboard's queued notes, the note lines, the status line, the
        // player's tick and the export report.
        apply_queued_midi_messages();
        take_note_snapshot();
        format_status_line(recorder_status(fake_now.load()));
        const int state = current_state.load();
        if (state == PLAYING || state == PLAYING_LOOP)
            playback_tick();
        report_finished_wav_export();
        if (i % 50 == 0)
            std::this_thread::yield();
    }
    midi_worker.join();
    jack_worker.join();
    apply_queued_midi_messages();
    WavExport::wait_for_export_thread();
    report_finished_wav_export();

    const bool was_recording = is_recording(current_state.load());
    run_recorder_action(RecorderAction::Stop);
    if (was_recording)
        check_order("at the final stop");
    EXPECT_EQ(current_state.load(), IDLE);
    {
        NotesLock lock(notes_mutex);
        EXPECT_TRUE(current_notes.empty()) << current_notes.size() << " notes stuck after Stop";
    }

    // Nothing keeps sounding: the sine generator is silent at once, the SoundFont once the
    // releases have faded (two seconds of sound at most).
    audio_done = true;
    audio_worker.join();
    std::array<float, 1024> buffer{};
    menu->use_sinusoid = true;
    AudioCallback(nullptr, reinterpret_cast<std::uint8_t*>(buffer.data()),
                  static_cast<int>(sizeof buffer));
    EXPECT_EQ(peak(buffer), 0.0f);
    menu->use_sinusoid = false;
    for (int block = 0; block < 2 * 44100 / 512; ++block)
        AudioCallback(nullptr, reinterpret_cast<std::uint8_t*>(buffer.data()),
                      static_cast<int>(sizeof buffer));
    EXPECT_LT(peak(buffer), 1e-3f);

    EXPECT_TRUE(disorder.empty()) << disorder.size() << " times out of order, first "
                                  << disorder.front();
    EXPECT_TRUE(audio.finite);
    // The run did what it claims: every thread took part.
    EXPECT_EQ(midi_sent.load(), 2 * MIDI_MESSAGES);
    EXPECT_GT(audio.calls, 0);
    EXPECT_GT(recordings_ended, 0);
    EXPECT_GT(loads, 0);
    EXPECT_GT(saves, 0);
    EXPECT_GT(exports, 0);
    RecordProperty("audio_calls", static_cast<int>(audio.calls));
    RecordProperty("recordings_ended", recordings_ended);
    RecordProperty("loads", loads);
    RecordProperty("exports", exports);
}

} // namespace
