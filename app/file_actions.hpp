// The "Zapisz" and "Wczytaj" actions, their dialog callbacks and the load of the command-line
// file. The actions run on the main thread; the callbacks on a dialog thread.
#pragma once

#include <string>
#include <vector>

// "Zapisz": opens the save dialog for MIDI files, offering "nagranie.mid".
void start_save_dialog();

// "Wczytaj": opens the open dialog for one MIDI file.
void start_open_dialog();

// Writes a copy of the recording, taken under notes_mutex, to the chosen path.
void SaveFileCallback(void* userdata, const char* const* filelist, int filter);

// Reads the chosen file and, when it loads, makes it the recording under notes_mutex.
void OpenFileCallback(void* userdata, const char* const* filelist, int filter);

// The file named on the command line, loaded at start-up the same way.
void LoadMidiFile(const std::string& path);

// "ostatnie_nagranie.mid" in the user's data folder, where an unsaved recording is kept at exit.
std::string unsaved_recording_path();

// Where an unsaved recording is kept, in order: the data folder, then the working folder, then a
// folder of this user's own in the temporary folder; each named once.
std::vector<std::string> unsaved_recording_paths();

// How many kept recordings stay: the newest under its name, the earlier ones numbered beside it
// ("ostatnie_nagranie.1.mid" the one before, up to ".9.mid").
inline constexpr int KEPT_RECORDINGS = 10;

// At exit: a recording that was neither saved nor loaded as it is goes to the first of `paths`
// it can be written to (a recording still running is stopped first, so its held notes end), with
// a console line naming the file; a recording kept there before moves to the numbered names.
// Only a regular file is ever written: a folder, a device or a pipe in the way makes it try the
// next place. Nothing happens to a saved, loaded or empty recording. True when nothing was lost.
bool save_unsaved_recording(const std::vector<std::string>& paths);
bool save_unsaved_recording(const std::string& path);
