#include "audio/soundfont.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* SMALL_FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* GM_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* UNKNOWN = "Nieznany Instrument";

struct FontPreset {
    int bank;
    int program;
    std::string name;
};

// An independent FluidSynth on the same font, set up as the wrapper documents: the reference that
// the wrapper's presets and renders are checked against.
class ReferenceSynth {
public:
    ReferenceSynth(const char* path, int rate = 44100) {
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", rate);
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid_settings_setnum(settings, "synth.gain", SYNTH_GAIN);
        synth = new_fluid_synth(settings);
        sfont_id = fluid_synth_sfload(synth, path, 0);
    }
    ~ReferenceSynth() {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    ReferenceSynth(const ReferenceSynth&) = delete;
    ReferenceSynth& operator=(const ReferenceSynth&) = delete;

    // Sorted by bank, then program.
    std::vector<FontPreset> presets() const {
        std::vector<FontPreset> list;
        fluid_sfont_t* sfont = fluid_synth_get_sfont_by_id(synth, sfont_id);
        fluid_sfont_iteration_start(sfont);
        while (fluid_preset_t* p = fluid_sfont_iteration_next(sfont))
            list.push_back(
                {fluid_preset_get_banknum(p), fluid_preset_get_num(p), fluid_preset_get_name(p)});
        std::sort(list.begin(), list.end(), [](const FontPreset& a, const FontPreset& b) {
            return std::pair(a.bank, a.program) < std::pair(b.bank, b.program);
        });
        return list;
    }

    std::vector<float> play(int bank, int program, int note, int frames) {
        EXPECT_EQ(fluid_synth_program_select(synth, 0, sfont_id, bank, program), FLUID_OK);
        fluid_synth_noteon(synth, 0, note, 100);
        std::vector<float> out(static_cast<std::size_t>(frames) * 2);
        fluid_synth_write_float(synth, frames, out.data(), 0, 2, out.data(), 1, 2);
        return out;
    }

private:
    fluid_settings_t* settings;
    fluid_synth_t* synth;
    int sfont_id;
};

std::vector<float> render(SoundFontSynth& synth, int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2, 42.0f);
    synth.render(out.data(), static_cast<int>(out.size()));
    return out;
}

std::vector<float> play(SoundFontSynth& synth, int note, int frames) {
    synth.noteOn(note, 100);
    return render(synth, frames);
}

float peak(const std::vector<float>& samples, std::size_t from = 0) {
    float p = 0.0f;
    for (std::size_t i = from; i < samples.size(); ++i)
        p = std::max(p, std::fabs(samples[i]));
    return p;
}

} // namespace

TEST(SoundFontSynthTest, FailedLoadLeavesNoFontEvenAfterASuccess) {
    const ScratchDir scratch;
    const std::filesystem::path not_a_font = scratch.path() / "not_a_font.sf2";
    write_bytes(not_a_font, "RIFF but not really a SoundFont");
    const std::string directory = scratch.path().string();

    for (const std::string& path :
         {std::string("/nonexistent/none.sf2"), not_a_font.string(), directory}) {
        SCOPED_TRACE(path);
        SoundFontSynth synth;
        ASSERT_TRUE(synth.load(SMALL_FONT, 44100));
        ASSERT_TRUE(synth.isLoaded());
        synth.noteOn(60, 100);

        ConsoleCapture console;
        EXPECT_FALSE(synth.load(path.c_str(), 44100));
        const std::string errors = console.err();

        EXPECT_NE(
            errors.find("Blad tsf_load_filename: Nie udalo sie zaladowac pliku " + path + "\n"),
            std::string::npos)
            << errors;
        // libInstPatch's failed assertions on a file that is no SoundFont stay off the console.
        EXPECT_EQ(errors.find("CRITICAL"), std::string::npos) << errors;
        EXPECT_FALSE(synth.isLoaded());
        EXPECT_EQ(synth.getPresetCount(), 0);
        EXPECT_STREQ(synth.getPresetName(0), UNKNOWN);
        // The old font and its sounding note are gone.
        EXPECT_EQ(peak(render(synth, 512)), 0.0f);
    }
}

