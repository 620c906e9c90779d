// Chord symbols as charts write them ("Cmaj7", "F#m7b5", "Bb7(b9,#11)", "C/E", "N.C."): one
// reader for the whole program, the canonical writer and the tones spelled from the root. Pure
// functions; any thread.
#pragma once

#include "theory/harmony.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A tone of a chord as its symbol names it: the degree above the root (1, 3, 5, 7, 9, 11, 13; 2
// and 4 for a suspended third, 6 for a sixth) and its alteration against the major scale (-1 for
// b3, b7, b9; +1 for #5, #9, #11; -2 for the diminished seventh). `required`: a player must sound
// it; otherwise it may be left out (the README's "Songs" section gives the rules).
struct ChordTone {
    int degree = 1;
    int alter = 0;
    bool required = true;
    int semitones() const; // above the root, 0..23
    bool operator==(const ChordTone&) const = default;
};

enum class ChordQuality {
    Major,
    Minor,
    Dominant,
    Diminished,
    HalfDiminished,
    Augmented,
    Suspended,
    Power
};

enum class ChordSymbolStatus {
    Chord,   // understood
    NoChord, // "N.C.", "NC": nothing sounds
    Unknown, // not understood; kept as written by whoever holds it
};

struct ChordSymbol {
    ChordSymbolStatus status = ChordSymbolStatus::Unknown;
    SpelledNote root;
    ChordQuality quality = ChordQuality::Major;
    std::string suffix;           // canonical, as write_chord_symbol writes it: "", "m7b5", "7#9"
    std::vector<ChordTone> tones; // from the root up, ordered by semitones
    std::optional<SpelledNote> bass; // a slash bass, when it is not the root
    bool operator==(const ChordSymbol&) const = default;
};

// Reads a symbol. International naming: letters A..G with "#", "b" (and the Unicode signs).
// Polish naming: letters C D E F G A H with -is/-es ("Fis", "Es", "As", "B" for B-flat, "H" for
// B), a lower-case name a minor chord ("fis", "a7"), and "-dur"/"-moll" after the name
// ("Es-dur"). Spaces round the symbol are ignored; a symbol longer than 64 bytes is not
// understood. Never throws.
ChordSymbol parse_chord_symbol(std::string_view text,
                               NoteNaming naming = NoteNaming::International);

// The symbol as real charts write it: root, canonical suffix, "/" and the bass ("C7#9",
// "Bbmaj7/D", "Fism7b5" in Polish naming); "N.C." for no chord; "" for an unknown symbol.
std::string write_chord_symbol(const ChordSymbol& chord,
                               NoteNaming naming = NoteNaming::International);

enum class ToneSelection { Required, All };

// The chord's tones spelled by their letters above the root (Eb7: Eb G Bb Db; Cdim7: C Eb Gb
// Bbb), from the root up; a slash bass that is not a chord tone comes last. Empty for no chord
// or an unknown symbol.
std::vector<SpelledNote> chord_symbol_notes(const ChordSymbol& chord,
                                            ToneSelection selection = ToneSelection::Required);

// The same as pitch classes 0..11.
std::set<int> chord_symbol_pitch_classes(const ChordSymbol& chord,
                                         ToneSelection selection = ToneSelection::All);

// Names notes (the lowest is the bass) with the reader's common types: a chord whose root is in
// the bass first, then the fewer tones left out, then the order of the types; a slash bass for
// another lowest note. Black-key roots are written as charts usually write them (Db, Eb, F#,
// Ab, Bb; C#, D#... for minor chords but Eb and Bb). Unknown for fewer than three pitch classes
// or no match.
ChordSymbol chord_from_notes(const std::set<int>& notes);
