// Voice-leading distances: hand-worked pairs, and the dynamic programs against brute force.
#include "theory/voice_leading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Every set of joins between the two chords, keeping those that reach every note of both.
int brute_force_distance(const std::set<int>& from, const std::set<int>& to) {
    // Bit e of chosen stands for the join of a[e / b.size()] with b[e % b.size()]. With three
    // notes in b, bit 4 joins a[1] to b[1]. Four notes on each side give 16 joins, or 65535
    // non-empty choices; the count of joins must stay below 32 for the shifts.
    const std::vector<int> a(from.begin(), from.end());
    const std::vector<int> b(to.begin(), to.end());
    const std::size_t edges = a.size() * b.size();
    // Larger than any real sum of distances, so the first valid choice replaces it.
    int best = 1 << 30;
    for (unsigned chosen = 1; chosen < (1u << edges); ++chosen) {
        std::vector<bool> a_reached(a.size()), b_reached(b.size());
        int sum = 0;
        for (std::size_t e = 0; e < edges; ++e) {
            if (!(chosen & (1u << e)))
                continue;
            const std::size_t i = e / b.size();
            const std::size_t j = e % b.size();
            a_reached[i] = b_reached[j] = true;
            sum += std::abs(a[i] - b[j]);
        }
        // A choice counts only when no note of either chord is left without a join; a note may
        // have several.
        if (std::all_of(a_reached.begin(), a_reached.end(), [](bool r) { return r; }) &&
            std::all_of(b_reached.begin(), b_reached.end(), [](bool r) { return r; }))
            best = std::min(best, sum);
    }
    return best;
}

// Every voicing of `to`'s pitch classes within an octave either side of `from` (no least
// voicing reaches further) on the piano, measured by the distance checked above.
int brute_force_least(const std::set<int>& from, const std::set<int>& to) {
    std::set<int> classes;
    for (int note : to)
        classes.insert(note % 12);
    // The window is cut at both ends of the piano, so a voicing never uses a key that does not
    // exist.
    std::vector<int> keys;
    for (int key = std::max(PIANO_LOWEST_NOTE, *from.begin() - 12);
         key <= std::min(PIANO_HIGHEST_NOTE, *from.rbegin() + 12); ++key)
        if (classes.count(key % 12))
            keys.push_back(key);
    int best = 1 << 30;
    for (unsigned chosen = 1; chosen < (1u << keys.size()); ++chosen) {
        std::set<int> voicing;
        std::set<int> seen;
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (chosen & (1u << k)) {
                voicing.insert(keys[k]);
                seen.insert(keys[k] % 12);
            }
        // Voicings that miss a pitch class are dropped, while doubled ones are kept. A voicing
        // that gets this far is not empty, so the distance can be dereferenced as long as `from`
        // has a note.
        if (seen == classes)
            best = std::min(best, *voice_leading_distance(from, voicing));
    }
    return best;
}

} // namespace

TEST(VoiceLeading, DistanceAndLeastOfWorkedPairs) {
    struct Case {
        const char* what;
        std::set<int> from, to;
        int distance, least;
    };
    // In "C to F in root position below" each voice falls by 7, so the distance is 21, while the
    // least is the 3 of the voicing {60, 65, 69}. In "one note to a triad" the distance is 0 + 4 +
    // 7 = 11, and moving G down to 55 makes it 0 + 4 + 5 = 9.
    const Case cases[] = {
        {"C to F/C: C stays, E to F, G to A", {60, 64, 67}, {60, 65, 69}, 3, 3},
        {"the same chord", {60, 64, 67}, {60, 64, 67}, 0, 0},
        {"C to F in root position below", {60, 64, 67}, {53, 57, 60}, 21, 3},
        {"an octave up", {60, 64, 67}, {72, 76, 79}, 36, 0},
        {"first inversion above: E and G stay, C splits", {60, 64, 67}, {64, 67, 72}, 9, 0},
        {"G7 resolving to C/G", {55, 59, 62, 65}, {55, 60, 64}, 4, 4},
        {"G7 to C, a voice left hanging", {55, 59, 62, 65}, {60, 64, 67}, 10, 4},
        {"triad to its seventh: G splits to G and Bb", {60, 64, 67}, {60, 64, 67, 70}, 3, 2},
        {"one note to a triad", {60}, {60, 64, 67}, 11, 9},
        {"a triad merging into one note", {59, 62, 67}, {60}, 10, 8},
        {"doublings in the second chord", {48, 60, 64, 67}, {48, 53, 60, 65, 69}, 8, 3},
        {"lowest key to G: G below is off the piano", {21}, {43}, 22, 10},
        {"highest key to D: D above is off the piano", {108}, {62}, 46, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(voice_leading_distance(c.from, c.to), c.distance) << c.what;
        EXPECT_EQ(least_voice_leading(c.from, c.to), c.least) << c.what;
        // A join has no direction, so swapping the chords must not change the distance. The least
        // distance has no such symmetry, as only the second chord is free to move.
        EXPECT_EQ(voice_leading_distance(c.to, c.from), c.distance) << c.what << ", reversed";
        EXPECT_LE(*least_voice_leading(c.from, c.to), c.distance) << c.what;
    }
}

TEST(VoiceLeading, AnEmptyChordHasNoDistance) {
    EXPECT_EQ(voice_leading_distance({}, {60}), std::nullopt);
    EXPECT_EQ(voice_leading_distance({60}, {}), std::nullopt);
    EXPECT_EQ(least_voice_leading({}, {60}), std::nullopt);
    EXPECT_EQ(least_voice_leading({60}, {}), std::nullopt);
}

// Chords of one to four notes drawn from a seeded generator, as on the keyboard.
TEST(VoiceLeading, ProgramsAgreeWithBruteForce) {
    // The fixed seed makes a failing round number reproducible with the same standard library.
    std::mt19937 random(25);
    const auto chord = [&](int lowest, int span) {
        std::uniform_int_distribution<int> size(1, 4);
        std::uniform_int_distribution<int> note(lowest, lowest + span);
        std::set<int> notes;
        const int count = size(random);
        // The set drops repeated notes, so the loop draws until the size is reached. It ends
        // because the range must hold at least four notes; the smallest used here holds 11.
        while (static_cast<int>(notes.size()) < count)
            notes.insert(note(random));
        return notes;
    };
    for (int round = 0; round < 300; ++round) {
        // Odd rounds draw the first chord from 21 to 35, where the low end of the piano cuts the
        // window of voicings; even rounds draw it from 48 to 62.
        const std::set<int> from = chord(round % 2 ? 21 : 48, 14);
        const std::set<int> to = chord(52, 10);
        ASSERT_EQ(voice_leading_distance(from, to), brute_force_distance(from, to)) << round;
        // The work doubles with each candidate key. Three pitch classes have at most 12 keys in
        // the window, or 4096 subsets; a fourth would allow up to 15 keys and 32768 subsets, each
        // measured separately.
        if (to.size() <= 3) {
            ASSERT_EQ(least_voice_leading(from, to), brute_force_least(from, to)) << round;
        }
    }
}

TEST(VoiceLeading, Texts) {
    // The console line is written without Polish diacritics, while the screen text has them.
    EXPECT_EQ(voice_leading_console_line(3, 3), "[Cwiczenia] Prowadzenie glosow: 3 (najmniej 3)");
    EXPECT_EQ(voice_leading_screen_text(12, 0), "Prowadzenie głosów: 12 (najmniej 0)");
    EXPECT_TRUE(voice_leading_is_least(3, 3));
    EXPECT_FALSE(voice_leading_is_least(4, 3));
}
