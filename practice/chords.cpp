// The practice mode's chord types, items, symbols and answer check.
#include "practice/chords.hpp"

#include "theory/theory.hpp"
#include "theory/voice_leading.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

const std::array<PracticeChordType, 43> PRACTICE_CHORD_TYPES = {{
    {"", "dur", {0, 4, 7}},
    {"m", "m", {0, 3, 7}},
    {"dim", "dim", {0, 3, 6}},
    {"aug", "aug", {0, 4, 8}},
    {"sus4", "sus4", {0, 5, 7}},
    {"sus2", "sus2", {0, 2, 7}},
    {"7", "7", {0, 4, 7, 10}},
    {"maj7", "maj7", {0, 4, 7, 11}},
    {"m7", "m7", {0, 3, 7, 10}},
    {"dim7", "dim7", {0, 3, 6, 9}},
    {"m7b5", "m7b5", {0, 3, 6, 10}},
    {"6", "6", {0, 4, 7, 9}},
    {"m6", "m6", {0, 3, 7, 9}},
    {"add9", "add9", {0, 2, 4, 7}},
    {"9", "9", {0, 2, 4, 7, 10}},
    {"maj9", "maj9", {0, 2, 4, 7, 11}},
    {"m9", "m9", {0, 2, 3, 7, 10}},
    {"7sus4", "7sus4", {0, 5, 7, 10}},
    {"mmaj7", "mmaj7", {0, 3, 7, 11}},
    {"7b9", "7b9", {0, 1, 4, 7, 10}},
    {"7#9", "7#9", {0, 3, 4, 7, 10}},
    // The wider vocabulary; the optional tones are those the chord-symbol reader marks.
    {"7#5", "7#5", {0, 4, 8, 10}},
    {"7b5", "7b5", {0, 4, 6, 10}},
    {"7#11", "7#11", {0, 4, 6, 7, 10}, {7}},
    {"7b13", "7b13", {0, 4, 7, 8, 10}, {7}},
    {"7alt", "7alt", {0, 1, 3, 4, 6, 8, 10}, {1, 3, 6, 8}, true},
    {"7b9b13", "7b9b13", {0, 1, 4, 7, 8, 10}, {7}},
    {"7#9#5", "7#9#5", {0, 3, 4, 8, 10}},
    {"13", "13", {0, 2, 4, 5, 7, 9, 10}, {2, 5, 7}},
    {"13b9", "13b9", {0, 1, 4, 5, 7, 9, 10}, {5, 7}},
    {"13#11", "13#11", {0, 2, 4, 6, 7, 9, 10}, {2, 7}},
    {"maj7#11", "maj7#11", {0, 4, 6, 7, 11}, {7}},
    {"maj13", "maj13", {0, 2, 4, 7, 9, 11}, {2, 7}},
    {"6/9", "6/9", {0, 2, 4, 7, 9}, {7}},
    {"m6/9", "m6/9", {0, 2, 3, 7, 9}, {7}},
    {"m11", "m11", {0, 2, 3, 5, 7, 10}, {2, 7}},
    {"m13", "m13", {0, 2, 3, 5, 7, 9, 10}, {2, 5, 7}},
    {"9sus4", "9sus4", {0, 2, 5, 7, 10}, {7}},
    {"11", "11", {0, 2, 4, 5, 7, 10}, {2, 7}},
    {"add11", "add11", {0, 4, 5, 7}, {7}},
    {"madd9", "madd9", {0, 2, 3, 7}, {7}},
    {"dim(maj7)", "dim(maj7)", {0, 3, 6, 11}},
    {"5", "5", {0, 7}},
}};

