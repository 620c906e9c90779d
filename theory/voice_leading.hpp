// How far the voices move from one chord to the next, and the least they could move. Pure; any
// thread.
#pragma once

#include <optional>
#include <set>
#include <string>

// The piano's keys, A0 to C8: the voicings the least distance may choose from.
inline constexpr int PIANO_LOWEST_NOTE = 21;
inline constexpr int PIANO_HIGHEST_NOTE = 108;

// The distance between two chords as played, in semitones. Every note of each chord is joined to
// at least one note of the other (a voice may split into two or two merge into one when the
// counts differ) and the joins are chosen to make the sum of |a - b| over them least; that sum is
// the distance. nullopt when either chord is empty.
std::optional<int> voice_leading_distance(const std::set<int>& from, const std::set<int>& to);

// The least distance from `from` to any voicing of the pitch classes of `to`: any notes within
// PIANO_LOWEST_NOTE..PIANO_HIGHEST_NOTE whose pitch classes are exactly those of `to`, each at
// least once, in any number, inversion and octave. So C-E-G to F-A-C gives 3 (C stays, E to F,
// G to A). nullopt when either chord is empty.
std::optional<int> least_voice_leading(const std::set<int>& from, const std::set<int>& to);

// A change played with no more movement than the least.
inline bool voice_leading_is_least(int distance, int least) {
    return distance <= least;
}

// "[Cwiczenia] Prowadzenie glosow: 3 (najmniej 3)"
std::string voice_leading_console_line(int distance, int least);
// "Prowadzenie głosów: 3 (najmniej 3)", for the drill screen (UTF-8).
std::string voice_leading_screen_text(int distance, int least);
