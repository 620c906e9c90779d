// The practice mode's state machine and screens.
#include "practice/practice_mode.hpp"

#include "app/palette.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace {

constexpr DrawColor GOLD = PALETTE_GOLD;
constexpr DrawColor GREEN = PALETTE_GREEN;
constexpr DrawColor RED{231, 76, 60, 255};
constexpr DrawColor WHITE = PALETTE_WHITE;
constexpr DrawColor SECONDARY = PALETTE_GREY;
constexpr DrawColor DIM{130, 130, 130, 255};
constexpr DrawColor AXIS{100, 100, 100, 255};

constexpr float LEFT = 20;
// The chord drill's three lines on the left, the drill, key, progressions, cycle and note names
// on the right.
constexpr int SETTINGS_LINES = 8;
constexpr int LEFT_SETTINGS_LINES = 3;
constexpr float RIGHT = 600;
// The history hands over its start state at once; only a disk that does not answer makes the
// drill start without it (it is merged in when it comes).
constexpr int HISTORY_START_WAIT_MS = 250;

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
    db_ = std::make_unique<ProgressStore>(db_path_, clock_());
    db_->waitForStart(HISTORY_START_WAIT_MS);
    std::map<std::string, ItemSchedule> schedules;
    db_->takeStart(schedules);
    scheduler_.setSchedules(std::move(schedules));
}

bool PracticeMode::progressionDrill() const {
    return settings_.drill == PROGRESSION_DRILL;
}

std::string PracticeMode::kind() const {
    return progressionDrill() ? "progresja" : "akord";
}

NoteSpelling PracticeMode::spelling() const {
    if (progressionDrill())
        return {key_, practice_naming(settings_)};
    return {parse_key(settings_.roots), practice_naming(settings_)};
}

MusicalKey PracticeMode::degreeKey() const {
    if (progressionDrill())
        return key_;
    return parse_key(settings_.roots).value_or(practice_key(settings_));
}

const Progression* PracticeMode::progression() const {
    if (!active_ || !progressionDrill() || progressions_.empty())
        return nullptr;
    return progressions_[progression_index_];
}

std::optional<MusicalKey> PracticeMode::progressionKey() const {
    if (!progression())
        return std::nullopt;
    return key_;
}

void PracticeMode::enter(const std::set<int>& held_notes) {
    open();
    scheduler_.setPool(practice_pool(settings_));
    active_ = true;
    screen_ = Screen::Drill;
    collector_.start(held_notes);
    target_.reset();
    startDrill();
}

void PracticeMode::startDrill() {
    settings_changed_ = false;
    counts_ = db_->counts(kind());
    right_line_.clear();
    if (!progressionDrill()) {
        nextTarget();
        return;
    }
    progressions_ = practice_progressions(settings_);
    progression_index_ = 0;
    key_ = practice_key(settings_);
    keys_done_ = 0;
    beginProgression(clock_());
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
    if (progressionDrill()) {
        // A progression done: the next one, or with the cycle the next key round the circle of
        // fifths, the next progression after all twelve.
        if (settings_.cycle) {
            key_ = transpose_key(key_, 7);
            if (++keys_done_ % 12 == 0)
                ++progression_index_;
        } else {
            ++progression_index_;
        }
        progression_index_ %= progressions_.size();
        beginProgression(clock_());
        return;
    }
    const std::string previous = target_ ? practice_item_id(*target_) : std::string();
    const std::int64_t now = clock_();
    target_ = scheduler_.next(now, previous);
    symbol_ = target_ ? practice_symbol(*target_, spelling()) : std::string();
    target_line_ = target_ ? "ZAGRAJ: " + symbol_ : std::string();
    shown_ms_ = now;
    misses_ = 0;
    answered_ = false;
    attempt_wrong_ = false;
    hint_ = false;
    mistake_.clear();
    if (target_)
        std::cout << "[Cwiczenia] " << target_line_ << std::endl;
}

void PracticeMode::beginProgression(std::int64_t since) {
    chords_ = realize_progression(*progressions_[progression_index_], key_, DiatonicSize::Triad,
                                  practice_naming(settings_));
    step_ = 0;
    right_line_.clear();
    showProgressionChord(since);
}