namespace {

// The keys whose roots a drill may take, in the order the settings offer them; harmony's table
// knows their tonics and modes.
constexpr const char* ROOT_KEY_NAMES[] = {
    "C-dur",    "G-dur",  "D-dur",  "A-dur",  "E-dur",    "H-dur",    "Fis-dur",
    "Cis-dur",  "F-dur",  "B-dur",  "Es-dur", "As-dur",   "Des-dur",  "Ges-dur",
    "Ces-dur",  "a-moll", "e-moll", "h-moll", "fis-moll", "cis-moll", "gis-moll",
    "dis-moll", "d-moll", "g-moll", "c-moll", "f-moll",   "b-moll",   "es-moll",
};

// The letters above the root that each type's intervals are written on (a #9 on the second
// letter, a diminished seventh on the seventh), in PRACTICE_CHORD_TYPES order.
const std::array<std::vector<int>, 43> LETTER_STEPS = {{
    {0, 2, 4},
    {0, 2, 4},
    {0, 2, 4},
    {0, 2, 4},
    {0, 3, 4},
    {0, 1, 4},
    {0, 2, 4, 6},
    {0, 2, 4, 6},
    {0, 2, 4, 6},
    {0, 2, 4, 6},
    {0, 2, 4, 6},
    {0, 2, 4, 5},
    {0, 2, 4, 5},
    {0, 1, 2, 4},
    {0, 1, 2, 4, 6},
    {0, 1, 2, 4, 6},
    {0, 1, 2, 4, 6},
    {0, 3, 4, 6},
    {0, 2, 4, 6},
    {0, 1, 2, 4, 6},
    {0, 1, 2, 4, 6},
    // 7#5 7b5 7#11 7b13 7alt 7b9b13 7#9#5
    {0, 2, 4, 6},
    {0, 2, 4, 6},
    {0, 2, 3, 4, 6},
    {0, 2, 4, 5, 6},
    {0, 1, 1, 2, 3, 5, 6},
    {0, 1, 2, 4, 5, 6},
    {0, 1, 2, 4, 6},
    // 13 13b9 13#11 maj7#11 maj13
    {0, 1, 2, 3, 4, 5, 6},
    {0, 1, 2, 3, 4, 5, 6},
    {0, 1, 2, 3, 4, 5, 6},
    {0, 2, 3, 4, 6},
    {0, 1, 2, 4, 5, 6},
    // 6/9 m6/9 m11 m13 9sus4 11
    {0, 1, 2, 4, 5},
    {0, 1, 2, 4, 5},
    {0, 1, 2, 3, 4, 6},
    {0, 1, 2, 3, 4, 5, 6},
    {0, 1, 3, 4, 6},
    {0, 1, 2, 3, 4, 6},
    // add11 madd9 dim(maj7) 5
    {0, 2, 3, 4},
    {0, 1, 2, 4},
    {0, 2, 4, 6},
    {0, 4},
}};

// PITCH_NAMES as notes: C C# D D# E F F# G G# A A# B.
constexpr SpelledNote SHARP_SPELLING[12] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {3, 0},
                                            {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}, {6, 0}};

// The same with flats: C Db D Eb E F Gb G Ab A Bb B.
constexpr SpelledNote FLAT_SPELLING[12] = {{0, 0},  {1, -1}, {1, 0},  {2, -1}, {2, 0},  {3, 0},
                                           {4, -1}, {4, 0},  {5, -1}, {5, 0},  {6, -1}, {6, 0}};

// The letters above a root that a note the given semitones above it is written on, as an
// interval: b2 2 m3 3 4 b5 5 m6 6 m7 7.
constexpr int INTERVAL_LETTERS[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};

constexpr int MAJOR_SCALE[] = {0, 2, 4, 5, 7, 9, 11};
constexpr int MINOR_SCALE[] = {0, 2, 3, 5, 7, 8, 10};

bool valid(const PracticeItem& item) {
    return item.root >= 0 && item.root < 12 && item.type >= 0 &&
           item.type < static_cast<int>(PRACTICE_CHORD_TYPES.size()) && item.inversion >= 0 &&
           item.inversion < static_cast<int>(PRACTICE_CHORD_TYPES[item.type].intervals.size()) &&
           item.ask >= 0 && item.ask < static_cast<int>(PRACTICE_ASK_WAYS.size());
}

} // namespace

const std::vector<std::string> PRACTICE_KEY_NAMES = [] {
    std::vector<std::string> names;
    for (const char* name : ROOT_KEY_NAMES)
        names.emplace_back(name);
    return names;
}();

