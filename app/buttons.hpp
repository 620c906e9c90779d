// The top button bar: its fixed table, which buttons wear a frame, and what a click runs.
// Main thread only; drawing lives with the main screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

struct ButtonRect {
    float x, y, w, h;
};

struct ButtonColor {
    std::uint8_t r, g, b, a;
};

struct TopButton {
    std::string label;   // UTF-8; the key by which a click finds its action, never changes
    ButtonRect rect;     // window pixels
    ButtonColor color;   // fill
    std::string caption; // the text drawn on it; starts as the label
};

// Main thread only: labels, rects and colours never change; captions do.
extern std::array<TopButton, 10> top_buttons;

// The last button, which opens and closes the practice mode.
inline constexpr const char* PRACTICE_BUTTON = "Ćwiczenia";

// Edges count as inside.
bool button_contains(const TopButton& button, float x, float y);

// Whether the button's mode is active in `state` (a RecorderState), decided by its label; the
// practice button wears its frame while the practice mode is open.
bool button_framed(const TopButton& button, int state, bool practice_open = false);

// Actions of the file buttons, handed in by main; an empty handler does nothing. The
// "Export WAV" handler also updates that button's caption.
struct ButtonHandlers {
    std::function<void()> save;       // "Zapisz"
    std::function<void()> load;       // "Wczytaj"
    std::function<void()> export_wav; // "Export WAV"
    std::function<void()> practice;   // "Ćwiczenia"
};

// Runs the action of every button that contains the point, in table order.
void click_top_buttons(float x, float y, const ButtonHandlers& handlers);
