// Harmony in a key: spelling on the line of fifths, diatonic chords, numerals and progressions.
#include "theory/harmony.hpp"

#include "theory/theory.hpp"

namespace {

// Works out keys and chords by arithmetic on the line of fifths, where a signature or a tonic is a
// single integer, and turns the result into spelled notes and text. A key's mode and accidentals
// fix its tonic and the alteration of each letter. diatonic_chord stacks thirds on that scale, and
// the lookups, progressions and key cycles are built on it. Spelling travels as letter plus
// alteration, while matching uses pitch classes 0..11. The functions keep no state between calls
// and read constant tables.
constexpr int LETTERS = 7;

// Never negative for a positive m, unlike plain %: mod(-1, 7) is 6. Table indices and pitch
// classes here depend on that for flats and downward steps.
constexpr int mod(int a, int m) {
    return ((a % m) + m) % m;
}

// Rounds down where plain division would round towards zero: floor_div(-1, 7) is -1, not 0, so the
// fifths just below F come out as flats.
constexpr int floor_div(int a, int b) {
    return (a - mod(a, b)) / b;
}

constexpr std::array<int, LETTERS> NATURAL_PC = {0, 2, 4, 5, 7, 9, 11};

// Place of each natural letter on the line of fifths, C = 0: F -1, C 0, G 1 ... B 5. A sharp moves
// a note seven fifths up, a flat seven down.
constexpr std::array<int, LETTERS> LETTER_FIFTH = {0, 2, 4, -1, 1, 3, 5};
// The letters in fifths order from F.
constexpr std::array<int, LETTERS> FIFTHS_LETTERS = {3, 0, 4, 1, 5, 2, 6};

} // namespace

// Adding 1 makes F the start of a block of seven: the remainder picks the letter and the block
// number is the alteration. Fifth 6 gives index 0, block 1, so F#; fifth -2 gives index 6, block
// -1, so Bb.
SpelledNote note_at_fifth(int fifth) {
    return {FIFTHS_LETTERS[mod(fifth + 1, LETTERS)], floor_div(fifth + 1, LETTERS)};
}

