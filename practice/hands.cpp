// Two hands split at a key, each judged on its own.
#include "practice/hands.hpp"

#include "theory/theory.hpp"

#include <algorithm>
#include <vector>

namespace {

bool has(const PracticeChordType& type, int interval) {
    return std::find(type.intervals.begin(), type.intervals.end(), interval) !=
           type.intervals.end();
}

int seventh_of(const PracticeChordType& type) {
    // A minor seventh wins if a type has both; a diminished seventh (9) counts as none and gives
    // -1.
    return has(type, 10) ? 10 : has(type, 11) ? 11 : -1;
}

struct Part {
    std::set<int> left_required;
    std::set<int> left_allowed;
    std::set<int> right_required;
    std::set<int> right_allowed;
};

// Turns a target into the pitch classes each hand must and may play. The type indexes the table
// unchecked, so it has to be a valid one, and for the shell part one that hands_fit accepts.
Part part_of(const PracticeItem& target, HandsPart part) {
    const PracticeChordType& type = PRACTICE_CHORD_TYPES[static_cast<std::size_t>(target.type)];
    const auto pcs = [&](std::initializer_list<int> intervals) {
        std::set<int> classes;
        // A negative interval stands for a tone the type lacks, such as the -1 of seventh_of, and
        // adds nothing.
        for (int interval : intervals)
            if (interval >= 0)
                classes.insert((target.root + interval) % 12);
        return classes;
    };
    if (part == HandsPart::BassAndChord)
        return {pcs({0}), pcs({0}), practice_required_pitch_classes(target),
                practice_pitch_classes(target)};
    // A type holding both 3 and 4 is read as major, its 3 then serving as the raised ninth below.
    // With neither, 3 would be assumed, which is why hands_fit demands a third.
    const int third = has(type, 4) ? 4 : 3;
    const int seventh = seventh_of(type);
    const bool dominant = third == 4 && seventh == 10;
    // On a dominant the thirteenth (9) replaces the fifth whatever fifth the type has. For G7
    // (root 7) the left hand gets G and F, the right hand B, E and A. For Cm7 the fifth stays,
    // giving Eb, G and D.
    const int fifth = dominant ? 9 : has(type, 7) ? 7 : has(type, 6) ? 6 : 8;
    const int ninth = has(type, 1) ? 1 : (has(type, 3) && third == 4) ? 3 : 2;
    const std::set<int> upper = pcs({third, fifth, ninth});
    return {pcs({0, seventh}), pcs({0, seventh}), upper, upper};
}

std::string names(const std::set<int>& classes) {
    std::string text;
    // The set is ordered by pitch class, so the names run upwards from C, not from the chord's
    // root.
    for (int pc : classes)
        text += (text.empty() ? "" : " ") + practice_note_name(pc, NoteSpelling{});
    return text;
}

// "dobrze", or what is missing and what is not the hand's.
std::string verdict(const std::set<int>& played, const std::set<int>& required,
                    const std::set<int>& allowed, bool& right) {
    // set_difference needs sorted ranges, which std::set supplies. Missing is measured against the
    // required tones and extra against the allowed ones, so an optional tone is neither.
    std::set<int> missing, extra;
    std::set_difference(required.begin(), required.end(), played.begin(), played.end(),
                        std::inserter(missing, missing.begin()));
    std::set_difference(played.begin(), played.end(), allowed.begin(), allowed.end(),
                        std::inserter(extra, extra.begin()));
    right = missing.empty() && extra.empty() && !played.empty();
    if (right)
        return "dobrze";
    // A silent hand gets its own words instead of a list of every required tone.
    if (played.empty())
        return "nic nie gra";
    std::string text;
    if (!missing.empty())
        text = "brakuje " + names(missing);
    if (!extra.empty())
        text += (text.empty() ? "" : ", ") + std::string("zbędne ") + names(extra);
    return text;
}

} // namespace

Hands split_hands(const std::set<int>& notes, int split) {
    Hands hands;
    for (int note : notes)
        (note <= split ? hands.left : hands.right).insert(note);
    return hands;
}

const char* hands_caption(HandsPart part) {
    return part == HandsPart::BassAndChord ? "LH: bas, RH: akord" : "LH: shell 1-7, RH: 3-5-9";
}

bool hands_fit(int type, HandsPart part) {
    if (type < 0 || type >= static_cast<int>(PRACTICE_CHORD_TYPES.size()))
        return false;
    const PracticeChordType& chord = PRACTICE_CHORD_TYPES[static_cast<std::size_t>(type)];
    if (part == HandsPart::BassAndChord)
        return true;
    // The shell part needs a seventh for the left hand and a third for the right, so plain triads
    // and chords without a third are refused, as are types that need one of their optional tones.
    return !chord.any_of_optional && seventh_of(chord) >= 0 && (has(chord, 4) || has(chord, 3));
}

HandsCheck check_hands(const PracticeItem& target, HandsPart part, const std::set<int>& notes,
                       int split) {
    HandsCheck check;
    const Hands hands = split_hands(notes, split);
    const Part wanted = part_of(target, part);
    // Reducing each hand to pitch classes makes octaves and doublings irrelevant, but not the
    // hand: a chord tone played on the wrong side of the split is extra there and may be missing
    // from the other hand.
    const auto classes = [](const std::set<int>& hand) {
        std::set<int> pcs;
        for (int note : hand)
            pcs.insert(pitch_class(note));
        return pcs;
    };
    const std::string left =
        verdict(classes(hands.left), wanted.left_required, wanted.left_allowed, check.left_right);
    const std::string right = verdict(classes(hands.right), wanted.right_required,
                                      wanted.right_allowed, check.right_right);
    check.right = check.left_right && check.right_right;
    if (!check.right)
        check.text = "Lewa ręka: " + left + ". Prawa ręka: " + right;
    return check;
}

std::set<int> hands_hint_notes(const PracticeItem& target, HandsPart part, int split) {
    const Part wanted = part_of(target, part);
    std::set<int> notes;
    // The left hand from its root an octave and less below the split, upwards.
    int note =
        split - pitch_class(split - target.root) - (part == HandsPart::ShellAndUpper ? 12 : 0);
    if (part == HandsPart::ShellAndUpper && note + 11 > split)
        note -= 12;
    notes.insert(note);
    // The other left-hand tones go above the root. For C7 with the split at 53 the root is 36 and
    // the seventh 36 + 10 = 46. A bass part has only its root, so nothing is added.
    for (int pc : wanted.left_required)
        if (pc != target.root)
            notes.insert(note + pitch_class(pc - target.root));
    // The right hand stacked from the key above the split: the required tones only.
    int upper = split;
    std::vector<int> intervals;
    // Pitch classes become distances from the root so that sorting stacks the chord from its root
    // upwards; G major's 2, 7, 11 turn into 7, 0, 4 and sort to G, B, D.
    for (int pc : wanted.right_required)
        intervals.push_back(pitch_class(pc - target.root));
    std::sort(intervals.begin(), intervals.end());
    for (int interval : intervals) {
        // Moves to the nearest key strictly above the last one that has the wanted pitch class. It
        // relies on pitch_class giving 0..11 for negative numbers too. For C7's upper part and
        // split 53 the intervals 2, 4, 9 land on 62, 64 and 69.
        upper += 1 + pitch_class(target.root + interval - upper - 1);
        notes.insert(upper);
    }
    return notes;
}