int practice_type_index(const std::string& suffix) {
    for (std::size_t i = 0; i < PRACTICE_CHORD_TYPES.size(); ++i)
        if (suffix == PRACTICE_CHORD_TYPES[i].suffix)
            return static_cast<int>(i);
    return -1;
}

std::string practice_symbol(const PracticeItem& item) {
    return practice_symbol(item, NoteSpelling{});
}

SpelledNote spell_pitch_class(int pc, const std::optional<MusicalKey>& key) {
    pc = pitch_class(pc);
    if (!key)
        return SHARP_SPELLING[pc];
    for (const SpelledNote& note : key_scale(*key))
        if (pitch_class_of(note) == pc)
            return note;
    // A chromatic note: a white key is its plain letter (G in H-dur, not F##); a black key is a
    // sharp in a sharp key and a flat in a flat key.
    if (SHARP_SPELLING[pc].alter == 0)
        return SHARP_SPELLING[pc];
    if (key->accidentals != 0)
        return key->accidentals > 0 ? SHARP_SPELLING[pc] : FLAT_SPELLING[pc];
    // No signature: the spelling nearer the key on the line of fifths, the sharp when both are
    // as near (C-dur: C# Eb F# G# Bb; a-moll, leaning one fifth sharper: C# D# F# G# Bb).
    const int centre = key->mode == KeyMode::Moll ? 3 : 2;
    const int sharp_fifth = (7 * pc) % 12;
    const int flat_fifth = sharp_fifth - 12;
    return std::abs(flat_fifth - centre) < std::abs(sharp_fifth - centre) ? FLAT_SPELLING[pc]
                                                                          : SHARP_SPELLING[pc];
}

std::string practice_note_name(int pc, const NoteSpelling& spelling) {
    return note_name(spell_pitch_class(pc, spelling.key), spelling.naming);
}

namespace {

// The item's tones written by their letters above a root written `root`.
std::vector<SpelledNote> tones_above(const PracticeItem& item, SpelledNote root) {
    std::vector<SpelledNote> tones;
    const std::vector<int>& intervals = PRACTICE_CHORD_TYPES[item.type].intervals;
    for (std::size_t k = 0; k < intervals.size(); ++k) {
        const int pc = (item.root + intervals[k]) % 12;
        SpelledNote tone{(root.letter + LETTER_STEPS[item.type][k]) % 7, 0};
        // The alteration that brings the letter to the tone, between -6 and 5.
        tone.alter = pitch_class(pc - pitch_class_of(tone) + 6) - 6;
        tones.push_back(tone);
    }
    return tones;
}

// The tones a family's spelling is judged by. An altered ninth (b9, #9) and the minor-major
// seventh are left out: each is written as the chord it alters writes it (Db7b9 with its Ebb, as
// Db7; G#mmaj7 with its F##, the leading tone of gis-moll).
bool judged_tone(int type, std::size_t k) {
    const std::vector<int>& intervals = PRACTICE_CHORD_TYPES[type].intervals;
    if (LETTER_STEPS[type][k] == 1 && intervals[k] != 2)
        return false;
    return practice_chord_family(type) != ChordFamily::Minor || intervals[k] != 11;
}

// The double accidentals (judged tones) or, with `triples`, the triple ones (every tone) that the
// chords of a family need on a root written `root`.
int family_accidentals(ChordFamily family, int root_pc, SpelledNote root, bool triples) {
    int count = 0;
    // No chord of the family may need a triple accidental; the double ones are weighed on the
    // basic types, which the wider vocabulary's tensions then follow.
    const int types =
        static_cast<int>(triples ? PRACTICE_CHORD_TYPES.size() : PRACTICE_BASIC_TYPE_COUNT);
    for (int t = 0; t < types; ++t) {
        if (practice_chord_family(t) != family)
            continue;
        const std::vector<SpelledNote> tones = tones_above({root_pc, t, 0}, root);
        for (std::size_t k = 0; k < tones.size(); ++k) {
            if (triples)
                count += std::abs(tones[k].alter) >= 3 ? 1 : 0;
            else
                count += judged_tone(t, k) && std::abs(tones[k].alter) >= 2 ? 1 : 0;
        }
    }
    return count;
}

// The other name of a note: a white key's plain letter, otherwise the flat for a sharp and the
// sharp for a flat.
SpelledNote enharmonic(SpelledNote note) {
    const int pc = pitch_class_of(note);
    return SHARP_SPELLING[pc].alter == 0 || note.alter < 0 ? SHARP_SPELLING[pc] : FLAT_SPELLING[pc];
}

} // namespace

