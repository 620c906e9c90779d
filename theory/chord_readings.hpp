// What notes read as with the chord-symbol reader's whole vocabulary, for the chords the main
// screen's eleven types cannot name, and the two most likely readings of a set that reads two
// ways ("C6 = Am7/C"). Pure functions; any thread.
#pragma once

#include "theory/chord_symbol.hpp"

#include <set>
#include <string>
#include <vector>

// The readings of the notes (the lowest is the bass), most likely first: a root in the bass
// first, then the fewer optional tones left out, then the commoner type; one per root, at most
// `most`. Black-key roots as charts usually write them. None for fewer than three pitch classes.
std::vector<ChordSymbol> chord_readings(const std::set<int>& notes, std::size_t most = 2);

// The line beside "AKORD:": the best reading ("C13", "G7alt"), and a second one as likely (no
// more tones left out) after " = " ("C6 = Am7/C"); "" when nothing reads.
std::string wider_chord_name(const std::set<int>& notes);
