// The song screen in the window: opening and closing it beside the practice mode, its notes from
// the live keyboards, its frame with the staff and the piano, the "Wczytaj piosenkę" dialog, and
// the songs folders. Main thread, except the dialog's callback.
#pragma once

#include "practice/song_screen.hpp"
#include "ui/draw_list.hpp"

#include <cstdint>
#include <optional>
#include <string>

// The shipped songs: beside the program (its share folder when installed, the source tree's data
// folder in a build), else the system's share folder; empty when none is found.
std::string shipped_songs_folder(const char* argv0);
// $XDG_DATA_HOME/sorvena/piosenki (created when missing).
std::string own_songs_folder();

void open_song_screen(SongScreen& screen);
void close_song_screen(SongScreen& screen);
// A song chosen in the dialog: opened, or the reason it cannot be shown as a notice too.
void open_chosen_song(SongScreen& screen, const std::string& path);
// The notes played since the last frame, and the screen's tick.
void feed_song_screen(SongScreen& screen);
void build_song_screen(DrawList& list, const SongScreen& screen, std::uint64_t now);

// "Wczytaj piosenkę": the open dialog for song files (app/song_dialog.cpp, in the program), and
// the file chosen since the last call, if any.
void start_song_dialog();
std::optional<std::string> take_chosen_song();
