// The song screen's keys, its list of songs and its drawing.
#include "practice/song_screen.hpp"

#include "theory/theory.hpp"
#include "ui/palette.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace {

// Turns keys, notes and frames into calls on a song player, and builds the text, chart and list to
// draw from the player's state. A song enters through openFile(), which loads the player, resets
// what belonged to the song before and asks the history for results. After that tick() drives the
// player, hands a finished pass to the history and picks up the answer when it comes. Input and
// frames have an effect only between open() and close(), as the active flag gates them, while the
// loaded song outlives a close. Drawing changes nothing, so the loop, cursors and messages it
// shows are all set elsewhere.
constexpr DrawColor GOLD = PALETTE_GOLD;
constexpr DrawColor WHITE = PALETTE_WHITE;
constexpr DrawColor GREEN = PALETTE_GREEN;
constexpr DrawColor SECONDARY = PALETTE_GREY;
constexpr DrawColor DIM{130, 130, 130, 255};
constexpr DrawColor RED{231, 76, 60, 255};
constexpr DrawColor LIT{70, 60, 10, 255};
constexpr DrawColor LOOP{40, 70, 110, 255};

constexpr float LEFT = 20;
// The chart: this many bars from the one played, each this wide, so the next change is always
// in sight.
constexpr int BARS_SHOWN = 4;
// Four bars of 210 from LEFT = 20 end at 860, the right edge of the text area, so a change to the
// width or the number of bars has to keep that product at 840.
constexpr float BAR_WIDTH = 210;
constexpr float CHART_TOP = 80;
constexpr float CHART_HEIGHT = 44;
// Five lines of 19 from CHART_TOP = 80 end at 175, just above the message drawn at 180.
constexpr int LIST_LINES = 5;
constexpr float LIST_LINE_HEIGHT = 19;

// Appends to `out` and leaves what is there alone, so the order of the calls is the order of the
// groups. An empty, missing or unreadable folder adds nothing.
void sorted_songs(const std::string& folder, bool own, std::vector<SongEntry>& out) {
    namespace fs = std::filesystem;
    if (folder.empty())
        return;
    std::vector<SongEntry> found;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    // The error code overload of increment() keeps a failure in mid-folder from throwing; the
    // songs found before it are still listed.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        // A separate code, so that one file whose kind cannot be read is passed over without
        // ending the walk.
        std::error_code kind;
        if (!it->is_regular_file(kind))
            continue;
        const std::string path = it->path().string();
        if (!song_format_for(path))
            continue;
        found.push_back({path, it->path().filename().string(), own});
    }
    // Sorted before joining `out`, so the songs of two folders never mix. The comparison is by
    // bytes: "B.txt" comes before "a.txt".
    std::sort(found.begin(), found.end(),
              [](const SongEntry& a, const SongEntry& b) { return a.name < b.name; });
    out.insert(out.end(), found.begin(), found.end());
}

// Fits a text into a width of the small or main font, with "..." where it is cut.
std::string fitted(std::string text, float width, DrawFont font) {
    if (text_width(text, font) <= width)
        return text;
    // The dots are measured with the text, so the result fits as a whole. When not even the dots
    // fit, the text runs empty and "..." is returned all the same.
    while (!text.empty() && text_width(text + "...", font) > width) {
        text.pop_back();
        // Continuation bytes (10xxxxxx) and then their lead byte (11xxxxxx) go too, or a UTF-8
        // character could be left cut in half. For a final "ż" (C5 BC), pop_back() takes BC and
        // the test below takes C5.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0)
            text.pop_back();
    }
    return text + "...";
}

} // namespace

std::vector<SongEntry> list_song_folder(const std::string& shipped, const std::string& own) {
    std::vector<SongEntry> songs;
    sorted_songs(shipped, false, songs);
    sorted_songs(own, true, songs);
    return songs;
}

std::string unknown_symbols_text(const Song& song) {
    std::string text;
    std::set<std::string> named;
    for (const ChordChange& change : song.changes) {
        // The name is inserted only when the symbol is unknown, and insert() reports false for a
        // repeat: "Xyz" in bars 3 and 7 is given once, as "Xyz (takt 3)".
        if (change.chord.status != ChordSymbolStatus::Unknown ||
            !named.insert(change.written).second)
            continue;
        text += (text.empty() ? "" : ", ") + change.written + " (takt " +
                std::to_string(change.bar) + ")";
    }
    return text;
}

SongScreen::SongScreen(SongPlayer::Clock clock, std::ostream& console)
    : player_(std::move(clock), console), console_(console) {}

