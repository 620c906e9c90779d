// The practice mode's state machine and screens.
#include "practice/practice_mode.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace {

constexpr DrawColor GOLD{255, 215, 0, 255};
constexpr DrawColor GREEN{46, 204, 113, 255};
constexpr DrawColor RED{231, 76, 60, 255};
constexpr DrawColor WHITE{255, 255, 255, 255};
constexpr DrawColor SECONDARY{200, 200, 200, 255};
constexpr DrawColor DIM{130, 130, 130, 255};
constexpr DrawColor AXIS{100, 100, 100, 255};

constexpr float LEFT = 20;
constexpr int SETTINGS_LINES = 3;

std::string one_decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string percent(double share) {
    return std::to_string(static_cast<int>(share * 100 + 0.5)) + "%";
}

// The choices of the roots line: all roots, then each key.
std::vector<std::string> root_choices() {
    std::vector<std::string> choices{ALL_ROOTS};
    choices.insert(choices.end(), PRACTICE_KEY_NAMES.begin(), PRACTICE_KEY_NAMES.end());
    return choices;
}

int wrap(int value, int count) {
    return ((value % count) + count) % count;
}

bool in_pool(const std::vector<PracticeItem>& pool, const PracticeItem& item) {
    return std::find(pool.begin(), pool.end(), item) != pool.end();
}

} // namespace

PracticeMode::PracticeMode(std::string settings_path, std::string db_path, Clock clock,
                           std::uint64_t seed)
    : settings_path_(std::move(settings_path)), db_path_(std::move(db_path)),
      clock_(std::move(clock)), scheduler_(seed) {}

PracticeMode::~PracticeMode() = default;

// ---------------------------------------------------------------------------------------------
// Entering, leaving and targets

void PracticeMode::open() {
    if (db_)
        return;
    settings_ = load_practice_settings(settings_path_);
    db_ = std::make_unique<ProgressDb>(db_path_, clock_());
    scheduler_.setSchedules(db_->schedules());
    counts_ = db_->counts();
}

void PracticeMode::enter(const std::set<int>& held_notes) {
    open();
    scheduler_.setPool(practice_pool(settings_));
    active_ = true;
    screen_ = Screen::Drill;
    collector_.start(held_notes);
    target_.reset();
    nextTarget();
}

void PracticeMode::leave() {
    active_ = false;
    target_.reset();
    symbol_.clear();
    answered_ = false;
    attempt_wrong_ = false;
    mistake_.clear();
    collector_.start({});
}

void PracticeMode::nextTarget() {
    const std::string previous = target_ ? practice_item_id(*target_) : std::string();
    const std::int64_t now = clock_();
    target_ = scheduler_.next(now, previous);
    symbol_ = target_ ? practice_symbol(*target_) : std::string();
    shown_ms_ = now;
    misses_ = 0;
    answered_ = false;
    attempt_wrong_ = false;
    hint_ = false;
    mistake_.clear();
    if (target_)
        std::cout << "[Cwiczenia] ZAGRAJ: " << symbol_ << std::endl;
}

// ---------------------------------------------------------------------------------------------
// Notes and answers

void PracticeMode::noteOn(int note) {
    if (!active_)
        return;
    if (collector_.press(note) != AnswerCollector::Event::Changed)
        return;
    if (screen_ != Screen::Drill || !target_ || answered_)
        return;
    if (collector_.attempt().size() == 1)
        mistake_.clear();
    evaluate();
}

void PracticeMode::noteOff(int note) {
    if (!active_)
        return;
    const AnswerCollector::Event event = collector_.release(note);
    if (screen_ != Screen::Drill || !collector_.held().empty())
        return;
    if (answered_)
        nextTarget();
    else if (event == AnswerCollector::Event::AttemptEnded && attempt_wrong_)
        attemptEnded();
}

void PracticeMode::evaluate() {
    const AnswerCheck check = check_answer(*target_, collector_.attempt());
    if (check.right) {
        answeredRight();
        return;
    }
    // The attempt only grows: once wrong it stays wrong, unless a lower note mends the bass.
    attempt_wrong_ = check.wrong;
    if (check.wrong)
        mistake_ = describe_mistake(check);
}

