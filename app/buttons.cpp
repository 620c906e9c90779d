// Top button bar: the table, the frame rule and the click dispatch.
#include "app/buttons.hpp"

#include "live/player.hpp"
#include "recorder/recorder.hpp"
#include "ui/i18n.hpp"

#include <optional>
#include <string_view>

// The label ties the whole bar together: the frame rule and the click dispatch both compare its
// text, not a position in the table. Captions start with the same words, but nothing here matches
// on them, so they can change without affecting a click. A click is tested against each rectangle,
// then tried as a recorder action, and otherwise goes to one of the caller's handlers. A label
// changed here must change in the comparisons below too, or its button stops responding.
std::array<TopButton, 10> top_buttons = {{
    {"Odtwórz", {10, 10, 90, 35}, {46, 204, 113, 255}, N_("Odtwórz")},
    {"W pętli", {110, 10, 90, 35}, {46, 204, 113, 255}, N_("W pętli")},
    {"Nagraj", {210, 10, 90, 35}, {231, 76, 60, 255}, N_("Nagraj")},
    {"Nagraj krok", {310, 10, 130, 35}, {241, 196, 15, 255}, N_("Nagraj krok")},
    {"Pauza", {450, 10, 80, 35}, {52, 152, 219, 255}, N_("Pauza")},
    {"Stop", {540, 10, 80, 35}, {149, 165, 166, 255}, N_("Stop")},
    {"Zapisz", {630, 10, 80, 35}, {155, 89, 182, 255}, N_("Zapisz")},
    {"Wczytaj", {720, 10, 80, 35}, {230, 126, 34, 255}, N_("Wczytaj")},
    {"Export WAV", {810, 10, 110, 35}, {26, 188, 156, 255}, N_("Export WAV")},
    {"Ćwiczenia", {930, 10, 110, 35}, {142, 68, 173, 255}, N_("Ćwiczenia")},
}};

namespace {

// An empty result for the file and practice labels sends the click on to the handler comparisons.
std::optional<RecorderAction> recorder_action_for(std::string_view label) {
    if (label == "Odtwórz")
        return RecorderAction::Play;
    if (label == "W pętli")
        return RecorderAction::Loop;
    if (label == "Nagraj")
        return RecorderAction::Record;
    if (label == "Nagraj krok")
        return RecorderAction::StepRecord;
    if (label == "Pauza")
        return RecorderAction::Pause;
    if (label == "Stop")
        return RecorderAction::Stop;
    return std::nullopt;
}

// Calling an empty std::function would throw std::bad_function_call, hence the test.
void run_handler(const std::function<void()>& handler) {
    if (handler)
        handler();
}

} // namespace

// The first button covers x from 10 to 100 and the second starts at 110, so inclusive edges still
// leave no point shared by two buttons in this table.
bool button_contains(const TopButton& button, float x, float y) {
    const ButtonRect& r = button.rect;
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

bool button_framed(const TopButton& button, int state, bool practice_open) {
    const std::string_view label = button.label;
    if (label == PRACTICE_BUTTON)
        return practice_open;
    if (label == "Odtwórz")
        return state == PLAYING;
    if (label == "W pętli")
        return state == PLAYING_LOOP;
    // RECORDING_PAUSED also matches "Pauza" below, so a paused recording frames both buttons.
    if (label == "Nagraj")
        return state == RECORDING || state == RECORDING_PAUSED;
    if (label == "Nagraj krok")
        return state == STEP_RECORDING;
    if (label == "Pauza")
        return state == PLAYBACK_PAUSED || state == RECORDING_PAUSED;
    return false;
}

void click_top_buttons(float x, float y, const ButtonHandlers& handlers) {
    for (const TopButton& button : top_buttons) {
        if (!button_contains(button, x, y))
            continue;
        // The condition asks whether an action is present, not what its value is, so an enumerator
        // equal to zero still runs.
        if (const auto action = recorder_action_for(button.label))
            run_recorder_action(*action);
        else if (button.label == "Zapisz")
            run_handler(handlers.save);
        else if (button.label == "Wczytaj")
            run_handler(handlers.load);
        else if (button.label == "Export WAV")
            run_handler(handlers.export_wav);
        else if (button.label == PRACTICE_BUTTON)
            run_handler(handlers.practice);
    }
}
