// A song's hard spots as items of the practice mode's schedule, and their drill.
#include "practice/song_items.hpp"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// Finds the changes a learner keeps missing in songs and drills each as a pair of chords.
// read_song_items rebuilds the stored plays and song_items_from_plays keeps the changes missed in
// enough of them, if both chords can be judged. song_item_id gives the key under which
// next_song_item looks up an item's schedule, and parse_song_item_id turns the key back into an
// item. SongItemDrill takes the two chords in turn, grades the time between them and works out the
// next schedule. The id leaves out the miss count, so an item keeps its schedule when the count
// changes.
constexpr const char* SONG_ITEM_PREFIX = "piosenka:";

} // namespace

std::string song_item_id(const SongItem& item) {
    return SONG_ITEM_PREFIX + item.song + ":" + std::to_string(item.bar) + ":" + item.from + "->" +
           item.to;
}

std::optional<SongItem> parse_song_item_id(const std::string& id) {
    if (id.rfind(SONG_ITEM_PREFIX, 0) != 0)
        return std::nullopt;
    // The file's name may hold a colon; the bar and the change after it never do.
    const std::size_t change_colon = id.rfind(':');
    if (change_colon == std::string::npos || change_colon < std::string(SONG_ITEM_PREFIX).size())
        return std::nullopt;
    // Searched from the end: in "piosenka:a:b.mid:12:Am->D7" the last colon is at 19 and the one
    // before it at 16, which leaves "a:b.mid" as the song and "12" as the bar. The check above
    // keeps change_colon past the prefix, so the subtraction cannot wrap.
    const std::size_t bar_colon = id.rfind(':', change_colon - 1);
    const std::size_t start = std::string(SONG_ITEM_PREFIX).size();
    if (bar_colon == std::string::npos || bar_colon < start)
        return std::nullopt;
    SongItem item;
    item.song = id.substr(start, bar_colon - start);
    const std::string bar = id.substr(bar_colon + 1, change_colon - bar_colon - 1);
    if (item.song.empty() || bar.empty() || bar.size() > 6 ||
        !std::all_of(bar.begin(), bar.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // At most six digits get this far, so stoi can neither throw nor overflow.
    item.bar = std::stoi(bar);
    const std::string change = id.substr(change_colon + 1);
    const std::size_t arrow = change.find("->");
    if (arrow == std::string::npos || arrow == 0 || arrow + 2 >= change.size())
        return std::nullopt;
    item.from = change.substr(0, arrow);
    item.to = change.substr(arrow + 2);
    return item;
}

std::optional<PracticeItem> song_item_practice_chord(const std::string& symbol) {
    const ChordSymbol chord = parse_chord_symbol(symbol);
    if (chord.status != ChordSymbolStatus::Chord)
        return std::nullopt;
    const std::set<int> tones = chord_symbol_pitch_classes(chord, ToneSelection::All);
    if (tones.size() < 3)
        return std::nullopt;
    // Voiced with the bass lowest, so that the type found keeps the chart's bass.
    const int bass = pitch_class_of(chord.bass ? *chord.bass : chord.root);
    // The bass lies in the octave from 48 and the tones in the one from 60, so no tone can fall
    // below it: C/E gives 52 under 60, 64 and 67.
    std::set<int> notes = {48 + bass};
    for (int pc : tones)
        notes.insert(60 + pc);
    const std::optional<PracticeItem> item = practice_chord_of_notes(notes);
    // The chord found must have exactly the symbol's tones and bass. Otherwise the drill would
    // grade a chord the chart does not ask for.
    if (!item || practice_pitch_classes(*item) != tones || practice_bass_pitch_class(*item) != bass)
        return std::nullopt;
    return item;
}

bool song_item_chord_judged(const std::string& symbol) {
    return song_item_practice_chord(symbol).has_value();
}

std::vector<SongItem> song_items_from_plays(const std::vector<SongPlayRecord>& plays) {
    // Only the tail of the list counts, so the plays must come oldest first.
    const std::size_t first = plays.size() > static_cast<std::size_t>(SONG_ITEM_PLAYS)
                                  ? plays.size() - SONG_ITEM_PLAYS
                                  : 0;
    // (song, bar, from, to) -> plays it went wrong in.
    std::map<std::tuple<std::string, int, std::string, std::string>, int> misses;
    for (std::size_t p = first; p < plays.size(); ++p) {
        // A set for each play, so that a change missed three times in one play, as in a repeated
        // bar, still counts as one miss.
        std::set<std::tuple<std::string, int, std::string, std::string>> in_play;
        for (const SongChangeRecord& change : plays[p].changes)
            if (!change.right && !change.previous.empty())
                in_play.insert({plays[p].song, change.bar, change.previous, change.symbol});
        for (const auto& key : in_play)
            ++misses[key];
    }
    std::vector<SongItem> items;
    for (const auto& [key, count] : misses) {
        const auto& [song, bar, from, to] = key;
        if (count < SONG_ITEM_MISSES || !song_item_chord_judged(from) ||
            !song_item_chord_judged(to))
            continue;
        items.push_back({song, bar, from, to, count});
    }
    std::stable_sort(items.begin(), items.end(), [](const SongItem& a, const SongItem& b) {
        return std::tie(a.song, a.bar) < std::tie(b.song, b.bar);
    });
    return items;
}

std::vector<SongItem> read_song_items(SqliteConnection& db) {
    std::vector<SongItem> items;
    // Read only: a file no song was played into has no tables, and gains none here.
    if (db.text("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'song_changes'")
            .value_or("")
            .empty())
        return items;
    // Every song's plays, each song's oldest first.
    std::map<std::string, std::vector<SongPlayRecord>> songs;
    std::map<std::int64_t, std::pair<std::string, std::size_t>> play_of_id;
    {
        SqliteStatement plays(db, "SELECT id, song FROM song_plays ORDER BY id");
        while (plays.step()) {
            std::vector<SongPlayRecord>& list = songs[plays.text(1)];
            list.push_back({});
            list.back().song = plays.text(1);
            // The play's place in its song's list, kept as an index because push_back may move the
            // records.
            play_of_id[plays.integer(0)] = {plays.text(1), list.size() - 1};
        }
    }
    // Only wrong changes are loaded, as the count uses no others. A play without mistakes stays in
    // the list with no changes and still takes one of the SONG_ITEM_PLAYS places, so a spot now
    // played right drops out in time.
    SqliteStatement changes(db, "SELECT play, bar, symbol, previous, correct FROM song_changes "
                                "WHERE correct = 0 ORDER BY play");
    while (changes.step()) {
        const auto found = play_of_id.find(changes.integer(0));
        if (found == play_of_id.end())
            continue;
        SongChangeRecord change;
        change.bar = static_cast<int>(changes.integer(1));
        change.symbol = changes.text(2);
        change.previous = changes.text(3);
        change.right = changes.integer(4) != 0;
        songs[found->second.first][found->second.second].changes.push_back(std::move(change));
    }
    // Each song is counted by itself, so playing one song often does not push another's plays out
    // of the window.
    for (const auto& [song, plays] : songs) {
        std::vector<SongItem> of_song = song_items_from_plays(plays);
        items.insert(items.end(), of_song.begin(), of_song.end());
    }
    return items;
}

std::string song_item_caption(const SongItem& item, const std::string& title) {
    std::string name = title;
    if (name.empty()) {
        name = item.song;
        // Only the last extension goes: "blues.v2.mid" becomes "blues.v2". A dot at the very start
        // is kept, or the name would be empty.
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name.erase(dot);
    }
    return "Z piosenki: " + name + ", takt " + std::to_string(item.bar) + ": " + item.from +
           " -> " + item.to;
}

// The chords are read from item_, as the parameter has been moved from, so item_ must be declared
// before from_ and to_. A symbol that cannot be judged falls back to a default PracticeItem;
// song_items_from_plays lets no such item through, but parse_song_item_id does not check.
SongItemDrill::SongItemDrill(SongItem item)
    : item_(std::move(item)), from_(song_item_practice_chord(item_.from).value_or(PracticeItem{})),
      to_(song_item_practice_chord(item_.to).value_or(PracticeItem{})) {}

SongItemDrill::Answer SongItemDrill::answer(const std::set<int>& notes, std::int64_t now_ms) {
    if (done())
        return Answer::Pending;
    const AnswerCheck check = check_answer(step_ == 0 ? from_ : to_, notes);
    if (check.right) {
        wrong_shown_ = false;
        if (step_ == 0) {
            first_right_ms_ = now_ms;
        } else {
            // The clock runs from the first chord played right to the second, wrong tries between
            // them included: 5000 and 6500 ms give 1.5 s.
            const double seconds = static_cast<double>(now_ms - first_right_ms_) / 1000.0;
            grade_.add(grade_change_time(seconds, practice_chord_size(to_), clean_));
        }
        ++step_;
        return Answer::Right;
    }
    // A wrong answer on either chord costs the clean grade, but the step stays, so the same chord
    // is asked until it is right.
    if (check.wrong) {
        if (!wrong_shown_)
            clean_ = false;
        wrong_shown_ = true;
        return Answer::Wrong;
    }
    wrong_shown_ = false;
    return Answer::Pending;
}

ItemSchedule SongItemDrill::schedule(const std::optional<ItemSchedule>& previous,
                                     std::int64_t now_ms) const {
    // grade_ gets its entry only when the second chord is right, so this is meant for a finished
    // drill.
    return schedule_after_progression(previous, grade_, now_ms);
}

std::optional<std::size_t> next_song_item(const std::vector<SongItem>& items,
                                          const std::map<std::string, ItemSchedule>& schedules,
                                          std::int64_t now_ms) {
    std::vector<std::string> ids;
    for (const SongItem& item : items)
        ids.push_back(song_item_id(item));
    // A comeback goes before everything else, even an item longer overdue. ids runs parallel to
    // items, so its index fits both.
    if (const std::optional<std::size_t> comeback = choose_comeback(ids, schedules))
        return comeback;
    std::optional<std::size_t> chosen;
    std::int64_t chosen_due = 0;
    std::optional<std::size_t> unseen;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto found = schedules.find(ids[i]);
        if (found == schedules.end()) {
            if (!unseen)
                unseen = i;
            continue;
        }
        if (found->second.due_ms <= now_ms && (!chosen || found->second.due_ms < chosen_due)) {
            chosen = i;
            chosen_due = found->second.due_ms;
        }
    }
    // The item longest overdue wins, then the first one never drilled. When all have schedules and
    // none is due, the result is empty.
    return chosen ? chosen : unseen;
}