void PracticeMode::attemptEnded() {
    ++misses_;
    hint_ = true;
    attempt_wrong_ = false;
    std::cout << "[Cwiczenia] Blad: " << symbol_ << " " << mistake_ << std::endl;
}

void PracticeMode::answeredRight() {
    const std::int64_t now = clock_();
    answered_ = true;
    attempt_wrong_ = false;
    answer_seconds_ = static_cast<double>(std::max<std::int64_t>(now - shown_ms_, 0)) / 1000.0;
    mistake_.clear();
    const bool clean = misses_ == 0;
    const ItemSchedule schedule = scheduler_.answered(*target_, clean, answer_seconds_, now);
    AttemptRecord row;
    row.at = utc_iso8601(now);
    row.item = practice_item_id(*target_);
    row.target = symbol_;
    row.correct = clean;
    row.seconds = answer_seconds_;
    row.misses = misses_;
    db_->recordAnswer(row, schedule, now);
    ++counts_.answers;
    counts_.correct += clean ? 1 : 0;
    counts_.streak = clean ? counts_.streak + 1 : 0;
    std::cout << "[Cwiczenia] DOBRZE: " << symbol_ << " " << one_decimal(answer_seconds_) << " s"
              << std::endl;
}

void PracticeMode::tick() {
    if (active_ && screen_ == Screen::Drill && target_ && !answered_ && !hint_ &&
        clock_() - shown_ms_ >= HINT_AFTER_MS)
        hint_ = true;
}

std::set<int> PracticeMode::hintNotes(int keyboard_base_note) const {
    if (!active_ || screen_ != Screen::Drill || !target_ || answered_ || !hint_)
        return {};
    return practice_hint_notes(*target_, keyboard_base_note);
}

// ---------------------------------------------------------------------------------------------
// Keys, screens and settings

bool PracticeMode::handleKey(Key key) {
    if (!active_)
        return false;
    if (key == Key::Tab) {
        switch (screen_) {
        case Screen::Drill:
            showScreen(Screen::Settings);
            break;
        case Screen::Settings:
            showScreen(Screen::Statistics);
            break;
        case Screen::Statistics:
            showScreen(Screen::Drill);
            break;
        }
        return true;
    }
    if (screen_ == Screen::Settings && (key == Key::Up || key == Key::Down || key == Key::Left ||
                                        key == Key::Right || key == Key::Return)) {
        settingsKey(key);
        return true;
    }
    return false;
}

void PracticeMode::showScreen(Screen screen) {
    // Notes already down when the screen changes belong to no answer.
    collector_.start(collector_.held());
    attempt_wrong_ = false;
    screen_ = screen;
    if (screen == Screen::Statistics)
        stats_ = compute_practice_statistics(db_->attempts(), clock_());
    if (screen == Screen::Drill) {
        if (answered_ || !target_ || !in_pool(scheduler_.pool(), *target_)) {
            nextTarget();
        } else {
            // Time spent on the other screens is not answer time.
            shown_ms_ = clock_();
            mistake_.clear();
        }
    }
}

void PracticeMode::settingsKey(Key key) {
    const int step = key == Key::Left ? -1 : 1;
    if (key == Key::Up || key == Key::Down) {
        settings_line_ = wrap(settings_line_ + (key == Key::Up ? -1 : 1), SETTINGS_LINES);
        return;
    }
    switch (settings_line_) {
    case 0: {
        if (key != Key::Return) {
            type_cursor_ = wrap(type_cursor_ + step, PRACTICE_CHORD_TYPES.size());
            return;
        }
        const std::string suffix = PRACTICE_CHORD_TYPES[type_cursor_].suffix;
        std::vector<std::string> types;
        bool had = false;
        for (const PracticeChordType& type : PRACTICE_CHORD_TYPES) {
            const bool chosen = std::find(settings_.types.begin(), settings_.types.end(),
                                          type.suffix) != settings_.types.end();
            if (type.suffix == suffix)
                had = chosen;
            if (chosen != (type.suffix == suffix))
                types.emplace_back(type.suffix);
        }
        // At least one type stays chosen.
        if (had && types.empty())
            return;
        settings_.types = types;
        break;
    }
    case 1: {
        const std::vector<std::string> choices = root_choices();
        const auto at = std::find(choices.begin(), choices.end(), settings_.roots);
        const int index = at == choices.end() ? 0 : static_cast<int>(at - choices.begin());
        settings_.roots = choices[wrap(index + step, static_cast<int>(choices.size()))];
        break;
    }
    default:
        settings_.inversions = !settings_.inversions;
        break;
    }
    applySettings();
}