// A font read ahead is the one a later load of the same path and rate gets; a load of another
// path or rate reads its own, and a font that cannot be read ahead still fails as a load does.
TEST(SoundFontSynthTest, ALoadTakesTheFontReadAheadForItOnly) {
    const ScratchDir scratch;
    const std::string not_a_font = (scratch.path() / "not_a_font.sf2").string();
    write_bytes(not_a_font, "RIFF but not really a SoundFont");
    struct Case {
        const char* what;
        std::string ahead;
        int ahead_rate;
        std::string loaded;
        bool ok;
    };
    const Case cases[] = {
        {"the same font", SMALL_FONT, 44100, SMALL_FONT, true},
        {"another rate", SMALL_FONT, 22050, SMALL_FONT, true},
        {"another font", not_a_font, 44100, SMALL_FONT, true},
        {"a font that fails", not_a_font, 44100, not_a_font, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundFontSynth::readAhead(c.ahead, c.ahead_rate);
        SoundFontSynth synth;
        ConsoleCapture console;
        EXPECT_EQ(synth.load(c.loaded.c_str(), 44100), c.ok);
        if (!c.ok) {
            EXPECT_NE(console.err().find("Blad tsf_load_filename: Nie udalo sie zaladowac pliku " +
                                         c.loaded),
                      std::string::npos);
        }
        EXPECT_EQ(synth.isLoaded(), c.ok);
        if (c.ok) {
            EXPECT_GT(synth.getPresetCount(), 100);
            synth.noteOn(69, 100);
            EXPECT_GT(peak(render(synth, 4410)), 0.01f);
        }
    }
}

TEST(SoundFontSynthTest, RateBelowOneMeans44100) {
    ReferenceSynth reference(SMALL_FONT, 44100);
    const std::vector<float> expected = reference.play(0, 0, 69, 2048);
    for (int rate : {0, -1}) {
        SoundFontSynth synth;
        ASSERT_TRUE(synth.load(SMALL_FONT, rate));
        EXPECT_EQ(play(synth, 69, 2048), expected) << "rate " << rate;
    }
    SoundFontSynth slower;
    ASSERT_TRUE(slower.load(SMALL_FONT, 22050));
    EXPECT_NE(play(slower, 69, 2048), expected);
}

TEST(SoundFontSynthTest, PresetListIsTheFontsInBankAndProgramOrder) {
    const std::vector<FontPreset> font = ReferenceSynth(SMALL_FONT).presets();
    SoundFontSynth synth;
    EXPECT_EQ(synth.getPresetCount(), 0);
    EXPECT_STREQ(synth.getPresetName(0), UNKNOWN);
    ASSERT_TRUE(synth.load(SMALL_FONT, 44100));

    ASSERT_EQ(synth.getPresetCount(), static_cast<int>(font.size()));
    ASSERT_GT(font.size(), 128u); // a full bank 0 and drum kits in bank 128
    EXPECT_EQ(font.front().bank, 0);
    EXPECT_EQ(font.front().program, 0);
    for (std::size_t i = 0; i < font.size(); ++i)
        EXPECT_EQ(synth.getPresetName(static_cast<int>(i)), font[i].name) << "position " << i;

    EXPECT_STREQ(synth.getPresetName(-1), UNKNOWN);
    EXPECT_STREQ(synth.getPresetName(synth.getPresetCount()), UNKNOWN);
}

// The preset named at position k is the one heard, also in another bank or past a gap in the
// numbering, where position and program number differ.
TEST(SoundFontSynthTest, SelectPresetPlaysThePresetAtThatPosition) {
    const std::vector<FontPreset> font = ReferenceSynth(SMALL_FONT).presets();
    const int first_drum_kit = static_cast<int>(
        std::find_if(font.begin(), font.end(), [](const FontPreset& p) { return p.bank != 0; }) -
        font.begin());
    ASSERT_LT(first_drum_kit + 1, static_cast<int>(font.size()));
    ASSERT_GT(font[static_cast<std::size_t>(first_drum_kit) + 1].program, 1); // a gap

    for (int position : {0, 8, first_drum_kit, first_drum_kit + 1}) {
        const FontPreset& preset = font[static_cast<std::size_t>(position)];
        SCOPED_TRACE(preset.name);
        SoundFontSynth synth;
        ASSERT_TRUE(synth.load(SMALL_FONT, 44100));
        synth.selectPreset(position);
        ReferenceSynth reference(SMALL_FONT);
        EXPECT_EQ(play(synth, 60, 4096), reference.play(preset.bank, preset.program, 60, 4096));
    }
}

TEST(SoundFontSynthTest, SelectPresetOutOfRangeKeepsTheCurrentOne) {
    const std::vector<FontPreset> font = ReferenceSynth(SMALL_FONT).presets();
    for (int index : {-1, static_cast<int>(font.size())}) {
        SoundFontSynth synth;
        ASSERT_TRUE(synth.load(SMALL_FONT, 44100));
        synth.selectPreset(5);
        synth.selectPreset(index);
        ReferenceSynth reference(SMALL_FONT);
        EXPECT_EQ(play(synth, 60, 2048), reference.play(font[5].bank, font[5].program, 60, 2048))
            << "index " << index;
    }
}

TEST(SoundFontSynthTest, RenderOfAnOddCountLeavesTheLastFloat) {
    SoundFontSynth synth;
    std::vector<float> buffer(7, 42.0f);
    synth.render(buffer.data(), 7);
    EXPECT_EQ(buffer, std::vector<float>(7, 0.0f)) << "no font: silence";

    ASSERT_TRUE(synth.load(SMALL_FONT, 44100));
    synth.noteOn(60, 127);
    std::vector<float> warm_up(256);
    synth.render(warm_up.data(), 256); // past the attack's first silent samples
    buffer.assign(7, 42.0f);
    synth.render(buffer.data(), 7);
    EXPECT_EQ(buffer[6], 42.0f);
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(buffer[static_cast<std::size_t>(i)], 42.0f) << i;
    EXPECT_GT(peak({buffer.begin(), buffer.begin() + 6}), 0.0f);
}

TEST(SoundFontSynthTest, NoteSoundsThenDecaysAfterNoteOff) {
    SoundFontSynth synth;
    ASSERT_TRUE(synth.load(SMALL_FONT, 44100));
    EXPECT_EQ(peak(render(synth, 4410)), 0.0f);

    const float held = peak(play(synth, 60, 22050));
    EXPECT_GT(held, 0.05f);
    synth.noteOff(60);
    const std::vector<float> release = render(synth, 88200);
    EXPECT_LT(peak(release, release.size() - 4410), held / 100);
}

// The first frame of the left channel that is not silent; the size when all are.
std::size_t first_sound(const std::vector<float>& stereo) {
    std::size_t i = 0;
    while (2 * i < stereo.size() && stereo[2 * i] == 0.0f)
        ++i;
    return i;
}

// What the live renderer builds on: a note-on applied after any number of frames, rendered in any
// pieces and across changes of rate, sounds from the synthesizer's next
// 64-frame block boundary, which blockPhase tells.
TEST(SoundFontSynthTest, ANoteSoundsFromTheNextBoundaryOfTheBlockGrid) {
    SoundFontSynth synth;
    ASSERT_TRUE(synth.load(GM_FONT, 44100));
    const std::size_t immediate = first_sound(play(synth, 60, 512)); // applied at a boundary
    ASSERT_LT(immediate, 8u);
    for (int before : {1, 7, 31, 32, 33, 63, 64, 65, 100, 1000}) {
        SCOPED_TRACE(::testing::Message() << before << " frames before the note-on");
        ASSERT_TRUE(synth.load(GM_FONT, 44100));
        std::vector<float> piece(2 * 7);
        for (int done = 0; done < before;) {
            const int n = std::min(7, before - done);
            synth.render(piece.data(), 2 * n);
            done += n;
            if (done == n) { // the export's rate, and back
                synth.setSampleRate(48000);
                synth.setSampleRate(44100);
            }
        }
        EXPECT_EQ(synth.blockPhase(), before % SoundFontSynth::BLOCK_FRAMES);
        const int wait = (SoundFontSynth::BLOCK_FRAMES - before % SoundFontSynth::BLOCK_FRAMES) %
                         SoundFontSynth::BLOCK_FRAMES;
        EXPECT_EQ(first_sound(play(synth, 60, 512)), static_cast<std::size_t>(wait) + immediate);
    }
}

// Silence is dropped to put the grid on the next frame; a sounding voice is never cut short.
TEST(SoundFontSynthTest, AlignToBlockDropsOnlySilence) {
    SoundFontSynth synth;
    ASSERT_TRUE(synth.load(GM_FONT, 44100));
    const std::size_t immediate = first_sound(play(synth, 60, 512));
    synth.allSoundsOff(0);
    render(synth, 100);
    ASSERT_NE(synth.blockPhase(), 0);
    synth.alignToBlock();
    EXPECT_EQ(synth.blockPhase(), 0);
    EXPECT_EQ(first_sound(play(synth, 60, 512)), immediate) << "the note-on starts at once";

    // The same voice on two synthesizers, one of them asked to align while it sounds.
    SoundFontSynth untouched;
    ASSERT_TRUE(untouched.load(GM_FONT, 44100));
    ASSERT_TRUE(synth.load(GM_FONT, 44100));
    for (SoundFontSynth* s : {&synth, &untouched})
        play(*s, 60, 10);
    synth.alignToBlock();
    EXPECT_EQ(synth.blockPhase(), 10);
    EXPECT_EQ(render(synth, 1000), render(untouched, 1000));
}

// The level the audio callback scales by 0.6: a C major triad at velocity 100 on the fallback
// font's first preset.
TEST(SoundFontSynthTest, TriadOnTheFallbackFontPeaksInsideTheOutputBand) {
    SoundFontSynth synth;
    ASSERT_TRUE(synth.load(GM_FONT, 44100));
    for (int note : {60, 64, 67})
        synth.noteOn(note, 100);
    const float level = peak(render(synth, 3 * 44100)) * 0.6f;
    EXPECT_GE(level, 0.3f);
    EXPECT_LE(level, 0.9f);
}

TEST(SoundFontSynthTest, GlobalSynthLoadedOnlyWhenSetAndLoaded) {
    global_synth = nullptr;
    EXPECT_FALSE(IsGlobalSynthLoaded());
    SoundFontSynth synth;
    global_synth = &synth;
    EXPECT_FALSE(IsGlobalSynthLoaded());
    ASSERT_TRUE(synth.load(SMALL_FONT, 44100));
    EXPECT_TRUE(IsGlobalSynthLoaded());
    synth.close();
    EXPECT_FALSE(IsGlobalSynthLoaded());
    global_synth = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The sound never waits on the disk

// A sanitizer intercepts fread itself; those builds skip the tests below.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SORVENA_WATCH_READS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define SORVENA_WATCH_READS 0
#endif
#endif
#ifndef SORVENA_WATCH_READS
#define SORVENA_WATCH_READS 1
#endif

#if SORVENA_WATCH_READS
namespace {

// Called inside each read of a sample's data (FluidSynth reads a sample in one fread of at least
// this many bytes; the font's headers in small ones) made by the watched thread.
constexpr std::size_t SAMPLE_READ_BYTES = 2048;
std::atomic<std::thread::id> watched_thread{};
std::function<void()> during_read;

} // namespace

// This executable's fread, which FluidSynth's default file reader calls.
extern "C" std::size_t fread(void* buffer, std::size_t size, std::size_t count, FILE* stream) {
    using Fread = std::size_t (*)(void*, std::size_t, std::size_t, FILE*);
    static const auto real = reinterpret_cast<Fread>(dlsym(RTLD_NEXT, "fread"));
    if (size * count >= SAMPLE_READ_BYTES && std::this_thread::get_id() == watched_thread.load() &&
        during_read)
        during_read();
    return real(buffer, size, count, stream);
}

namespace {

// Runs `change` on a thread of its own while `live` plays; inside every read of a sample's data
// that thread makes, another thread plays a note and renders a period through `live`, as the
// audio thread would. Answers how many reads there were and how many of those plays waited for
// the read to end (a play still not done after 10 s is taken as waiting; it ends once the read
// does).
struct ReadsDuringChange {
    int reads = 0;
    int waited = 0;
};
ReadsDuringChange play_while_reading(SoundFontSynth& live, const std::function<void()>& change) {
    ReadsDuringChange seen;
    std::vector<std::future<void>> plays; // kept until the change ends: a waiting play ends then
    during_read = [&] {
        ++seen.reads;
        if (seen.waited > 0)
            return;
        plays.push_back(std::async(std::launch::async, [&live] {
            std::vector<float> period(2 * 256);
            live.noteOn(64, 100);
            live.render(period.data(), static_cast<int>(period.size()));
        }));
        if (plays.back().wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            ++seen.waited;
    };
    std::thread changer([&] {
        watched_thread = std::this_thread::get_id();
        change();
        watched_thread = std::thread::id{};
    });
    changer.join();
    plays.clear();
    during_read = nullptr;
    return seen;
}

} // namespace

// A preset chosen, or a font loaded, while a note sounds: its samples are read from the disk
// while the sound goes on (the preset's samples are not in FluidSynth's cache until then).
TEST(SoundFontSynthTest, APresetOrFontIsReadWhileTheSoundGoesOn) {
    {
        SoundFontSynth live;
        ASSERT_TRUE(live.load(GM_FONT, 44100));
        live.noteOn(60, 100);
        render(live, 1024);
        const int strings = 48;
        ASSERT_STREQ(live.getPresetName(strings), "Strings");
        const ReadsDuringChange preset =
            play_while_reading(live, [&] { live.selectPreset(strings); });
        EXPECT_GT(preset.reads, 0) << "the preset's samples were not read from the disk";
        EXPECT_EQ(preset.waited, 0) << "the sound waited on the disk for a preset";
        EXPECT_EQ(live.selectedPreset(), strings);
    } // its samples leave FluidSynth's cache with it

    SoundFontSynth live;
    ASSERT_TRUE(live.load(SMALL_FONT, 44100));
    live.noteOn(60, 100);
    const ReadsDuringChange font = play_while_reading(live, [&] { live.load(GM_FONT, 48000); });
    EXPECT_GT(font.reads, 0) << "the font's first preset was not read from the disk";
    EXPECT_EQ(font.waited, 0) << "the sound waited on the disk for a font";
}
#endif
