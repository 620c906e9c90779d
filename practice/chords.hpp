// The practice mode's chord vocabulary: its 21 chord types, the items drilled (root, type,
// inversion), their symbols and ids, the keys whose roots can be drilled, and the check of an
// answer against a target, with the notes spelled as the drill writes them. Pure functions over
// constant tables; any thread.
#pragma once

#include "theory/harmony.hpp"
#include "ui/i18n.hpp"

#include <array>
#include <compare>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct PracticeChordType {
    const char* suffix;         // as written after the root: "" for a major triad, "m7", ...
    const char* id;             // as stored: the suffix, and "dur" for the major triad
    std::vector<int> intervals; // semitones above the root, in the order the tones are counted
    // Intervals a player may leave out (the fifth, a ninth or eleventh under a thirteenth), as
    // the chord-symbol reader marks them; every other interval must sound.
    std::vector<int> optional = {};
    // At least one of the optional tones must sound (the altered dominant's tensions).
    bool any_of_optional = false;
};

// The triads and sevenths of CHORD_DICTIONARY (same suffixes and intervals) first, then the
// sixths, ninths and altered chords; then the wider vocabulary of jazz and pop charts (altered
// dominants, elevenths, thirteenths, 6/9, the power chord), whose optional tones may be left out.
inline constexpr std::size_t PRACTICE_BASIC_TYPE_COUNT = 21;
extern const std::array<PracticeChordType, 43> PRACTICE_CHORD_TYPES;

// The keys whose diatonic roots can be drilled, as the settings name them.
extern const std::vector<std::string> PRACTICE_KEY_NAMES;

// The ways a target is asked, as practice.json's "ask" names them: by its symbol, written on the
// grand staff, or played to the ear. Knowing a chord one way is not knowing it another, so each
// way is an item of its own.
inline constexpr int ASK_NAME = 0;
inline constexpr int ASK_NOTES = 1;
inline constexpr int ASK_EAR = 2;
// By ear with a reference, as ear trainers ask: the root played first and its key lit (the
// quality is to be found); the root given and any voicing of the quality on it right; a cadence
// of the key played first (the degree is to be found).
inline constexpr int ASK_EAR_ROOT = 3;
inline constexpr int ASK_EAR_QUALITY = 4;
inline constexpr int ASK_EAR_CADENCE = 5;
inline constexpr std::array<const char*, 6> PRACTICE_ASK_WAYS = {
    "nazwa", "nuty", "sluch", "sluch_pryma", "sluch_jakosc", "sluch_kadencja"};
// The ways as the screens name them.
inline constexpr std::array<const char*, 6> PRACTICE_ASK_CAPTIONS = {N_("nazwa"),
                                                                     N_("nuty"),
                                                                     N_("słuch"),
                                                                     N_("słuch z prymą"),
                                                                     N_("jakość ze słuchu"),
                                                                     N_("słuch po kadencji")};
inline constexpr bool practice_asked_by_ear(int ask) {
    return ask >= ASK_EAR;
}
// The index of a way's name, or -1.
int practice_ask_index(const std::string& name);

// One thing to play: a root 0..11, an index into PRACTICE_CHORD_TYPES, the chord tone in the
// bass (0 root position, k the k-th entry of the type's intervals), and the way it is asked.
struct PracticeItem {
    int root = 0;
    int type = 0;
    int inversion = 0;
    int ask = ASK_NAME;
    friend auto operator<=>(const PracticeItem&, const PracticeItem&) = default;
};

// The triad a chord type is built on, which decides how its root is named: major (with the sus
// chords, sixths, sevenths and ninths on it), minor, diminished (dim, dim7, m7b5), augmented.
enum class ChordFamily { Major, Minor, Diminished, Augmented };
ChordFamily practice_chord_family(int type);

// Whether a drill asks for this inversion: the bass a tone of the triad or seventh (or the sus
// chord's fourth or second), as textbooks number inversions; never a ninth or an added sixth.
bool practice_inversion_allowed(int type, int inversion);

// Index of the type written with `suffix`, or -1.
int practice_type_index(const std::string& suffix);

// "G7/B", "C", "F#m7b5/E".
std::string practice_symbol(const PracticeItem& item);
// "G:7:1", "C:dur:0": stable across releases, stored in the progress database; a way other than
// the name adds it ("C:dur:0:nuty"), so the rows written before the ways existed keep meaning
// the name.
std::string practice_item_id(const PracticeItem& item);
std::optional<PracticeItem> parse_practice_item_id(const std::string& id);

// The tones a right answer holds at least (the required ones, and one tension of an altered
// dominant).
int practice_chord_size(const PracticeItem& item);
// Every tone the chord may have, optional ones included.
std::set<int> practice_pitch_classes(const PracticeItem& item);
// The tones that must sound.
std::set<int> practice_required_pitch_classes(const PracticeItem& item);
// The tones a chord is shown and played with (hint, staff, ear): the required ones, and for an
// altered dominant its #9 and b13, as pianists voice it.
std::vector<int> practice_sounding_intervals(int type);
int practice_bass_pitch_class(const PracticeItem& item);

// The item voiced for the piano's hint colour: the bass in the octave starting at `base_note`
// (the computer keyboard's lowest note), every further chord tone the next one above it; moved
// by octaves onto the piano (A0..C8) where that voicing would leave it.
std::set<int> practice_hint_notes(const PracticeItem& item, int base_note);

// Pitch classes of the natural scale of a key named as in PRACTICE_KEY_NAMES, tonic first.
std::optional<std::vector<int>> key_root_pitch_classes(const std::string& key_name);