void PracticeMode::applySettings() {
    save_practice_settings(settings_path_, settings_);
    scheduler_.setPool(practice_pool(settings_));
}

// ---------------------------------------------------------------------------------------------
// Drawing

DrawList PracticeMode::render([[maybe_unused]] int keyboard_base_note) const {
    DrawList list;
    if (!active_)
        return list;
    switch (screen_) {
    case Screen::Drill:
        renderDrill(list);
        break;
    case Screen::Settings:
        renderSettings(list);
        break;
    case Screen::Statistics:
        renderStatistics(list);
        break;
    }
    return list;
}

void PracticeMode::renderDrill(DrawList& list) const {
    if (target_)
        draw_text(list, GOLD, LEFT, 48, "ZAGRAJ: " + symbol_);
    else
        draw_text(list, GOLD, LEFT, 48, "Brak akordów do ćwiczenia (Tab: ustawienia)");
    const std::set<int>& notes = collector_.attempt().empty() || collector_.ignoring()
                                     ? collector_.held()
                                     : collector_.attempt();
    if (!notes.empty())
        draw_text(list, SECONDARY, LEFT, 80, "Grasz: " + name_with_practice_types(notes));
    if (answered_)
        draw_text(list, GREEN, LEFT, 112, "DOBRZE! " + one_decimal(answer_seconds_) + " s");
    else if (!mistake_.empty())
        draw_text(list, RED, LEFT, 112, mistake_);
    if (hint_ && !answered_)
        draw_text(list, SECONDARY, LEFT, 148, "Podpowiedź: klawisze akordu są podświetlone",
                  DrawFont::Small);
    draw_text(list, SECONDARY, LEFT, 172,
              "Odpowiedzi: " + std::to_string(counts_.answers) + "  Dobrze: " +
                  std::to_string(counts_.correct) + "  Seria: " + std::to_string(counts_.streak),
              DrawFont::Small);
    draw_text(list, DIM, LEFT, 196,
              "Akord można budować: trzymaj bas i dogrywaj resztę; wszystko puszczone = nowa "
              "próba.  Tab: ustawienia",
              DrawFont::Small);
}

void PracticeMode::renderSettings(DrawList& list) const {
    draw_text(list, SECONDARY, LEFT, 48,
              "USTAWIENIA ĆWICZEŃ   Góra/Dół: wybór  Lewo/Prawo: zmiana  Enter: przełącz  "
              "Tab: statystyki",
              DrawFont::Small);
    const PracticeChordType& type = PRACTICE_CHORD_TYPES[type_cursor_];
    const bool chosen = std::find(settings_.types.begin(), settings_.types.end(), type.suffix) !=
                        settings_.types.end();
    const std::string lines[SETTINGS_LINES] = {
        std::string("Typ akordu: < ") + type.id + " >  " + (chosen ? "ćwiczony" : "pominięty"),
        "Podstawy: < " + settings_.roots + " >",
        std::string("Przewroty: ") + (settings_.inversions ? "tak" : "nie"),
    };
    for (int i = 0; i < SETTINGS_LINES; ++i)
        draw_text(list, i == settings_line_ ? GREEN : WHITE, LEFT, 72 + 32.0f * i, lines[i]);
    std::string types = "Ćwiczone typy:";
    for (const std::string& suffix : settings_.types)
        if (const int t = practice_type_index(suffix); t >= 0)
            types += std::string(" ") + PRACTICE_CHORD_TYPES[t].id;
    draw_text(list, SECONDARY, LEFT, 172, types, DrawFont::Small);
    draw_text(list, SECONDARY, LEFT, 196,
              "Akordów w zestawie: " + std::to_string(scheduler_.pool().size()), DrawFont::Small);
}

