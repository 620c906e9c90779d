// The song player on a fake clock: the chord judged against a symbol, the waiting mode, the tempo
// mode (on time, late, a wrong chord, a missed change, exact offsets) and the loop's tempo.
#include "practice/song_player.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

Song chart(const std::string& text) {
    Song song;
    std::string reason;
    EXPECT_TRUE(read_chord_chart(text, song, reason)) << reason;
    return song;
}

std::vector<std::string> lines_of(const std::ostringstream& out) {
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct Fixture {
    std::int64_t now = 1000;
    std::ostringstream out;
    SongPlayer player{[this] { return now; }, out};

    // A MIDI chord pressed at once, judged after it settles, held for `hold` ms, let go of.
    void play(const std::set<int>& notes, std::int64_t at, std::int64_t hold = 200) {
        now = at;
        player.tick();
        for (int note : notes)
            player.noteOn(note, NoteInput::MidiKeyboard);
        run_to(at + hold);
        for (int note : notes)
            player.noteOff(note);
    }
    // Frames every 16 ms up to `until`.
    void run_to(std::int64_t until) {
        while (now < until) {
            now = std::min(now + 16, until);
            player.tick();
        }
    }
};

const std::set<int> C = {48, 52, 55};
const std::set<int> F_FIRST = {48, 53, 57}; // F in second inversion
const std::set<int> G7 = {43, 53, 59, 62};
const std::set<int> AM = {45, 52, 60};

} // namespace

TEST(SongChordCheckTest, AnyVoicingUnlessASlashBassAndOptionalTonesMayBeLeftOut) {
    struct Case {
        const char* symbol;
        std::set<int> notes;
        bool right;
        const char* mistake;
    } cases[] = {
        {"C", {64, 67, 72}, true, ""},         // first inversion
        {"C", {48, 52, 55, 60, 64}, true, ""}, // doublings
        {"C7", {48, 52, 58}, true, ""},        // the fifth left out
        {"C7", {48, 55, 58}, false, "Brakuje: E"},
        {"C", {48, 52, 55, 57}, false, "Zbedne: A"},
        {"C/E", {48, 52, 55}, false, "Bas: C zamiast E"},
        {"C/E", {52, 55, 60}, true, ""},
        {"Eb7", {51, 55, 58, 62}, false, "Brakuje: Db  Zbedne: D"},
    };
    for (const Case& c : cases) {
        const ChordSymbol chord = parse_chord_symbol(c.symbol);
        const AnswerCheck check = check_song_chord(chord, c.notes);
        EXPECT_EQ(check.right, c.right) << c.symbol;
        EXPECT_EQ(describe_song_mistake(check, chord), c.mistake) << c.symbol;
    }
    // Two notes of a triad: still being built, not wrong.
    EXPECT_FALSE(check_song_chord(parse_chord_symbol("C"), {48, 52}).wrong);
}

TEST(SongPlayerTest, WaitingModeWaitsForEachChordAndKeepsTheTimeTaken) {
    Fixture f;
    f.player.load(chart("Title: T\n| C | F | G7 |\n"));
    f.player.start(SongPlayMode::Waiting);
    f.play(C, 2500);                // 1.5 s after the start
    f.play({48, 52, 55, 59}, 3000); // Cmaj7 for F: wrong, the song waits
    EXPECT_EQ(*f.player.current(), 1u);
    f.play(F_FIRST, 4200); // 4200 - 2500 = 1.7 s
    f.play(G7, 4500);      // 0.3 s after F was played
    const std::vector<std::string> expected = {
        "[Piosenka] Start",
        "[Piosenka] TAKT 1.1 C DOBRZE 1.5 s",
        "[Piosenka] TAKT 2.1 F Blad: Brakuje: F A  Zbedne: E G B",
        "[Piosenka] TAKT 2.1 F DOBRZE 1.7 s",
        "[Piosenka] TAKT 3.1 G7 DOBRZE 0.3 s",
        "[Piosenka] Koniec: 2 z 3, mediana 1.5 s",
    };
    EXPECT_EQ(lines_of(f.out), expected);
    ASSERT_EQ(f.player.results().size(), 3u);
    EXPECT_FALSE(f.player.results()[1].right);
    EXPECT_EQ(f.player.results()[1].offset_ms, 1700);
    EXPECT_FALSE(f.player.running());
    EXPECT_TRUE(f.player.takeFinished());
    EXPECT_FALSE(f.player.takeFinished());
}

TEST(SongPlayerTest, InTempoEachChangeIsGradedAgainstItsBeat) {
    Fixture f;
    // 120 bpm: a beat is 500 ms, the count-in bar 2 s; bar n starts at 2000 * n after the start.
    f.player.load(chart("Tempo: 120\n| C | F | G7 | Am | C |\n"));
    f.player.start(SongPlayMode::Tempo);
    const std::int64_t t0 = f.now;
    f.play(C, t0 + 2000 - 7);         // 7 ms early
    f.play(F_FIRST, t0 + 4000 + 100); // late by 100 ms
    f.play(AM, t0 + 6000 + 13);       // wrong chord for G7
    // Nothing for Am; C on time.
    f.play(C, t0 + 10000);
    f.run_to(t0 + 13000);
    const std::vector<std::string> expected = {
        "[Piosenka] Start",
        "[Piosenka] TAKT 1.1 C DOBRZE -7 ms",
        "[Piosenka] TAKT 2.1 F DOBRZE +100 ms",
        "[Piosenka] TAKT 3.1 G7 Blad: Brakuje: F G B  Zbedne: C E A",
        "[Piosenka] TAKT 4.1 Am Blad: nic nie zagrano",
        "[Piosenka] TAKT 5.1 C DOBRZE 0 ms",
        "[Piosenka] Koniec: 3 z 5, mediana 0 ms",
    };
    EXPECT_EQ(lines_of(f.out), expected);
    ASSERT_EQ(f.player.results().size(), 5u);
    EXPECT_EQ(f.player.results()[1].offset_ms, 100);
    EXPECT_TRUE(f.player.results()[2].played);
    EXPECT_FALSE(f.player.results()[3].played);
    EXPECT_FALSE(f.player.running());
}