ChordFamily practice_chord_family(int type) {
    if (type < 0 || type >= static_cast<int>(PRACTICE_CHORD_TYPES.size()))
        return ChordFamily::Major;
    // The third and the fifth by their letters: a #9 or a b13 is a tension, not a third or fifth.
    const std::vector<int>& intervals = PRACTICE_CHORD_TYPES[type].intervals;
    const std::vector<int>& steps = LETTER_STEPS[static_cast<std::size_t>(type)];
    const auto on_step = [&](int step) {
        for (std::size_t k = 0; k < steps.size(); ++k)
            if (steps[k] == step)
                return intervals[k];
        return -1;
    };
    const int third = on_step(2);
    const int fifth = on_step(4);
    if (third == 4)
        return fifth == 8 ? ChordFamily::Augmented : ChordFamily::Major;
    if (third == 3)
        return fifth == 6 ? ChordFamily::Diminished : ChordFamily::Minor;
    return ChordFamily::Major; // the sus chords, which resolve to the major
}

bool practice_inversion_allowed(int type, int inversion) {
    if (type < 0 || type >= static_cast<int>(PRACTICE_CHORD_TYPES.size()) || inversion < 0 ||
        inversion >= static_cast<int>(PRACTICE_CHORD_TYPES[type].intervals.size()))
        return false;
    const std::vector<int>& steps = LETTER_STEPS[type];
    const int step = steps[static_cast<std::size_t>(inversion)];
    // A sixth is an added tone; a second is a ninth where the chord has its third (not in sus2).
    const bool has_third = std::find(steps.begin(), steps.end(), 2) != steps.end();
    if (static_cast<std::size_t>(type) >= PRACTICE_BASIC_TYPE_COUNT) {
        // The wider vocabulary stands on its third, fifth or seventh (or a sus chord's fourth),
        // a tone that must sound; a tension in the bass is a slash chord, not an inversion.
        const std::vector<int>& optional = PRACTICE_CHORD_TYPES[type].optional;
        const int interval = PRACTICE_CHORD_TYPES[type].intervals[inversion];
        if (std::find(optional.begin(), optional.end(), interval) != optional.end())
            return false;
        return step == 0 || step == 2 || step == 4 || step == 6 || (step == 3 && !has_third);
    }
    return step != 5 && !(step == 1 && has_third);
}

SpelledNote practice_root_spelling(const PracticeItem& item, const std::optional<MusicalKey>& key) {
    if (!valid(item))
        return {};
    const ChordFamily family = practice_chord_family(item.type);
    if (key)
        for (const SpelledNote& note : key_scale(*key))
            if (pitch_class_of(note) == item.root)
                return family_accidentals(family, item.root, note, true) > 0 ? enharmonic(note)
                                                                             : note;
    // No key, or a root outside it: the tonic of the root's own key, dur for the major and
    // augmented families, moll for the minor and diminished, unless the other name spares the
    // family a double sharp or flat.
    const KeyMode mode = family == ChordFamily::Major || family == ChordFamily::Augmented
                             ? KeyMode::Dur
                             : KeyMode::Moll;
    const SpelledNote named = key_tonic(learner_key(item.root, mode));
    if (named.alter == 0)
        return named;
    const SpelledNote other = enharmonic(named);
    return family_accidentals(family, item.root, other, false) <
                   family_accidentals(family, item.root, named, false)
               ? other
               : named;
}