void PracticeMode::renderStatistics(DrawList& list) const {
    draw_text(list, SECONDARY, LEFT, 48,
              "STATYSTYKI (" + std::to_string(stats_.answers) + " odpowiedzi)  Tab: ćwiczenia",
              DrawFont::Small);
    // Left: per type, three to a line, then the weakest items.
    float y = 70;
    std::string line;
    int on_line = 0;
    int lines = 0;
    for (const GroupStats& type : stats_.types) {
        if (lines == 4)
            break;
        line += type.name + " " + percent(type.accuracy) + " " + one_decimal(type.median_seconds) +
                "s   ";
        if (++on_line == 3) {
            draw_text(list, WHITE, LEFT, y, line, DrawFont::Small);
            y += 20;
            line.clear();
            on_line = 0;
            ++lines;
        }
    }
    if (!line.empty() && lines < 4) {
        draw_text(list, WHITE, LEFT, y, line, DrawFont::Small);
        y += 20;
    }
    if (stats_.types.empty())
        draw_text(list, WHITE, LEFT, y, "Brak odpowiedzi", DrawFont::Small);
    // The weakest items, three on the first line and two on the second.
    if (!stats_.weakest.empty())
        draw_text(list, RED, LEFT, 156, "Najsłabsze:", DrawFont::Small);
    std::string weakest[2];
    for (std::size_t i = 0; i < stats_.weakest.size(); ++i) {
        const GroupStats& item = stats_.weakest[i];
        weakest[i < 3 ? 0 : 1] += item.name + " " + percent(item.accuracy) + " " +
                                  one_decimal(item.median_seconds) + "s   ";
    }
    for (int i = 0; i < 2; ++i)
        if (!weakest[i].empty())
            draw_text(list, SECONDARY, LEFT, 176 + 20.0f * i, weakest[i], DrawFont::Small);

    // Right: the last 30 days, accuracy as bars and the median time as a line.
    constexpr float X0 = 650, X1 = 1140, TOP = 70, BOTTOM = 205;
    const float slot = (X1 - X0) / STATISTICS_DAYS;
    double slowest = 0;
    for (const DayStats& day : stats_.days)
        slowest = std::max(slowest, day.median_seconds);
    draw_text(list, SECONDARY, 600, 48,
              "30 dni: trafność (słupki), mediana czasu (linia, do " + one_decimal(slowest) + " s)",
              DrawFont::Small);
    draw_line(list, AXIS, X0, TOP, X0, BOTTOM);
    draw_line(list, AXIS, X0, BOTTOM, X1, BOTTOM);
    draw_line(list, AXIS, X0 - 4, TOP, X0, TOP);
    draw_text(list, DIM, 600, TOP - 8, "100%", DrawFont::Small);
    draw_text(list, DIM, 626, BOTTOM - 16, "0", DrawFont::Small);
    std::optional<std::pair<float, float>> previous;
    for (std::size_t i = 0; i < stats_.days.size(); ++i) {
        const DayStats& day = stats_.days[i];
        if (day.attempts == 0)
            continue;
        const float x = X0 + slot * static_cast<float>(i);
        const float height = static_cast<float>(day.accuracy) * (BOTTOM - TOP);
        draw_fill_rect(list, GREEN, x + 2, BOTTOM - height, slot - 4, height);
        const float point_y =
            BOTTOM -
            static_cast<float>(slowest > 0 ? day.median_seconds / slowest : 0) * (BOTTOM - TOP);
        const std::pair<float, float> point{x + slot / 2, point_y};
        if (previous)
            draw_line(list, GOLD, previous->first, previous->second, point.first, point.second);
        else
            draw_fill_rect(list, GOLD, point.first - 1, point.second - 1, 3, 3);
        previous = point;
    }
}