void PracticeMode::showProgressionChord(std::int64_t since) {
    const DiatonicChord& chord = chords_[step_];
    target_ = PracticeItem{chord.root_pc, practice_type_index(chord.suffix), 0};
    symbol_ = chord.symbol;
    target_line_ = progression_target_line(chord, key_);
    shown_ms_ = since;
    misses_ = 0;
    answered_ = false;
    attempt_wrong_ = false;
    hint_ = false;
    mistake_.clear();
    std::cout << "[Cwiczenia] " << target_line_ << std::endl;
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
        mistake_ = describe_mistake(check, *target_, spelling());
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
    AttemptRecord row;
    row.at = utc_iso8601(now);
    row.kind = kind();
    row.target = symbol_;
    row.correct = clean;
    row.seconds = answer_seconds_;
    row.misses = misses_;
    if (progressionDrill()) {
        row.item =
            std::string(progressions_[progression_index_]->name) + ":" + std::to_string(step_ + 1);
        row.numeral = chords_[step_].numeral;
        row.key_name = key_name(key_);
        db_->recordAnswer(row, std::nullopt);
    } else {
        row.item = practice_item_id(*target_);
        db_->recordAnswer(row, scheduler_.answered(*target_, clean, answer_seconds_, now));
    }
    ++counts_.answers;
    counts_.correct += clean ? 1 : 0;
    counts_.streak = clean ? counts_.streak + 1 : 0;
    std::cout << "[Cwiczenia] DOBRZE: " << symbol_ << " " << one_decimal(answer_seconds_) << " s"
              << std::endl;
    if (progressionDrill() && step_ + 1 < chords_.size()) {
        // The next chord at once, timed from this answer; the keys still down belong to no
        // answer.
        right_line_ = "DOBRZE! " + symbol_ + " " + one_decimal(answer_seconds_) + " s";
        ++step_;
        collector_.start(collector_.held());
        showProgressionChord(now);
    }
}

