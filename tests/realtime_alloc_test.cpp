// The real-time paths allocate nothing: AudioCallback with each generator, MidiCallback (RtMidi's
// thread) idle and while recording, a JACK period with its MIDI messages, and the WAV export's
// render loop after its first block. This executable replaces operator new and delete and the C
// allocator's entry points (so FluidSynth's own malloc calls count too) and counts the calls made
// by a thread while it is armed. Test thread only.
#include "live/audio_callback.hpp"

#include "audio/click.hpp"
#include "audio/soundfont.hpp"
#include "files/wav_export.hpp"
#include "live/jack_midi.hpp"
#include "live/midi_callback.hpp"
#include "live/note_state.hpp"
#include "live/player.hpp"
#include "live/split_render.hpp"
#include "menu/menu.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

// A sanitizer brings its own allocator, which these replacements would fight; those builds skip.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SORVENA_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define SORVENA_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef SORVENA_COUNT_ALLOCATIONS
#define SORVENA_COUNT_ALLOCATIONS 1
#endif

namespace {

// Calls made while armed, by kind; the sizes of the first few allocations, for the report.
struct Counts {
    std::atomic<int> news{0};    // operator new, any form
    std::atomic<int> deletes{0}; // operator delete of a non-null pointer
    std::atomic<int> mallocs{0}; // malloc, calloc, realloc: any code, operator new's included
    std::atomic<int> frees{0};   // free of a non-null pointer
    std::array<std::atomic<std::size_t>, 8> sizes{};
};
Counts counts;
thread_local bool armed = false;
// Armed, but counting only what the thread does while it holds notes_mutex.
thread_local bool only_under_lock = false;

} // namespace

#if SORVENA_COUNT_ALLOCATIONS

namespace {

bool counting() {
    return armed && (!only_under_lock || notes_mutex.held_here());
}

void note_allocation(std::atomic<int>& kind, std::size_t size) {
    const int index = kind.fetch_add(1);
    if (&kind == &counts.mallocs && index < static_cast<int>(counts.sizes.size()))
        counts.sizes[static_cast<std::size_t>(index)] = size;
}

} // namespace

// glibc's own allocator under its exported second names; ours only counts and forwards.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size) {
    if (counting())
        note_allocation(counts.mallocs, size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    if (counting())
        note_allocation(counts.mallocs, count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    if (counting())
        note_allocation(counts.mallocs, size);
    return __libc_realloc(pointer, size);
}
void free(void* pointer) {
    if (counting() && pointer != nullptr)
        ++counts.frees;
    __libc_free(pointer);
}
}

