// MidiCallback on any messages, mixed with the recorder's buttons and the player's tick as the
// main thread runs them. Input: a script of operations, each one byte and its operands:
//   0..15   a recorder button (the byte modulo 6) after 37 ms per unit of the byte
//   16..31  the player's tick after 50 ms per unit above 16
//   32..255 a MIDI message of (byte modulo 5) bytes, taken from the script
// Afterwards the note state holds MIDI notes only, the recording is in time order and saves
// and loads back unchanged, and Stop leaves nothing sounding.
#include "audio/soundfont.hpp"
#include "files/midi_file.hpp"
#include "live/midi_callback.hpp"
#include "live/note_state.hpp"
#include "live/player.hpp"
#include "recorder/recorder.hpp"
#include "tests/test_support.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

std::uint64_t fake_now = 0;
std::uint64_t fake_clock() {
    return fake_now;
}

void reset() {
    fake_now = 1000;
    reset_notes_and_recorder();
}

void check_recording() {
    std::vector<RecordedNote> copy;
    {
        NotesLock lock(notes_mutex);
        for (int note : current_notes)
            if (note < 0 || note > 127)
                std::abort();
        copy = recorded_sequence;
    }
    for (std::size_t i = 0; i < copy.size(); ++i) {
        if (copy[i].note > 127 || copy[i].velocity > 127)
            std::abort();
        if (i > 0 && copy[i - 1].time_ms > copy[i].time_ms)
            std::abort();
    }
    std::vector<RecordedNote> reloaded;
    if (!parse_midi_file(midi_file_bytes(copy), reloaded))
        std::abort();
    // A note-on of velocity 0 cannot be recorded: such a message is a note-off.
    if (reloaded != copy)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    recorder_clock = fake_clock;
    // The synthesizer is driven too when the machine has the small General MIDI font.
    constexpr const char* font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (std::filesystem::exists(font)) {
        global_synth = new SoundFontSynth();
        if (!global_synth->load(font, 44100))
            std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reset();
    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t op = data[pos++];
        if (op < 16) {
            fake_now += 37u * op;
            run_recorder_action(static_cast<RecorderAction>(op % 6));
        } else if (op < 32) {
            fake_now += 50u * (op - 16u);
            playback_tick();
        } else {
            const std::size_t length = std::min<std::size_t>(op % 5, size - pos);
            std::vector<unsigned char> message(data + pos, data + pos + length);
            pos += length;
            MidiCallback(0.0, &message, nullptr);
        }
    }
    check_recording();
    run_recorder_action(RecorderAction::Stop);
    {
        NotesLock lock(notes_mutex);
        if (!current_notes.empty() || current_state != IDLE)
            std::abort();
    }
    check_recording();
    return 0;
}
