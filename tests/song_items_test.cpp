// A song's hard spots as practice items: which changes become items, their ids and captions, the
// drill of one on a fake clock (right, wrong, slow, fluent, coming back), and the items read back
// from progress.db after plays stored there.
#include "practice/song_items.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A play of "blues_w_f.txt" whose listed changes (bar, previous, symbol) went wrong; every other
// change of the chart right.
SongPlayRecord play(std::vector<std::tuple<int, const char*, const char*>> wrong,
                    const char* song = "blues_w_f.txt") {
    // Bar 5 holds F7 -> Bb7 played right, the same change that the cases miss in bar 4, so a spot
    // has to be told apart by its bar and not by its chords alone.
    SongPlayRecord record;
    record.song = song;
    record.mode = "czekanie";
    record.changes.push_back({1, "1.1", "F7", "", true, true, 0});
    record.changes.push_back({5, "5.1", "Bb7", "F7", true, true, 0});
    // Misses are added after the right changes, so a miss in bar 4 stands behind bar 5 in the
    // record. Order by bar in the items cannot come from the order here.
    for (const auto& [bar, previous, symbol] : wrong)
        record.changes.push_back(
            {bar, std::to_string(bar) + ".1", symbol, previous, true, false, 0});
    return record;
}

// Keeps the order of the items, so comparing the result with a list also checks how they were
// sorted.
std::vector<std::string> ids(const std::vector<SongItem>& items) {
    std::vector<std::string> out;
    for (const SongItem& item : items)
        out.push_back(song_item_id(item));
    return out;
}

// MIDI keys, the root lowest: F A C Eb.
const std::set<int> F7 = {53, 57, 60, 63};
// Bb D F Ab. It shares no key with F7, so playing it too early is plainly wrong and not an
// unfinished F7.
const std::set<int> BB7 = {58, 62, 65, 68};
const std::set<int> BB_MAJ7 = {58, 62, 65, 69}; // one tone off Bb7

} // namespace

