// Note names, pitch helpers and chord naming. Pure functions over constant tables; any thread.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>

// The pitch class of a note, 0 (C) to 11 (B), non-negative even for negative notes.
int pitch_class(int note);

// Pitch-class names, sharps only, indexed by note number modulo 12.
extern const std::array<std::string, 12> PITCH_NAMES;

// Interval set above the root (always holding 0) -> chord-name suffix.
extern const std::map<std::set<int>, std::string> CHORD_DICTIONARY;

// "C4" for 60; negative notes use floor division ("B-2" for -1).
std::string get_note_name(int note);

// Equal-tempered frequency, A4 = 440 Hz, computed in single precision.
float midi_to_freq(int note);

bool is_black_key(int note);

// Names the chord formed by the notes (the lowest note is the bass), or describes one or two
// notes, or says the sound cannot be named.
std::string identify_chord(const std::set<int>& notes);
