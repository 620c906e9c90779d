// Voice-leading distances by dynamic programming over sorted notes.
#include "theory/voice_leading.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr int INF = std::numeric_limits<int>::max() / 4;

// The nearest key of pitch class pc to note on the piano.
int nearest_of_class(int note, int pc) {
    int best = INF;
    for (int key = PIANO_LOWEST_NOTE + (pc - PIANO_LOWEST_NOTE % 12 + 12) % 12;
         key <= PIANO_HIGHEST_NOTE; key += 12)
        best = std::min(best, std::abs(note - key));
    return best;
}

} // namespace

// Joins that cross (a1 < a2 joined to b2 > b1) never cost less than the same joins uncrossed,
// so a least set of joins walks both sorted chords in step: each join moves on in one chord or
// both. That is the table below: cost[i][j] is the least over the first i+1 and j+1 notes with
// the last two joined.
std::optional<int> voice_leading_distance(const std::set<int>& from, const std::set<int>& to) {
    if (from.empty() || to.empty())
        return std::nullopt;
    const std::vector<int> a(from.begin(), from.end());
    const std::vector<int> b(to.begin(), to.end());
    const std::size_t m = a.size();
    const std::size_t n = b.size();
    std::vector<int> cost(m * n, INF);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            int before = 0;
            if (i > 0 || j > 0) {
                before = INF;
                if (i > 0 && j > 0)
                    before = std::min(before, cost[(i - 1) * n + j - 1]);
                if (i > 0)
                    before = std::min(before, cost[(i - 1) * n + j]);
                if (j > 0)
                    before = std::min(before, cost[i * n + j - 1]);
            }
            cost[i * n + j] = before + std::abs(a[i] - b[j]);
        }
    }
    return cost[m * n - 1];
}

// With the target's notes free, a join from a played note to pitch class p best goes to the
// nearest key of p, and the voicing is whatever keys the joins reach. What is left is to join
// every played note to at least one pitch class and every pitch class to at least one played
// note, at least cost: a table over the played notes and the set of classes reached so far.
std::optional<int> least_voice_leading(const std::set<int>& from, const std::set<int>& to) {
    if (from.empty() || to.empty())
        return std::nullopt;
    std::vector<int> classes;
    for (int note : to) {
        const int pc = (note % 12 + 12) % 12;
        if (std::find(classes.begin(), classes.end(), pc) == classes.end())
            classes.push_back(pc);
    }
    const int k = static_cast<int>(classes.size());
    const unsigned full = (1u << k) - 1;
    std::vector<int> reached(full + 1, INF);
    std::vector<int> next(full + 1);
    std::vector<int> join(static_cast<std::size_t>(k));
    std::vector<int> subset_cost(full + 1);
    reached[0] = 0;
    for (int note : from) {
        for (int c = 0; c < k; ++c)
            join[static_cast<std::size_t>(c)] =
                nearest_of_class(note, classes[static_cast<std::size_t>(c)]);
        subset_cost[0] = 0;
        for (unsigned s = 1; s <= full; ++s) {
            const int low = std::countr_zero(s);
            subset_cost[s] = subset_cost[s & (s - 1)] + join[static_cast<std::size_t>(low)];
        }
        std::fill(next.begin(), next.end(), INF);
        for (unsigned mask = 0; mask <= full; ++mask) {
            if (reached[mask] >= INF)
                continue;
            // One join to any class (reached or not), or joins to new classes only: a join to
            // a reached class beside new ones could be dropped at no loss.
            for (int c = 0; c < k; ++c) {
                const unsigned to_mask = mask | (1u << c);
                next[to_mask] =
                    std::min(next[to_mask], reached[mask] + join[static_cast<std::size_t>(c)]);
            }
            const unsigned open = full & ~mask;
            for (unsigned s = open; s != 0; s = (s - 1) & open)
                next[mask | s] = std::min(next[mask | s], reached[mask] + subset_cost[s]);
        }
        reached.swap(next);
    }
    return reached[full];
}

std::string voice_leading_console_line(int distance, int least) {
    return "[Cwiczenia] Prowadzenie glosow: " + std::to_string(distance) + " (najmniej " +
           std::to_string(least) + ")";
}

std::string voice_leading_screen_text(int distance, int least) {
    return "Prowadzenie głosów: " + std::to_string(distance) + " (najmniej " +
           std::to_string(least) + ")";
}
