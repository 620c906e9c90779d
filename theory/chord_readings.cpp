// Readings of notes with the chord-symbol reader's vocabulary.
#include "theory/chord_readings.hpp"

#include <algorithm>
#include <tuple>

namespace {

// The types tried, commonest first; a tie between two readings goes to the earlier type.
constexpr const char* READING_SUFFIXES[] = {
    "",      "m",      "7",     "maj7",    "m7",        "dim",   "dim7", "m7b5",  "aug",
    "sus4",  "sus2",   "6",     "m6",      "9",         "maj9",  "m9",   "7sus4", "mmaj7",
    "add9",  "madd9",  "7b9",   "7#9",     "6/9",       "m6/9",  "11",   "m11",   "13",
    "7#5",   "7b5",    "7#11",  "maj7#11", "m13",       "maj13", "13b9", "7b13",  "9sus4",
    "13#11", "7b9b13", "7#9#5", "add11",   "dim(maj7)", "7alt",
};

// Both sets hold semitones above the root folded into 0..11, so a ninth is 2 and a thirteenth is
// 9. The sets are sorted, which the subset tests in found_readings rely on.
struct Reading {
    const char* suffix;
    std::set<int> required;
    std::set<int> all;
    bool minor;
    bool altered; // one of the optional tensions must sound
};

// Built once, on the first call, by running each suffix through the parser, so the reader and this
// list agree on what a suffix means. Found keeps pointers into the list, so it must not change
// afterwards.
const std::vector<Reading>& readings() {
    static const std::vector<Reading> list = [] {
        std::vector<Reading> types;
        for (const char* suffix : READING_SUFFIXES) {
            const ChordSymbol chord = parse_chord_symbol(std::string("C") + suffix);
            Reading type{suffix, {}, {}, false, std::string(suffix) == "7alt"};
            for (const ChordTone& tone : chord.tones) {
                type.all.insert(tone.semitones() % 12);
                if (tone.required)
                    type.required.insert(tone.semitones() % 12);
            }
            type.minor = chord.quality == ChordQuality::Minor ||
                         chord.quality == ChordQuality::Diminished ||
                         chord.quality == ChordQuality::HalfDiminished;
            types.push_back(std::move(type));
        }
        return types;
    }();
    return list;
}

// Takes a pitch class from 0 to 11. The two tables differ only at 1 and 8: Db and Ab for major, C#
// and G# for minor.
std::string root_name(int pc, bool minor) {
    static constexpr const char* MAJOR[12] = {"C",  "Db", "D",  "Eb", "E",  "F",
                                              "F#", "G",  "Ab", "A",  "Bb", "B"};
    static constexpr const char* MINOR[12] = {"C",  "C#", "D",  "Eb", "E",  "F",
                                              "F#", "G",  "G#", "A",  "Bb", "B"};
    return minor ? MINOR[pc] : MAJOR[pc];
}

// The rank compares left to right and lower is likelier: 0 for a root in the bass or else 1, then
// how many of the type's tones are not sounding, then the type's index.
struct Found {
    int root;
    const Reading* type;
    std::tuple<int, int, std::size_t> rank;
};

std::vector<Found> found_readings(const std::set<int>& notes) {
    std::set<int> classes;
    // A remainder keeps the sign of its left side in C++, hence the added 12: note -1 gives 11.
    for (int note : notes)
        classes.insert(((note % 12) + 12) % 12);
    std::vector<Found> found;
    if (classes.size() < 3)
        return found;
    const int bass = ((*notes.begin() % 12) + 12) % 12;
    const std::vector<Reading>& types = readings();
    // Only sounding notes are tried as roots, and each root keeps its best type at most.
    for (int root : classes) {
        std::set<int> relative;
        for (int pc : classes)
            relative.insert((pc - root + 12) % 12);
        std::optional<Found> best;
        for (std::size_t t = 0; t < types.size(); ++t) {
            const Reading& type = types[t];
            // A type fits when every required tone sounds and nothing sounds outside its full set.
            // C E Bb D fits "9" with only the fifth missing, which ranks it {0, 1, 13}.
            if (!std::includes(relative.begin(), relative.end(), type.required.begin(),
                               type.required.end()) ||
                !std::includes(type.all.begin(), type.all.end(), relative.begin(), relative.end()))
                continue;
            // The required tones are all present by now, so equal sizes mean that only C, E and Bb
            // of a C7alt sound, with no tension to justify the name.
            if (type.altered && relative.size() == type.required.size())
                continue;
            const Found candidate{
                root,
                &type,
                {root == bass ? 0 : 1, static_cast<int>(type.all.size() - relative.size()), t}};
            if (!best || candidate.rank < best->rank)
                best = candidate;
        }
        if (best)
            found.push_back(*best);
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.rank < b.rank; });
    return found;
}

ChordSymbol symbol_of(const Found& reading, int bass) {
    ChordSymbol chord =
        parse_chord_symbol(root_name(reading.root, reading.type->minor) + reading.type->suffix);
    // The bass takes its spelling from the chord's own tones. Every sounding note belongs to the
    // type's full set, so one of them matches.
    if (bass != reading.root)
        for (const SpelledNote& note : chord_symbol_notes(chord, ToneSelection::All))
            if (pitch_class_of(note) == bass)
                chord.bass = note;
    return chord;
}

} // namespace

std::vector<ChordSymbol> chord_readings(const std::set<int>& notes, std::size_t most) {
    std::vector<ChordSymbol> symbols;
    if (notes.empty())
        return symbols;
    const int bass = ((*notes.begin() % 12) + 12) % 12;
    for (const Found& reading : found_readings(notes)) {
        if (symbols.size() >= most)
            break;
        symbols.push_back(symbol_of(reading, bass));
    }
    return symbols;
}

std::string wider_chord_name(const std::set<int>& notes) {
    const std::vector<Found> found = found_readings(notes);
    if (found.empty())
        return "";
    const int bass = ((*notes.begin() % 12) + 12) % 12;
    // A root in the bass comes first even when it leaves out more tones. C E A ranks C6 without
    // its fifth before the complete Am, so the test below accepts the second and the line is "C6 =
    // Am/C".
    std::string name = write_chord_symbol(symbol_of(found[0], bass));
    // A second reading as complete as the first: the set reads two ways.
    if (found.size() > 1 && std::get<1>(found[1].rank) <= std::get<1>(found[0].rank))
        name += " = " + write_chord_symbol(symbol_of(found[1], bass));
    return name;
}
