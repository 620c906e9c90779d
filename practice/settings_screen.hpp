// The practice mode's settings screen as a pure function: a key moves the cursor or changes a
// setting. Any thread (no state of its own).
#pragma once

#include "practice/settings.hpp"
#include "ui/keys.hpp"

#include <optional>

// The line chosen (its number among every settings line), and the choice each line that shows
// one has reached: the chord type, the progression, the way of asking.
struct SettingsCursor {
    int line = 0;
    int type = 0;
    int progression = 0;
    int ask = 0;
    bool operator==(const SettingsCursor&) const = default;
};

// Up and Down move among the lines the drill chosen shows; Left, Right and Return change the
// line's setting or its cursor. The settings changed, or nothing (the cursor may have moved). The
// fresh-start line is the mode's: here it only takes the cursor.
std::optional<PracticeSettings> settings_key(const PracticeSettings& current,
                                             SettingsCursor& cursor, Key key);
