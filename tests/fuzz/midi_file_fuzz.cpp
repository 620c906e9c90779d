// The MIDI file reader on any bytes: it never crashes, leaves the recording alone when it
// refuses a file, and whatever it accepts saves and loads back unchanged.
#include "files/midi_file.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

bool same(const std::vector<RecordedNote>& a, const std::vector<RecordedNote>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const RecordedNote& x, const RecordedNote& y) {
                          return x.time_ms == y.time_ms && x.note == y.note &&
                                 x.velocity == y.velocity && x.is_note_on == y.is_note_on;
                      });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<RecordedNote> before = {{7, 60, 100, true}};
    std::vector<RecordedNote> sequence = before;
    if (!parse_midi_file(std::span(data, size), sequence)) {
        if (!same(sequence, before))
            std::abort();
        return 0;
    }
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const RecordedNote& n = sequence[i];
        if (n.note > 127 || n.velocity > 127 || (n.is_note_on && n.velocity == 0))
            std::abort();
        if (i > 0 && sequence[i - 1].time_ms > n.time_ms)
            std::abort();
    }
    std::vector<RecordedNote> reloaded;
    if (!parse_midi_file(midi_file_bytes(sequence), reloaded) || !same(reloaded, sequence))
        std::abort();
    return 0;
}