// Every item of the given types (suffixes; unknown ones skipped) on the given roots, in root
// position only or in every inversion practice_inversion_allowed allows, asked each of the ways
// given (indices; by name when none). Ordered by type, root, inversion, way.
std::vector<PracticeItem> practice_pool(const std::vector<std::string>& type_suffixes,
                                        const std::vector<int>& roots, bool inversions,
                                        const std::vector<int>& ask_ways = {ASK_NAME});

// The practice chord the notes make up, with the lowest note as its bass: a type whose root is in
// the bass first, then the commoner type (earlier in the table), then the lower root.
std::optional<PracticeItem> practice_chord_of_notes(const std::set<int>& notes);

// Names the notes with the practice types: a chord whose root is in the bass first, then by the
// order of PRACTICE_CHORD_TYPES, then the lowest root; slash notation for another bass. Fewer
// than three pitch classes or no match: what identify_chord says.
std::string name_with_practice_types(const std::set<int>& notes);

// How a drill writes notes: in a key's own spelling (the roots of one key, a progression's key)
// or, with no key, chords from their root (practice_root_spelling) and notes alone with sharps as
// the program's chord names do; in either naming.
struct NoteSpelling {
    std::optional<MusicalKey> key;
    NoteNaming naming = NoteNaming::International;
};

// A pitch class standing alone (a note outside the chord). In a key: the key's own note (its
// scale, in a moll key also the raised leading tone); otherwise a white key's plain letter (G in
// H-dur), a black key sharp in a sharp key and flat in a flat key, and in C-dur and a-moll the
// spelling nearer the key (C-dur: C# Eb F# G# Bb). No key: the sharps of PITCH_NAMES.
SpelledNote spell_pitch_class(int pitch_class, const std::optional<MusicalKey>& key);
std::string practice_note_name(int pitch_class, const NoteSpelling& spelling);

// The root of a chord. On a note of the key: the key's spelling, unless a chord of the item's
// family would need a triple sharp or flat on it (E#7#9 in Fis-dur), when the whole family takes
// the other name (F, F7, F7#9). With no key, or outside the key: the tonic of the root's learner
// key, dur for the major and augmented families and moll for the others (Db, Db7, C#m, C#dim,
// Ebm, Ab, G#m), unless the other name spares the family a double sharp or flat (Gbaug, not
// F#aug with its C##; D#dim, not Ebdim with its Bbb). So a root keeps one name within a family.
SpelledNote practice_root_spelling(const PracticeItem& item,
                                   const std::optional<MusicalKey>& key = std::nullopt);

// The item's tones in the order of its type's intervals: the root by practice_root_spelling and
// every other tone by its letter above the root (Eb7: Eb G Bb Db; E7 in C-dur: E G# B D; Fm7b5:
// F Ab Cb Eb).
std::vector<SpelledNote> practice_chord_tones(const PracticeItem& item,
                                              const std::optional<MusicalKey>& key);
// The symbol in a spelling: "Bb7/D" in F-dur, "B7/D" with Polish names; practice_symbol(item)
// is the spelling with no key and international names.
std::string practice_symbol(const PracticeItem& item, const NoteSpelling& spelling);

// name_with_practice_types in a spelling; when no practice type matches, the notes' names, bass
// first ("C E"), unless the spelling is the program's own (no key, international), which keeps
// what identify_chord says.
std::string name_with_practice_types(const std::set<int>& notes, const NoteSpelling& spelling);

// The notes played against a target.
struct AnswerCheck {
    bool right = false;
    // As many pitch classes as the target, or more, and not right: a wrong answer, not one
    // still being built.
    bool wrong = false;
    std::vector<int> missing; // pitch classes of the target not played
    std::vector<int> extra;   // pitch classes played outside the target
    bool no_tension = false;  // an altered dominant played without any of its tensions
    std::string voicing;      // the right chord in another voicing than the one asked: why
    bool wrong_bass = false;  // the lowest note is not the bass the target asks for
    int bass_played = -1;     // pitch classes
    int bass_wanted = -1;
};

// Right: the target's required pitch classes, any of its optional ones and no others, the lowest
// note on the target's bass; any voicing, any octave, doublings allowed.
AnswerCheck check_answer(const PracticeItem& target, const std::set<int>& notes);
// The pitch classes of `notes`; fills check's missing (of `required`) and extra (outside
// `allowed`), as every chord the program judges is compared.
std::set<int> compare_tones(const std::set<int>& required, const std::set<int>& allowed,
                            const std::set<int>& notes, AnswerCheck& check);

// A text with the Polish letters turned into plain ones, for the console.
std::string console_ascii(const std::string& text);

// "Brakuje: E G  Zbedne: F  Bas: E zamiast C", only the parts that apply.
std::string describe_mistake(const AnswerCheck& check);
// The same with the notes spelled: the target's tones as its chord spells them, other notes as
// spell_pitch_class does in the key ("Brakuje: Bb" in F-dur, "Brakuje: B" with Polish names,
// "Zbedne: G" in H-dur) or, with no key, a white key by its letter and a black key by its
// interval above the root ("Zbedne: Bb" for G played as G minor). The console keeps ASCII
// ("Zbedne"); the screen has the Polish letters ("Zbędne").
enum class MistakeText { Console, Screen };
std::string describe_mistake(const AnswerCheck& check, const PracticeItem& target,
                             const NoteSpelling& spelling,
                             MistakeText text_for = MistakeText::Console);