std::vector<SpelledNote> practice_chord_tones(const PracticeItem& item,
                                              const std::optional<MusicalKey>& key) {
    if (!valid(item))
        return {};
    return tones_above(item, practice_root_spelling(item, key));
}

std::string practice_symbol(const PracticeItem& item, const NoteSpelling& spelling) {
    if (!valid(item))
        return "?";
    const std::vector<SpelledNote> tones = practice_chord_tones(item, spelling.key);
    return chord_symbol(tones.front(), PRACTICE_CHORD_TYPES[item.type].suffix, spelling.naming,
                        tones[item.inversion]);
}

int practice_ask_index(const std::string& name) {
    for (std::size_t i = 0; i < PRACTICE_ASK_WAYS.size(); ++i)
        if (name == PRACTICE_ASK_WAYS[i])
            return static_cast<int>(i);
    return -1;
}

std::string practice_item_id(const PracticeItem& item) {
    if (!valid(item))
        return "?";
    std::string id = PITCH_NAMES[item.root] + ":" + PRACTICE_CHORD_TYPES[item.type].id + ":" +
                     std::to_string(item.inversion);
    if (item.ask != ASK_NAME)
        id += std::string(":") + PRACTICE_ASK_WAYS[item.ask];
    return id;
}

std::optional<PracticeItem> parse_practice_item_id(const std::string& id) {
    const std::size_t first = id.find(':');
    const std::size_t second = first == std::string::npos ? first : id.find(':', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    const std::string root = id.substr(0, first);
    const std::string type = id.substr(first + 1, second - first - 1);
    const std::size_t third = id.find(':', second + 1);
    const std::string inversion = id.substr(second + 1, third - second - 1);
    PracticeItem item{-1, -1, -1};
    if (third != std::string::npos) {
        item.ask = practice_ask_index(id.substr(third + 1));
        // The name is the way a row with no way means; written out it is not an id.
        if (item.ask == ASK_NAME)
            item.ask = -1;
    }
    for (int pc = 0; pc < 12; ++pc)
        if (PITCH_NAMES[pc] == root)
            item.root = pc;
    for (std::size_t i = 0; i < PRACTICE_CHORD_TYPES.size(); ++i)
        if (type == PRACTICE_CHORD_TYPES[i].id)
            item.type = static_cast<int>(i);
    if (inversion.size() == 1 && inversion[0] >= '0' && inversion[0] <= '9')
        item.inversion = inversion[0] - '0';
    if (!valid(item))
        return std::nullopt;
    return item;
}

int practice_chord_size(const PracticeItem& item) {
    if (!valid(item))
        return 0;
    const PracticeChordType& type = PRACTICE_CHORD_TYPES[item.type];
    return static_cast<int>(type.intervals.size() - type.optional.size()) +
           (type.any_of_optional ? 1 : 0);
}

std::set<int> practice_required_pitch_classes(const PracticeItem& item) {
    std::set<int> classes;
    if (!valid(item))
        return classes;
    const PracticeChordType& type = PRACTICE_CHORD_TYPES[item.type];
    for (int interval : type.intervals)
        if (std::find(type.optional.begin(), type.optional.end(), interval) == type.optional.end())
            classes.insert((item.root + interval) % 12);
    return classes;
}

std::vector<int> practice_sounding_intervals(int type_index) {
    std::vector<int> sounding;
    if (type_index < 0 || type_index >= static_cast<int>(PRACTICE_CHORD_TYPES.size()))
        return sounding;
    const PracticeChordType& type = PRACTICE_CHORD_TYPES[type_index];
    for (int interval : type.intervals) {
        const bool optional =
            std::find(type.optional.begin(), type.optional.end(), interval) != type.optional.end();
        // The altered dominant as pianists voice it: the #9 and the b13 over 1-3-b7.
        if (!optional || (type.any_of_optional && (interval == 3 || interval == 8)))
            sounding.push_back(interval);
    }
    return sounding;
}

std::set<int> practice_pitch_classes(const PracticeItem& item) {
    std::set<int> classes;
    if (valid(item))
        for (int interval : PRACTICE_CHORD_TYPES[item.type].intervals)
            classes.insert((item.root + interval) % 12);
    return classes;
}

int practice_bass_pitch_class(const PracticeItem& item) {
    if (!valid(item))
        return -1;
    return (item.root + PRACTICE_CHORD_TYPES[item.type].intervals[item.inversion]) % 12;
}

std::set<int> practice_hint_notes(const PracticeItem& item, int base_note) {
    std::set<int> notes;
    if (!valid(item))
        return notes;
    // The tones that sound, counted from the bass.
    const std::vector<int> intervals = practice_sounding_intervals(item.type);
    const std::size_t n = intervals.size();
    const int bass_interval = PRACTICE_CHORD_TYPES[item.type].intervals[item.inversion];
    const std::size_t from = static_cast<std::size_t>(
        std::find(intervals.begin(), intervals.end(), bass_interval) - intervals.begin());
    int note = base_note + pitch_class(practice_bass_pitch_class(item) - base_note);
    notes.insert(note);
    for (std::size_t k = 1; k < n; ++k) {
        const int pc = (item.root + intervals[(from + k) % n]) % 12;
        note += 1 + pitch_class(pc - note - 1);
        notes.insert(note);
    }
    // Keys beyond the piano's: the voicing moves in by octaves.
    int shift = 0;
    while (*notes.rbegin() + shift > PIANO_HIGHEST_NOTE)
        shift -= 12;
    while (*notes.begin() + shift < PIANO_LOWEST_NOTE)
        shift += 12;
    if (shift == 0)
        return notes;
    std::set<int> moved;
    for (int voiced : notes)
        moved.insert(voiced + shift);
    return moved;
}

std::optional<std::vector<int>> key_root_pitch_classes(const std::string& key_name) {
    if (std::find(PRACTICE_KEY_NAMES.begin(), PRACTICE_KEY_NAMES.end(), key_name) ==
        PRACTICE_KEY_NAMES.end())
        return std::nullopt;
    const std::optional<MusicalKey> key = parse_key(key_name);
    if (!key)
        return std::nullopt;
    std::vector<int> roots;
    for (int step : key->mode == KeyMode::Dur ? MAJOR_SCALE : MINOR_SCALE)
        roots.push_back((key->tonic_pc + step) % 12);
    return roots;
}

std::vector<PracticeItem> practice_pool(const std::vector<std::string>& type_suffixes,
                                        const std::vector<int>& roots, bool inversions,
                                        const std::vector<int>& ask_ways) {
    std::set<int> ways;
    for (int way : ask_ways)
        if (way >= 0 && way < static_cast<int>(PRACTICE_ASK_WAYS.size()))
            ways.insert(way);
    if (ways.empty())
        ways.insert(ASK_NAME);
    std::set<int> types;
    for (const std::string& suffix : type_suffixes)
        if (const int t = practice_type_index(suffix); t >= 0)
            types.insert(t);
    const std::set<int> root_set(roots.begin(), roots.end());
    std::vector<PracticeItem> pool;
    for (int t : types)
        for (int root : root_set) {
            if (root < 0 || root > 11)
                continue;
            const int count =
                inversions ? static_cast<int>(PRACTICE_CHORD_TYPES[t].intervals.size()) : 1;
            for (int inversion = 0; inversion < count; ++inversion)
                if (practice_inversion_allowed(t, inversion))
                    for (int way : ways)
                        pool.push_back({root, t, inversion, way});
        }
    return pool;
}

namespace {

// Whether the intervals above a root are a right answer for the type: its required tones, any of
// its optional ones, nothing else.
bool fits_type(const std::set<int>& intervals, int t) {
    const PracticeItem item{0, t, 0};
    const std::set<int> required = practice_required_pitch_classes(item);
    const std::set<int> all = practice_pitch_classes(item);
    if (!std::includes(intervals.begin(), intervals.end(), required.begin(), required.end()) ||
        !std::includes(all.begin(), all.end(), intervals.begin(), intervals.end()))
        return false;
    if (PRACTICE_CHORD_TYPES[static_cast<std::size_t>(t)].any_of_optional)
        return intervals.size() > required.size();
    return true;
}

// First type in table order whose intervals above `root` are exactly `classes`, then the first
// one they fit with optional tones left out; -1 for none. A fit ranks after every exact type.
int matching_type(const std::set<int>& classes, int root) {
    std::set<int> intervals;
    for (int pc : classes)
        intervals.insert(pitch_class(pc - root));
    for (std::size_t t = 0; t < PRACTICE_CHORD_TYPES.size(); ++t) {
        const std::vector<int>& wanted = PRACTICE_CHORD_TYPES[t].intervals;
        if (intervals == std::set<int>(wanted.begin(), wanted.end()))
            return static_cast<int>(t);
    }
    for (std::size_t t = 0; t < PRACTICE_CHORD_TYPES.size(); ++t)
        if (fits_type(intervals, static_cast<int>(t)))
            return static_cast<int>(t + PRACTICE_CHORD_TYPES.size());
    return -1;
}

} // namespace

std::optional<PracticeItem> practice_chord_of_notes(const std::set<int>& notes) {
    std::set<int> classes;
    for (int note : notes)
        classes.insert(pitch_class(note));
    if (classes.size() < 3)
        return std::nullopt;
    const int bass = pitch_class(*notes.begin());
    // An exact type on any root ranks before a type the notes only fit with tones left out; then
    // a root in the bass, then the commoner type, then the lower root.
    const int count = static_cast<int>(PRACTICE_CHORD_TYPES.size());
    int root = -1;
    int type = -1;
    std::tuple<bool, bool, int> best{};
    for (int pc : classes) {
        const int t = matching_type(classes, pc);
        if (t < 0)
            continue;
        const std::tuple<bool, bool, int> rank{t >= count, pc != bass, t % count};
        if (type < 0 || rank < best) {
            best = rank;
            root = pc;
            type = t % count;
        }
    }
    if (type < 0)
        return std::nullopt;
    const std::vector<int>& intervals = PRACTICE_CHORD_TYPES[type].intervals;
    PracticeItem item{root, type, 0};
    for (std::size_t k = 0; k < intervals.size(); ++k)
        if ((root + intervals[k]) % 12 == bass)
            item.inversion = static_cast<int>(k);
    return item;
}

namespace {

bool program_spelling(const NoteSpelling& spelling) {
    return !spelling.key && spelling.naming == NoteNaming::International;
}

} // namespace

std::string name_with_practice_types(const std::set<int>& notes) {
    return name_with_practice_types(notes, NoteSpelling{});
}

std::string name_with_practice_types(const std::set<int>& notes, const NoteSpelling& spelling) {
    if (const auto item = practice_chord_of_notes(notes))
        return practice_symbol(*item, spelling);
    if (program_spelling(spelling) || notes.empty())
        return identify_chord(notes);
    std::string names = practice_note_name(*notes.begin(), spelling);
    std::set<int> named{pitch_class(*notes.begin())};
    for (int note : notes)
        if (named.insert(pitch_class(note)).second) {
            names += ' ';
            names += practice_note_name(note, spelling);
        }
    return names;
}

std::set<int> compare_tones(const std::set<int>& required, const std::set<int>& allowed,
                            const std::set<int>& notes, AnswerCheck& check) {
    std::set<int> played;
    for (int note : notes)
        played.insert(pitch_class(note));
    std::set_difference(required.begin(), required.end(), played.begin(), played.end(),
                        std::back_inserter(check.missing));
    std::set_difference(played.begin(), played.end(), allowed.begin(), allowed.end(),
                        std::back_inserter(check.extra));
    return played;
}

AnswerCheck check_answer(const PracticeItem& target, const std::set<int>& notes) {
    AnswerCheck check;
    const std::set<int> required = practice_required_pitch_classes(target);
    const std::set<int> played =
        compare_tones(required, practice_pitch_classes(target), notes, check);
    if (valid(target) && PRACTICE_CHORD_TYPES[target.type].any_of_optional) {
        std::vector<int> tensions;
        std::set_difference(played.begin(), played.end(), required.begin(), required.end(),
                            std::back_inserter(tensions));
        check.no_tension = tensions.size() == check.extra.size();
    }
    const std::set<int>& wanted = required;
    check.bass_wanted = practice_bass_pitch_class(target);
    if (!notes.empty()) {
        check.bass_played = pitch_class(*notes.begin());
        check.wrong_bass = check.bass_played != check.bass_wanted;
    }
    check.right = !wanted.empty() && check.missing.empty() && check.extra.empty() &&
                  !check.wrong_bass && !check.no_tension;
    check.wrong = !check.right && !wanted.empty() &&
                  static_cast<int>(played.size()) >= practice_chord_size(target);
    return check;
}

std::string console_ascii(const std::string& text) {
    static constexpr std::pair<std::string_view, char> LETTERS[] = {
        {"ą", 'a'}, {"ć", 'c'}, {"ę", 'e'}, {"ł", 'l'}, {"ń", 'n'}, {"ó", 'o'},
        {"ś", 's'}, {"ź", 'z'}, {"ż", 'z'}, {"Ą", 'A'}, {"Ć", 'C'}, {"Ę", 'E'},
        {"Ł", 'L'}, {"Ń", 'N'}, {"Ó", 'O'}, {"Ś", 'S'}, {"Ź", 'Z'}, {"Ż", 'Z'}};
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const auto& [polish, plain] : LETTERS)
            if (std::string_view(text).substr(at).starts_with(polish)) {
                out += plain;
                at += polish.size();
                replaced = true;
                break;
            }
        if (!replaced)
            out += text[at++];
    }
    return out;
}

