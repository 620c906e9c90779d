// A song's hard spots as items of the practice mode's schedule: the changes a learner keeps
// missing in a song's plays, drilled as two-chord progressions (the two chords as the chart writes
// them, in turn) with their own Leitner boxes, until they are fluent. Pure apart from the reading
// of song_changes; main thread or the history's thread.
#pragma once

#include "practice/fluency.hpp"
#include "practice/song_history.hpp"
#include "practice/sqlite.hpp"
#include "theory/chord_symbol.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A change becomes an item when it went wrong (missed or played wrong) in at least
// SONG_ITEM_MISSES of the song's last SONG_ITEM_PLAYS plays: once is a slip, twice a habit; the
// window keeps a spot that was learnt long ago from coming back.
inline constexpr int SONG_ITEM_PLAYS = 5;
inline constexpr int SONG_ITEM_MISSES = 2;

// One hard spot of a song: the change into `to` from `from` in `bar`.
struct SongItem {
    std::string song; // the file's name, as song_plays keeps it
    int bar = 1;
    std::string from, to; // as the chart writes them
    int misses = 0;       // of the last SONG_ITEM_PLAYS plays
    friend bool operator==(const SongItem&, const SongItem&) = default;
};

// The schedule's id: "piosenka:blues_w_f.txt:4:F7->Bb7".
std::string song_item_id(const SongItem& item);
std::optional<SongItem> parse_song_item_id(const std::string& id);

// The practice chord a symbol names, by which the drill judges it: the reader's tones (and slash
// bass) made up by one of the drill's chord types. None for N.C., an unknown symbol, or a chord no
// type of the drill makes up (G7alt): the drill could not judge it.
std::optional<PracticeItem> song_item_practice_chord(const std::string& symbol);
bool song_item_chord_judged(const std::string& symbol);

// The items of one song from its plays, oldest first: the changes with a chord before them, both
// chords judged, wrong in at least SONG_ITEM_MISSES of the last SONG_ITEM_PLAYS plays (a change
// counted once a play however often the song passes it). Ordered by bar, then the change.
std::vector<SongItem> song_items_from_plays(const std::vector<SongPlayRecord>& plays);

// The same read from progress.db, for every song played (songs by name). Empty when the file
// has no songs' tables.
std::vector<SongItem> read_song_items(SqliteConnection& db);

// "Z piosenki: Blues w F, takt 4: F7 -> Bb7" (title: the chart's title, or the file's name
// without its extension when empty).
std::string song_item_caption(const SongItem& item, const std::string& title);

// One drill of a song item: the first chord, then the second; each judged as the chord drill
// judges its targets (check_answer), the change between them graded as a progression's.
class SongItemDrill {
public:
    explicit SongItemDrill(SongItem item);
    const SongItem& item() const { return item_; }
    // 0 the first chord, 1 the second; 2 when done.
    int step() const { return step_; }
    const std::string& target() const { return step_ == 0 ? item_.from : item_.to; }
    bool done() const { return step_ >= 2; }

    enum class Answer { Pending, Wrong, Right };
    // The notes held now (MIDI notes), at `now_ms`. A right first chord starts the change's clock;
    // a wrong answer makes the change not clean. The second chord right ends the drill.
    Answer answer(const std::set<int>& notes, std::int64_t now_ms);
    const ProgressionGrade& grade() const { return grade_; }
    // The item's schedule after the drill (done() only): up a box when fluent, else box 1.
    ItemSchedule schedule(const std::optional<ItemSchedule>& previous, std::int64_t now_ms) const;

private:
    SongItem item_;
    PracticeItem from_, to_;
    int step_ = 0;
    bool clean_ = true;
    bool wrong_shown_ = false; // one wrong counted until the notes change to something else
    std::int64_t first_right_ms_ = 0;
    ProgressionGrade grade_;
};

// Which song item comes next: a waiting one (box 1, played and not fluent) by choose_comeback,
// else the one due earliest that is due at now_ms, else the first never drilled. None when none
// is due.
std::optional<std::size_t> next_song_item(const std::vector<SongItem>& items,
                                          const std::map<std::string, ItemSchedule>& schedules,
                                          std::int64_t now_ms);
