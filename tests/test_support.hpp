// Small helpers shared by the unit tests: a scratch folder, console capture, whole-file reads
// and writes, the program's shared state put back as at start-up, and the recorder's fixture with
// a hand-moved clock. Test threads only, except the fake clock (see RecorderFixture).
#pragma once

#include "audio/soundfont.hpp"
#include "live/note_state.hpp"
#include "recorder/recorder.hpp"
#include "ui/notices.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. Folders a test made read-only are opened again first, so that the removal works
// for any user.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sorvena-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A sub-folder, created, as a string that ends with a slash (as the SoundFont folders do).
    std::string folder(const std::string& name) const {
        std::filesystem::create_directories(path_ / name);
        return (path_ / name).string() + "/";
    }
    // How many entries the folder holds (a temporary file left behind shows here).
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(path_), {}));
    }

private:
    std::filesystem::path path_;
};

// Captures standard output and standard error at their file descriptors (iostreams and C stdio
// alike, any thread, child processes) from construction until the first out() or err(), or
// destruction; a test that failed meanwhile gets the captured text printed. One at a time.
class ConsoleCapture {
public:
    ConsoleCapture() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    ~ConsoleCapture() { finish(); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::string& out() {
        finish();
        return out_;
    }
    const std::string& err() {
        finish();
        return err_;
    }

private:
    void finish() {
        if (done_)
            return;
        done_ = true;
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        // GoogleTest prints a failure as it happens, so one during the capture is in out_.
        if (testing::Test::HasFailure())
            std::cout << "Captured console output:\n" << out_ << "Captured error output:\n" << err_;
    }

    bool done_ = false;
    std::string out_, err_;
};

// The whole contents of a file (empty when it cannot be read), as bytes or, with
// read_bytes<std::string>, as text.
template <class Bytes = std::vector<std::uint8_t>>
Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes `bytes` the whole contents of a file, creating it when needed.
inline void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}
inline void write_bytes(const std::filesystem::path& path, std::string_view text) {
    write_bytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Lets GoogleTest print recorded events readably.
inline void PrintTo(const RecordedNote& n, std::ostream* os) {
    *os << "{" << n.time_ms << ", " << int(n.note) << ", " << int(n.velocity) << ", "
        << (n.is_note_on ? "on" : "off") << "}";
}

// Renders `frames` stereo frames and returns the largest magnitude.
inline float peak_of_render(SoundFontSynth& synth, int frames) {
    std::vector<float> buffer(static_cast<std::size_t>(frames) * 2);
    synth.render(buffer.data(), static_cast<int>(buffer.size()));
    float peak = 0.0f;
    for (float v : buffer)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// No note sounding, an empty recording, and the recorder idle with every timing value at zero, as
// at start-up.
inline void reset_notes_and_recorder() {
    NotesLock lock(notes_mutex);
    current_notes.clear();
    forget_held_notes_locked();
    text_needs_update = false;
    recorded_sequence.clear();
    current_state = IDLE;
    paused_from_state = IDLE;
    recording_start_time = 0;
    total_paused_time = 0;
    recording_pause_start_time = 0;
    step_recording_clock = 0;
    playback_start_time = 0;
    playback_paused_time = 0;
    playback_pause_start_time = 0;
    playback_index = 0;
}

// Tests of the recorder and of what drives it. The recorder reads a clock the test moves by hand
// with at(); each test starts and ends with no note sounding, an empty recording, the recorder
// idle and no synthesizer, and the clock at 0 when it starts.
class RecorderFixture : public ::testing::Test {
public:
    // Atomic: a test may move it while the program's other threads read it.
    static inline std::atomic<std::uint64_t> fake_now{0};
    static std::uint64_t fake_clock() { return fake_now.load(); }
    static void at(std::uint64_t now) { fake_now.store(now); }

protected:
    void SetUp() override {
        saved_clock_ = recorder_clock;
        recorder_clock = fake_clock;
        reset();
    }
    // The start of a test again, for a table of cases run in one test.
    static void reset() {
        at(0);
        reset_notes_and_recorder();
        global_synth = nullptr;
    }
    void TearDown() override {
        reset_notes_and_recorder();
        global_synth = nullptr;
        recorder_clock = saved_clock_;
    }

private:
    RecorderClock saved_clock_ = nullptr;
};

// The text of the notice row at `now`, empty when none shows.
inline std::string notice_shown(std::uint64_t now) {
    DrawList list;
    add_notice(list, now);
    for (const DrawCommand& c : list)
        if (c.kind == DrawCommand::Kind::Text)
            return c.text;
    return {};
}
