// The text readers: ChordPro (lyrics, directives, grids) and plain chord charts (bars, repeats,
// "%", shared bars, headers), with the bad input each must refuse or pass over.
#include "songs/song.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "bar.beat written length" for each change, the way a reader placed it.
std::vector<std::string> placed(const Song& song) {
    std::vector<std::string> lines;
    for (const ChordChange& change : song.changes) {
        char text[96];
        // %g drops trailing zeros, so beat 1.0 prints as 1 and the expected strings stay short. A
        // symbol too long for the 96 bytes is cut, not overrun.
        std::snprintf(text, sizeof text, "%d.%g %s %g", change.bar, change.beat,
                      change.written.c_str(), change.length);
        lines.emplace_back(text);
    }
    return lines;
}

using Lines = std::vector<std::string>;

TEST(ChordProTest, LyricChordsAreOneChangeABarAndDirectivesFillTheSong) {
    const std::string text = "{title: Yesterday}\n"
                             "{st: A subtitle}\n"
                             "{key: F}\n{tempo: 96}\n{time: 3/4}\n{capo: 2}\n"
                             "# a comment line\n"
                             "{c: Intro}\n"
                             "{start_of_chorus}\n"
                             "[Am]Yesterday [F]all my [*Coda]troubles [C/E]seemed\r\n"
                             "{end_of_chorus}\n"
                             "{x_colour: red}\n{x_colour: blue}\n{new_song_thing}\n"
                             "[Xyz]la [N.C.]la\n";
    Song song;
    std::string reason;
    ASSERT_TRUE(read_chordpro(text, song, reason)) << reason;
    EXPECT_EQ(song.title, "Yesterday");
    EXPECT_EQ(song.subtitle, "A subtitle");
    EXPECT_EQ(song.key, "F");
    EXPECT_EQ(song.tempo, 96.0);
    EXPECT_EQ(song.time, (TimeSignature{3, 4}));
    EXPECT_EQ(song.capo, 2);
    EXPECT_FALSE(song.timed);
    // Lyric chords have no timing, so each takes a bar of its own with length 0 in spite of the
    // 3/4. The annotation [*Coda] takes none. N.C. holds a bar yet does not count as unknown,
    // which leaves Xyz as the one.
    EXPECT_EQ(placed(song), (Lines{"1.1 Am 0", "2.1 F 0", "3.1 C/E 0", "4.1 Xyz 0", "5.1 N.C. 0"}));
    EXPECT_EQ(unknown_changes(song), 1);
    // Each directive passed over is named once.
    EXPECT_EQ(song.ignored,
              (std::vector<std::string>{"directive: x_colour", "directive: new_song_thing"}));
}

TEST(ChordProTest, AGridGivesBarsAndBeats) {
    const std::string text = "{t: Grid}\n"
                             "[C]lyric chords give way to the grid\n"
                             "{start_of_grid: 1+4x2+4}\n"
                             "Intro | Am . . . | F . G . |\n"
                             "      | % | C . . Dm7 || repeat\n"
                             "{end_of_grid}\n"
                             "{sot}\n| E |---0---| [G] |\n{eot}\n";
    Song song;
    std::string reason;
    ASSERT_TRUE(read_chordpro(text, song, reason)) << reason;
    EXPECT_TRUE(song.timed);
    // Each dot lengthens the chord before it by one beat, so "C . . Dm7" gives C 3 beats and Dm7
    // the fourth. "%" copies the previous bar with both its chords. The lyric chord before the
    // grid is dropped, and the words around the bars and the tab section add no changes.
    EXPECT_EQ(placed(song), (Lines{"1.1 Am 4", "2.1 F 2", "2.3 G 2", "3.1 F 2", "3.3 G 2",
                                   "4.1 C 3", "4.4 Dm7 1"}));
}

TEST(ChordProTest, ADefinedShapeGivesAnUnknownNameItsChord) {
    const std::string text = "{define: Xq base-fret 1 frets x 3 2 0 1 0}\n"
                             "{define: Zz keys 0 4 7 10}\n"
                             "{define: Am7 base-fret 5 frets 1 x 1 1 1 x}\n"
                             "{define: broken frets}\n"
                             "[Xq]one [Zz]two [Am7]three [broken]four\n";
    Song song;
    std::string reason;
    ASSERT_TRUE(read_chordpro(text, song, reason)) << reason;
    ASSERT_EQ(song.changes.size(), 4u);
    // The frets are read on a guitar in standard tuning: x 3 2 0 1 0 sounds C E G C E, a C chord.
    EXPECT_EQ(chart_line(song.changes[0]), "1.1 Xq C E G");
    // The keys are semitones above the root, here C: 0 4 7 10 is C E G Bb, and the line leaves out
    // the fifth, as it does for Am7 below.
    EXPECT_EQ(chart_line(song.changes[1]), "2.1 Zz C E Bb");
    // A name the reader knows keeps its own reading.
    EXPECT_EQ(chart_line(song.changes[2]), "3.1 Am7 A C G");
    EXPECT_EQ(chart_line(song.changes[3]), "4.1 broken ?");
}

TEST(ChordProTest, ATextWithNoChordIsRefused) {
    // The last literal is split because a hex escape takes in all the hex digits that follow it,
    // and the E would become part of \x7f.
    for (const char* text : {"", "{title: Only a title}\n", "Just words, [] and [*annotation]\n",
                             "\x7f"
                             "ELF\x01\x02"}) {
        Song song;
        song.title = "before";
        std::string reason;
        EXPECT_FALSE(read_chordpro(text, song, reason)) << text;
        EXPECT_EQ(reason, "w pliku nie ma akordow");
        // A refusal must leave the caller's song alone, so a caller can read into a song it is
        // still using.
        EXPECT_EQ(song.title, "before");
    }
}

