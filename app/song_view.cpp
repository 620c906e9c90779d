// The song screen in the window: its frame, its live notes and the songs folders.
#include "app/song_view.hpp"

#include "app/keyboard.hpp"
#include "app/main_screen.hpp"
#include "app/main_view.hpp"
#include "app/staff_view.hpp"
#include "files/user_dirs.hpp"
#include "live/note_state.hpp"
#include "live/player.hpp"
#include "recorder/recorder.hpp"
#include "ui/notices.hpp"

#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

// Locates the songs folders and runs the song screen from frame to frame. Each frame,
// feed_song_screen passes in the live notes before the tick, so the tick already counts them;
// build_song_screen then turns the screen into a draw list and takes it const, so it cannot
// advance the song. For the shipped songs, folders beside the program are tried before the
// system's, and the first that exists wins.
std::string shipped_songs_folder(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> candidates;
    if (argv0 != nullptr && *argv0 != '\0') {
        const fs::path program = fs::weakly_canonical(fs::path(argv0), error);
        const fs::path folder = program.parent_path();
        candidates.push_back(folder / ".." / "share" / "sorvena" / "piosenki");
        candidates.push_back(folder / ".." / "data" / "piosenki");
    }
    candidates.emplace_back("/usr/share/sorvena/piosenki");
    for (const fs::path& candidate : candidates)
        if (fs::is_directory(candidate, error))
            return fs::weakly_canonical(candidate, error).string();
    return {};
}

std::string own_songs_folder() {
    const std::string folder = user_data_file("piosenki", "piosenki");
    std::error_code error;
    // The error is dropped on purpose of the signature: the path is returned even when the folder
    // could not be created, so callers must not assume it exists.
    std::filesystem::create_directories(folder, error);
    return folder;
}

void open_song_screen(SongScreen& screen) {
    screen.open(start_listening_to_the_keys());
}

void open_chosen_song(SongScreen& screen, const std::string& path) {
    if (!screen.openFile(path, screen.mode()))
        post_notice(NoticeKind::Failure, screen.message());
}

void close_song_screen(SongScreen& screen) {
    screen.close();
    keep_live_note_events(false);
}

void feed_song_screen(SongScreen& screen) {
    feed_live_notes(screen);
    screen.tick();
}

void build_song_screen(DrawList& list, const SongScreen& screen, std::uint64_t now) {
    list.clear();
    draw_clear(list, MAIN_BACKGROUND);
    add_top_buttons(list, current_state.load(), true);
    const DrawList lines = screen.render();
    // Appended after the background and the buttons, since the list is drawn in order and later
    // commands cover earlier ones.
    list.insert(list.end(), lines.begin(), lines.end());
    if (const auto staff = screen.staffChord(48))
        add_grand_staff(list, write_notes(staff->notes, staff->tones, std::nullopt), 0);
    add_piano(list, take_note_snapshot().notes);
    add_notice(list, now);
}
