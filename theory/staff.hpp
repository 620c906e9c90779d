// Notes on a grand staff as an engraver places them: the clef a note belongs to, its line or
// space, its ledger lines, the side of a second's head, the accidental it needs and the key
// signatures. Pure functions of their arguments; any thread.
#pragma once

#include <optional>
#include <vector>

enum class Clef { Treble, Bass };

// A MIDI note as written: letter 0..6 for C D E F G A B, alter in sharps (+) or flats (-).
struct WrittenNote {
    int midi = 60;
    int letter = 0;
    int alter = 0;
    bool operator==(const WrittenNote&) const = default;
};

// Diatonic steps from C4 (C4 0, D4 1, B3 -1, C5 7), or nothing when the letter and alter do not
// spell that MIDI note (C# for 62).
std::optional<int> diatonic_step(const WrittenNote& note);

// A spelling the staff can write: the note as given when its letter and alter spell its MIDI note
// with at most a double sharp or flat; otherwise (a triple accidental, a letter of another pitch)
// the pitch's plain name, a sharp for a raised spelling and a flat for a lowered one (F### is
// written G#, Bbbb Ab). Never a wrong pitch.
WrittenNote drawable_spelling(const WrittenNote& note);

// Middle C and below on the bass staff, the rest on the treble.
Clef clef_of(int midi);

// Half staff spaces above the clef's bottom line (E4 on the treble, G2 on the bass): even on a
// line, odd in a space, 8 the top line.
int staff_position(int step, Clef clef);

// The ledger lines a note at `position` needs, as positions, nearest the staff first: -2, -4 ...
// below, 10, 12 ... above, none on the staff.
std::vector<int> ledger_lines(int position);

// The key signature of a key with `accidentals` sharps (+) or flats (-), -7..7: the alteration
// each letter 0..6 carries.
int signature_alter(int accidentals, int letter);

struct SignatureMark {
    int position; // on the clef's staff, as staff_position
    int alter;    // +1 sharp, -1 flat
    bool operator==(const SignatureMark&) const = default;
};

// The signature's sharps or flats in the order written, at their usual places on the clef's
// staff (sharps F C G D A E B, flats B E A D G C F).
std::vector<SignatureMark> key_signature(int accidentals, Clef clef);

// The accidental shown before a note in a key of `accidentals` sharps or flats: its alter when it
// differs from the signature's for its letter (0 is a natural), nothing otherwise.
std::optional<int> shown_accidental(const WrittenNote& note, int accidentals);

// One head of a chord on a staff: its line or space (staff_position) and its spelling.
struct StaffNote {
    int position = 0;
    int letter = 0;
    int alter = 0;
};

// The accidental before each head of one chord on one staff: shown_accidental, and also where
// another head on the same line or space is spelled otherwise (D natural beside D#), as engravers
// mark both so that neither reads as the other.
std::vector<std::optional<int>> chord_accidentals(const std::vector<StaffNote>& notes,
                                                  int accidentals);

// The side of each note head of one chord on one staff, its positions given from the lowest up:
// 0 the normal side, 1 one head to the right. A note a second (or a unison) above a head on the
// normal side goes to the right, as on an upward stem, so clusters alternate.
std::vector<int> head_columns(const std::vector<int>& positions_low_to_high);

// Columns of accidentals before a chord, for their positions given from the highest down: 0
// nearest the heads, each further column one accidental to the left. An accidental takes the
// nearest column where none lies within a sixth of it (five positions).
std::vector<int> accidental_columns(const std::vector<int>& positions_high_to_low);

// How many octaves a staff's notes are written away from their pitch (8va, 15ma ... on the
// treble, 8vb ... on the bass) so the farthest from the staff, above the treble or below the
// bass, lies at most `limit` positions beyond its outer line. 0 when all fit.
int ottava_octaves(const std::vector<int>& positions, Clef clef, int limit);
