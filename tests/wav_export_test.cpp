/*
 * Exercises the WAV export from the length calculation to the button's caption. Tests on the
 * fixture get a scratch folder, captured console streams, flags at rest and their own synthesizer
 * as the global one. They either run the worker function on the test's own thread or start it in
 * the background through the dialog callback or start_export, and must then wait for it or cancel
 * it before reading the results. What happened is judged from the bytes on disk, the three export
 * flags and the exact console lines. The flags, the recording and the global synthesizer are
 * shared by the whole process, so each test has to leave them at rest for the next.
 */
#include "files/wav_export.hpp"

#include "app/buttons.hpp"
#include "app/wav_actions.hpp"
#include "audio/soundfont.hpp"
#include "live/note_state.hpp"
#include "platform/text.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <pthread.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Sequence = std::vector<RecordedNote>;

// The tests that render need this font installed at exactly this path; load_small_font fails the
// test otherwise.
constexpr const char* SMALL_FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// One of these two lines is printed by report_finished_wav_export, chosen by the success flag. The
// newline is included so that a test can compare the line with the very end of the output.
constexpr const char* SUCCESS_LINE = "WavExport: eksport zakonczony sukcesem.\n";
constexpr const char* FAILURE_LINE = "WavExport: eksport nie powiodl sie.\n";

// A4 from 1500 ms to 2250 ms: 4250 ms of file, 187425 samples.
const Sequence A4_AT_1500 = {{1500, 69, 100, true}, {2250, 69, 0, false}};

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    // Little-endian, as WAV stores its numbers: 66 B8 05 00 reads as 0x0005B866, or 374886. The
    // top byte is widened to unsigned before the shift, since a byte promotes to int and a value
    // of 0x80 or more shifted by 24 would not fit in one.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

std::vector<std::int16_t> samples_of(const Bytes& file) {
    std::vector<std::int16_t> out;
    // Starts after the header and takes two bytes at a time, low byte first; an odd byte at the
    // end is ignored. The cast turns values from 0x8000 up into negative samples.
    for (std::size_t at = WavExport::HEADER_BYTES; at + 1 < file.size(); at += 2)
        out.push_back(static_cast<std::int16_t>(file[at] | file[at + 1] << 8));
    return out;
}

// Amplitude of one frequency in samples[from, from + n), by Goertzel.
double tone_level(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n, double f) {
    // The recurrence below acts as a resonator tuned to f, at a fixed rate of 44100 samples per
    // second. The result is not divided by n, so levels are comparable only between windows of the
    // same length.
    const double coeff = 2.0 * std::cos(2.0 * std::numbers::pi * f / 44100.0);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = from; i < from + n; ++i) {
        const double s0 = s[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Rounding can push the power slightly below zero when the tone is absent; the max keeps the
    // square root from giving NaN, which would spoil comparisons.
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2));
}

// The names of the process's threads.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    // Linux lists one folder per thread here, with the thread's name in its comm file. A thread
    // that ends between the listing and the read yields no line and is skipped.
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            names.push_back(name);
    }
    return names;
}

// The three flags as one value, so that a test compares them in a single expectation and a
// mismatch shows them all.
struct Flags {
    bool in_progress, finished, success;
    bool operator==(const Flags&) const = default;
};

Flags flags() {
    // Three separate loads, not one snapshot: the values belong together only when no worker is
    // changing them, so tests read them after the worker has stopped.
    return {wav_export_in_progress.load(), wav_export_finished.load(), wav_export_success.load()};
}

// GoogleTest finds this by the argument's type and uses it to print a mismatch with the flags
// named.
void PrintTo(const Flags& f, std::ostream* os) {
    *os << "(in_progress " << f.in_progress << ", finished " << f.finished << ", success "
        << f.success << ")";
}

