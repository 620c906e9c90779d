// Voicings a drill may ask for, as piano curricula teach them, and the check of the notes played
// against one: close position on a given bass, shell, rootless A and B, drop 2. Pure functions
// over the practice chord types; any thread.
#pragma once

#include "practice/chords.hpp"

#include <array>
#include <set>
#include <string>

// As practice.json's "voicing" names them.
// The last two are two-hand parts (practice/hands), divided at practice.json's "split".
enum class VoicingRule {
    Any,
    Root,
    First,
    Second,
    Third,
    Shell,
    RootlessA,
    RootlessB,
    Drop2,
    HandsBassChord,
    HandsShellUpper
};
inline constexpr std::array<const char*, 11> VOICING_NAMES = {
    "dowolny",    "zasadnicza", "przewrot1", "przewrot2",       "przewrot3",      "shell",
    "rootless-a", "rootless-b", "drop2",     "lh-bas-rh-akord", "lh-shell-rh-359"};
// As the target line shows them.
inline constexpr std::array<const char*, 11> VOICING_CAPTIONS = {"dowolny układ",
                                                                 "postać zasadnicza",
                                                                 "1. przewrót",
                                                                 "2. przewrót",
                                                                 "3. przewrót",
                                                                 "shell 1-3-7",
                                                                 "bez prymy A (3-5-7-9)",
                                                                 "bez prymy B (7-9-3-5)",
                                                                 "drop 2",
                                                                 "LH: bas, RH: akord",
                                                                 "LH: shell 1-7, RH: 3-5-9"};
// The index of a name, or -1.
int voicing_index(const std::string& name);

// Whether a chord type can be voiced so: a seventh for the third inversion, shell, rootless and
// drop 2; a third for all but "dowolny".
bool voicing_fits(int type, VoicingRule rule);

// The highest note a shell may reach: the left hand's range, up to middle C.
inline constexpr int SHELL_HIGHEST_NOTE = 60;

struct VoicingCheck {
    bool right = false;
    // What is wrong with the right chord in another voicing ("dobry akord, inny układ: tercja na
    // dole zamiast septymy"); empty when right or when the notes are not the chord at all.
    std::string why;
};

// The notes against the target in a voicing. With VoicingRule::Any, what check_answer says.
// Otherwise the voicing's tones, each once, in its order from the bottom: close position
// (within an octave) with the rule's tone lowest; shell: the root lowest, then the third and
// the seventh in either order, no fifth, up to SHELL_HIGHEST_NOTE; rootless A: 3-5-7-9 and B:
// 7-9-3-5 within an octave, the thirteenth for the fifth on a dominant, no root; drop 2: a close
// four-note chord with its second voice from the top an octave lower.
VoicingCheck check_voicing(const PracticeItem& target, VoicingRule rule,
                           const std::set<int>& notes);

// The pitch classes the rule sounds (the root left out of a rootless voicing, the fifth of a
// shell); practice_pitch_classes for VoicingRule::Any or a rule the type does not fit.
std::set<int> voicing_pitch_classes(const PracticeItem& target, VoicingRule rule);

// The target voiced by the rule for the hint, its lowest note in the octave from `base_note`;
// practice_hint_notes for VoicingRule::Any or a rule the type does not fit.
std::set<int> voicing_hint_notes(const PracticeItem& target, VoicingRule rule, int base_note);
