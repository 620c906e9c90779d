// The chord-symbol reader on any text, in both namings: it never crashes, a chord's tones are
// ordered from the root, and the symbol it writes reads back to the same chord.
#include "theory/chord_symbol.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (NoteNaming naming : {NoteNaming::International, NoteNaming::Polish}) {
        const ChordSymbol chord = parse_chord_symbol(text, naming);
        if (chord.status != ChordSymbolStatus::Chord)
            continue;
        if (chord.tones.empty() || chord.tones.front().semitones() != 0)
            std::abort();
        for (std::size_t i = 1; i < chord.tones.size(); ++i)
            if (chord.tones[i].semitones() <= chord.tones[i - 1].semitones() ||
                chord.tones[i].semitones() > 23)
                std::abort();
        // Symbols are read up to 64 bytes; a canonical one that grew past that is not read back.
        const std::string written = write_chord_symbol(chord, naming);
        if (written.size() <= 64 && !(parse_chord_symbol(written, naming) == chord))
            std::abort();
        (void)chord_symbol_notes(chord, ToneSelection::All);
    }
    return 0;
}
