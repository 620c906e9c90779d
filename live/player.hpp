// The recorder's buttons and the player: the recorder functions that sound or silence notes, so
// they sit above the recording state (recorder/) and beside the note state. Main thread.
#pragma once

#include "recorder/recorder.hpp"

// The six recorder buttons: "Odtwórz", "W pętli", "Nagraj", "Nagraj krok", "Pauza", "Stop".
enum class RecorderAction { Play, Loop, Record, StepRecord, Pause, Stop };

// Runs a button's action in the states where it has one and does nothing in the others.
// Main thread; takes notes_mutex itself.
void run_recorder_action(RecorderAction action);

// Applies every event that is due, in sequence order, then restarts a loop or ends playback.
// Main thread, once per frame while playing; takes notes_mutex itself.
void playback_tick();
