// Note names, pitch helpers and chord naming.
#include "theory/theory.hpp"

#include <math.h>

const std::array<std::string, 12> PITCH_NAMES = {"C",  "C#", "D",  "D#", "E",  "F",
                                                 "F#", "G",  "G#", "A",  "A#", "B"};

// Matched as whole sets, so a chord with its fifth left out or a note added finds nothing unless
// that exact set is listed.
const std::map<std::set<int>, std::string> CHORD_DICTIONARY = {
    {{0, 4, 7}, ""},       {{0, 3, 7}, "m"},       {{0, 3, 6}, "dim"},      {{0, 4, 8}, "aug"},
    {{0, 5, 7}, "sus4"},   {{0, 2, 7}, "sus2"},    {{0, 4, 7, 10}, "7"},    {{0, 4, 7, 11}, "maj7"},
    {{0, 3, 7, 10}, "m7"}, {{0, 3, 6, 9}, "dim7"}, {{0, 3, 6, 10}, "m7b5"},
};

int pitch_class(int note) {
    // The remainder of a negative note is negative or 0; adding 12 and reducing again turns -1
    // into 11.
    return ((note % 12) + 12) % 12;
}

namespace {

const std::string& pitch_name(int note) {
    return PITCH_NAMES[pitch_class(note)];
}

} // namespace

std::string get_note_name(int note) {
    // Taking off the pitch class first leaves an exact multiple of 12, so the division has nothing
    // to truncate: -1 becomes -12 / 12 - 1 = -2.
    const int octave = (note - pitch_class(note)) / 12 - 1;
    return pitch_name(note) + std::to_string(octave);
}

float midi_to_freq(int note) {
    return 440.0f * powf(2.0f, static_cast<float>(note - 69) / 12.0f);
}

bool is_black_key(int note) {
    switch (note % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

std::string identify_chord(const std::set<int>& notes) {
    if (notes.empty())
        return "Brak wcisnietych klawiszy";

    // The set is ordered, so its first note is the bass.
    const int bass = *notes.begin();
    const std::string& bass_name = pitch_name(bass);

    if (notes.size() == 1)
        return bass_name + " (Pojedynczy dzwiek)";

    if (notes.size() == 2) {
        const int upper = *notes.rbegin();
        // Wider intervals fold into one octave: 60 and 76 give 4, 60 and 72 give 0.
        const int interval = pitch_class(upper - bass);
        return bass_name + " + " + pitch_name(upper) + " (Interwal: " + std::to_string(interval) +
               " poltonow)";
    }

    std::set<int> classes;
    for (int n : notes)
        classes.insert(pitch_class(n));

    // Candidate roots in ascending pitch class: the lowest matching class wins ties.
    for (int root : classes) {
        // Measuring from each sounding class finds inversions: 64, 67, 72 match from root 0 and
        // become C/E. C, F and G fit both Csus4 and Fsus2; root 0 is tried first, so over an F
        // bass the name is Csus4/F.
        std::set<int> intervals;
        for (int p : classes)
            intervals.insert(pitch_class(p - root));
        const auto found = CHORD_DICTIONARY.find(intervals);
        if (found == CHORD_DICTIONARY.end())
            continue;
        std::string name = PITCH_NAMES[root] + found->second;
        if (PITCH_NAMES[root] != bass_name)
            name += "/" + bass_name;
        return name;
    }
    return "Nieznany akord / Zlozone brzmienie";
}