// The folders are read again each time, so files added since are listed. With a song already
// loaded its chart comes back; otherwise the list is shown at once.
void SongScreen::open(const std::set<int>& held_notes) {
    active_ = true;
    songs_ = list_song_folder(shipped_folder_, own_folder_);
    list_shown_ = !player_.loaded();
    // Keys held as the screen opens belong to no answer: the player never saw them pressed.
    (void)held_notes;
}

// The player is stopped here because tick() no longer reaches it once the screen is inactive.
void SongScreen::close() {
    player_.stop();
    active_ = false;
}

// Fills the list at once, so songs() is usable before the screen is opened.
void SongScreen::setFolders(std::string shipped, std::string own) {
    shipped_folder_ = std::move(shipped);
    own_folder_ = std::move(own);
    songs_ = list_song_folder(shipped_folder_, own_folder_);
}

bool SongScreen::openFile(const std::string& path, SongPlayMode mode) {
    // Read into a local song first: until the read succeeds, the player, the path and the mode are
    // untouched and only the message changes.
    Song song;
    std::string reason;
    if (!read_song_file(path, song, reason)) {
        console_ << "[Piosenka] Nie moge wczytac " << path << ": " << reason << std::endl;
        message_ = "Nie można wczytać piosenki: " + reason;
        message_bad_ = true;
        return false;
    }
    player_.load(std::move(song));
    // Set before requestHistory() below, which takes the song's name from it.
    path_ = path;
    // Chords over lyrics have no beats to keep: such a song is played waiting.
    mode_ = player_.song().timed ? mode : SongPlayMode::Waiting;
    list_shown_ = false;
    bar_cursor_ = 1;
    // Dropped now, since the new song's lines arrive only in a later tick() and the old ones would
    // be shown under its title until then.
    history_results_.clear();
    history_hardest_.clear();
    const std::string unknown = unknown_symbols_text(player_.song());
    const std::string title = player_.song().title.empty()
                                  ? std::filesystem::path(path).filename().string()
                                  : player_.song().title;
    console_ << "[Piosenka] Wczytano: " << title << " (" << player_.song().changes.size()
             << " zmian)" << std::endl;
    if (!unknown.empty()) {
        console_ << "[Piosenka] Nieznane akordy (pominiete): " << unknown << std::endl;
        message_ = "Nieznane akordy (pominięte): " + unknown;
        message_bad_ = true;
    } else {
        message_.clear();
    }
    requestHistory();
    // The waiting mode starts as the song opens; in tempo Space or the first note counts in.
    if (mode_ == SongPlayMode::Waiting)
        player_.start(SongPlayMode::Waiting);
    return true;
}

// The history is not owned: it must outlive its use here, or be replaced with null.
void SongScreen::setHistory(SongHistory* history, std::function<std::string()> now_text) {
    history_ = history;
    now_text_ = std::move(now_text);
}

void SongScreen::requestHistory() {
    // The key is the file name without its folder, the same one tick() records under and compares
    // with. Songs of the same name in both folders therefore share one key.
    if (history_ && !path_.empty())
        history_->request(std::filesystem::path(path_).filename().string());
}

void SongScreen::setHistoryLines(std::string results, std::string hardest) {
    history_results_ = std::move(results);
    history_hardest_ = std::move(hardest);
}