// Plays are given oldest first and only the newest five count. A change needs a miss in at least
// two of them, and several misses within one play count as one.
TEST(SongItemsTest, ChangesMissedInTwoOfTheLastFivePlaysBecomeItems) {
    // An id is made of the prefix, the song's file, the bar and the two chords, parted by colons,
    // with an arrow between the chords.
    const std::string f_bb = "piosenka:blues_w_f.txt:4:F7->Bb7";
    struct Case {
        const char* what;
        std::vector<SongPlayRecord> plays;
        std::vector<std::string> expected;
    };
    // The window traced on two cases. Seven plays with misses in the first two: the last five are
    // plays 3 to 7, all right, so no item. Six plays with misses in the first and last: the window
    // is plays 2 to 6 and holds one miss, so no item either.
    const std::vector<Case> cases = {
        {"missed in two plays", {play({{4, "F7", "Bb7"}}), play({{4, "F7", "Bb7"}})}, {f_bb}},
        {"missed once", {play({{4, "F7", "Bb7"}}), play({})}, {}},
        {"missed twice in one play (a repeat) counts once",
         {play({{4, "F7", "Bb7"}, {4, "F7", "Bb7"}}), play({})},
         {}},
        {"two misses with right plays between, within the last five",
         {play({{4, "F7", "Bb7"}}), play({}), play({}), play({{4, "F7", "Bb7"}}), play({})},
         {f_bb}},
        {"misses older than the last five plays are forgotten",
         {play({{4, "F7", "Bb7"}}), play({{4, "F7", "Bb7"}}), play({}), play({}), play({}),
          play({}), play({})},
         {}},
        {"one of the two misses slid out of the window",
         {play({{4, "F7", "Bb7"}}), play({}), play({}), play({}), play({}),
          play({{4, "F7", "Bb7"}})},
         {}},
        {"the same change in another bar is a spot of its own",
         {play({{4, "F7", "Bb7"}, {9, "F7", "Bb7"}}), play({{9, "F7", "Bb7"}})},
         {"piosenka:blues_w_f.txt:9:F7->Bb7"}},
        {"the first change has no change into it",
         {play({{1, "", "F7"}}), play({{1, "", "F7"}})},
         {}},
        {"N.C. is never drilled",
         {play({{6, "N.C.", "F7"}, {7, "F7", "N.C."}}),
          play({{6, "N.C.", "F7"}, {7, "F7", "N.C."}})},
         {}},
        {"an unknown symbol is never drilled",
         {play({{6, "Xyz7", "F7"}}), play({{6, "Xyz7", "F7"}})},
         {}},
        {"spots ordered by bar, chart spellings kept",
         {play({{12, "Bbmaj7", "Eb7"}, {4, "F7", "Bb7"}}),
          play({{12, "Bbmaj7", "Eb7"}, {4, "F7", "Bb7"}})},
         {f_bb, "piosenka:blues_w_f.txt:12:Bbmaj7->Eb7"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(song_items_from_plays(c.plays)), c.expected) << c.what;
}

TEST(SongItemsTest, IdsReadBackAndCaptionsNameTheSongAndBar) {
    // The file name has a colon of its own. Splitting the id at the second colon would give "
    // piosenki.txt" as the bar, so the name has to run up to the colon before 12.
    const SongItem item{"moje: piosenki.txt", 12, "Bbmaj7", "Eb7", 2};
    const std::string id = song_item_id(item);
    EXPECT_EQ(id, "piosenka:moje: piosenki.txt:12:Bbmaj7->Eb7");
    const std::optional<SongItem> back = parse_song_item_id(id);
    ASSERT_TRUE(back);
    // The last field, 2, is not part of the id, so it cannot come back and is not compared.
    EXPECT_EQ(back->song, item.song);
    EXPECT_EQ(back->bar, 12);
    EXPECT_EQ(back->from, "Bbmaj7");
    EXPECT_EQ(back->to, "Eb7");
    // Refused in turn: an id of another kind of item, a bare prefix, a bar that is no number, a
    // missing arrow, an empty song, an empty first chord, and a progression's id.
    for (const char* bad : {"C:dur:0", "piosenka:", "piosenka:a.txt:x:C->G", "piosenka:a.txt:3:C",
                            "piosenka::3:C->G", "piosenka:a.txt:3:->G", "I-IV-V-I@F-dur"})
        EXPECT_FALSE(parse_song_item_id(bad)) << bad;

    // The title is used when there is one; without it the file name stands in, with its extension
    // cut off.
    EXPECT_EQ(song_item_caption({"blues_w_f.txt", 4, "F7", "Bb7", 2}, "Blues w F"),
              "Z piosenki: Blues w F, takt 4: F7 -> Bb7");
    EXPECT_EQ(song_item_caption({"blues_w_f.txt", 4, "F7", "Bb7", 2}, ""),
              "Z piosenki: blues_w_f, takt 4: F7 -> Bb7");
}

TEST(SongItemsTest, TheDrillJudgesEachChordAndGradesTheChange) {
    const SongItem item{"blues_w_f.txt", 4, "F7", "Bb7", 2};
    const std::string id = song_item_id(item);
    // Keyed by item id. An item with no entry counts as unseen.
    std::map<std::string, ItemSchedule> schedules;
    const std::vector<SongItem> items = {item};
    std::int64_t now = 1'000'000;

    // Unseen: drilled at once.
    ASSERT_EQ(next_song_item(items, schedules, now), 0u);

    // A wrong second chord: the change is not fluent, box 1, and it waits to come back.
    {
        SongItemDrill drill(item);
        EXPECT_EQ(drill.target(), "F7");
        EXPECT_EQ(drill.answer(BB7, now), SongItemDrill::Answer::Wrong); // the second chord first
        // Two of the four keys, none of them foreign: the chord is still being built, which is no
        // mistake.
        EXPECT_EQ(drill.answer({53, 57}, now), SongItemDrill::Answer::Pending);
        EXPECT_EQ(drill.answer(F7, now), SongItemDrill::Answer::Right);
        EXPECT_EQ(drill.target(), "Bb7");
        // Three keys fit and 69 does not, which is enough for Wrong. The target stays Bb7 and the
        // drill goes on until the right chord comes.
        EXPECT_EQ(drill.answer(BB_MAJ7, now + 500), SongItemDrill::Answer::Wrong);
        EXPECT_FALSE(drill.done());
        EXPECT_EQ(drill.answer(BB7, now + 1000), SongItemDrill::Answer::Right);
        ASSERT_TRUE(drill.done());
        // The change took 1000 ms, less than the 1200 ms that passes as fluent below, so it is the
        // wrong answers that spoil the grade.
        EXPECT_FALSE(drill.grade().fluent);
        // The first review has no earlier schedule to build on, hence nullopt. Later rounds pass
        // the stored one, so box and reviews carry over.
        schedules[id] = drill.schedule(std::nullopt, now + 1000);
        EXPECT_EQ(schedules[id].box, 1);
        EXPECT_TRUE(waiting_slowness(schedules[id]));
    }
    now += 60'000;
    EXPECT_EQ(next_song_item(items, schedules, now), 0u) << "a missed spot comes back";

    // Right but slow (3 s for a four-note chord): still not fluent, still box 1.
    {
        SongItemDrill drill(item);
        drill.answer(F7, now);
        drill.answer(BB7, now + 3000);
        ASSERT_TRUE(drill.done());
        EXPECT_FALSE(drill.grade().fluent);
        // Time runs from the right F7 at now to the right Bb7 at now + 3000.
        EXPECT_EQ(drill.grade().slowest_ms, 3000);
        schedules[id] = drill.schedule(schedules[id], now + 3000);
        EXPECT_EQ(schedules[id].box, 1);
        // The slow round counts as a review although the box did not rise.
        EXPECT_EQ(schedules[id].reviews, 2);
    }
    now += 60'000;
    EXPECT_EQ(next_song_item(items, schedules, now), 0u) << "a slow spot comes back";

    // Fluent: clean and quick, up a box, not due until the box's interval has passed.
    {
        SongItemDrill drill(item);
        drill.answer(F7, now);
        // 1200 ms with no wrong answer is fluent, so box 1 becomes 2 and the spot stops waiting.
        drill.answer(BB7, now + 1200);
        ASSERT_TRUE(drill.done());
        EXPECT_TRUE(drill.grade().fluent);
        schedules[id] = drill.schedule(schedules[id], now + 1200);
        EXPECT_EQ(schedules[id].box, 2);
        EXPECT_FALSE(waiting_slowness(schedules[id]));
    }
    // The interval for box 2 is at index 1 and runs from the review at now + 1200. One millisecond
    // before its end nothing is offered; exactly at its end the item is due.
    EXPECT_FALSE(next_song_item(items, schedules, now + 1200 + LEITNER_INTERVALS_MS[1] - 1));
    EXPECT_EQ(next_song_item(items, schedules, now + 1200 + LEITNER_INTERVALS_MS[1]), 0u);
}

TEST(SongItemsTest, TheSlowestWaitingSpotComesBackFirst) {
    const std::vector<SongItem> items = {{"a.txt", 4, "F7", "Bb7", 2},
                                         {"a.txt", 12, "Bbmaj7", "Eb7", 2}};
    std::map<std::string, ItemSchedule> schedules;
    ProgressionGrade slow{4000, false}, slower{6000, false};
    // Both spots are reviewed at the same moment and neither is fluent, so only their slowness can
    // decide.
    schedules[song_item_id(items[0])] = schedule_after_progression(std::nullopt, slow, 10'000);
    schedules[song_item_id(items[1])] = schedule_after_progression(std::nullopt, slower, 10'000);
    // The answer is an index into items. The 6000 ms spot wins over the 4000 ms one although it
    // stands second in the list.
    EXPECT_EQ(next_song_item(items, schedules, 20'000), 1u);
}

TEST(SongItemsTest, ItemsAreReadFromTheStoredPlays) {
    const fs::path folder =
        fs::temp_directory_path() / ("song_items_test_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        // The block closes the connection before the folder is removed.
        SqliteConnection db;
        ASSERT_TRUE(db.open((folder / "progress.db").string(), 2000));
        // A database with no plays stored gives an empty list.
        EXPECT_TRUE(read_song_items(db).empty());
        ASSERT_TRUE(record_song_play(db, play({{12, "Bbmaj7", "Eb7"}})));
        // Misses are counted song by song: one in each of two songs makes no item. The second miss
        // in blues_w_f.txt, stored below, does.
        ASSERT_TRUE(record_song_play(db, play({{4, "F7", "Bb7"}}, "inna.txt")));
        EXPECT_TRUE(read_song_items(db).empty()) << "one miss each";
        ASSERT_TRUE(record_song_play(db, play({{12, "Bbmaj7", "Eb7"}})));
        EXPECT_EQ(ids(read_song_items(db)),
                  std::vector<std::string>{"piosenka:blues_w_f.txt:12:Bbmaj7->Eb7"});
    }
    fs::remove_all(folder);
}

// song_item_practice_chord turns a chart's symbol into the drill's own item, or nullopt when the
// drill has no such chord.
TEST(SongItemsTest, OnlyChordsTheDrillCanJudgeAreDrilled) {
    struct Case {
        const char* symbol;
        const char* practice; // the drill's symbol, "" when it cannot judge the chord
    };
    for (const Case& c : std::vector<Case>{{"F7", "F7"},
                                           {"Bbmaj7", "Bbmaj7"},
                                           {"Bb7/D", "Bb7/D"},
                                           {"Am", "Am"},
                                           // the same keys as C7/Bb: judged as that
                                           {"C/Bb", "C7/Bb"},
                                           {"Cmaj7#11", "Cmaj7#11"},
                                           {"Cmaj9#11", ""},
                                           {"C5", ""},
                                           {"N.C.", ""},
                                           {"Xyz7", ""},
                                           {"", ""}}) {
        const std::optional<PracticeItem> item = song_item_practice_chord(c.symbol);
        // nullopt becomes an empty string, to match the empty practice field in the table.
        EXPECT_EQ(item ? practice_symbol(*item) : std::string(), c.practice) << c.symbol;
        // The yes-or-no question must agree with the conversion for each symbol, or a spot could
        // be offered that the drill cannot judge.
        EXPECT_EQ(song_item_chord_judged(c.symbol), item.has_value()) << c.symbol;
    }
}
