// ApplicationMenu: the start-up and settings menu, its configuration file and its lists.
#pragma once

#include <atomic>

class ApplicationMenu {
public:
    // true selects the sine generator. Written by the main thread, read by the audio thread.
    std::atomic<bool> use_sinusoid{false};
};

// Set and cleared by main under notes_mutex; the audio callback reads it under the same lock.
extern ApplicationMenu* global_menu_ptr;
