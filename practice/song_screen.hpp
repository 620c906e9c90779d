// The song screen: a chart read from a file played along with the song player, drawn bar by bar as
// a musician reads it (the change played lit, the next one ahead, the bar and beat counter), the
// songs folder to choose from, and the reasons a file could not be opened. Fed with notes, keys
// and frames; lists what to draw. Main thread only.
#pragma once

#include "practice/song_history.hpp"
#include "practice/song_player.hpp"
#include "ui/draw_list.hpp"
#include "ui/keys.hpp"

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// A song the screen lists: its file and the name shown.
struct SongEntry {
    std::string path;
    std::string name; // the file's name without its folder
    bool own = false; // from the learner's folder
};

// The songs of the folders, each folder's sorted by name, the shipped ones first; files whose
// names the readers do not know, and folders, left out. A folder that cannot be read lists
// nothing.
std::vector<SongEntry> list_song_folder(const std::string& shipped, const std::string& own);

// What the unknown symbols of a song are, each once with the first bar it is in: "Xyz (takt 3),
// H7+ (takt 9)".
std::string unknown_symbols_text(const Song& song);

class SongScreen {
public:
    SongScreen(SongPlayer::Clock clock, std::ostream& console);

    void open(const std::set<int>& held_notes);
    void close();
    bool active() const { return active_; }

    // Reads the song at `path`. On failure the song shown stays as it was and the reason goes to
    // the window and the console; true when the song was read.
    bool openFile(const std::string& path, SongPlayMode mode = SongPlayMode::Waiting);
    // The folders the list shows.
    void setFolders(std::string shipped, std::string own);
    const std::vector<SongEntry>& songs() const { return songs_; }

    // Space starts and stops, Tab changes the mode, PageUp/PageDown the tempo, Up/Down the bar
    // (or the song on the list), "[" and "]" the loop's ends, Delete ends the loop, "p" the root
    // on each change, "l" shows the list and Return opens the song chosen on it. True when taken.
    bool handleKey(Key key);
    void noteOn(int note, NoteInput input, std::int64_t age_ms = 0);
    void noteOff(int note, std::int64_t age_ms = 0);
    void tick();

    // The text area above the piano (x 20..860, y 45..222).
    DrawList render() const;
    // The change played now, to be written on the grand staff: its notes voiced from `base` up
    // and their spellings.
    struct StaffChord {
        std::set<int> notes;
        std::vector<SpelledNote> tones;
    };
    std::optional<StaffChord> staffChord(int base_note) const;

    SongPlayer& player() { return player_; }
    const SongPlayer& player() const { return player_; }
    // The message shown (a file refused, symbols not understood); empty when none.
    const std::string& message() const { return message_; }
    // Where each play is kept and the song's results are read from (none: nothing is kept).
    // `now_text` gives the time the plays are stamped with.
    void setHistory(SongHistory* history, std::function<std::string()> now_text);
    // The song's last and best result and its hardest changes, as the history read them.
    void setHistoryLines(std::string results, std::string hardest);
    const std::string& path() const { return path_; }
    // The mode Space starts (Tab changes it).
    SongPlayMode mode() const { return mode_; }

private:
    void renderChart(DrawList& list, float y) const;
    void renderList(DrawList& list, float y) const;

    SongPlayer player_;
    std::ostream& console_;
    bool active_ = false;
    std::string path_;
    SongPlayMode mode_ = SongPlayMode::Waiting;
    std::string message_;
    bool message_bad_ = false;
    std::string shipped_folder_;
    std::string own_folder_;
    std::vector<SongEntry> songs_;
    bool list_shown_ = false;
    int list_cursor_ = 0;
    int bar_cursor_ = 1;
    void requestHistory();

    SongHistory* history_ = nullptr;
    std::function<std::string()> now_text_;
    std::string history_results_;
    std::string history_hardest_;
};