// A fresh folder, the flags at rest, both console streams captured, and a synthesizer of our own
// as global_synth (with TimGM6mb when a test loads it).
class WavExportTest : public ::testing::Test {
protected:
    // The synthesizer has no font yet; a test that renders calls load_small_font first. The
    // pointer is set under notes_mutex, the lock that guards it together with the recording.
    void SetUp() override {
        wav_export_in_progress = false;
        wav_export_finished = false;
        wav_export_success = false;
        {
            NotesLock lock(notes_mutex);
            global_synth = &synth;
        }
    }
    void TearDown() override {
        // This comes first: a worker still running after a failed test would otherwise go on using
        // the synthesizer and the folder while the fixture is destroyed. It is also called when
        // the test started no export.
        WavExport::cancel_export_thread();
        finish_capture();
        {
            NotesLock lock(notes_mutex);
            global_synth = nullptr;
            recorded_sequence.clear();
        }
    }

    void load_small_font() { ASSERT_TRUE(synth.load(SMALL_FONT, 44100)); }

    // Ends the capture; later calls return what the first one got.
    void finish_capture() {
        // The first call to out() ends the capture of both streams, so err() then only returns
        // what was stored. TearDown calls this again without harm.
        out = console.out();
        err = console.err();
    }

    // Runs the whole export on the calling thread and returns the worker's result, 0 for a written
    // file and 1 for a failure. The job is handed over by raw pointer and must not be used here
    // afterwards. As start_export is bypassed, nothing here marks an export as in progress.
    int run_worker(const std::string& path, Sequence notes) {
        auto* job = new WavExport::ExportJob{path, std::move(notes)};
        job->synth = &synth;
        return WavExport::export_thread_func(job);
    }

    std::string path(const char* name) const { return (dir / name).string(); }
    std::size_t entries() const { return scratch.entries(); }

    const ScratchDir scratch;
    // Initialised from scratch, so it must stay declared after it.
    const fs::path dir = scratch.path();
    SoundFontSynth synth;
    // The capture starts when the fixture is built, so whatever SetUp and the font loading print
    // is captured too.
    ConsoleCapture console;
    std::string out, err;
};

// ---------------------------------------------------------------------------------------------
// The file

TEST(WavFormat, LengthFollowsTheLatestEventPlusTheTail) {
    struct Case {
        Sequence notes;
        std::uint64_t total_ms, samples;
    };
    // The first case ends at 2250 ms, and the tail of 2000 makes 4250 ms, times 44.1 gives 187425
    // samples. Fractions are dropped: 4294969295 ms would be 189408145909.5 samples.
    const Case cases[] = {
        {A4_AT_1500, 4250, 187425},
        {{{0, 60, 100, true}, {0, 60, 0, false}}, 2000, 88200},
        // The latest event counts, wherever it stands in the recording.
        {{{2250, 60, 0, false}, {1000, 64, 100, true}}, 4250, 187425},
        // No wrap past 32 bits: the sum stays long and the export is refused, never short.
        {{{0xFFFFFFFFu, 60, 100, true}}, 0xFFFFFFFFull + 2000, 189408145909},
    };
    for (const Case& c : cases) {
        const WavExport::ExportLength length = WavExport::export_length(c.notes, 2000, 44100);
        EXPECT_EQ(length.total_ms, c.total_ms);
        EXPECT_EQ(length.samples, c.samples);
    }
}