// The order of the tests decides who gets a key: "l" first, then the list, then the player. With a
// song loaded and the list shown, Space, Tab and the loop keys still reach the player, while Up,
// Down and Return belong to a list that has songs.
bool SongScreen::handleKey(Key key) {
    if (!active_)
        return false;
    if (key == key_from_char('l')) {
        // Toggles the list, but without a loaded song it stays shown, as there is no chart to go
        // back to.
        list_shown_ = !list_shown_ || !player_.loaded();
        if (list_shown_)
            songs_ = list_song_folder(shipped_folder_, own_folder_);
        return true;
    }
    if (list_shown_) {
        const int count = static_cast<int>(songs_.size());
        if (key == Key::Up && count > 0) {
            // Adding `count` before taking one keeps the remainder from going negative: with 5
            // songs, 0 goes to (0 + 5 - 1) % 5 = 4. Down wraps the other way, from 4 to 0.
            list_cursor_ = (list_cursor_ + count - 1) % count;
            return true;
        }
        if (key == Key::Down && count > 0) {
            list_cursor_ = (list_cursor_ + 1) % count;
            return true;
        }
        // The cursor keeps its place when the folders are read again, so it may lie past the end
        // of a shorter list.
        if (key == Key::Return && list_cursor_ < count) {
            // The path is passed as a reference into `songs_`, so openFile() must not rebuild that
            // list. The key counts as taken even if the file is refused.
            openFile(songs_[static_cast<std::size_t>(list_cursor_)].path, mode_);
            return true;
        }
    }
    if (!player_.loaded())
        return false;
    const bool running = player_.running();
    switch (key) {
    case Key::Space:
        if (running)
            player_.stop();
        else
            player_.start(mode_);
        return true;
    case Key::Tab:
        if (!player_.song().timed)
            return true; // no beats: waiting only
        // Stopped first, so a pass never goes on under a mode other than the one it was started
        // in; Space starts the new one.
        player_.stop();
        mode_ = mode_ == SongPlayMode::Waiting ? SongPlayMode::Tempo : SongPlayMode::Waiting;
        return true;
    case Key::PageUp:
    case Key::PageDown:
        // The tempo moves only while stopped, but the key is taken either way. The same holds for
        // Up and Down below.
        if (!running)
            player_.setTempoPercent(player_.tempoPercent() +
                                    (key == Key::PageUp ? 1 : -1) * SONG_TEMPO_STEP_PERCENT);
        return true;
    case Key::Up:
    case Key::Down:
        if (!running)
            bar_cursor_ =
                std::clamp(bar_cursor_ + (key == Key::Down ? 1 : -1), 1, player_.lastBar());
        return true;
    case Key::Delete:
        player_.clearLoop();
        return true;
    default:
        break;
    }
    if (key == key_from_char('[') || key == key_from_char(']')) {
        // The bar is 0 during the count-in, which here means bar 1. While stopped the cursor
        // chooses the bar.
        const int bar = running ? std::max(1, player_.position().bar) : bar_cursor_;
        // Without a loop the ends start from the whole song, so "[" at bar 5 of 16 gives 5-16 and
        // "]" gives 1-5.
        const auto loop = player_.loop();
        const int first = loop ? loop->first : 1;
        const int last = loop ? loop->second : player_.lastBar();
        // An end moved past the other takes it along, so first never exceeds last: with the loop
        // 2-4, "[" at bar 6 gives 6-6; with 5-8, "]" at bar 3 gives 3-3.
        if (key == key_from_char('['))
            player_.setLoop(bar, std::max(bar, last));
        else
            player_.setLoop(std::min(first, bar), bar);
        return true;
    }
    if (key == key_from_char('p')) {
        player_.setRootSound(!player_.rootSound());
        return true;
    }
    return false;
}

void SongScreen::noteOn(int note, NoteInput input, std::int64_t age_ms) {
    if (!active_)
        return;
    // In tempo the first note played counts the song in, as Space does.
    if (player_.loaded() && !player_.running() && mode_ == SongPlayMode::Tempo && !list_shown_) {
        // This note is spent on the start and not passed on, so it does not count as an answer.
        player_.start(mode_);
        return;
    }
    player_.noteOn(note, input, age_ms);
}

void SongScreen::noteOff(int note, std::int64_t age_ms) {
    if (active_)
        player_.noteOff(note, age_ms);
}

void SongScreen::tick() {
    if (!active_)
        return;
    // Goes first, so a pass that ends in this frame is seen by the test below in the same frame.
    player_.tick();
    // takeFinished() stands before the test of `history_`, so it is called on each tick even when
    // no history is kept. A pass without results is not recorded.
    if (player_.takeFinished() && history_ && !player_.lastPass().results.empty()) {
        const std::string song = std::filesystem::path(path_).filename().string();
        // Calling an empty std::function would throw, so without a clock the play gets an empty
        // time.
        history_->record(song_play_record(player_, song, now_text_ ? now_text_() : ""));
        history_->request(song);
    }
    // The answer comes some ticks after the request, and another song may have been opened
    // meanwhile; a summary under another name is dropped.
    if (history_)
        if (const auto summary = history_->take();
            summary && summary->song == std::filesystem::path(path_).filename().string())
            setHistoryLines(song_results_text(*summary), song_hardest_text(*summary));
}