namespace {

// Fifths position of the major tonic that shares the key's signature.
constexpr int signature_fifth(KeyMode mode, int accidentals) {
    // The result is the key's own tonic: a minor tonic lies three fifths above the major one with
    // the same signature, so a-moll (0) gives 3, which is A.
    return mode == KeyMode::Moll ? accidentals + 3 : accidentals;
}

// A fifth is 7 semitones, so the tonic's pitch class is 7 times its place on the line: es-moll
// (-6) is at -3, and -21 mod 12 is 3.
constexpr MusicalKey make_key(KeyMode mode, int accidentals) {
    return {mod(7 * signature_fifth(mode, accidentals), 12), mode, accidentals};
}

// The signature's alteration of a letter: the scale of a signature spans the fifths
// accidentals-1 .. accidentals+5, and the letter takes the one of its positions in that span.
constexpr int signature_alter(int accidentals, int letter) {
    // With one sharp, F gives (1 + 5 + 1) / 7 = 1, so F#, while C gives 6 / 7, rounded down to 0.
    // With one flat, B gives -1 / 7, rounded down to -1, so Bb.
    return floor_div(accidentals + 5 - LETTER_FIFTH[letter], LETTERS);
}

const std::array<const char*, LETTERS> INTERNATIONAL_LETTERS = {"C", "D", "E", "F", "G", "A", "B"};
const std::array<const char*, LETTERS> POLISH_LETTERS = {"C", "D", "E", "F", "G", "A", "H"};
const std::array<const char*, LETTERS> SOLFEGE_SYLLABLES = {"Do",  "Re", "Mi", "Fa",
                                                            "Sol", "La", "Si"};
// Polish flats do not follow one rule: Es, As and B are contracted, and B-flat is plain B.
const std::array<const char*, LETTERS> POLISH_FLATS = {"Ces", "Des", "Es", "Fes", "Ges", "As", "B"};
const std::array<const char*, LETTERS> POLISH_DOUBLE_FLATS = {"Ceses", "Deses", "Eses", "Feses",
                                                              "Geses", "Asas",  "Heses"};

const std::array<const char*, LETTERS> ROMAN = {"I", "II", "III", "IV", "V", "VI", "VII"};

// How a chord's quality shows on its numeral: case and the mark after it.
struct NumeralForm {
    std::string_view suffix;
    bool upper;
    const char* mark;
};
// Matched on the whole suffix, so the order of rows has no effect.
const std::array<NumeralForm, 8> NUMERAL_FORMS = {{
    {"", true, ""},
    {"m", false, ""},
    {"dim", false, "°"},
    {"7", true, "7"},
    {"maj7", true, "maj7"},
    {"m7", false, "7"},
    {"m7b5", false, "ø7"},
    {"dim7", false, "°7"},
}};

// The degree must be 1..7, as it indexes ROMAN directly. A suffix without a row keeps the
// upper-case numeral and is appended as it stands.
std::string numeral_for(int degree, std::string_view suffix) {
    std::string numeral = ROMAN[degree - 1];
    for (const NumeralForm& form : NUMERAL_FORMS) {
        if (form.suffix != suffix)
            continue;
        // Lowering comes before the mark is added, because the shift is right only for the ASCII
        // capitals of the numeral and would corrupt the bytes of "°" or "ø".
        if (!form.upper)
            for (char& c : numeral)
                c = static_cast<char>(c - 'A' + 'a');
        return numeral + form.mark;
    }
    return numeral + std::string(suffix);
}

std::string repeated(const char* text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Sets the chord's bass to the tone of that pitch class and writes its symbol again.
std::optional<DiatonicChord> with_bass(DiatonicChord chord, int bass_pc, NoteNaming naming) {
    // Comparing pitch classes lets the bass take the chord's own spelling: bass 62 in a Bb chord
    // becomes D and the symbol "Bb/D". A bass outside the chord yields nothing.
    for (const SpelledNote& tone : chord.tones) {
        if (pitch_class_of(tone) != mod(bass_pc, 12))
            continue;
        chord.bass = tone;
        chord.symbol = chord_symbol(chord.tones.front(), chord.suffix, naming, tone);
        return chord;
    }
    return std::nullopt;
}

} // namespace

int pitch_class_of(SpelledNote note) {
    // The outer mod wraps alterations across the octave: Cb is 0 - 1, so 11, and B# is 11 + 1, so
    // 0.
    return mod(NATURAL_PC[mod(note.letter, LETTERS)] + note.alter, 12);
}

std::string note_name(SpelledNote note, NoteNaming naming) {
    const int letter = mod(note.letter, LETTERS);
    if (naming == NoteNaming::International || naming == NoteNaming::Solfege) {
        std::string name = naming == NoteNaming::Solfege ? SOLFEGE_SYLLABLES[letter]
                                                         : INTERNATIONAL_LETTERS[letter];
        return name + (note.alter > 0 ? repeated("#", note.alter) : repeated("b", -note.alter));
    }
    if (note.alter == -1)
        return POLISH_FLATS[letter];
    // Each flat beyond the double adds "es" to the contracted double name: Eses, Eseses.
    if (note.alter <= -2)
        return POLISH_DOUBLE_FLATS[letter] + repeated("es", -note.alter - 2);
    std::string name = POLISH_LETTERS[letter];
    // Flats have already returned, so a natural gets an empty ending here and sharps add one "is"
    // each: Fis, Fisis.
    return name + (note.alter > 0 ? repeated("is", note.alter) : repeated("es", -note.alter));
}

std::string chord_symbol(SpelledNote root, std::string_view suffix, NoteNaming naming,
                         std::optional<SpelledNote> bass) {
    std::string symbol = note_name(root, naming) + std::string(suffix);
    // Compares spelling, not pitch: a Db bass under a C# root still gets its slash.
    if (bass && *bass != root) {
        symbol += '/';
        symbol += note_name(*bass, naming);
    }
    return symbol;
}

// Each mode takes 8 signatures from 0 to 7 sharps and 7 from 1 to 7 flats, which fills the 30
// places. Flats start at 1 so that the empty signature is not entered twice.
constexpr std::array<MusicalKey, 30> ALL_KEYS = [] {
    std::array<MusicalKey, 30> keys{};
    std::size_t at = 0;
    for (KeyMode mode : {KeyMode::Dur, KeyMode::Moll}) {
        for (int sharps = 0; sharps <= 7; ++sharps)
            keys[at++] = make_key(mode, sharps);
        for (int flats = 1; flats <= 7; ++flats)
            keys[at++] = make_key(mode, -flats);
    }
    return keys;
}();

SpelledNote key_tonic(const MusicalKey& key) {
    return note_at_fifth(signature_fifth(key.mode, key.accidentals));
}

std::string key_name(const MusicalKey& key) {
    std::string name = note_name(key_tonic(key), NoteNaming::Polish);
    if (key.mode == KeyMode::Dur)
        return name + "-dur";
    // Only the first letter is lowered, so Fis becomes "fis-moll". This relies on the Polish names
    // starting with an ASCII capital.
    name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return name + "-moll";
}

// Compares against the generated names, so it follows any change in key_name. The match is exact
// and case-sensitive: "A-moll" gives nothing.
std::optional<MusicalKey> parse_key(std::string_view name) {
    for (const MusicalKey& key : ALL_KEYS)
        if (key_name(key) == name)
            return key;
    return std::nullopt;
}

MusicalKey learner_key(int tonic_pc, KeyMode mode) {
    // Multiplying by 7 also undoes itself modulo 12 (49 mod 12 is 1), so this turns a pitch class
    // back into a place on the circle, 0..11. The mod also accepts tonics outside 0..11, which
    // circle_of_fifths passes.
    const int fifth = mod(7 * tonic_pc, 12);
    // Signatures run from -5 to 6: tonic 6 stays at 6 sharps (Fis-dur), while tonic 1 lands on 7
    // and becomes 5 flats (Des-dur).
    if (mode == KeyMode::Dur)
        return make_key(mode, fifth <= 6 ? fifth : fifth - 12);
    // Removes the three-fifths offset of minor tonics. Signatures run from -6 to 5: tonic 8 gives
    // 5 sharps (gis-moll), tonic 3 gives 6 and becomes 6 flats (es-moll).
    const int signature = mod(fifth - 3, 12);
    return make_key(mode, signature <= 5 ? signature : signature - 12);
}

// The result is respelled even for a shift of 0: Cis-dur comes back as Des-dur.
MusicalKey transpose_key(const MusicalKey& key, int semitones) {
    return learner_key(mod(key.tonic_pc + semitones, 12), key.mode);
}

std::vector<SpelledNote> key_scale(const MusicalKey& key) {
    std::vector<SpelledNote> scale;
    const SpelledNote tonic = key_tonic(key);
    for (int step = 0; step < LETTERS; ++step) {
        const int letter = (tonic.letter + step) % LETTERS;
        scale.push_back({letter, signature_alter(key.accidentals, letter)});
    }
    // The last note is still the natural seventh here, so raising it gives the leading tone on the
    // same letter. A moll scale therefore has eight entries, a dur scale seven.
    if (key.mode == KeyMode::Moll)
        scale.push_back({scale.back().letter, scale.back().alter + 1});
    return scale;
}

std::array<MusicalKey, 12> circle_of_fifths(KeyMode mode) {
    std::array<MusicalKey, 12> keys{};
    const int start = mode == KeyMode::Dur ? 0 : 9;
    // Each step adds 7 semitones and learner_key reduces the sum, so the spelling changes to flats
    // after Fis-dur, or after gis-moll in the moll circle.
    for (int i = 0; i < 12; ++i)
        keys[i] = learner_key(start + 7 * i, mode);
    return keys;
}

DiatonicChord diatonic_chord(const MusicalKey& key, int degree, DiatonicSize size,
                             NoteNaming naming) {
    DiatonicChord chord;
    // Wraps before anything else uses it: 8 becomes 1 and 0 becomes 7, which also keeps
    // numeral_for within its table.
    chord.degree = mod(degree - 1, LETTERS) + 1;
    const SpelledNote tonic = key_tonic(key);
    // Moll keys borrow the harmonic minor's leading tone for the dominant and leading-tone chords.
    const bool raise_leading_tone =
        key.mode == KeyMode::Moll && (chord.degree == 5 || chord.degree == 7);
    const int count = size == DiatonicSize::Triad ? 3 : 4;
    for (int i = 0; i < count; ++i) {
        // Every second scale step makes a third; for V7 the steps are 4, 6, 1, 3.
        const int step = (chord.degree - 1 + 2 * i) % LETTERS;
        const int letter = (tonic.letter + step) % LETTERS;
        int alter = signature_alter(key.accidentals, letter);
        // Step 6 is the scale's seventh note: the third of V and the root of vii. In a-moll V7
        // becomes E G# B D, and vii starts on G#.
        if (raise_leading_tone && step == 6)
            ++alter;
        chord.tones.push_back({letter, alter});
        chord.pitch_classes.insert(pitch_class_of(chord.tones.back()));
    }
    chord.root_pc = pitch_class_of(chord.tones.front());
    // Measured from the root, the set has the same form in any key: D F A C is {2, 5, 9, 0}, which
    // becomes {0, 3, 7, 10}. The suffix found from it must be set before the numeral and symbol
    // are built.
    std::set<int> intervals;
    for (int pc : chord.pitch_classes)
        intervals.insert(mod(pc - chord.root_pc, 12));
    // Every stack of thirds on the natural or harmonic minor scale is in the dictionary.
    if (const auto found = CHORD_DICTIONARY.find(intervals); found != CHORD_DICTIONARY.end())
        chord.suffix = found->second;
    chord.numeral = numeral_for(chord.degree, chord.suffix);
    chord.bass = chord.tones.front();
    chord.symbol = chord_symbol(chord.bass, chord.suffix, naming);
    return chord;
}

std::array<DiatonicChord, 7> diatonic_chords(const MusicalKey& key, DiatonicSize size,
                                             NoteNaming naming) {
    std::array<DiatonicChord, 7> chords;
    for (int degree = 1; degree <= 7; ++degree)
        chords[degree - 1] = diatonic_chord(key, degree, size, naming);
    return chords;
}

std::optional<DiatonicChord> degree_of(const MusicalKey& key, int root_pc, std::string_view suffix,
                                       int bass_pc, NoteNaming naming) {
    // Root and suffix settle the chord, so a bass outside it ends the search with nothing instead
    // of trying further chords.
    for (DiatonicSize size : {DiatonicSize::Triad, DiatonicSize::Seventh})
        for (const DiatonicChord& chord : diatonic_chords(key, size, naming))
            if (chord.root_pc == mod(root_pc, 12) && chord.suffix == suffix)
                return with_bass(chord, bass_pc, naming);
    return std::nullopt;
}

std::optional<DiatonicChord> degree_of_notes(const MusicalKey& key, const std::set<int>& notes,
                                             NoteNaming naming) {
    if (notes.empty())
        return std::nullopt;
    // Folding octaves removes doublings, but the comparison below needs the full set: a triad
    // without its fifth matches nothing, and an added seventh matches only a seventh chord.
    std::set<int> classes;
    for (int note : notes)
        classes.insert(mod(note, 12));
    // The set is sorted, so its first note is the lowest: {52, 60, 67} in C-dur has classes {0, 4,
    // 7} and gives "C/E".
    for (DiatonicSize size : {DiatonicSize::Triad, DiatonicSize::Seventh})
        for (const DiatonicChord& chord : diatonic_chords(key, size, naming))
            if (chord.pitch_classes == classes)
                return with_bass(chord, *notes.begin(), naming);
    return std::nullopt;
}

// Only the degrees drive the chords; the name is a label to be kept in step by hand. The major V
// of the moll entries comes from the raised leading tone in diatonic_chord.
const std::array<Progression, 6> PROGRESSIONS = {{
    {"I-IV-V-I", KeyMode::Dur, {1, 4, 5, 1}},
    {"ii-V-I", KeyMode::Dur, {2, 5, 1}},
    {"I-V-vi-IV", KeyMode::Dur, {1, 5, 6, 4}},
    {"I-vi-IV-V", KeyMode::Dur, {1, 6, 4, 5}},
    {"i-iv-V-i", KeyMode::Moll, {1, 4, 5, 1}},
    {"ii°-V-i", KeyMode::Moll, {2, 5, 1}},
}};

// The pointers refer to elements of PROGRESSIONS, so callers must not delete them.
std::vector<const Progression*> progressions_for(KeyMode mode) {
    std::vector<const Progression*> found;
    for (const Progression& progression : PROGRESSIONS)
        if (progression.mode == mode)
            found.push_back(&progression);
    return found;
}

std::vector<DiatonicChord> realize_progression(const Progression& progression,
                                               const MusicalKey& key, DiatonicSize size,
                                               NoteNaming naming) {
    std::vector<DiatonicChord> chords;
    // The same degrees in the other mode would give different chord qualities from those the
    // progression names.
    if (key.mode != progression.mode)
        return chords;
    for (int degree : progression.degrees)
        chords.push_back(diatonic_chord(key, degree, size, naming));
    return chords;
}

std::vector<KeyRealization> realize_in_cycle(const Progression& progression, DiatonicSize size,
                                             NoteNaming naming) {
    std::vector<KeyRealization> realizations;
    // The keys are taken in the progression's own mode, so the mode check in realize_progression
    // does not empty an entry.
    for (const MusicalKey& key : circle_of_fifths(progression.mode))
        realizations.push_back({key, realize_progression(progression, key, size, naming)});
    return realizations;
}

std::string progression_target_line(const DiatonicChord& chord, const MusicalKey& key) {
    // The chord keeps the naming it was built with, while the key name is in Polish form, so "Bb"
    // can stand beside "B-dur".
    return "ZAGRAJ: " + chord.symbol + " (" + chord.numeral + ", " + key_name(key) + ")";
}
