// Harmony in a key for the progression drill: key names, spelled diatonic chords, Roman numerals,
// progressions. Pure functions over constant tables; any thread.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

enum class KeyMode { Dur, Moll };

// How notes and chord roots are written: International "C D E F G A B" with "#" and "b", or Polish
// "C D E F G A H" with the -is/-es forms ("Fis", "Es", "B" for B-flat), alone and in chord symbols.
// Solfege: fixed do, "Do Re Mi Fa Sol La Si" with "#" and "b" ("Sib", "Fa#").
enum class NoteNaming { International, Polish, Solfege };

enum class DiatonicSize { Triad, Seventh };

// A note as written: letter 0..6 for C D E F G A B, alter in sharps (+) or flats (-).
struct SpelledNote {
    int letter = 0;
    int alter = 0;
    bool operator==(const SpelledNote&) const = default;
};

int pitch_class_of(SpelledNote note);
// The note at a place on the line of fifths: F -1, C 0, G 1 ... B 5, F# 6, Bb -2.
SpelledNote note_at_fifth(int fifth);

// "F#", "Bb", "F##" / "Fis", "B", "Fisis", "H".
std::string note_name(SpelledNote note, NoteNaming naming);

// Root, suffix (any of the chord vocabulary: "", "m", "dim7", "7b9" ...), then "/" and the bass
// when a bass other than the root is given: "Bb/D", "Hm7", "Fis7/Ais".
std::string chord_symbol(SpelledNote root, std::string_view suffix, NoteNaming naming,
                         std::optional<SpelledNote> bass = std::nullopt);

// A key as its signature gives it; accidentals are the sharps (+) or flats (-), -7..7.
struct MusicalKey {
    int tonic_pc = 0;
    KeyMode mode = KeyMode::Dur;
    int accidentals = 0;
    bool operator==(const MusicalKey&) const = default;
};

// Every key with a signature of at most seven sharps or flats: 15 dur keys from C-dur round the
// sharps to Cis-dur and round the flats to Ces-dur, then 15 moll keys likewise from a-moll.
extern const std::array<MusicalKey, 30> ALL_KEYS;

SpelledNote key_tonic(const MusicalKey& key);

// "C-dur", "Fis-dur", "B-dur", "a-moll", "es-moll", "h-moll".
std::string key_name(const MusicalKey& key);

// Reads exactly the names key_name writes, for the keys of ALL_KEYS.
std::optional<MusicalKey> parse_key(std::string_view name);

// The one spelling a learner picks for a tonic: the fewer accidentals; at six, Fis-dur (its
// progressions keep to F#, B, C#) and es-moll (dis-moll's leading tone would be C##).
MusicalKey learner_key(int tonic_pc, KeyMode mode);

// The learner key of the same mode whose tonic lies the given semitones away.
MusicalKey transpose_key(const MusicalKey& key, int semitones);

// The key's own notes: its natural scale from the tonic, and in a moll key the raised leading
// tone after them (a-moll: A B C D E F G G#).
std::vector<SpelledNote> key_scale(const MusicalKey& key);

// The twelve learner keys of a mode, up in fifths from C-dur or a-moll.
std::array<MusicalKey, 12> circle_of_fifths(KeyMode mode);

// A triad or seventh of a key: the natural scale, with the raised leading tone (harmonic minor)
// in the moll keys' V and vii.
struct DiatonicChord {
    int degree = 1;                 // 1..7
    std::string numeral;            // "IV", "vii°", "iiø7", "Imaj7" (UTF-8)
    int root_pc = 0;                // pitch class of the root
    std::string suffix;             // "", "m", "dim", "7", "maj7", "m7", "m7b5", "dim7"
    std::vector<SpelledNote> tones; // root, third, fifth (, seventh), spelled in the key
    SpelledNote bass;               // the root unless the chord is inverted
    std::string symbol;             // chord_symbol of root, suffix and bass
    std::set<int> pitch_classes;
};

// Degree 1..7 (others wrap round the scale).
DiatonicChord diatonic_chord(const MusicalKey& key, int degree, DiatonicSize size,
                             NoteNaming naming = NoteNaming::International);
std::array<DiatonicChord, 7> diatonic_chords(const MusicalKey& key, DiatonicSize size,
                                             NoteNaming naming = NoteNaming::International);

// The diatonic triad or seventh with this root and suffix, its bass set to bass_pc (which must
// be one of its tones); nothing when the chord is not one of the key's.
std::optional<DiatonicChord> degree_of(const MusicalKey& key, int root_pc, std::string_view suffix,
                                       int bass_pc, NoteNaming naming = NoteNaming::International);

// The diatonic chord whose pitch classes the notes make up exactly (any voicing or doubling);
// the lowest note is the bass.
std::optional<DiatonicChord> degree_of_notes(const MusicalKey& key, const std::set<int>& notes,
                                             NoteNaming naming = NoteNaming::International);

struct Progression {
    std::string_view name; // its numerals as triads, joined by "-": "ii°-V-i"
    KeyMode mode;
    std::vector<int> degrees;
};

// I-IV-V-I, ii-V-I, I-V-vi-IV, I-vi-IV-V (dur); i-iv-V-i, ii°-V-i (moll).
extern const std::array<Progression, 6> PROGRESSIONS;

std::vector<const Progression*> progressions_for(KeyMode mode);

// The progression's chords in the key, each in root position; nothing for a key of the other
// mode. With sevenths ii-V-I becomes ii7-V7-Imaj7.
std::vector<DiatonicChord> realize_progression(const Progression& progression,
                                               const MusicalKey& key,
                                               DiatonicSize size = DiatonicSize::Triad,
                                               NoteNaming naming = NoteNaming::International);

struct KeyRealization {
    MusicalKey key;
    std::vector<DiatonicChord> chords;
};

// The progression in each of the twelve keys of its mode, in circle_of_fifths order.
std::vector<KeyRealization> realize_in_cycle(const Progression& progression,
                                             DiatonicSize size = DiatonicSize::Triad,
                                             NoteNaming naming = NoteNaming::International);

// The drill's target line: "ZAGRAJ: Bb (IV, F-dur)".
std::string progression_target_line(const DiatonicChord& chord, const MusicalKey& key);