TEST(ChordChartTest, BarsRepeatsAndSharedBars) {
    const std::string text = "Title: Autumn\nKey: Gm\nTempo: 120 bpm\nTime: 3/4\n"
                             "Composer: someone\n"
                             "\n"
                             "[Verse]\n"
                             "A: |: Cm7 | F7 :| x3\n"
                             "|Bbmaj7|Ebmaj7 . |% |\n"
                             "| Am7b5 D7b9 Gm6 | N.C. |\n"
                             "   lyrics that are no chords\n"
                             "C G\n";
    Song song;
    std::string reason;
    ASSERT_TRUE(read_chord_chart(text, song, reason)) << reason;
    EXPECT_EQ(song.title, "Autumn");
    EXPECT_EQ(song.key, "Gm");
    EXPECT_EQ(song.tempo, 120.0);
    EXPECT_EQ(song.time, (TimeSignature{3, 4}));
    EXPECT_EQ(song.ignored, (std::vector<std::string>{"naglowek: composer"}));
    // x3 counts all the playings, not extra ones: two bars become bars 1 to 6. "%" in bar 9
    // repeats Ebmaj7, three chords share bar 10 at one beat each, and the last line, with no bar
    // lines, gives each chord a full bar.
    EXPECT_EQ(placed(song),
              (Lines{"1.1 Cm7 3", "2.1 F7 3", "3.1 Cm7 3", "4.1 F7 3", "5.1 Cm7 3", "6.1 F7 3",
                     "7.1 Bbmaj7 3", "8.1 Ebmaj7 3", "9.1 Ebmaj7 3", "10.1 Am7b5 1", "10.2 D7b9 1",
                     "10.3 Gm6 1", "11.1 N.C. 3", "12.1 C 3", "13.1 G 3"}));
}

TEST(ChordChartTest, UnevenBarsAndRepeatsWithoutAStart) {
    Song song;
    std::string reason;
    ASSERT_TRUE(read_chord_chart("| C G F | Am :|\n| Dm |\n", song, reason)) << reason;
    ASSERT_EQ(song.changes.size(), 9u);
    // Three chords split the default four beats evenly, 4/3 each, so G falls on 1 + 4/3, printed
    // as 2.33.
    EXPECT_NEAR(song.changes[1].beat, 1 + 4.0 / 3, 1e-9);
    EXPECT_EQ(chart_line(song.changes[1]), "1.2.33 G G B D");
    EXPECT_EQ(song.changes[4].written, "C"); // the repeat goes back to the start
    EXPECT_EQ(song.changes[8].bar, 5);
}

TEST(ChordChartTest, AHundredUnknownSymbolsAreKeptAndNamedOnce) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "| C | Xq" + std::to_string(i % 10) + " |\n";
    Song song;
    std::string reason;
    ASSERT_TRUE(read_chord_chart(text, song, reason)) << reason;
    EXPECT_EQ(song.changes.size(), 200u);
    // This counts occurrences, while the remarks below give one line per distinct name with its
    // first bar. Line i puts Xq(i % 10) in bar 2(i + 1), so Xq9 first comes in bar 20.
    EXPECT_EQ(unknown_changes(song), 100);
    const std::string remarks = chart_remarks(song);
    EXPECT_NE(remarks.find("Nieznany akord: Xq0 (takt 2)\n"), std::string::npos);
    EXPECT_NE(remarks.find("Nieznany akord: Xq9 (takt 20)\n"), std::string::npos);
    EXPECT_EQ(std::count(remarks.begin(), remarks.end(), '\n'), 10);
    EXPECT_EQ(chart_line(song.changes[1]), "2.1 Xq0 ?");
    const std::string listing = chart_listing(song);
    EXPECT_TRUE(listing.ends_with("# zmiany 200 nieznane 100\n"));
}

TEST(ChordChartTest, RepeatSignsCannotGrowWithoutEnd) {
    std::string text;
    // These signs have no opening "|:". If each went back to the first bar, one line would give 32
    // changes and two (32 + 2) * 16 = 544, and so on. The chart is still accepted, but the song
    // may hold at most 100,000.
    for (int i = 0; i < 40; ++i)
        text += "| C | D :| x16\n";
    Song song;
    std::string reason;
    ASSERT_TRUE(read_chord_chart(text, song, reason));
    EXPECT_LE(song.changes.size(), 100000u);
}

TEST(ChordChartTest, NotAChartIsRefused) {
    // The length 8 keeps the zero bytes of the last text, which would otherwise end after 4
    // characters. An empty bar is no chord, so headers with "| |" are refused too.
    for (const std::string& text :
         {std::string(""), std::string("Dear friend,\nhow are you?\n"),
          std::string("Title: Nothing\n| |\n"), std::string("MThd\0\0\0\6", 8)}) {
        Song song;
        std::string reason;
        EXPECT_FALSE(read_chord_chart(text, song, reason));
        EXPECT_FALSE(reason.empty());
    }
}

TEST(ChordChartTest, PolishNamesAreReadWhenAsked) {
    Song song;
    std::string reason;
    ASSERT_TRUE(read_chord_chart("| B | H7 | e | fis |\n", song, reason, NoteNaming::Polish));
    // In this naming B is B flat and H is B natural, a small letter means minor and "is" raises
    // the note, so fis is F sharp minor.
    EXPECT_EQ(chart_listing(song), "1.1 B Bb D F\n2.1 H7 B D# A\n3.1 e E G B\n"
                                   "4.1 fis F# A C#\n# zmiany 4 nieznane 0\n");
}

} // namespace