std::string describe_mistake(const AnswerCheck& check) {
    return describe_mistake(check, PracticeItem{-1, -1, -1}, NoteSpelling{});
}

std::string describe_mistake(const AnswerCheck& check, const PracticeItem& target,
                             const NoteSpelling& spelling, MistakeText text_for) {
    const std::vector<SpelledNote> tones = practice_chord_tones(target, spelling.key);
    // Notes outside the chord: as the key writes them alone, or with no key a white key by its
    // letter and a black key by its interval above the root (a minor third of G is Bb), leaning
    // the way the root does when that needs a double accidental.
    const auto outside = [&](int pc) {
        if (spelling.key || tones.empty() || SHARP_SPELLING[pitch_class(pc)].alter == 0)
            return spell_pitch_class(pc, spelling.key);
        const SpelledNote root = tones.front();
        const int semitones = pitch_class(pc - pitch_class_of(root));
        SpelledNote note{(root.letter + INTERVAL_LETTERS[semitones]) % 7, 0};
        note.alter = pitch_class(pc - pitch_class_of(note) + 6) - 6;
        if (std::abs(note.alter) < 2)
            return note;
        return root.alter < 0 ? FLAT_SPELLING[pitch_class(pc)] : SHARP_SPELLING[pitch_class(pc)];
    };
    const auto name = [&](int pc) {
        for (const SpelledNote& tone : tones)
            if (pitch_class_of(tone) == pc)
                return note_name(tone, spelling.naming);
        return note_name(outside(pc), spelling.naming);
    };
    const auto names = [&](const std::vector<int>& classes) {
        std::string text;
        for (int pc : classes) {
            if (!text.empty())
                text += ' ';
            text += name(pc);
        }
        return text;
    };
    std::string text;
    const auto part = [&text](const std::string& piece) {
        if (!text.empty())
            text += "  ";
        text += piece;
    };
    if (!check.missing.empty())
        part("Brakuje: " + names(check.missing));
    if (check.no_tension)
        part("Brakuje alteracji (b9 #9 #11 b13)");
    if (!check.voicing.empty())
        part(text_for == MistakeText::Screen ? check.voicing : console_ascii(check.voicing));
    if (!check.extra.empty())
        part((text_for == MistakeText::Screen ? "Zbędne: " : "Zbedne: ") + names(check.extra));
    if (check.wrong_bass && check.bass_played >= 0 && check.bass_wanted >= 0)
        part("Bas: " + name(check.bass_played) + " zamiast " + name(check.bass_wanted));
    return text;
}