namespace {

void* counted_new(std::size_t size) {
    if (counting())
        note_allocation(counts.news, size);
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* counted_new(std::size_t size, std::align_val_t align) {
    if (counting())
        note_allocation(counts.news, size);
    const auto a = static_cast<std::size_t>(align);
    void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void counted_delete(void* pointer) noexcept {
    if (counting() && pointer != nullptr)
        ++counts.deletes;
    std::free(pointer);
}

} // namespace

void* operator new(std::size_t size) {
    return counted_new(size);
}
void* operator new[](std::size_t size) {
    return counted_new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) {
    return counted_new(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return counted_new(size, align);
}
void operator delete(void* p) noexcept {
    counted_delete(p);
}
void operator delete[](void* p) noexcept {
    counted_delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_delete(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    counted_delete(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    counted_delete(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    counted_delete(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    counted_delete(p);
}

#endif // SORVENA_COUNT_ALLOCATIONS

namespace {

constexpr const char* SMALL_FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// What the armed thread did, as one line for a failure message.
struct Tally {
    int news, deletes, mallocs, frees;
    std::string sizes;
    bool none() const { return news == 0 && deletes == 0 && mallocs == 0 && frees == 0; }
};

std::ostream& operator<<(std::ostream& os, const Tally& t) {
    return os << "operator new " << t.news << ", operator delete " << t.deletes << ", malloc "
              << t.mallocs << " (first sizes:" << t.sizes << "), free " << t.frees;
}

// Arms the calling thread from construction until tally().
class AllocationCounter {
public:
    AllocationCounter() {
        counts.news = counts.deletes = counts.mallocs = counts.frees = 0;
        for (auto& s : counts.sizes)
            s = 0;
        armed = true;
    }
    // Only the calls made while holding notes_mutex, when the audio thread may be waiting.
    explicit AllocationCounter(bool under_lock_only) : AllocationCounter() {
        only_under_lock = under_lock_only;
    }
    ~AllocationCounter() { armed = only_under_lock = false; }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    Tally tally() {
        armed = only_under_lock = false;
        std::ostringstream sizes;
        const int shown = std::min<int>(counts.mallocs, static_cast<int>(counts.sizes.size()));
        for (int i = 0; i < shown; ++i)
            sizes << " " << counts.sizes[static_cast<std::size_t>(i)].load();
        return {counts.news, counts.deletes, counts.mallocs, counts.frees, sizes.str()};
    }
};

class RealtimeAllocation : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SORVENA_COUNT_ALLOCATIONS)
            GTEST_SKIP() << "built with a sanitizer, whose allocator cannot be counted here";
        reset();
        // The counter must see what it is meant to: an allocation on the armed thread.
        Tally seen;
        {
            AllocationCounter counter;
            // Through volatile pointers, which the compiler may not drop as it may a pair of calls.
            void* volatile object = ::operator new(8);
            ::operator delete(object);
            void* volatile block = std::malloc(16);
            std::free(block);
            seen = counter.tally();
        }
        ASSERT_EQ(seen.news, 1) << seen;
        ASSERT_EQ(seen.deletes, 1) << seen;
        ASSERT_EQ(seen.mallocs, 2) << seen;
        ASSERT_EQ(seen.frees, 2) << seen;
    }
    void TearDown() override { reset(); }
    static void reset() {
        NotesLock lock(notes_mutex);
        current_notes.clear();
        global_synth = nullptr;
        global_menu_ptr = nullptr;
        audio_sample_rate = 44100;
        set_audio_phase(0.0);
    }

    // `calls` device requests of 512 stereo frames into a buffer made beforehand.
    static Tally pull(int calls) {
        std::vector<std::uint8_t> stream(4096);
        AudioCallback(nullptr, stream.data(), static_cast<int>(stream.size())); // warm-up
        AllocationCounter counter;
        for (int i = 0; i < calls; ++i)
            AudioCallback(nullptr, stream.data(), static_cast<int>(stream.size()));
        return counter.tally();
    }

    static std::unique_ptr<SoundFontSynth> loaded_synth() {
        auto synth = std::make_unique<SoundFontSynth>();
        EXPECT_TRUE(synth->load(SMALL_FONT, 44100));
        return synth;
    }
};

} // namespace

TEST_F(RealtimeAllocation, SineAndSilenceAllocateNothing) {
    struct Case {
        const char* what;
        std::set<int> notes;
    };
    std::set<int> many;
    for (int note = 0; note < 130; ++note)
        many.insert(note);
    const Case cases[] = {
        {"no note", {}},
        {"one note", {69}},
        {"ten notes", {48, 52, 55, 60, 64, 67, 70, 72, 76, 79}},
        {"more notes than the frequency table holds", many},
    };
    for (const Case& c : cases) {
        {
            NotesLock lock(notes_mutex);
            current_notes = c.notes;
        }
        const Tally t = pull(100);
        EXPECT_TRUE(t.none()) << c.what << ": " << t;
    }
}

TEST_F(RealtimeAllocation, SineChosenInTheMenuOverALoadedFontAllocatesNothing) {
    const auto synth = loaded_synth();
    ApplicationMenu menu({}, nullptr, {});
    menu.use_sinusoid = true;
    {
        NotesLock lock(notes_mutex);
        global_synth = synth.get();
        global_menu_ptr = &menu;
        current_notes = {60, 64, 67};
    }
    const Tally t = pull(100);
    EXPECT_TRUE(t.none()) << t;
}

// Notes struck and released while unarmed, as the MIDI thread would: the callback renders their
// attack, sustain and release to silence without allocating.
TEST_F(RealtimeAllocation, SoundFontWithNotesSoundingAllocatesNothing) {
    const auto synth = loaded_synth();
    {
        NotesLock lock(notes_mutex);
        global_synth = synth.get();
    }
    for (int note : {48, 60, 64, 67, 72, 76, 79, 84, 88, 91})
        synth->noteOn(note, 100);
    const Tally sounding = pull(200);
    EXPECT_TRUE(sounding.none()) << "notes sounding: " << sounding;

    for (int note : {48, 60, 64, 67, 72, 76, 79, 84, 88, 91})
        synth->noteOff(note);
    const Tally releasing = pull(400);
    EXPECT_TRUE(releasing.none()) << "notes released: " << releasing;
    EXPECT_EQ(peak_of_render(*synth, 512), 0.0f) << "the release did not end in 400 calls";

    const Tally silent = pull(100);
    EXPECT_TRUE(silent.none()) << "font loaded, nothing sounding: " << silent;
}

// The MIDI thread's messages: notes into the held-note set, the synthesizer and the recording's
// reserved room, pedals and "all notes off", idle, recording and step recording alike.
TEST_F(RealtimeAllocation, MidiMessagesAllocateNothing) {
    const auto synth = loaded_synth();
    {
        NotesLock lock(notes_mutex);
        global_synth = synth.get();
    }
    struct Case {
        const char* what;
        std::optional<RecorderAction> start;
    };
    const Case cases[] = {{"idle", std::nullopt},
                          {"recording", RecorderAction::Record},
                          {"step recording", RecorderAction::StepRecord}};
    using Bytes = std::vector<unsigned char>;
    std::vector<Bytes> messages;
    for (unsigned char channel : {0, 9}) {
        for (unsigned char note : {48, 60, 64, 67, 72}) {
            messages.push_back({static_cast<unsigned char>(0x90 | channel), note, 100});
            messages.push_back({static_cast<unsigned char>(0xB0 | channel), 64, 127});
            messages.push_back({static_cast<unsigned char>(0x80 | channel), note, 40});
            messages.push_back({static_cast<unsigned char>(0x90 | channel), note, 90});
            messages.push_back({static_cast<unsigned char>(0xB0 | channel), 123, 0});
            messages.push_back({static_cast<unsigned char>(0xB0 | channel), 64, 0});
        }
    }
    for (const Case& c : cases) {
        reset_notes_and_recorder();
        if (c.start)
            run_recorder_action(*c.start);
        for (Bytes& message : messages) // warm-up: FluidSynth's first voices
            MidiCallback(0.0, &message, nullptr);
        top_up_recording_room();
        Tally t;
        {
            AllocationCounter counter;
            for (int round = 0; round < 10; ++round)
                for (Bytes& message : messages)
                    MidiCallback(0.0, &message, nullptr);
            t = counter.tally();
        }
        EXPECT_TRUE(t.none()) << c.what << ": " << t;
        if (c.start) {
            NotesLock lock(notes_mutex);
            EXPECT_GE(recorded_sequence.size(), 10 * 40u) << c.what; // every note was recorded
        }
        run_recorder_action(RecorderAction::Stop);
    }
}

// JACK's period as its process callback renders it: the sound cut at each MIDI event's frame, so a
// note-on at frame k of the period sounds from frame k exactly, and nothing allocated on the way
// (the SoundFont's voices and the sine alike).
TEST_F(RealtimeAllocation, APeriodSplitAtEachEventSoundsFromItsFrameAndAllocatesNothing) {
    constexpr std::uint32_t PERIOD = 1024;
    const auto synth = loaded_synth();
    ApplicationMenu menu({}, nullptr, {});
    std::vector<float> left(PERIOD);
    std::vector<float> right(PERIOD);
    SplitRenderer renderer;
    using Bytes = std::vector<unsigned char>;
    for (bool sine : {true, false}) {
        for (std::uint32_t offset : {0u, 1u, 100u, PERIOD - 1}) {
            SCOPED_TRACE(::testing::Message()
                         << (sine ? "sine" : "SoundFont") << ", frame " << offset);
            ASSERT_TRUE(synth->load(SMALL_FONT, 44100));
            // 100 frames into a block of the synthesizer's, so the period drops the rest of it.
            std::vector<float> lead_in(2 * 100);
            synth->render(lead_in.data(), static_cast<int>(lead_in.size()));
            menu.use_sinusoid = sine;
            {
                NotesLock lock(notes_mutex);
                current_notes.clear();
                forget_held_notes_locked();
                global_synth = synth.get();
                global_menu_ptr = &menu;
            }
            set_audio_phase(1000.0); // so the sine's first sample is not sin 0
            std::vector<Bytes> events = {{0x90, 69, 127}, {0x80, 69, 0}};
            const std::uint32_t frames[] = {offset, PERIOD + 5}; // the second past the period
            const auto event = [&](std::uint32_t k, std::uint32_t& frame) {
                frame = frames[k];
                return true;
            };
            const auto apply = [&](std::uint32_t k) { MidiCallback(0.0, &events[k], nullptr); };
            Tally t;
            {
                AllocationCounter counter;
                renderer.run(left.data(), right.data(), PERIOD, 1, event, apply, true);
                t = counter.tally();
            }
            EXPECT_TRUE(t.none()) << t;
            const auto first =
                std::find_if(left.begin(), left.end(), [](float v) { return v != 0.0f; });
            if (sine) {
                EXPECT_EQ(first - left.begin(), offset); // the very frame
                EXPECT_EQ(left, right);
            } else {
                // FluidSynth starts a voice at a 64-frame block's boundary, at most 32 frames
                // before the frame, and the small font's piano has some 270 frames of silence at
                // its start: never before the frame.
                if (offset + 400 <= PERIOD) {
                    EXPECT_NE(first, left.end());
                }
                if (first != left.end()) {
                    EXPECT_GE(first - left.begin(), offset);
                }
            }
            // The note-off past the period is applied after the whole period, in a second run.
            {
                AllocationCounter counter;
                renderer.run(left.data(), right.data(), PERIOD, 2, event, apply, false);
                t = counter.tally();
            }
            EXPECT_TRUE(t.none()) << t;
            EXPECT_EQ(std::count(left.begin(), left.end(), 0.0f), PERIOD) << "silent when asked";
            NotesLock lock(notes_mutex);
            EXPECT_TRUE(current_notes.empty());
        }
    }
    NotesLock lock(notes_mutex);
    global_menu_ptr = nullptr;
}

// JACK's process callback as the client runs it: a period of MIDI messages played at their frames
// over the SoundFont, idle, recording and step recording, allocates nothing on JACK's thread; the
// main thread's frame that applies the queued messages allocates nothing under notes_mutex.
TEST_F(RealtimeAllocation, AJackPeriodAndTheFrameThatFollowsAllocateNothing) {
    constexpr std::uint32_t PERIOD = 256;
    const auto synth = loaded_synth();
    {
        NotesLock lock(notes_mutex);
        global_synth = synth.get();
    }
    set_keyboard_synth(synth.get());
    using Bytes = std::vector<std::uint8_t>;
    std::vector<Bytes> messages;
    for (std::uint8_t channel : {0, 9})
        for (std::uint8_t note : {48, 60, 64}) {
            messages.push_back({static_cast<std::uint8_t>(0x90 | channel), note, 100});
            messages.push_back({static_cast<std::uint8_t>(0xB0 | channel), 64, 127});
            messages.push_back({static_cast<std::uint8_t>(0x80 | channel), note, 40});
            messages.push_back({static_cast<std::uint8_t>(0x90 | channel), note, 90});
            messages.push_back({static_cast<std::uint8_t>(0xB0 | channel), 123, 0});
            messages.push_back({static_cast<std::uint8_t>(0xB0 | channel), 64, 0});
        }
    const auto read = [&](std::uint32_t k, std::uint32_t& frame, const std::uint8_t*& data,
                          std::size_t& size) {
        frame = k * PERIOD / static_cast<std::uint32_t>(messages.size());
        data = messages[k].data();
        size = messages[k].size();
        return true;
    };
    LivePeriod period;
    std::vector<float> left(PERIOD);
    std::vector<float> right(PERIOD);
    const auto count = static_cast<std::uint32_t>(messages.size());
    const std::optional<RecorderAction> starts[] = {std::nullopt, RecorderAction::Record,
                                                    RecorderAction::StepRecord};
    for (const auto& start : starts) {
        SCOPED_TRACE(start ? static_cast<int>(*start) : -1);
        reset_notes_and_recorder();
        if (start)
            run_recorder_action(*start);
        period.run(left.data(), right.data(), PERIOD, count, read, true, true, true); // warm-up
        apply_queued_midi_messages();
        top_up_recording_room();
        Tally jack;
        {
            AllocationCounter counter;
            for (int round = 0; round < 10; ++round)
                period.run(left.data(), right.data(), PERIOD, count, read, true, true, true);
            jack = counter.tally();
        }
        EXPECT_TRUE(jack.none()) << "JACK's thread: " << jack;
        Tally frame;
        {
            AllocationCounter counter(true);
            EXPECT_EQ(apply_queued_midi_messages(), 10 * 2 * 3 * 4u); // notes and 123s
            frame = counter.tally();
        }
        EXPECT_TRUE(frame.none()) << "the frame, under the lock: " << frame;
        if (start) {
            NotesLock lock(notes_mutex);
            EXPECT_GE(recorded_sequence.size(), 10 * 2 * 3 * 3u); // every note recorded
        }
        run_recorder_action(RecorderAction::Stop);
    }
    set_keyboard_synth(nullptr);
}

// The first block may set things up; every later one, with its notes struck and released inside
// the loop, allocates nothing.
TEST_F(RealtimeAllocation, WavRenderLoopAllocatesNothingAfterItsFirstBlock) {
    const auto synth = loaded_synth();
    std::vector<RecordedNote> notes;
    for (std::uint32_t i = 0; i < 12; ++i) {
        const auto note = static_cast<std::uint8_t>(48 + 3 * i);
        notes.push_back({100 + 150 * i, note, 100, true});
        notes.push_back({400 + 150 * i, note, 0, false});
    }
    const std::uint64_t samples = 44100 * 5;
    std::size_t blocks = 0;
    std::optional<AllocationCounter> counter;
    const std::function<bool(std::span<const float>)> sink = [&](std::span<const float>) {
        if (++blocks == 1)
            counter.emplace();
        return true;
    };
    const auto end = WavExport::render_recording(*synth, notes, samples, 44100, sink);
    ASSERT_TRUE(counter.has_value());
    const Tally t = counter->tally();
    EXPECT_EQ(end, WavExport::RenderEnd::Done);
    EXPECT_EQ(blocks, (samples + WavExport::BLOCK_SAMPLES - 1) / WavExport::BLOCK_SAMPLES);
    EXPECT_TRUE(t.none()) << t;
}

// The metronome as the audio thread drives it: a tempo taken up, clicks rendered across blocks
// and their starts listed for a percussion note, then stopped and started again.
TEST_F(RealtimeAllocation, ClickAllocatesNothing) {
    Metronome metronome;
    std::vector<float> block(2 * 512);
    std::array<ClickStart, 8> starts{};
    metronome.start(200);
    std::int64_t frame = 0;
    int clicks = 0;
    AllocationCounter counter;
    for (int i = 0; i < 400; ++i, frame += 512) {
        if (i == 200)
            metronome.start(97);
        metronome.render(frame, 44100, block.data(), 512);
        clicks += click_starts_in(metronome.update(frame, 44100), frame, 512, starts);
    }
    const Tally t = counter.tally();
    EXPECT_TRUE(t.none()) << t;
    // 8 beats at 200 bpm in the first 102400 frames, 4 at 97 bpm in the next.
    EXPECT_EQ(clicks, 12);
}

// What the main and dialog threads do under notes_mutex allocates nothing and frees nothing, so
// the audio and MIDI threads, which wait for that lock, never wait on the allocator: the frame's
// copy of the held notes, the save's and the WAV export's copy of a long recording, the room
// kept for the MIDI thread while recording or made when it starts, the practice mode's event
// buffer, and a stop that closes the notes still held. Whatever they allocate, they allocate
// outside the lock.
TEST_F(RealtimeAllocation, NothingIsAllocatedWhileHoldingTheNotesLock) {
    static std::uint64_t clock_ms = 0;
    const RecorderClock saved_clock = recorder_clock;
    recorder_clock = [] { return clock_ms; };
    const auto hold_notes = [] {
        NotesLock lock(notes_mutex);
        for (std::uint8_t note : {48, 60, 64, 67, 127})
            note_on_locked(NoteSource::ComputerKeyboard, note, 90);
    };
    // A recording long enough that copying it means a large block, and the room below half.
    const auto record_long = [] {
        run_recorder_action(RecorderAction::Record);
        NotesLock lock(notes_mutex);
        while (recorded_sequence.capacity() - recorded_sequence.size() >= 1000)
            record_live_note_locked(60, 100, recorded_sequence.size() % 2 == 0);
    };
    struct Case {
        const char* what;
        std::function<void()> before;
        std::function<void()> action;
        std::function<void()> check; // what the action did, outside the counter
    };
    std::vector<RecordedNote> copy;
    std::size_t recorded = 0;
    const Case cases[] = {
        {"the frame's snapshot of the held notes", hold_notes, [] { (void)take_note_snapshot(); },
         [] {
             EXPECT_EQ(take_note_snapshot().notes, (std::set<int>{48, 60, 64, 67, 127}));
         }},
        {"the save's copy of the recording",
         [&] {
             record_long();
             NotesLock lock(notes_mutex);
             recorded = recorded_sequence.size();
         },
         [&] { (void)copy_recording(copy); },
         [&] {
             NotesLock lock(notes_mutex);
             EXPECT_EQ(copy, recorded_sequence);
             EXPECT_EQ(copy.size(), recorded);
         }},
        {"the room kept for the MIDI thread",
         {},
         [] { top_up_recording_room(); },
         [&] {
             NotesLock lock(notes_mutex);
             EXPECT_EQ(recorded_sequence, copy); // nothing lost in the move
             EXPECT_GE(recorded_sequence.capacity() - recorded_sequence.size(), 4096u);
         }},
        {"a stop closing the held notes",
         [&] {
             hold_notes();
             NotesLock lock(notes_mutex);
             recorded = recorded_sequence.size();
         },
         [] { run_recorder_action(RecorderAction::Stop); },
         [&] {
             NotesLock lock(notes_mutex);
             EXPECT_TRUE(current_notes.empty());
             EXPECT_EQ(recorded_sequence.size(), recorded + 5); // the five note-offs
         }},
        {"a recording started, paused and resumed with no room yet",
         [] {
             NotesLock lock(notes_mutex);
             std::vector<RecordedNote>().swap(recorded_sequence);
         },
         [] {
             run_recorder_action(RecorderAction::Record);
             run_recorder_action(RecorderAction::Pause);
             run_recorder_action(RecorderAction::Pause);
         },
         [] {
             EXPECT_EQ(current_state.load(), RECORDING);
             run_recorder_action(RecorderAction::Stop);
         }},
        {"the practice mode's event buffer",
         {},
         [] {
             keep_live_note_events(true);
             press_note(70, 90);
             keep_live_note_events(false);
         },
         {}},
    };
    reset_notes_and_recorder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before)
            c.before();
        Tally t;
        {
            AllocationCounter counter(true);
            c.action();
            t = counter.tally();
        }
        EXPECT_TRUE(t.none()) << t;
        if (c.check)
            c.check();
    }
    reset_notes_and_recorder();
    recorder_clock = saved_clock;
}

// The practice metronome running in the callback, in silence, under sine notes and over a
// SoundFont: nothing allocated, and in silence each sample is exactly the click's own at its
// frame counted from the block the tempo was taken up in.
TEST_F(RealtimeAllocation, TheCallbackWithTheMetronomeRunningAllocatesNothing) {
    const auto synth = loaded_synth();
    struct Case {
        const char* what;
        std::set<int> notes;
        bool soundfont;
    };
    const Case cases[] = {
        {"silence", {}, false}, {"sine notes", {60, 64, 67}, false}, {"SoundFont", {60}, true}};
    for (const Case& c : cases) {
        {
            NotesLock lock(notes_mutex);
            current_notes = c.notes;
            global_synth = c.soundfont ? synth.get() : nullptr;
        }
        practice_metronome.start(240);
        const Tally t = pull(200); // 200 * 512 frames: beats every 11025 frames
        EXPECT_TRUE(t.none()) << c.what << ": " << t;
        EXPECT_GE(practice_metronome.startFrame(), 0) << c.what;
        practice_metronome.stop();
        pull(1);
    }
    {
        NotesLock lock(notes_mutex);
        current_notes.clear();
        global_synth = nullptr;
    }
    // Silence: the callback's output is the click alone, at the frames counted from its start.
    practice_metronome.start(60);
    // One second and a bit in one call, many of the callback's pieces.
    std::vector<float> out(2 * 44100 + 2 * 700);
    AudioCallback(nullptr, reinterpret_cast<std::uint8_t*>(out.data()),
                  static_cast<int>(out.size() * sizeof(float)));
    const std::int64_t start = practice_metronome.startFrame();
    ASSERT_GE(start, 0);
    const ClickSchedule schedule{44100, 60, start};
    std::vector<float> expected(out.size(), 0.0f);
    render_click(schedule, start, expected.data(), static_cast<int>(expected.size() / 2));
    EXPECT_EQ(out, expected);
    EXPECT_NE(out[0], 0.0f) << "the strong beat at the first frame";
    EXPECT_NE(out[2 * 44100], 0.0f) << "the next beat one second later";
    EXPECT_EQ(out[2 * 44099], 0.0f) << "silence between the beats";
    practice_metronome.stop();
    pull(1);
}
