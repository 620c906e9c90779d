// What a key does on the practice mode's settings screen, as a pure function of the settings.
#include "practice/settings_screen.hpp"

#include "practice/practice_layout.hpp"

#include <algorithm>
#include <span>

using namespace practice_layout;

namespace {

// Return on the type line: the type under the cursor in or out, in table order; false when it is
// the last one chosen.
bool toggle_type(PracticeSettings& settings, int type_cursor) {
    const std::string suffix = PRACTICE_CHORD_TYPES[type_cursor].suffix;
    std::vector<std::string> types;
    bool had = false;
    for (const PracticeChordType& type : PRACTICE_CHORD_TYPES) {
        const bool chosen = std::find(settings.types.begin(), settings.types.end(), type.suffix) !=
                            settings.types.end();
        if (type.suffix == suffix)
            had = chosen;
        if (chosen != (type.suffix == suffix))
            types.emplace_back(type.suffix);
    }
    // At least one type stays chosen.
    if (had && types.empty())
        return false;
    settings.types = types;
    return true;
}

// Return on the progression line.
bool toggle_progression(PracticeSettings& settings, int progression_cursor) {
    // An empty list means every progression; at least one stays chosen.
    const std::string_view name = PROGRESSIONS[progression_cursor].name;
    const std::vector<std::string>& old = settings.progressions;
    std::vector<std::string> chosen;
    for (const Progression& progression : PROGRESSIONS) {
        const bool was =
            old.empty() || std::find(old.begin(), old.end(), progression.name) != old.end();
        if (was != (progression.name == name))
            chosen.emplace_back(progression.name);
    }
    if (chosen.empty())
        return false;
    if (chosen.size() == PROGRESSIONS.size())
        chosen.clear();
    settings.progressions = chosen;
    return true;
}

// Return on the line of the ways of asking.
bool toggle_ask(PracticeSettings& settings, int ask_cursor) {
    // Toggled in table order; at least one way stays chosen.
    const std::string name = PRACTICE_ASK_WAYS[ask_cursor];
    std::vector<std::string> ways;
    for (const char* way : PRACTICE_ASK_WAYS) {
        const bool chosen =
            std::find(settings.ask.begin(), settings.ask.end(), way) != settings.ask.end();
        if (chosen != (way == name))
            ways.emplace_back(way);
    }
    if (ways.empty())
        return false;
    settings.ask = ways;
    return true;
}

// The choice `step` away from `value` (a tempo, a session's length), round the ends.
int next_choice(std::span<const int> choices, int value, int step) {
    // From a value between two choices, to the next one either way.
    const int count = static_cast<int>(choices.size());
    int at = 0; // the first choice at or above the value
    while (at < count && choices[static_cast<std::size_t>(at)] < value)
        ++at;
    const bool between = at == count || choices[static_cast<std::size_t>(at)] != value;
    const int next = between ? (step > 0 ? at : at - 1) : at + step;
    return choices[static_cast<std::size_t>(wrap(next, count))];
}

} // namespace

std::optional<PracticeSettings> settings_key(const PracticeSettings& current,
                                             SettingsCursor& cursor, Key key) {
    PracticeSettings settings = current;
    const int step = key == Key::Left ? -1 : 1;
    const std::span<const int> lines = drill_lines(current.drill == PROGRESSION_DRILL);
    const auto at = std::find(lines.begin(), lines.end(), cursor.line);
    const int index = at == lines.end() ? 0 : static_cast<int>(at - lines.begin());
    if (key == Key::Up || key == Key::Down) {
        cursor.line = lines[static_cast<std::size_t>(
            wrap(index + (key == Key::Up ? -1 : 1), static_cast<int>(lines.size())))];
        return std::nullopt;
    }
    cursor.line = lines[static_cast<std::size_t>(index)];
    if (cursor.line == RESET_LINE)
        return std::nullopt; // the mode asks and confirms
    const auto cycle_choice = [step](const std::vector<std::string>& choices,
                                     const std::string& value) {
        const auto at = std::find(choices.begin(), choices.end(), value);
        const int index = at == choices.end() ? 0 : static_cast<int>(at - choices.begin());
        return choices[wrap(index + step, static_cast<int>(choices.size()))];
    };
    switch (cursor.line) {
    case 0: {
        if (key != Key::Return) {
            cursor.type = wrap(cursor.type + step, PRACTICE_CHORD_TYPES.size());
            return std::nullopt;
        }
        if (!toggle_type(settings, cursor.type))
            return std::nullopt;
        break;
    }
    case 1:
        settings.roots = cycle_choice(root_choices(), settings.roots);
        break;
    case 2:
        settings.inversions = !settings.inversions;
        break;
    case 3:
        settings.drill = cycle_choice({CHORD_DRILL, PROGRESSION_DRILL}, settings.drill);
        break;
    case 4:
        settings.key = cycle_choice(PRACTICE_LEARNER_KEYS, settings.key);
        break;
    case 5: {
        if (key != Key::Return) {
            cursor.progression = wrap(cursor.progression + step, PROGRESSIONS.size());
            return std::nullopt;
        }
        if (!toggle_progression(settings, cursor.progression))
            return std::nullopt;
        break;
    }
    case 6:
        settings.cycle = !settings.cycle;
        break;
    case ASK_LINE: {
        if (key != Key::Return) {
            cursor.ask = wrap(cursor.ask + step, PRACTICE_ASK_WAYS.size());
            return std::nullopt;
        }
        if (!toggle_ask(settings, cursor.ask))
            return std::nullopt;
        break;
    }
    case VOICE_LEADING_LINE:
        settings.voice_leading = !settings.voice_leading;
        break;
    case TEMPO_LINE: {
        settings.tempo = next_choice(TEMPO_CHOICES, settings.tempo, step);
        break;
    }
    case SESSION_LINE:
        settings.session_goal = next_choice(SESSION_CHOICES, settings.session_goal, step);
        break;
    case VOICING_LINE:
        settings.voicing =
            cycle_choice({VOICING_NAMES.begin(), VOICING_NAMES.end()}, settings.voicing);
        break;
    default:
        settings.note_names =
            cycle_choice({INTERNATIONAL_NAMES, POLISH_NAMES, SOLFEGE_NAMES}, settings.note_names);
        break;
    }
    return settings;
}