TEST_F(WavExportTest, HeaderCountsTheSamples) {
    const std::string file = path("cisza.wav");
    ASSERT_TRUE(WavExport::write_wav_file(file, std::vector<float>(187425, 0.0f), 44100));
    const Bytes bytes = read_bytes(file);
    // 187425 samples of two bytes are 374850, and the 44-byte header makes 374894. The size at
    // offset 4 leaves out the first 8 bytes, giving 374886; the one at offset 40 counts the sample
    // data only.
    ASSERT_EQ(bytes.size(), 374894u);
    // After the tags come format 1 (PCM), one channel, 44100 samples per second (0xAC44), 88200
    // bytes per second (0x15888), 2 bytes per frame and 16 bits per sample.
    const Bytes expected_head = {'R', 'I', 'F',  'F',  0x66, 0xB8, 0x05, 0x00, 'W',  'A',  'V',
                                 'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,    0,
                                 1,   0,   0x44, 0xAC, 0,    0,    0x88, 0x58, 0x01, 0,    2,
                                 0,   16,  0,    'd',  'a',  't',  'a',  0x42, 0xB8, 0x05, 0x00};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 44), expected_head);
    EXPECT_EQ(u32_at(bytes, 4), 374886u);
    EXPECT_EQ(u32_at(bytes, 40), 374850u);

    // Written over the long file above, so this also shows that the old contents are replaced in
    // full. No samples still give a valid header, with 44 - 8 = 36 at offset 4.
    ASSERT_TRUE(WavExport::write_wav_file(file, {}, 44100));
    const Bytes empty = read_bytes(file);
    ASSERT_EQ(empty.size(), 44u);
    EXPECT_EQ(u32_at(empty, 4), 36u);
    EXPECT_EQ(u32_at(empty, 40), 0u);
    EXPECT_EQ(entries(), 1u) << "a temporary file was left";
}

TEST_F(WavExportTest, SamplesBecomeSixteenBitValues) {
    struct Case {
        float x;
        std::int16_t value;
    };
    // Values are limited to the range -1 to 1, multiplied by 32767 and cut towards zero: 0.5 gives
    // 16383.5, stored as 16383, and -0.99999 gives -32766. The lowest value is therefore -32767,
    // never -32768. NaN needs a rule of its own, because converting it to an integer is undefined.
    const Case cases[] = {{1.0f, 32767},       {-1.0f, -32767},   {0.5f, 16383}, {-0.5f, -16383},
                          {1.5f, 32767},       {-7.0f, -32767},   {0.0f, 0},     {1e-5f, 0},
                          {-0.99999f, -32766}, {std::nanf(""), 0}};
    std::vector<float> samples;
    for (const Case& c : cases)
        samples.push_back(c.x);
    const std::string file = path("wartosci.wav");
    ASSERT_TRUE(WavExport::write_wav_file(file, samples, 44100));
    const std::vector<std::int16_t> written = samples_of(read_bytes(file));
    // The sizes must match before the loop indexes both lists together.
    ASSERT_EQ(written.size(), std::size(cases));
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i], cases[i].value) << "sample " << cases[i].x;
}