// Gives nothing while the screen is closed, the list covers the chart or no change is current.
std::optional<SongScreen::StaffChord> SongScreen::staffChord(int base_note) const {
    if (!active_ || !player_.loaded() || list_shown_)
        return std::nullopt;
    std::optional<std::size_t> index = player_.current();
    if (!index)
        return std::nullopt;
    const ChordSymbol& chord = player_.song().changes[*index].chord;
    StaffChord staff;
    staff.tones = chord_symbol_notes(chord, ToneSelection::All);
    // Close position from the root (a slash bass below it), within the octave of `base_note`.
    int previous = -1;
    // Relies on pitch_class() folding a negative difference into 0..11 too: with base 60 and bass
    // E, 60 + pitch_class(4 - 60) = 64.
    if (chord.bass) {
        previous = base_note + pitch_class(pitch_class_of(*chord.bass) - base_note);
        staff.notes.insert(previous);
    }
    // Each note is raised by octaves until it lies above the one before, so the order of the tones
    // shapes the voicing. C/E from 60, with tones C, E, G: the bass is 64, C goes from 60 to 72, E
    // is skipped as already in the bass, and G goes from 67 to 79.
    for (const SpelledNote& tone : staff.tones) {
        const int pc = pitch_class_of(tone);
        if (chord.bass && pc == pitch_class_of(*chord.bass))
            continue;
        int note = base_note + pitch_class(pc - base_note);
        while (note <= previous)
            note += 12;
        staff.notes.insert(note);
        previous = note;
    }
    return staff;
}

DrawList SongScreen::render() const {
    DrawList list;
    if (!active_)
        return list;
    float y = 48;
    const Song& song = player_.song();
    if (!player_.loaded()) {
        draw_text(list, GOLD, LEFT, y, "PIOSENKA: wybierz z listy (Enter) lub wczytaj plik (o)");
    } else {
        std::string title =
            song.title.empty() ? std::filesystem::path(path_).filename().string() : song.title;
        const bool tempo = mode_ == SongPlayMode::Tempo;
        std::string head = "PIOSENKA: " + title;
        std::string mode = tempo ? "W tempie " + std::to_string(player_.bpm()) + " bpm (" +
                                       std::to_string(player_.tempoPercent()) + "%)"
                                 : "Czekanie";
        // The title ends by 20 + 520 = 540, short of the mode text that starts at 560.
        draw_text(list, GOLD, LEFT, y, fitted(head, 520, DrawFont::Main));
        draw_text(list, WHITE, 560, y + 6, fitted(mode, 290, DrawFont::Small), DrawFont::Small);
    }
    y = CHART_TOP;
    if (list_shown_ || !player_.loaded())
        renderList(list, y);
    else
        renderChart(list, y);
    // The verdict, the counter, the history and the message.
    y = CHART_TOP + CHART_HEIGHT + 6;
    if (player_.loaded() && !list_shown_) {
        // A bar of 0 means the count-in, where only the beat is shown.
        const SongPlayer::Position at = player_.position();
        std::string counter =
            at.bar == 0 ? "Odliczanie " + std::to_string(at.beat)
                        : "TAKT " + std::to_string(at.bar) + "." + std::to_string(at.beat);
        draw_text(list, WHITE, LEFT, y, counter);
        if (!player_.verdict().empty())
            draw_text(list, player_.verdictRight() ? GREEN : RED, 230, y + 4,
                      fitted(player_.verdict(), 620, DrawFont::Small), DrawFont::Small);
        y += 30;
        std::string status = player_.running() ? "" : "Spacja: start   ";
        // The loop replaces the start hint, while the parts after it are appended.
        if (const auto loop = player_.loop())
            status = "Pętla: takty " + std::to_string(loop->first) + "-" +
                     std::to_string(loop->second) + "   ";
        if (!player_.running())
            status += "Kursor: takt " + std::to_string(bar_cursor_) + "   ";
        if (player_.rootSound())
            status += "Pryma na zmianach   ";
        // Placed last, so a row too long for 840 loses the results before the cursor or the loop.
        status += history_results_;
        draw_text(list, SECONDARY, LEFT, y, fitted(status, 840, DrawFont::Small), DrawFont::Small);
        // The rows stand at 130, 160 and now 180, the row the message uses as well, so only one of
        // the two is drawn.
        y += 20;
        if (!history_hardest_.empty() && message_.empty())
            draw_text(list, SECONDARY, LEFT, y, fitted(history_hardest_, 840, DrawFont::Small),
                      DrawFont::Small);
    }
    // What went wrong with a file stands where the hardest changes would.
    if (!message_.empty())
        draw_text(list, message_bad_ ? RED : SECONDARY, LEFT, 180,
                  fitted(message_, 840, DrawFont::Small), DrawFont::Small);
    draw_text(list, DIM, LEFT, 200,
              "Spacja start/stop  Tab tryb  PgUp/PgDn tempo  [ ] pętla  Del  p pryma  l lista  "
              "o plik",
              DrawFont::Small);
    return list;
}

