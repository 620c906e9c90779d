// The one lock of the live notes and the recording, below everything it guards. Any thread.
#pragma once

#include <mutex>

// Guards current_notes, text_needs_update, recorded_sequence and the recorder's state, the
// lifetime of global_synth and the setting of global_menu_ptr. Lock order: notes_mutex first,
// then the synthesizer's own mutex. Nothing else is waited for while it is held.
extern std::mutex notes_mutex;