TEST(WavFormat, ExtensionRule) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    // An ending of .wav or .WAV is kept, but the mixed-case .Wav is not recognised and gets a
    // second extension. Other extensions are extended rather than replaced, and an empty name
    // becomes just ".wav".
    const Case cases[] = {
        {"a", "a.wav"},
        {"", ".wav"},
        {"abc", "abc.wav"},
        {".wav", ".wav"},
        {"/tmp/x.WAV", "/tmp/x.WAV"},
        {"nagranie.wav", "nagranie.wav"},
        {"song.Wav", "song.Wav.wav"},
        {"song.mp3", "song.mp3.wav"},
        {"/dev/full", "/dev/full.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WavExport::with_wav_extension(c.chosen), c.written) << c.chosen;
}

// Fails part way, as a full disk would (here the file-size limit): the old file stays as it was
// and no temporary file is left.
TEST_F(WavExportTest, AFailedWriteKeepsTheOldFile) {
    const std::string file = path("stary.wav");
    write_bytes(file, "stary plik");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. The file would
    // need 44 + 176400 bytes, so the write fails after part of it has gone through.
    small.rlim_cur = 100000;
    // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the export can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = WavExport::write_wav_file(file, std::vector<float>(88200, 0.25f), 44100);
    // The limit holds for the whole process, so it is lifted before the capture is read and before
    // anything else writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    finish_capture();

    EXPECT_FALSE(ok);
    // rfind with position 0 asks whether the text starts this way. The system's own message after
    // "write: " is left out of the comparison.
    EXPECT_EQ(err.rfind("WavExport: nie moge zapisac pliku " + file + ": write: ", 0), 0u) << err;
    EXPECT_EQ(read_bytes(file), (Bytes{'s', 't', 'a', 'r', 'y', ' ', 'p', 'l', 'i', 'k'}));
    EXPECT_EQ(entries(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Rendering on a real SoundFont

TEST_F(WavExportTest, NoteSoundsFromTheStartOfItsBlockWithItsPitch) {
    load_small_font();
    const std::string file = path("a4.wav");
    EXPECT_EQ(run_worker(file, A4_AT_1500), 0);
    const Bytes bytes = read_bytes(file);
    ASSERT_EQ(bytes.size(), 374894u);
    const std::vector<std::int16_t> s = samples_of(bytes);

    // 1500 ms falls in the block of samples 65536 to 66559 (its end is 1509 ms; the block
    // before ends at 1486 ms), so the note starts with that block.
    EXPECT_TRUE(std::all_of(s.begin(), s.begin() + 65536, [](std::int16_t v) { return v == 0; }));
    // Compares magnitudes, since the loudest point of the first block may be a negative sample.
    const auto onset = std::max_element(s.begin() + 65536, s.begin() + 65536 + 1024,
                                        [](int a, int b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(*onset), 100) << "the note sounds within its first block";

    // Of the semitones of three octaves around it, A4 (440 Hz) is the strongest.
    int strongest = 0;
    double best = 0.0;
    for (int note = 45; note <= 93; ++note) {
        const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        // The window starts 100 ms after the note's first block, past the attack, and lasts 200
        // ms. It ends at sample 79790, well before the note-off at 2250 ms (sample 99225). At 440
        // Hz it holds 88 whole cycles.
        const double level = tone_level(s, 66560 + 4410, 8820, f);
        if (level > best) {
            best = level;
            strongest = note;
        }
    }
    EXPECT_EQ(strongest, 69);
}

// Averaging the two channels keeps a signal that is only on one side; at the same level as
// the live output's gain.
TEST_F(WavExportTest, RenderedLevelIsTheLiveGainOfTheChannelMean) {
    load_small_font();
    std::vector<float> mono;
    const Sequence chord = {{0, 60, 100, true}, {0, 64, 100, true}, {0, 67, 100, true}};
    // The rendering hands over mono blocks one after another, and the callback returns true to let
    // it run on to Done. The sample count limits it, as this chord has no note-off.
    ASSERT_EQ(WavExport::render_recording(synth, chord, 22050, 44100,
                                          [&](std::span<const float> block) {
                                              mono.insert(mono.end(), block.begin(), block.end());
                                              return true;
                                          }),
              WavExport::RenderEnd::Done);
    ASSERT_EQ(mono.size(), 22050u);

    SoundFontSynth reference;
    ASSERT_TRUE(reference.load(SMALL_FONT, 44100));
    for (const RecordedNote& n : chord)
        reference.noteOn(n.note, n.velocity);
    std::vector<float> stereo(2 * 22050);
    // The step counts floats, two per frame, so 2048 of them are 1024 frames, the block size of
    // the export. Both synthesizers then render in the same steps; the last one is shorter, 1092
    // floats or 546 frames.
    for (std::size_t at = 0; at < stereo.size(); at += 2048)
        reference.render(stereo.data() + at,
                         static_cast<int>(std::min<std::size_t>(2048, stereo.size() - at)));
    // The step of 997 does not divide the block size, so the 23 samples compared fall at different
    // places in their blocks. With 0.4 on the left and silence on the right, the expected value is
    // 0.4 * 0.5 * 0.6 = 0.12.
    for (std::size_t i = 0; i < mono.size(); i += 997)
        EXPECT_FLOAT_EQ(mono[i], (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f * 0.6f) << i;
}

// ---------------------------------------------------------------------------------------------
// The export's own synthesizer

// Twenty seconds of overlapping notes on channel 0, the channel the live keys play on.
const Sequence OVERLAPPING = {{0, 60, 100, true},    {500, 64, 90, true},  {1000, 60, 0, false},
                              {1500, 69, 100, true}, {2250, 69, 0, false}, {2300, 64, 0, false},
                              {19000, 72, 80, true}, {20000, 72, 0, false}};

// The file is the recording alone on the live synthesizer's font and preset, started fresh: the
// same bytes whether it is exported in silence, right after another export, or while the live
// synthesizer plays (its pedal down, a bend, the recording's own notes and others); the live
// synthesizer sounds all along and keeps its preset and controllers.
TEST_F(WavExportTest, TheFileIsTheRecordingAloneWhateverIsPlayedLive) {
    load_small_font();
    synth.selectPreset(40);
    const std::string quiet = path("cisza.wav");
    const std::string again = path("znowu.wav");
    const std::string played = path("grane.wav");
    ASSERT_EQ(run_worker(quiet, OVERLAPPING), 0);
    ASSERT_EQ(run_worker(again, OVERLAPPING), 0);
    const Bytes expected = read_bytes(quiet);
    EXPECT_TRUE(read_bytes(again) == expected) << "two exports in a row";

    // What a synthesizer freshly loaded with that preset renders.
    SoundFontSynth fresh;
    ASSERT_TRUE(fresh.load(SMALL_FONT, 44100));
    fresh.selectPreset(40);
    std::vector<float> mono;
    // Uses the same length as the worker, 20000 ms plus the tail, or 970200 samples; any other
    // would make the files differ in size even with the same sound.
    ASSERT_EQ(WavExport::render_recording(
                  fresh, OVERLAPPING, WavExport::export_length(OVERLAPPING, 2000, 44100).samples,
                  44100,
                  [&](std::span<const float> block) {
                      mono.insert(mono.end(), block.begin(), block.end());
                      return true;
                  }),
              WavExport::RenderEnd::Done);
    ASSERT_TRUE(WavExport::write_wav_file(path("wzor.wav"), mono, 44100));
    EXPECT_TRUE(read_bytes(path("wzor.wav")) == expected) << "not the preset, fresh";

    // Set only after the quiet exports, so that the pedal and the bend would change the next file
    // if they reached the export. The checks at the end show that the export did not reset them on
    // the live synthesizer either.
    synth.controlChange(64, 127);
    synth.pitchBend(12000);
    auto job = std::make_unique<WavExport::ExportJob>();
    job->output_path = played;
    job->notes = OVERLAPPING;
    job->synth = &synth;
    std::string error;
    ASSERT_EQ(WavExport::start_export(job, error), WavExport::ExportStart::Started);
    std::vector<float> live(2 * 256);
    int rounds = 0;
    int heard = 0;
    // Plays live for as long as the worker runs, so the number of rounds depends on the machine.
    // The notes walk from 48 to 83 and start over, and note 69, which the recording also uses, is
    // struck in each round.
    while (wav_export_in_progress.load()) {
        const int note = 48 + rounds % 36;
        synth.noteOn(note, 110);
        synth.noteOn(69, 90);
        // Every third round releases the note struck two rounds earlier: round 2 plays 50 and
        // releases 48. The others are left sounding, so live voices overlap the export.
        if (rounds % 3 == 2)
            synth.noteOff(note - 2);
        synth.render(live.data(), static_cast<int>(live.size()));
        heard += std::any_of(live.begin(), live.end(), [](float v) { return v != 0.0f; }) ? 1 : 0;
        ++rounds;
    }
    // The loop ends on a flag, not on the end of the thread, so the worker is waited for before
    // the flags and the file are read.
    WavExport::wait_for_export_thread();
    EXPECT_EQ(flags(), (Flags{false, true, true}));
    // Without a single round, the comparison of heard with rounds would hold without having tested
    // anything.
    ASSERT_GT(rounds, 0);
    EXPECT_EQ(heard, rounds) << "the live sound went on during the export";
    EXPECT_TRUE(read_bytes(played) == expected) << "the live playing entered the file";
    EXPECT_EQ(synth.selectedPreset(), 40);
    EXPECT_EQ(synth.controllerValue(64), 127);
    EXPECT_EQ(synth.pitchBendValue(), 12000);
}

// ---------------------------------------------------------------------------------------------
// The worker's outcomes

TEST_F(WavExportTest, WithoutAFontTheWorkerFails) {
    const std::string file = path("bez_fontu.wav");
    // load_small_font is deliberately not called here. The length lines still reach the output,
    // because the worker works out the length before it finds the synthesizer unusable.
    EXPECT_EQ(run_worker(file, A4_AT_1500), 1);
    report_finished_wav_export();
    finish_capture();
    EXPECT_EQ(err, "WavExport: [watek] global_synth niezainicjalizowany.\n");
    EXPECT_EQ(out, "WavExport: [watek] start eksportu do " + file +
                       "\nWavExport: [watek] 4250 ms, 187425 probek\n" + FAILURE_LINE);
    // The finished flag is down again because report_finished_wav_export takes it back after
    // printing the line.
    EXPECT_EQ(flags(), (Flags{false, false, false}));
    EXPECT_EQ(entries(), 0u);
}

TEST_F(WavExportTest, WorkerReportsFilesThatCannotBeWritten) {
    load_small_font();
    struct Case {
        std::string path;
        std::string first_error;
    };
    const std::string missing = path("brak/folderu.wav");
    // The two cases fail at different steps: a missing folder prevents opening the file, while the
    // Linux device /dev/full opens normally and refuses each write as a full disk would.
    const Case cases[] = {
        {missing, "WavExport: nie moge otworzyc pliku do zapisu: " + missing + "\n"},
        {"/dev/full", "WavExport: nie moge zapisac pliku /dev/full: write: "},
    };
    for (const Case& c : cases) {
        // Starts from true, so that false afterwards proves the worker itself cleared the flag.
        wav_export_success = true;
        EXPECT_EQ(run_worker(c.path, A4_AT_1500), 1);
        EXPECT_EQ(flags(), (Flags{false, true, false})) << c.path;
        // Nothing reports the result here, so the flag is lowered by hand for the next case.
        wav_export_finished = false;
    }
    finish_capture();
    const std::string missing_lines =
        cases[0].first_error + "WavExport: [watek] blad zapisu " + missing + "\n";
    // The errors of both cases are in one text: it must start with the two lines of the first, and
    // the remainder is checked for the second around the system's message.
    EXPECT_EQ(err.rfind(missing_lines, 0), 0u) << err;
    const std::string full = err.substr(missing_lines.size());
    EXPECT_EQ(full.rfind(cases[1].first_error, 0), 0u) << full;
    EXPECT_NE(full.find("\nWavExport: [watek] blad zapisu /dev/full\n"), std::string::npos) << full;
    EXPECT_EQ(out.find("zapisano"), std::string::npos) << out;
    EXPECT_EQ(entries(), 0u);
}

TEST_F(WavExportTest, TooLongARecordingIsRefusedBeforeRendering) {
    load_small_font();
    // 48693774 ms + the tail gives 2147483633 samples, past the 2147483625 the header can count.
    for (const std::uint32_t last : {48693774u, 0xFFFFFFFFu}) {
        EXPECT_EQ(run_worker(path("dlugie.wav"), {{0, 60, 100, true}, {last, 60, 0, false}}), 1);
        EXPECT_EQ(flags(), (Flags{false, true, false}));
    }
    finish_capture();
    EXPECT_NE(err.find("WavExport: [watek] nagranie za dlugie na plik WAV (2147483633 probek, "
                       "najwiecej 2147483625)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(out.find("WavExport: [watek] 4294969295 ms, 189408145909 probek\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(entries(), 0u);
}

// ---------------------------------------------------------------------------------------------
// The dialog's answer

TEST_F(WavExportTest, ChosenFileIsExportedInTheBackground) {
    load_small_font();
    recorded_sequence = A4_AT_1500;
    const std::string chosen = path("nagranie");
    const std::string file = chosen + ".wav";
    // The dialog's answer is a list of paths ended by a null pointer.
    const char* const list[] = {chosen.c_str(), nullptr};
    ExportWavCallback(nullptr, list, -1);
    // The worker must be done before the report, which prints only for an export marked as
    // finished.
    WavExport::wait_for_export_thread();
    EXPECT_EQ(flags(), (Flags{false, true, true}));
    report_finished_wav_export();
    report_finished_wav_export(); // once only
    finish_capture();

    EXPECT_NE(out.find("WavExport: eksport uruchomiony w tle -> " + file + "\n"),
              std::string::npos);
    const std::string worker_lines = "WavExport: [watek] start eksportu do " + file +
                                     "\nWavExport: [watek] 4250 ms, 187425 probek\n"
                                     "WavExport: [watek] zapisano " +
                                     file + " (187425 probek)\n";
    EXPECT_NE(out.find(worker_lines), std::string::npos) << out;
    // The last occurrence stands at the very end of the output; the next check, that the first and
    // last occurrences are the same, shows that the line was printed once.
    EXPECT_EQ(out.rfind(SUCCESS_LINE), out.size() - std::string(SUCCESS_LINE).size()) << out;
    EXPECT_EQ(out.find(SUCCESS_LINE), out.rfind(SUCCESS_LINE));
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_bytes(file).size(), 374894u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(WavExportTest, CallbackRefusalsStartNothing) {
    struct Case {
        const char* what;
        bool busy;
        Sequence recording;
        bool answered; // false: the list is null (error) or empty (cancel)
        const char* line;
    };
    const Case cases[] = {
        {"cancel", false, A4_AT_1500, false, "Anulowano eksport WAV: \n"},
        {"busy", true, A4_AT_1500, true, "Eksport WAV juz trwa, poczekaj na zakonczenie.\n"},
        {"empty", false, {}, true, "WavExport: brak nagrania do wyeksportowania.\n"},
    };
    std::string expected;
    const std::string chosen = path("x.wav");
    for (const Case& c : cases) {
        // Pretends that an export is running, with no worker behind it. The flags checked below
        // show that a refusal leaves this one as it was. The last case is not busy, so the flag
        // ends at rest.
        wav_export_in_progress = c.busy;
        recorded_sequence = c.recording;
        const char* const answer[] = {chosen.c_str(), nullptr};
        const char* const cancelled[] = {nullptr};
        ExportWavCallback(nullptr, c.answered ? answer : cancelled, -1);
        if (!c.answered) {
            // A null list must be answered like an empty one, so the same line is expected twice.
            ExportWavCallback(nullptr, nullptr, -1);
            expected += c.line;
        }
        expected += c.line;
        EXPECT_EQ(flags(), (Flags{c.busy, false, false})) << c.what;
    }
    // No thread was started, so this must return at once, and the report must add nothing to the
    // output, which is compared as a whole.
    WavExport::wait_for_export_thread();
    report_finished_wav_export();
    finish_capture();
    EXPECT_EQ(out, expected);
    EXPECT_EQ(err, "");
    EXPECT_EQ(entries(), 0u);
}

TEST_F(WavExportTest, UnwritablePathIsReportedAsFailure) {
    load_small_font();
    recorded_sequence = A4_AT_1500;
    // The parent folder does not exist, and the export does not create it.
    const std::string file = path("brak/x.wav");
    const char* const list[] = {file.c_str(), nullptr};
    ExportWavCallback(nullptr, list, -1);
    WavExport::wait_for_export_thread();
    report_finished_wav_export();
    finish_capture();
    EXPECT_EQ(err, "WavExport: nie moge otworzyc pliku do zapisu: " + file +
                       "\nWavExport: [watek] blad zapisu " + file + "\n");
    EXPECT_EQ(out.rfind(FAILURE_LINE), out.size() - std::string(FAILURE_LINE).size()) << out;
    EXPECT_EQ(out.find("sukcesem"), std::string::npos);
}

// Quitting during an export: the worker, a thread named "wav_export", stops and removes its
// unfinished file.
TEST_F(WavExportTest, CancelledExportLeavesNoFile) {
    load_small_font();
    // Ten hours of sound: far more than any machine renders before the cancel below.
    recorded_sequence = {{0, 60, 100, true}, {36000000, 60, 0, false}};
    const std::string file = path("dlugi.wav");
    const char* const list[] = {file.c_str(), nullptr};
    ExportWavCallback(nullptr, list, -1);
    // Makes sure that the cancel meets a worker in the middle of its work. The recording gives
    // 1587688200 samples, which is below the header's limit, so the export is not refused
    // beforehand.
    while (entries() == 0) // the worker has created its temporary file
        std::this_thread::yield();
    // Taken before the cancel, while the worker's thread still exists.
    const std::vector<std::string> names = thread_names();
    WavExport::cancel_export_thread();
    finish_capture();
    EXPECT_EQ(std::count(names.begin(), names.end(), "wav_export"), 1);
    // A cancelled export still counts as finished, without success.
    EXPECT_EQ(flags(), (Flags{false, true, false}));
    EXPECT_NE(
        err.find("WavExport: [watek] eksport przerwany, plik " + file + " nie zostal zapisany\n"),
        std::string::npos)
        << err;
    EXPECT_EQ(entries(), 0u) << "neither the file nor a temporary file is left";
}

// The process ends through exit() while an export runs (the display went away under the window):
// it does not abort, and the folder keeps nothing of the unfinished export.
TEST_F(WavExportTest, ExitDuringAnExportNeitherAbortsNorLeavesAFile) {
    load_small_font();
    finish_capture(); // the death test captures the error stream itself
    const std::string file = path("dlugie.wav");
    // Runs in the child process of the death test. Its flags and its worker are not the parent's,
    // but the scratch folder on disk is shared, so the parent can count what was left behind.
    const auto export_then_exit = [&] {
        auto job = std::make_unique<WavExport::ExportJob>();
        job->output_path = file;
        job->notes = {{0, 69, 100, true}, {600000, 69, 0, false}}; // ten minutes
        job->synth = &synth;
        std::string error;
        // Code 3 tells a failed start from the expected 0, and _Exit leaves without running the
        // exit handlers under test.
        if (WavExport::start_export(job, error) != WavExport::ExportStart::Started)
            std::_Exit(3);
        while (entries() == 0) // the worker has created its temporary file
            std::this_thread::yield();
        // exit() does not unwind the stack, so neither the fixture nor its scratch folder is
        // destroyed in the child: an empty folder afterwards means that the export removed its own
        // file. An abort would end the process by a signal and fail the expected code 0.
        std::exit(0);
    };
    EXPECT_EXIT(export_then_exit(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(entries(), 0u);
}

// ---------------------------------------------------------------------------------------------
// The button

TEST(ExportWavCaption, ShowsWhetherAnExportRunsWhenPressed) {
    // The sequence goes on, off and on again, so the caption must change in both directions and
    // not only from its starting state.
    for (const bool running : {true, false, true}) {
        wav_export_in_progress = running;
        update_export_wav_caption();
        for (const TopButton& button : top_buttons) {
            // All the other buttons must show their plain label in both states.
            const bool export_button = button.label == "Export WAV";
            EXPECT_EQ(button.caption, export_button && running ? "Eksport..." : button.label)
                << button.label;
        }
    }
    // Pins the button's place in the row, which code that uses the index depends on.
    EXPECT_EQ(top_buttons[8].label, "Export WAV");
    // This test has no fixture, so it puts back the flag and the caption itself.
    wav_export_in_progress = false;
    update_export_wav_caption();
}

} // namespace
