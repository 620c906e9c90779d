// Two hands: a split point divides what is played into a left and a right hand, and a two-hand
// part (a bass or shell in the left hand, the chord or its upper structure in the right) is
// judged hand by hand. Pure functions; any thread.
#pragma once

#include "practice/chords.hpp"

#include <set>
#include <string>

// practice.json's "split": the highest key of the left hand, F3 by default.
inline constexpr int DEFAULT_SPLIT_NOTE = 53;

struct Hands {
    std::set<int> left;  // the split key and below
    std::set<int> right; // above it
};
Hands split_hands(const std::set<int>& notes, int split);

// What each hand is asked to play.
enum class HandsPart {
    BassAndChord,  // LH: the root alone (octaves allowed); RH: the chord, any voicing
    ShellAndUpper, // LH: shell 1-7; RH: 3-5-9 (the thirteenth for the fifth on a dominant)
};
// "LH: bas, RH: akord", "LH: shell 1-7, RH: 3-5-9".
const char* hands_caption(HandsPart part);
// Whether the type has the tones the part asks for (a seventh for the shell part).
bool hands_fit(int type, HandsPart part);

struct HandsCheck {
    bool right = false;
    bool left_right = false;
    bool right_right = false;
    // "Lewa ręka: dobrze. Prawa ręka: brakuje E"; empty when both hands are right.
    std::string text;
};
HandsCheck check_hands(const PracticeItem& target, HandsPart part, const std::set<int>& notes,
                       int split);

// The part voiced for the hint: the left hand's notes at and below the split, the right hand's
// from the key above it.
std::set<int> hands_hint_notes(const PracticeItem& target, HandsPart part, int split);