TEST(SongPlayerTest, AChordLateByMoreThanHalfTheGapBelongsToTheNextChange) {
    Fixture f;
    // Two changes a bar at 60 bpm: beats of 1 s, changes 2 s apart.
    f.player.load(chart("Tempo: 60\n| C F |\n"));
    f.player.start(SongPlayMode::Tempo);
    const std::int64_t t0 = f.now;
    f.play(C, t0 + 4000 + 450); // late, still C's
    f.play(F_FIRST, t0 + 6000 - 400);
    f.run_to(t0 + 9000);
    EXPECT_EQ(f.player.results()[0].offset_ms, 450);
    EXPECT_EQ(f.player.results()[1].offset_ms, -400);
}

TEST(SongPlayerTest, TheTempoIsTheLearnersShareOfTheSongs) {
    Fixture f;
    f.player.load(chart("Tempo: 120\n| C |\n"));
    EXPECT_EQ(f.player.bpm(), 120);
    f.player.setTempoPercent(50);
    EXPECT_EQ(f.player.bpm(), 60);
    f.player.setTempoPercent(10);
    EXPECT_EQ(f.player.tempoPercent(), SONG_TEMPO_MIN_PERCENT);
    f.player.setTempoPercent(400);
    EXPECT_EQ(f.player.bpm(), 180);
    // At 60 bpm the change comes after a count-in of 4 s.
    f.player.setTempoPercent(50);
    f.player.start(SongPlayMode::Tempo);
    const std::int64_t t0 = f.now;
    f.play(C, t0 + 4000 + 25);
    EXPECT_EQ(f.player.results().at(0).offset_ms, 25);
}

TEST(SongPlayerTest, TheLoopRisesAfterACleanPassUpToTheSongsTempo) {
    EXPECT_EQ(next_loop_bpm(60, 100, true), 65);
    EXPECT_EQ(next_loop_bpm(60, 100, false), 60);
    EXPECT_EQ(next_loop_bpm(98, 100, true), 100);
    EXPECT_EQ(next_loop_bpm(100, 100, true), 100);

    Fixture f;
    f.player.load(chart("Tempo: 100\n| C | F | G7 | C |\n"));
    f.player.setTempoPercent(90); // 90 bpm
    f.player.setLoop(3, 2);       // the ends in either order
    ASSERT_EQ(f.player.loop(), (std::pair<int, int>(2, 3)));
    f.player.start(SongPlayMode::Tempo);
    EXPECT_EQ(f.player.bpm(), 90);
    // A clean pass: F and G7 on their beats. Beat 666.67 ms; bars 2 and 3 of the loop come after
    // the count-in.
    std::int64_t start = f.now;
    const double beat = 60000.0 / 90;
    f.play(F_FIRST, start + std::llround(4 * beat));
    f.play(G7, start + std::llround(8 * beat));
    f.run_to(start + static_cast<std::int64_t>(12 * beat) + 100);
    EXPECT_TRUE(f.player.running());
    EXPECT_EQ(f.player.bpm(), 95);
    // A pass with a miss keeps the tempo.
    f.run_to(f.now + 20000);
    EXPECT_EQ(f.player.bpm(), 95);
    const std::vector<std::string> lines = lines_of(f.out);
    EXPECT_EQ(lines[3], "[Piosenka] Koniec: 2 z 2, mediana 0 ms");
    EXPECT_EQ(lines[4], "[Piosenka] Start");
    EXPECT_EQ(lines[5], "[Piosenka] TAKT 2.1 F Blad: nic nie zagrano");
    f.player.stop();
    EXPECT_FALSE(f.player.running());
}

TEST(SongPlayerTest, UnknownSymbolsAndNoChordAreShownButNotGraded) {
    Fixture f;
    f.player.load(chart("| C | Xyz | N.C. | G7 |\n"));
    f.player.start(SongPlayMode::Waiting);
    f.play(C, 1500);
    EXPECT_EQ(f.player.song().changes[*f.player.current()].written, "G7");
    f.play(G7, 2000);
    EXPECT_EQ(f.player.results().size(), 2u);
}

TEST(SongPlayerTest, TheRootSoundsOnEachChangeForABeatWhenChosen) {
    Fixture f;
    std::vector<std::pair<std::set<int>, bool>> sounded;
    f.player.setSound([&](const std::set<int>& notes, bool on) { sounded.push_back({notes, on}); });
    f.player.load(chart("Tempo: 120\n| C/E | G7 |\n"));
    f.player.setRootSound(true);
    f.player.start(SongPlayMode::Tempo);
    const std::int64_t t0 = f.now;
    f.run_to(t0 + 1990);
    EXPECT_TRUE(sounded.empty()); // nothing during the count-in
    f.run_to(t0 + 2600);
    f.run_to(t0 + 4100);
    const std::vector<std::pair<std::set<int>, bool>> expected = {
        {{40}, true}, {{40}, false}, {{43}, true}}; // the slash bass E, then G
    EXPECT_EQ(sounded, expected);
    f.player.stop();
    EXPECT_EQ(sounded.back(), (std::pair<std::set<int>, bool>({43}, false)));
}
