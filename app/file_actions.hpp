// The "Zapisz" and "Wczytaj" actions, their dialog callbacks and the load of the command-line
// file. The actions run on the main thread; the callbacks on a dialog thread.
#pragma once

#include <string>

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

// At exit: a recording that was neither saved nor loaded as it is goes to `path` (a recording
// still running is stopped first, so its held notes end), with a console line naming the file.
// Nothing happens to a saved, loaded or empty recording. True when nothing was lost.
bool save_unsaved_recording(const std::string& path);