// Picks the first bar, then draws up to four. With bar 5 played and the next change in bar 9, 9 >=
// 5 + 4 moves the view to 9 - 4 + 1 = 6, showing bars 6 to 9.
void SongScreen::renderChart(DrawList& list, float y) const {
    const Song& song = player_.song();
    const std::optional<std::size_t> current = player_.current();
    const std::optional<std::size_t> next = player_.next();
    int first_bar = player_.running() ? std::max(1, player_.position().bar) : bar_cursor_;
    // In the waiting mode the view follows the change waited for and not the player's counter.
    if (current && player_.running() && player_.mode() == SongPlayMode::Waiting)
        first_bar = song.changes[*current].bar;
    // The next change stays in sight: the view starts at the bar played, unless the next change
    // would fall beyond it.
    if (next && song.changes[*next].bar >= first_bar + BARS_SHOWN)
        first_bar = song.changes[*next].bar - BARS_SHOWN + 1;
    const int per_bar = song_beats_per_bar(song);
    const auto loop = player_.loop();
    for (int i = 0; i < BARS_SHOWN; ++i) {
        const int bar = first_bar + i;
        const float x = LEFT + static_cast<float>(i) * BAR_WIDTH;
        if (bar > player_.lastBar())
            break;
        if (loop && bar >= loop->first && bar <= loop->second)
            draw_fill_rect(list, LOOP, x, y, BAR_WIDTH, CHART_HEIGHT);
        draw_line(list, SECONDARY, x, y, x, y + CHART_HEIGHT);
        draw_text(list, DIM, x + 4, y - 2, std::to_string(bar), DrawFont::Button);
        // Changes placed by their beat within the bar.
        auto first = std::lower_bound(song.changes.begin(), song.changes.end(), bar,
                                      [](const ChordChange& c, int b) { return c.bar < b; });
        // The search above needs the changes in order of their bars; the loop then ends at the
        // first one of a later bar.
        for (auto it = first; it != song.changes.end() && it->bar == bar; ++it) {
            const auto index = static_cast<std::size_t>(it - song.changes.begin());
            // Beats count from 1, so beat 1 stands 8 after the bar line. The 12 taken off the
            // width keeps a change late in the bar short of the next line, at most x + 206.
            const float cx =
                x + 8 + static_cast<float>((it->beat - 1) / per_bar) * (BAR_WIDTH - 12);
            // The box is cut to what is left of the bar, and the symbol is then fitted into that
            // box.
            const float width =
                std::min(text_width(it->written, DrawFont::Main) + 8, BAR_WIDTH - (cx - x) - 2);
            const bool is_current = current && *current == index;
            const bool is_next = next && *next == index;
            // The fill is listed before the symbol, so that it lies under the text when drawn in
            // order.
            if (is_current)
                draw_fill_rect(list, LIT, cx - 4, y + 12, width, 30);
            if (is_next)
                draw_frame_rect(list, SECONDARY, cx - 4, y + 12, width, 30);
            const bool unknown = it->chord.status == ChordSymbolStatus::Unknown;
            // Gold goes before red: an unknown symbol loses its red while it is the current
            // change.
            draw_text(list, is_current ? GOLD : (unknown ? RED : WHITE), cx, y + 13,
                      fitted(it->written, width - 6, DrawFont::Main));
        }
    }
    // Closes the last column at 860, even when the song ends before it.
    draw_line(list, SECONDARY, LEFT + BARS_SHOWN * BAR_WIDTH, y, LEFT + BARS_SHOWN * BAR_WIDTH,
              y + CHART_HEIGHT);
}

void SongScreen::renderList(DrawList& list, float y) const {
    if (songs_.empty()) {
        draw_text(list, SECONDARY, LEFT, y + 4,
                  "Brak piosenek w folderze: " + fitted(own_folder_, 560, DrawFont::Small),
                  DrawFont::Small);
        return;
    }
    const int count = static_cast<int>(songs_.size());
    const int top = std::clamp(list_cursor_ - LIST_LINES / 2, 0, std::max(0, count - LIST_LINES));
    for (int i = top; i < std::min(count, top + LIST_LINES); ++i) {
        const SongEntry& entry = songs_[static_cast<std::size_t>(i)];
        const bool chosen = i == list_cursor_;
        const std::string line =
            (chosen ? "> " : "  ") + entry.name + (entry.own ? "   (moja)" : "");
        draw_text(list, chosen ? GOLD : WHITE, LEFT,
                  y + static_cast<float>(i - top) * LIST_LINE_HEIGHT,
                  fitted(line, 840, DrawFont::Small), DrawFont::Small);
    }
}