void PracticeMode::tick() {
    if (db_ && db_->startWaiting()) {
        std::map<std::string, ItemSchedule> schedules = scheduler_.schedules();
        db_->takeStart(schedules);
        scheduler_.setSchedules(std::move(schedules));
        counts_ = db_->counts(kind());
    }
    if (db_ && screen_ == Screen::Statistics && !stats_ready_)
        stats_ready_ = db_->takeStatistics(stats_, progression_stats_);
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
    if (screen == Screen::Statistics) {
        stats_ready_ = false;
        db_->requestStatistics(kind(), clock_());
    }
    if (screen == Screen::Drill) {
        if (settings_changed_) {
            startDrill();
        } else if (answered_ || !target_ ||
                   (!progressionDrill() && !in_pool(scheduler_.pool(), *target_))) {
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
    const auto cycle_choice = [step](const std::vector<std::string>& choices,
                                     const std::string& current) {
        const auto at = std::find(choices.begin(), choices.end(), current);
        const int index = at == choices.end() ? 0 : static_cast<int>(at - choices.begin());
        return choices[wrap(index + step, static_cast<int>(choices.size()))];
    };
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
    case 1:
        settings_.roots = cycle_choice(root_choices(), settings_.roots);
        break;
    case 2:
        settings_.inversions = !settings_.inversions;
        break;
    case 3:
        settings_.drill = cycle_choice({CHORD_DRILL, PROGRESSION_DRILL}, settings_.drill);
        break;
    case 4:
        settings_.key = cycle_choice(PRACTICE_LEARNER_KEYS, settings_.key);
        break;
    case 5: {
        if (key != Key::Return) {
            progression_cursor_ = wrap(progression_cursor_ + step, PROGRESSIONS.size());
            return;
        }
        // An empty list means every progression; at least one stays chosen.
        const std::string_view name = PROGRESSIONS[progression_cursor_].name;
        const std::vector<std::string>& old = settings_.progressions;
        std::vector<std::string> chosen;
        for (const Progression& progression : PROGRESSIONS) {
            const bool was =
                old.empty() || std::find(old.begin(), old.end(), progression.name) != old.end();
            if (was != (progression.name == name))
                chosen.emplace_back(progression.name);
        }
        if (chosen.empty())
            return;
        if (chosen.size() == PROGRESSIONS.size())
            chosen.clear();
        settings_.progressions = chosen;
        break;
    }
    case 6:
        settings_.cycle = !settings_.cycle;
        break;
    default:
        settings_.note_names =
            cycle_choice({INTERNATIONAL_NAMES, POLISH_NAMES}, settings_.note_names);
        break;
    }
    applySettings();
}

void PracticeMode::applySettings() {
    save_practice_settings(settings_path_, settings_);
    scheduler_.setPool(practice_pool(settings_));
    settings_changed_ = true;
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

std::string PracticeMode::playedName(const std::set<int>& notes) const {
    const MusicalKey key = degreeKey();
    if (const auto degree = degree_of_notes(key, notes, practice_naming(settings_)))
        return degree->symbol + "  (" + degree->numeral + " w " + key_name(key) + ")";
    return name_with_practice_types(notes, spelling());
}

void PracticeMode::renderDrill(DrawList& list) const {
    if (target_)
        draw_text(list, GOLD, LEFT, 48, target_line_);
    else
        draw_text(list, GOLD, LEFT, 48, "Brak akordów do ćwiczenia (Tab: ustawienia)");
    const std::set<int>& notes = collector_.attempt().empty() || collector_.ignoring()
                                     ? collector_.held()
                                     : collector_.attempt();
    if (!notes.empty())
        draw_text(list, SECONDARY, LEFT, 80, "Grasz: " + playedName(notes));
    if (answered_)
        draw_text(list, GREEN, LEFT, 112, "DOBRZE! " + one_decimal(answer_seconds_) + " s");
    else if (!mistake_.empty())
        draw_text(list, RED, LEFT, 112, mistake_);
    else if (!right_line_.empty())
        draw_text(list, GREEN, LEFT, 112, right_line_);
    std::string note;
    if (progressionDrill() && !chords_.empty()) {
        // The whole progression, the chord to play in brackets.
        note = std::string(progressions_[progression_index_]->name) + ", " + key_name(key_) + ":";
        for (std::size_t i = 0; i < chords_.size(); ++i) {
            const bool current = i == step_ && !answered_;
            note.append(current ? "  [" : "  ").append(chords_[i].symbol);
            if (current)
                note.append("]");
        }
        if (settings_.cycle)
            note += "   (cykl kwintowy)";
        note += "   ";
    }
    if (hint_ && !answered_)
        note += "Podpowiedź: klawisze akordu są podświetlone";
    if (!note.empty())
        draw_text(list, SECONDARY, LEFT, 148, note, DrawFont::Small);
    draw_text(list, SECONDARY, LEFT, 172,
              "Odpowiedzi: " + std::to_string(counts_.answers) + "  Dobrze: " +
                  std::to_string(counts_.correct) + "  Seria: " + std::to_string(counts_.streak),
              DrawFont::Small);
    if (const std::string history = db_->notice(); !history.empty())
        draw_text(list, RED, RIGHT, 172, history, DrawFont::Small);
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
    const Progression& progression = PROGRESSIONS[progression_cursor_];
    const std::vector<std::string>& progressions = settings_.progressions;
    const bool drilled = progressions.empty() || std::find(progressions.begin(), progressions.end(),
                                                           progression.name) != progressions.end();
    const std::string lines[SETTINGS_LINES] = {
        std::string("Typ akordu: < ") + type.id + " >  " + (chosen ? "ćwiczony" : "pominięty"),
        "Podstawy: < " + settings_.roots + " >",
        std::string("Przewroty: ") + (settings_.inversions ? "tak" : "nie"),
        "Ćwiczenie: < " + settings_.drill + " >",
        "Tonacja: < " + settings_.key + " >",
        "Progresja: < " + std::string(progression.name) + " >  " + (drilled ? "tak" : "nie"),
        std::string("Cykl kwintowy: ") + (settings_.cycle ? "tak" : "nie"),
        std::string("Nazwy nut: < ") +
            (settings_.note_names == POLISH_NAMES ? "polskie" : "międzynarodowe") + " >",
    };
    for (int i = 0; i < SETTINGS_LINES; ++i) {
        const bool left = i < LEFT_SETTINGS_LINES;
        const float y = left ? 72 + 32.0f * i : 72 + 27.0f * (i - LEFT_SETTINGS_LINES);
        draw_text(list, i == settings_line_ ? GREEN : WHITE, left ? LEFT : RIGHT, y, lines[i]);
    }
    std::string types = "Ćwiczone typy:";
    for (const std::string& suffix : settings_.types)
        if (const int t = practice_type_index(suffix); t >= 0)
            types += std::string(" ") + PRACTICE_CHORD_TYPES[t].id;
    draw_text(list, SECONDARY, LEFT, 172, types, DrawFont::Small);
    draw_text(list, SECONDARY, LEFT, 196,
              "Akordów w zestawie: " + std::to_string(scheduler_.pool().size()), DrawFont::Small);
}

void PracticeMode::renderStatistics(DrawList& list) const {
    if (!stats_ready_) {
        draw_text(list, SECONDARY, LEFT, 48, "Wczytywanie statystyk...  Tab: ćwiczenia",
                  DrawFont::Small);
        return;
    }
    if (progressionDrill()) {
        draw_text(list, SECONDARY, LEFT, 48,
                  "STATYSTYKI PROGRESJI (" + std::to_string(progression_stats_.answers) +
                      " odpowiedzi)  Tab: ćwiczenia",
                  DrawFont::Small);
        // Per progression: its median change, accuracy, and its two slowest keys.
        float y = 72;
        for (const ProgressionStats& progression : progression_stats_.progressions) {
            const GroupStats& all = progression.overall;
            // A median of 0: no change timed yet, only first chords.
            const auto change = [](double seconds) {
                return seconds > 0 ? one_decimal(seconds) + " s" : std::string("-");
            };
            std::string line =
                all.name + ": " + change(all.median_seconds) + ", " + percent(all.accuracy);
            for (std::size_t k = 0; k < progression.keys.size() && k < 2; ++k)
                line += (k == 0 ? "  najwolniej: " : ", ") + progression.keys[k].name + " " +
                        change(progression.keys[k].median_seconds);
            draw_text(list, WHITE, LEFT, y, line, DrawFont::Small);
            y += 22;
        }
        if (progression_stats_.progressions.empty())
            draw_text(list, WHITE, LEFT, y, "Brak odpowiedzi", DrawFont::Small);
        renderChart(list, progression_stats_.days, "mediana zmian");
        return;
    }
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

    renderChart(list, stats_.days, "mediana czasu");
}

void PracticeMode::renderChart(DrawList& list, const std::vector<DayStats>& days,
                               const std::string& what) const {
    // Right: the last 30 days, accuracy as bars and the median time as a line.
    constexpr float X0 = 650, X1 = 1140, TOP = 70, BOTTOM = 205;
    const float slot = (X1 - X0) / STATISTICS_DAYS;
    double slowest = 0;
    for (const DayStats& day : days)
        slowest = std::max(slowest, day.median_seconds);
    draw_text(list, SECONDARY, 600, 48,
              "Trafność (słupki), " + what + " (linia, do " + one_decimal(slowest) + " s)",
              DrawFont::Small);
    draw_text(list, DIM, X0 + 4, BOTTOM + 1, "ostatnie 30 dni", DrawFont::Small);
    draw_line(list, AXIS, X0, TOP, X0, BOTTOM);
    draw_line(list, AXIS, X0, BOTTOM, X1, BOTTOM);
    draw_line(list, AXIS, X0 - 4, TOP, X0, TOP);
    draw_text(list, DIM, 600, TOP - 8, "100%", DrawFont::Small);
    draw_text(list, DIM, 626, BOTTOM - 16, "0", DrawFont::Small);
    std::optional<std::pair<float, float>> previous;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const DayStats& day = days[i];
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
