// Grand-staff geometry.
#include "theory/staff.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr std::array<int, 7> LETTER_PITCH = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> SHARP_ORDER = {3, 0, 4, 1, 5, 2, 6}; // F C G D A E B
constexpr std::array<int, 7> FLAT_ORDER = {6, 2, 5, 1, 4, 0, 3};  // B E A D G C F
// Treble positions of the signature's marks, in their order; the bass has them a line lower.
constexpr std::array<int, 7> SHARP_PLACES = {8, 5, 9, 6, 3, 7, 4};
constexpr std::array<int, 7> FLAT_PLACES = {4, 7, 3, 6, 2, 5, 1};

constexpr int TREBLE_BOTTOM_STEP = 2; // E4
constexpr int BASS_BOTTOM_STEP = -10; // G2
constexpr int TOP_LINE = 8;

// Rounds towards negative infinity for a positive b, where plain division truncates towards zero:
// -1 over 12 gives -1, not 0.
int floor_div(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

std::optional<int> diatonic_step(const WrittenNote& note) {
    if (note.letter < 0 || note.letter > 6)
        return std::nullopt;
    // Taking off the alter and the letter's own pitch must leave a C, a multiple of 12. Db as 61
    // leaves 61 + 1 - 2 = 60 and passes; C# claimed for 62 leaves 61 and is refused.
    const int natural =
        note.midi - note.alter - LETTER_PITCH[static_cast<std::size_t>(note.letter)];
    if (((natural % 12) + 12) % 12 != 0)
        return std::nullopt;
    // The octave is that of the written letter, not of the sounding pitch: B# at 60 leaves 48, so
    // octave 3 and step -1, just under C4.
    const int octave = floor_div(natural, 12) - 1;
    return (octave - 4) * 7 + note.letter;
}

WrittenNote drawable_spelling(const WrittenNote& note) {
    if (std::abs(note.alter) <= 2 && diatonic_step(note))
        return note;
    // C C# D D# E F F# G G# A A# B, and with flats C Db D Eb E F Gb G Ab A Bb B.
    constexpr std::array<int, 12> SHARP_LETTER = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    constexpr std::array<int, 12> FLAT_LETTER = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
    const int pc = ((note.midi % 12) + 12) % 12;
    // Both tables pick a letter at most one semitone from the pitch class and never B# or Cb, so
    // the result spells the same MIDI note. An alter of 0 takes the sharp table.
    const int letter = (note.alter < 0 ? FLAT_LETTER : SHARP_LETTER)[static_cast<std::size_t>(pc)];
    return {note.midi, letter, pc - LETTER_PITCH[static_cast<std::size_t>(letter)]};
}

Clef clef_of(int midi) {
    return midi <= 60 ? Clef::Bass : Clef::Treble;
}

int staff_position(int step, Clef clef) {
    return step - (clef == Clef::Treble ? TREBLE_BOTTOM_STEP : BASS_BOTTOM_STEP);
}

std::vector<int> ledger_lines(int position) {
    std::vector<int> lines;
    // Counting stops at the last line not past the note, so a note in a space gets no line beyond
    // it: -5 gives -2 and -4, and -1 gives none.
    for (int line = -2; line >= position; line -= 2)
        lines.push_back(line);
    for (int line = TOP_LINE + 2; line <= position; line += 2)
        lines.push_back(line);
    return lines;
}

int signature_alter(int accidentals, int letter) {
    const int count = std::min(std::abs(accidentals), 7);
    const auto& order = accidentals >= 0 ? SHARP_ORDER : FLAT_ORDER;
    // The first count letters of the order are the altered ones: -2 reaches B and E, so letter 2
    // returns -1 and letter 5 returns 0.
    for (int i = 0; i < count; ++i)
        if (order[static_cast<std::size_t>(i)] == letter)
            return accidentals > 0 ? 1 : -1;
    return 0;
}

std::vector<SignatureMark> key_signature(int accidentals, Clef clef) {
    std::vector<SignatureMark> marks;
    const int count = std::min(std::abs(accidentals), 7);
    const auto& places = accidentals >= 0 ? SHARP_PLACES : FLAT_PLACES;
    const int shift = clef == Clef::Bass ? -2 : 0;
    for (int i = 0; i < count; ++i)
        marks.push_back({places[static_cast<std::size_t>(i)] + shift, accidentals > 0 ? 1 : -1});
    return marks;
}

std::optional<int> shown_accidental(const WrittenNote& note, int accidentals) {
    if (note.alter == signature_alter(accidentals, note.letter))
        return std::nullopt;
    return note.alter;
}

std::vector<std::optional<int>> chord_accidentals(const std::vector<StaffNote>& notes,
                                                  int accidentals) {
    std::vector<std::optional<int>> shown;
    for (const StaffNote& note : notes) {
        bool shared = false;
        for (const StaffNote& other : notes)
            shared = shared || (other.position == note.position && other.alter != note.alter);
        if (shared || note.alter != signature_alter(accidentals, note.letter))
            shown.push_back(note.alter);
        else
            shown.push_back(std::nullopt);
    }
    return shown;
}

std::vector<int> head_columns(const std::vector<int>& positions_low_to_high) {
    std::vector<int> columns(positions_low_to_high.size(), 0);
    for (std::size_t i = 1; i < positions_low_to_high.size(); ++i) {
        // Needs ascending positions: a falling pair has a negative difference and would pass as a
        // second. Positions 0, 1, 2 give columns 0, 1, 0.
        const bool second = positions_low_to_high[i] - positions_low_to_high[i - 1] <= 1;
        columns[i] = second && columns[i - 1] == 0 ? 1 : 0;
    }
    return columns;
}

std::vector<int> accidental_columns(const std::vector<int>& positions_high_to_low) {
    std::vector<int> columns;
    for (std::size_t i = 0; i < positions_high_to_low.size(); ++i) {
        int column = 0;
        // Ends by column i at the latest, since the i earlier accidentals fill at most i columns.
        // Positions 7, 4, 0 take columns 0, 1, 0.
        for (;; ++column) {
            bool clash = false;
            for (std::size_t j = 0; j < i; ++j)
                if (columns[j] == column &&
                    std::abs(positions_high_to_low[j] - positions_high_to_low[i]) < 6)
                    clash = true;
            if (!clash)
                break;
        }
        columns.push_back(column);
    }
    return columns;
}

int ottava_octaves(const std::vector<int>& positions, Clef clef, int limit) {
    if (positions.empty())
        return 0;
    if (clef == Clef::Treble) {
        // An octave is seven positions, so the excess is divided by 7 rounding up: a highest note
        // at 16 with limit 4 is 4 beyond, and (4 + 6) / 7 gives one octave.
        const int beyond = *std::max_element(positions.begin(), positions.end()) - TOP_LINE - limit;
        return beyond > 0 ? (beyond + 6) / 7 : 0;
    }
    const int beyond = -limit - *std::min_element(positions.begin(), positions.end());
    return beyond > 0 ? (beyond + 6) / 7 : 0;
}
