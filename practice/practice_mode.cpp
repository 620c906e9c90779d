// The practice mode's state machine and screens.
#include "practice/practice_mode.hpp"

#include "audio/click.hpp"
#include "theory/theory.hpp"
#include "theory/voice_leading.hpp"
#include "ui/palette.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <span>

namespace {

constexpr DrawColor GOLD = PALETTE_GOLD;
constexpr DrawColor WHITE = PALETTE_WHITE;
constexpr DrawColor SECONDARY = PALETTE_GREY;
constexpr DrawColor DIM{130, 130, 130, 255};
constexpr DrawColor AXIS{100, 100, 100, 255};

constexpr float LEFT = 20;
// Types, roots, inversions, drill, key, progressions, cycle, note names, voice leading, tempo,
// the ways of asking and the fresh start; each drill shows the ones that matter to it, half on
// the left and half on the right.
constexpr int SETTINGS_LINES = 12;
constexpr int VOICE_LEADING_LINE = 8;
constexpr int TEMPO_LINE = 9;
constexpr int ASK_LINE = 10;
constexpr int RESET_LINE = 11;
constexpr std::array<int, 7> CHORD_DRILL_LINES = {0, 1, 2, 3, 7, ASK_LINE, RESET_LINE};
constexpr std::array<int, 8> PROGRESSION_DRILL_LINES = {
    3, 4, 5, 6, 7, VOICE_LEADING_LINE, TEMPO_LINE, RESET_LINE};
// The tempos Left and Right step through; 0 is none.
constexpr std::array<int, 15> TEMPO_CHOICES = {0,   40,  50,  60,  70,  80,  90, 100,
                                               110, 120, 140, 160, 180, 200, 240};

std::span<const int> drill_lines(bool progression) {
    if (progression)
        return PROGRESSION_DRILL_LINES;
    return CHORD_DRILL_LINES;
}
constexpr float RIGHT = 600;
// The last change's figures, right of the longest target line.
constexpr float CHANGE_TEXT_LEFT = 480;
// The last answer's verdict stays readable at least this long beside what follows.
constexpr std::int64_t RESULT_SHOWN_MS = 1500;
// How long the target sounds when the learner asks to hear it.
constexpr std::int64_t HEAR_TARGET_MS = 1500;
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
    std::vector<std::string> problems;
    settings_ = load_practice_settings(settings_path_, &problems);
    settings_problems_.clear();
    for (const std::string& problem : problems)
        settings_problems_ +=
            (settings_problems_.empty() ? "practice.json, pominięto: " : "; ") + problem;
    openHistory(clock_());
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
    startSession();
    startDrill();
}

void PracticeMode::startSession() {
    session_ = {};
    summary_.clear();
    result_.clear();
    previous_result_.clear();
}

void PracticeMode::startDrill() {
    settings_changed_ = false;
    counts_ = db_->counts(kind());
    if (!progressionDrill()) {
        nextTarget();
        return;
    }
    progressions_ = practice_progressions(settings_);
    progression_index_ = 0;
    key_ = practice_key(settings_);
    keys_done_ = 0;
    previous_chord_.clear();
    change_text_.clear();
    startTempo();
    beginProgression(clock_());
}

void PracticeMode::startTempo() {
    grid_ = {};
    grid_from_audio_ = false;
    previous_bar_ = COUNT_IN_BARS - 1;
    if (!progressionDrill() || settings_.tempo <= 0) {
        stopTempo();
        return;
    }
    grid_ = {settings_.tempo, clock_()};
    if (metronome_)
        metronome_->start(settings_.tempo);
}

void PracticeMode::stopTempo() {
    grid_ = {};
    if (metronome_)
        metronome_->stop();
}

void PracticeMode::leave() {
    stopHearing();
    stopTempo();
    confirm_reset_ = false;
    active_ = false;
    target_.reset();
    symbol_.clear();
    answered_ = false;
    settling_ = false;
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
    repeat_ = target_ && scheduler_.repeating();
    symbol_ = target_ ? practice_symbol(*target_, spelling()) : std::string();
    target_line_ = target_ ? "ZAGRAJ: " + symbol_ : std::string();
    shown_ms_ = now;
    misses_ = 0;
    answered_ = false;
    settling_ = false;
    hint_ = false;
    mistake_.clear();
    if (target_)
        std::cout << "[Cwiczenia] " << target_line_ << std::endl;
    // A target asked by ear sounds as it is shown; Space plays it again.
    if (target_ && target_->ask == ASK_EAR)
        hearTarget(keyboard_base_note_);
}

void PracticeMode::beginProgression(std::int64_t since) {
    chords_ = realize_progression(*progressions_[progression_index_], key_, DiatonicSize::Triad,
                                  practice_naming(settings_));
    step_ = 0;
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
    settling_ = false;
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
    // Judged once no further note has come for SETTLE_MS (tick), or when every key is up.
    last_note_ms_ = clock_();
    settling_ = true;
}

void PracticeMode::noteOff(int note) {
    if (!active_)
        return;
    const AnswerCollector::Event event = collector_.release(note);
    if (screen_ != Screen::Drill || !collector_.held().empty())
        return;
    if (event == AnswerCollector::Event::AttemptEnded && target_ && !answered_) {
        // The attempt is closed: no later note can join it, so it is judged now.
        if (!settling_ || !evaluate()) {
            attemptEnded();
            return;
        }
    }
    if (answered_)
        nextTarget();
}

AnswerCheck PracticeMode::judge() const {
    AnswerCheck check = check_answer(*target_, collector_.attempt());
    if (progressionDrill() && settings_.voice_leading && check.wrong_bass &&
        check.missing.empty() && check.extra.empty()) {
        // The learner chooses the voicing: the bass may be any of the chord's notes.
        check.wrong_bass = false;
        check.right = true;
        check.wrong = false;
    }
    return check;
}

bool PracticeMode::evaluate() {
    settling_ = false;
    const AnswerCheck check = judge();
    if (check.right) {
        answeredRight();
        return true;
    }
    // Shown while the keys are held; counted as a miss when they are all up.
    if (check.wrong) {
        mistake_ = describe_mistake(check, *target_, spelling());
        screen_mistake_ = describe_mistake(check, *target_, spelling(), MistakeText::Screen);
    }
    return false;
}

void PracticeMode::attemptEnded() {
    settling_ = false;
    if (collector_.attempt().empty())
        return;
    // Too few notes is a miss too: the learner let go, so this was the answer.
    const AnswerCheck check = judge();
    mistake_ = describe_mistake(check, *target_, spelling());
    ++misses_;
    hint_ = true;
    std::cout << "[Cwiczenia] Blad: " << symbol_ << " " << mistake_ << std::endl;
    mistake_.clear();
    // A target asked in notes or by ear keeps its symbol until it is answered.
    setResult("Błąd: " + (symbolHidden() ? std::string() : symbol_ + "   ") +
                  describe_mistake(check, *target_, spelling(), MistakeText::Screen),
              false);
}

void PracticeMode::setResult(std::string text, bool right) {
    const std::int64_t now = clock_();
    if (!result_.empty() && now - result_ms_ < RESULT_SHOWN_MS) {
        previous_result_ = result_;
        previous_right_ = result_right_;
    } else {
        previous_result_.clear();
    }
    result_ = std::move(text);
    result_right_ = right;
    result_ms_ = now;
    summary_.clear();
    settings_problems_.clear();
}

void PracticeMode::answeredRight() {
    // Timed to the note that completed the chord, not to the end of the settling time.
    const std::int64_t now = last_note_ms_;
    answered_ = true;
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
    std::vector<std::string> console_lines;
    change_text_.clear();
    if (progressionDrill()) {
        row.item =
            std::string(progressions_[progression_index_]->name) + ":" + std::to_string(step_ + 1);
        row.numeral = chords_[step_].numeral;
        row.key_name = key_name(key_);
        const std::set<int>& played = collector_.attempt();
        if (settings_.voice_leading && !previous_chord_.empty()) {
            const auto distance = voice_leading_distance(previous_chord_, played);
            const auto least = least_voice_leading(previous_chord_, played);
            if (distance && least) {
                row.voice_distance = *distance;
                row.voice_least = *least;
                console_lines.push_back(voice_leading_console_line(*distance, *least));
                change_text_ = voice_leading_screen_text(*distance, *least);
            }
        }
        previous_chord_ = played;
        if (grid_.bpm > 0) {
            const ChangeTiming timing = place_change(grid_, now, previous_bar_);
            previous_bar_ = timing.bar;
            row.tempo_bpm = grid_.bpm;
            row.offset_ms = timing.offset_ms;
            console_lines.push_back(rhythm_console_line(timing));
            change_text_ += (change_text_.empty() ? "" : "   ") + rhythm_screen_text(timing);
        }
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
    for (const std::string& line : console_lines)
        std::cout << line << std::endl;
    setResult("DOBRZE! " + symbol_ + " " + one_decimal(answer_seconds_) + " s", true);
    countInSession(clean);
    if (progressionDrill() && step_ + 1 < chords_.size()) {
        // The next chord at once, timed from this answer; the keys still down belong to no
        // answer.
        ++step_;
        collector_.start(collector_.held());
        showProgressionChord(now);
    }
}

void PracticeMode::countInSession(bool clean) {
    ++session_.answers;
    session_.right += clean ? 1 : 0;
    session_.answered.push_back({symbol_, answer_seconds_});
    if (session_.answers < std::max(settings_.session_goal, 1))
        return;
    std::vector<double> seconds;
    for (const auto& [symbol, time] : session_.answered)
        seconds.push_back(time);
    std::vector<std::pair<std::string, double>> slowest = session_.answered;
    std::stable_sort(slowest.begin(), slowest.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (slowest.size() > 3)
        slowest.resize(3);
    const int missed = session_.answers - session_.right;
    const std::string median_time = one_decimal(median(seconds));
    std::cout << "[Cwiczenia] Koniec sesji: " << session_.answers << " odpowiedzi, dobrze "
              << session_.right << ", z bledem " << missed << ", mediana " << median_time << " s"
              << std::endl;
    summary_ = "Koniec sesji: " + std::to_string(session_.answers) + " odpowiedzi, dobrze " +
               std::to_string(session_.right) + ", z błędem " + std::to_string(missed) +
               ", mediana " + median_time + " s";
    summary_slowest_ = "Najwolniej:";
    for (std::size_t i = 0; i < slowest.size(); ++i)
        summary_slowest_ +=
            (i == 0 ? " " : ", ") + slowest[i].first + " " + one_decimal(slowest[i].second) + " s";
    summary_slowest_ += "   Graj dalej: następna sesja już trwa";
    ++session_.number;
    session_.answers = 0;
    session_.right = 0;
    session_.answered.clear();
}

void PracticeMode::tick() {
    if (grid_.bpm > 0 && !grid_from_audio_ && metronome_) {
        // The beats as the sound device plays them: beat 0 was the metronome's start frame.
        const double since = metronome_->msSinceStart();
        if (since >= 0) {
            grid_.start_ms = clock_() - static_cast<std::int64_t>(std::llround(since));
            grid_from_audio_ = true;
        }
    }
    if (!heard_notes_.empty() && clock_() >= heard_until_ms_)
        stopHearing();
    if (active_ && screen_ == Screen::Drill && target_ && !answered_ && settling_ &&
        clock_() - last_note_ms_ >= SETTLE_MS)
        evaluate();
    if (db_ && db_->startWaiting()) {
        std::map<std::string, ItemSchedule> schedules = scheduler_.schedules();
        db_->takeStart(schedules);
        scheduler_.setSchedules(std::move(schedules));
        counts_ = db_->counts(kind());
    }
    if (db_ && screen_ == Screen::Statistics && !stats_ready_)
        stats_ready_ = db_->takeStatistics(stats_, progression_stats_);
    // A target asked by ear is not lit by time alone: only a miss shows its keys.
    if (active_ && screen_ == Screen::Drill && target_ && !answered_ && !hint_ &&
        target_->ask != ASK_EAR && clock_() - shown_ms_ >= HINT_AFTER_MS)
        hint_ = true;
}

bool PracticeMode::symbolHidden() const {
    return target_ && !answered_ && !progressionDrill() && target_->ask != ASK_NAME;
}

std::set<int> PracticeMode::unlitNotes() const {
    if (!active_ || !target_ || target_->ask != ASK_EAR || answered_ || hint_)
        return {};
    std::set<int> unlit;
    for (int note : heard_notes_)
        if (!collector_.held().contains(note))
            unlit.insert(note);
    return unlit;
}

std::optional<PracticeMode::StaffTarget> PracticeMode::staffTarget(int keyboard_base_note) const {
    if (!active_ || screen_ != Screen::Drill || !target_ || progressionDrill() ||
        target_->ask != ASK_NOTES)
        return std::nullopt;
    const NoteSpelling notes_spelling = spelling();
    return StaffTarget{practice_hint_notes(*target_, keyboard_base_note),
                       practice_chord_tones(*target_, notes_spelling.key), notes_spelling.key};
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
    const bool confirming = confirm_reset_;
    confirm_reset_ = false;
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
        confirm_reset_ = confirming;
        if (key != Key::Return)
            confirm_reset_ = false;
        settingsKey(key);
        return true;
    }
    return confirming; // the key that cancelled the question does nothing else
}

bool PracticeMode::hearTarget(int keyboard_base_note) {
    if (!active_ || screen_ != Screen::Drill || !target_ || !sound_)
        return false;
    stopHearing();
    keyboard_base_note_ = keyboard_base_note;
    heard_notes_ = practice_hint_notes(*target_, keyboard_base_note);
    sound_(heard_notes_, true);
    heard_until_ms_ = clock_() + HEAR_TARGET_MS;
    return true;
}

void PracticeMode::stopHearing() {
    if (heard_notes_.empty())
        return;
    if (sound_)
        sound_(heard_notes_, false);
    heard_notes_.clear();
}

void PracticeMode::openHistory(std::int64_t now) {
    db_ = std::make_unique<ProgressStore>(db_path_, now);
    db_->waitForStart(HISTORY_START_WAIT_MS);
    std::map<std::string, ItemSchedule> schedules;
    db_->takeStart(schedules);
    scheduler_.setSchedules(std::move(schedules));
}

void PracticeMode::resetProgress() {
    const std::int64_t now = clock_();
    // The store writes what it can and keeps the rest in its journal, which goes aside with the
    // file: the old history's answers never reach the fresh one.
    db_.reset();
    namespace fs = std::filesystem;
    std::error_code missing;
    const bool persistent = fs::exists(fs::symlink_status(db_path_, missing));
    std::string stamp = utc_iso8601(now);
    stamp.erase(
        std::remove_if(stamp.begin(), stamp.end(), [](char c) { return c == '-' || c == ':'; }),
        stamp.end());
    reset_line_.clear();
    if (persistent) {
        std::error_code ec;
        std::string aside = db_path_ + ".historia-" + stamp;
        for (int n = 1; fs::exists(fs::symlink_status(aside, ec)); ++n)
            aside = db_path_ + ".historia-" + stamp + "-" + std::to_string(n);
        fs::rename(db_path_, aside, ec);
        if (ec) {
            std::cout << "[Cwiczenia] Nie udalo sie odlozyc historii " << db_path_ << ": "
                      << ec.message() << std::endl;
            reset_line_ = "Nie udało się odłożyć historii: " + ec.message();
        } else {
            // The log and index go with their file, so the fresh one does not read them.
            for (const char* suffix : {"-wal", "-shm", ".oczekujace"}) {
                std::error_code ignored;
                if (fs::exists(fs::symlink_status(db_path_ + suffix, ignored)))
                    fs::rename(db_path_ + suffix, aside + suffix, ignored);
            }
            std::cout << "[Cwiczenia] Nowy start; poprzednia historia: " << aside << std::endl;
            reset_line_ = "Nowy start. Poprzednia historia: " + aside;
        }
    }
    scheduler_.clear();
    openHistory(now);
    startSession();
    settings_changed_ = true;
}

void PracticeMode::showScreen(Screen screen) {
    // Notes already down when the screen changes belong to no answer.
    collector_.start(collector_.held());
    settling_ = false;
    screen_ = screen;
    // The target heard belongs to the drill screen.
    if (screen != Screen::Drill)
        stopHearing();
    if (screen == Screen::Settings) {
        // On a line the drill chosen shows.
        const std::span<const int> lines = drill_lines(progressionDrill());
        if (std::find(lines.begin(), lines.end(), settings_line_) == lines.end())
            settings_line_ = lines.front();
    }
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
            // A target asked by ear sounds again as it is shown again.
            if (!progressionDrill() && target_->ask == ASK_EAR)
                hearTarget(keyboard_base_note_);
        }
    }
}

void PracticeMode::settingsKey(Key key) {
    const int step = key == Key::Left ? -1 : 1;
    const std::span<const int> lines = drill_lines(progressionDrill());
    const auto at = std::find(lines.begin(), lines.end(), settings_line_);
    const int index = at == lines.end() ? 0 : static_cast<int>(at - lines.begin());
    if (key == Key::Up || key == Key::Down) {
        settings_line_ = lines[static_cast<std::size_t>(
            wrap(index + (key == Key::Up ? -1 : 1), static_cast<int>(lines.size())))];
        return;
    }
    settings_line_ = lines[static_cast<std::size_t>(index)];
    if (settings_line_ == RESET_LINE) {
        // Return asks, a second Return confirms; any other key below cancels.
        if (key != Key::Return)
            return;
        if (!confirm_reset_) {
            confirm_reset_ = true;
            return;
        }
        confirm_reset_ = false;
        resetProgress();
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
    case ASK_LINE: {
        if (key != Key::Return) {
            ask_cursor_ = wrap(ask_cursor_ + step, PRACTICE_ASK_WAYS.size());
            return;
        }
        // Toggled in table order; at least one way stays chosen.
        const std::string name = PRACTICE_ASK_WAYS[ask_cursor_];
        std::vector<std::string> ways;
        for (const char* way : PRACTICE_ASK_WAYS) {
            const bool chosen =
                std::find(settings_.ask.begin(), settings_.ask.end(), way) != settings_.ask.end();
            if (chosen != (way == name))
                ways.emplace_back(way);
        }
        if (ways.empty())
            return;
        settings_.ask = ways;
        break;
    }
    case VOICE_LEADING_LINE:
        settings_.voice_leading = !settings_.voice_leading;
        break;
    case TEMPO_LINE: {
        // From a tempo between two choices, to the next one either way.
        const int count = static_cast<int>(TEMPO_CHOICES.size());
        int at = 0; // the first choice at or above the tempo
        while (at < count && TEMPO_CHOICES[static_cast<std::size_t>(at)] < settings_.tempo)
            ++at;
        const bool between =
            at == count || TEMPO_CHOICES[static_cast<std::size_t>(at)] != settings_.tempo;
        const int next = between ? (step > 0 ? at : at - 1) : at + step;
        settings_.tempo = TEMPO_CHOICES[static_cast<std::size_t>(wrap(next, count))];
        break;
    }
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

DrawList PracticeMode::render(int keyboard_base_note) const {
    DrawList list;
    if (!active_)
        return list;
    switch (screen_) {
    case Screen::Drill:
        renderDrill(list, keyboard_base_note);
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

namespace {

// The statistics' left column ends here, clear of the chart's labels at RIGHT.
constexpr float STATISTICS_LEFT_END = RIGHT - 10;

// Puts the pieces on lines of at most `width` pixels, as many to a line as fit, at most `lines`
// lines; a piece that fits on no line alone is cut to fit.
std::vector<std::string> fill_lines(const std::vector<std::string>& pieces, float width,
                                    std::size_t lines, DrawFont font) {
    constexpr const char* GAP = "   ";
    std::vector<std::string> filled;
    std::string line;
    for (const std::string& piece : pieces) {
        const std::string joined = line.empty() ? piece : line + GAP + piece;
        if (text_width(joined, font) <= width) {
            line = joined;
            continue;
        }
        if (!line.empty()) {
            filled.push_back(line);
            if (filled.size() == lines)
                return filled;
        }
        line = piece;
        while (!line.empty() && text_width(line, font) > width)
            line.pop_back();
    }
    if (!line.empty() && filled.size() < lines)
        filled.push_back(line);
    return filled;
}

// "9.5 s", "-" while nothing is timed.
std::string seconds_text(double seconds) {
    return seconds > 0 ? one_decimal(seconds) + " s" : std::string("-");
}

// Draws a text cut to end before `right` (the text area's edge by default).
void draw_fitted(DrawList& list, DrawColor color, float x, float y, const std::string& text,
                 DrawFont font = DrawFont::Main, float right = 1150) {
    for (const std::string& fitted : fill_lines({text}, right - x, 1, font))
        draw_text(list, color, x, y, fitted, font);
}

} // namespace

std::string PracticeMode::playedName(const std::set<int>& notes) const {
    // A degree only of a key the learner chose: the progression's, or the roots' key.
    if (!progressionDrill() && !parse_key(settings_.roots))
        return name_with_practice_types(notes, spelling());
    const MusicalKey key = degreeKey();
    if (const auto degree = degree_of_notes(key, notes, practice_naming(settings_)))
        return degree->symbol + "  (" + degree->numeral + " w " + key_name(key) + ")";
    return name_with_practice_types(notes, spelling());
}

void PracticeMode::renderDrill(DrawList& list, int keyboard_base_note) const {
    // A target asked in notes leaves the staff's place to it (the caller draws the staff).
    const float right = staffTarget(keyboard_base_note) ? PRACTICE_STAFF_LEFT : 1150;
    if (target_ && symbolHidden())
        draw_text(list, GOLD, LEFT, 48,
                  target_->ask == ASK_NOTES ? "ZAGRAJ: akord z pięciolinii"
                                            : "ZAGRAJ: akord ze słuchu (Spacja: jeszcze raz)");
    else if (target_)
        draw_text(list, GOLD, LEFT, 48, target_line_);
    else
        draw_text(list, GOLD, LEFT, 48, "Brak akordów do ćwiczenia (Tab: ustawienia)");
    if (target_ && repeat_ && !progressionDrill())
        draw_fitted(list, active_palette().wrong, RIGHT, 52,
                    "Powtórka: ten akord był zagrany z błędem", DrawFont::Small, right);
    // The last change's voice leading and timing, until the next change.
    if (progressionDrill() && !change_text_.empty())
        draw_fitted(list, SECONDARY, CHANGE_TEXT_LEFT, 52, change_text_, DrawFont::Small);
    const std::set<int>& notes = collector_.attempt().empty() || collector_.ignoring()
                                     ? collector_.held()
                                     : collector_.attempt();
    if (!notes.empty())
        draw_fitted(list, SECONDARY, LEFT, 80, "Grasz: " + playedName(notes), DrawFont::Main,
                    right);
    // The verdict: the answer just given, the attempt held now, or the last one, which stays
    // until the next; one given less than RESULT_SHOWN_MS before it stays beside it.
    std::string verdict = result_;
    bool good = result_right_;
    bool earlier_shown = !previous_result_.empty() && clock_() - result_ms_ < RESULT_SHOWN_MS;
    std::string earlier = previous_result_;
    bool earlier_right = previous_right_;
    if (answered_) {
        verdict = "DOBRZE! " + one_decimal(answer_seconds_) + " s";
        good = true;
    } else if (!mistake_.empty()) {
        if (!result_.empty() && clock_() - result_ms_ < RESULT_SHOWN_MS) {
            earlier = result_;
            earlier_right = result_right_;
            earlier_shown = true;
        }
        verdict = screen_mistake_;
        good = false;
    }
    const ScreenPalette& palette = active_palette();
    if (!verdict.empty())
        draw_fitted(list, good ? palette.right : palette.wrong, LEFT, 112,
                    std::string(good ? palette.right_mark : palette.wrong_mark) + verdict,
                    DrawFont::Main, right);
    if (!summary_.empty())
        draw_fitted(list, active_palette().right, LEFT, 140, summary_, DrawFont::Small, right);
    else if (earlier_shown)
        draw_fitted(list, earlier_right ? palette.right : palette.wrong, LEFT, 140,
                    std::string(earlier_right ? palette.right_mark : palette.wrong_mark) +
                        "Wcześniej: " + earlier,
                    DrawFont::Small, right);
    std::string note;
    const std::string history = db_ ? db_->notice() : std::string();
    if (!summary_.empty()) {
        note = summary_slowest_;
    } else if (!history.empty()) {
        note = history;
    } else if (!settings_problems_.empty()) {
        note = settings_problems_;
    } else if (!reset_line_.empty()) {
        note = reset_line_;
    } else if (progressionDrill() && !chords_.empty()) {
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
    if (hint_ && !answered_ && summary_.empty())
        note += "Podpowiedź: klawisze akordu są podświetlone";
    if (!note.empty())
        draw_fitted(list,
                    (settings_problems_.empty() && history.empty()) || !summary_.empty()
                        ? SECONDARY
                        : active_palette().wrong,
                    LEFT, 160, note, DrawFont::Small, right);
    draw_text(list, SECONDARY, LEFT, 180,
              "Odpowiedzi: " + std::to_string(counts_.answers) + "  Dobrze: " +
                  std::to_string(counts_.correct) + "  Seria: " + std::to_string(counts_.streak) +
                  "   Sesja: " + std::to_string(session_.answers) + " z " +
                  std::to_string(std::max(settings_.session_goal, 1)),
              DrawFont::Small);
    // Beside the staff the shorter name, moved left to keep the octave readable.
    draw_fitted(list, SECONDARY, right < 1150 ? 680 : 720, 180,
                std::string(right < 1150 ? "Klawiatura: " : "Klawiatura komputera: ") +
                    get_note_name(keyboard_base_note) + "–" +
                    get_note_name(keyboard_base_note + 23),
                DrawFont::Small, right);
    // Beside the staff (whose low ledger lines may reach this line), the shorter help.
    draw_text(list, DIM, LEFT, 201,
              right < 1150 ? "Akord: trzymaj bas i dogrywaj resztę.  Spacja: posłuchaj  "
                             "Tab: ustawienia"
                           : "Akord: trzymaj bas i dogrywaj resztę; wszystko puszczone = nowa "
                             "próba.  Spacja: posłuchaj  Tab: ustawienia",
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
    const std::string lines[10] = {
        std::string("Typ akordu: < ") + type.id + " >  " + (chosen ? "ćwiczony" : "pominięty"),
        "Podstawy: < " + settings_.roots + " >",
        std::string("Przewroty: ") + (settings_.inversions ? "tak" : "nie"),
        "Ćwiczenie: < " + settings_.drill + " >",
        "Tonacja: < " + settings_.key + " >",
        "Progresja: < " + std::string(progression.name) + " >  " + (drilled ? "tak" : "nie"),
        std::string("Cykl kwintowy: ") + (settings_.cycle ? "tak" : "nie"),
        std::string("Nazwy nut: < ") +
            (settings_.note_names == POLISH_NAMES ? "polskie" : "międzynarodowe") + " >",
        std::string("Prowadzenie głosów: ") + (settings_.voice_leading ? "tak" : "nie"),
        "Tempo: < " +
            (settings_.tempo > 0 ? std::to_string(settings_.tempo) + " na minutę" : "bez tempa") +
            " >",
    };
    std::string reset = "Zacznij od nowa (Enter)";
    if (confirm_reset_)
        reset = "Na pewno? Enter: tak, inny klawisz: nie";
    const char* way = PRACTICE_ASK_WAYS[ask_cursor_];
    const bool asked =
        std::find(settings_.ask.begin(), settings_.ask.end(), way) != settings_.ask.end();
    const std::string ask = std::string("Pytanie: < ") + (ask_cursor_ == ASK_EAR ? "słuch" : way) +
                            " >  " + (asked ? "tak" : "nie");
    const std::string texts[SETTINGS_LINES] = {lines[0], lines[1], lines[2], lines[3],
                                               lines[4], lines[5], lines[6], lines[7],
                                               lines[8], lines[9], ask,      reset};
    // Only the lines of the drill chosen, half on the left and half on the right: the chord
    // drill's three 32 apart, the progression drill's four closer.
    const std::span<const int> shown = drill_lines(progressionDrill());
    const std::size_t per_column = shown.size() / 2;
    const float spacing = per_column > 3 ? 28.0f : 32.0f;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool left = i < per_column;
        const float y = 72 + spacing * static_cast<float>(left ? i : i - per_column);
        const int line = shown[i];
        const DrawColor color =
            line == settings_line_ ? (line == RESET_LINE && confirm_reset_ ? active_palette().wrong
                                                                           : active_palette().right)
                                   : WHITE;
        draw_text(list, color, left ? LEFT : RIGHT, y, texts[line]);
    }
    if (progressionDrill()) {
        // Below the four lines: the progressions and the key on one line.
        std::string chosen_names = "Ćwiczone progresje:";
        for (const Progression* p : practice_progressions(settings_))
            chosen_names += std::string(" ") + std::string(p->name);
        chosen_names += ", w tonacji " + key_name(practice_key(settings_)) +
                        (settings_.cycle ? ", potem dookoła koła kwintowego" : "");
        draw_fitted(list, SECONDARY, LEFT, 196, chosen_names, DrawFont::Small, RIGHT - 10);
    } else {
        std::string types = "Ćwiczone typy:";
        for (const std::string& suffix : settings_.types)
            if (const int t = practice_type_index(suffix); t >= 0)
                types += std::string(" ") + PRACTICE_CHORD_TYPES[t].id;
        // Beside the right column's fourth line.
        draw_fitted(list, SECONDARY, LEFT, 172, types, DrawFont::Small, RIGHT - 10);
        draw_text(list, SECONDARY, LEFT, 196,
                  "Akordów w zestawie: " + std::to_string(scheduler_.pool().size()),
                  DrawFont::Small);
    }
    draw_text(list, SECONDARY, RIGHT, 196,
              "Sesja: " + std::to_string(std::max(settings_.session_goal, 1)) +
                  " odpowiedzi (session_goal w practice.json)",
              DrawFont::Small);
}

void PracticeMode::renderStatistics(DrawList& list) const {
    const float width = STATISTICS_LEFT_END - LEFT;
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
        // Per progression: its median change, accuracy, and as many of its two slowest keys as
        // the column holds.
        float y = 72;
        for (const ProgressionStats& progression : progression_stats_.progressions) {
            const GroupStats& all = progression.overall;
            std::string line =
                all.name + ": " + seconds_text(all.median_seconds) + ", " + percent(all.accuracy);
            // The share of changes at the least movement, and the median offset at each tempo.
            for (const LeastMovementStats& voices : progression_stats_.voice_leading)
                if (voices.progression == all.name)
                    line += "  najmniej: " + percent(voices.share);
            for (const TempoOffsetStats& tempo : progression_stats_.tempo)
                if (tempo.progression == all.name)
                    line += "  " + std::to_string(tempo.bpm) + "/min: " +
                            format_offset(static_cast<int>(std::lround(tempo.median_offset_ms)));
            std::string slowest;
            for (std::size_t k = 0; k < progression.keys.size() && k < 2; ++k) {
                const std::string longer = slowest + (k == 0 ? "  najwolniej: " : ", ") +
                                           progression.keys[k].name + " " +
                                           seconds_text(progression.keys[k].median_seconds);
                if (text_width(line + longer, DrawFont::Small) > width)
                    break;
                slowest = longer;
            }
            for (const std::string& fitted :
                 fill_lines({line + slowest}, width, 1, DrawFont::Small))
                draw_text(list, WHITE, LEFT, y, fitted, DrawFont::Small);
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
    // Left: the types, as many to a line as fit, then the weakest items.
    std::vector<std::string> types;
    for (const GroupStats& type : stats_.types)
        types.push_back(type.name + " " + percent(type.accuracy) + " " +
                        seconds_text(type.median_seconds));
    float y = 70;
    for (const std::string& line : fill_lines(types, width, 4, DrawFont::Small)) {
        draw_text(list, WHITE, LEFT, y, line, DrawFont::Small);
        y += 20;
    }
    if (stats_.types.empty())
        draw_text(list, WHITE, LEFT, y, "Brak odpowiedzi", DrawFont::Small);
    if (!stats_.weakest.empty())
        draw_text(list, active_palette().wrong, LEFT, 154, "Najsłabsze:", DrawFont::Small);
    std::vector<std::string> weakest;
    for (const GroupStats& item : stats_.weakest)
        weakest.push_back(item.name + " " + percent(item.accuracy) + " " +
                          seconds_text(item.median_seconds));
    y = 174;
    for (const std::string& line : fill_lines(weakest, width, 2, DrawFont::Small)) {
        draw_text(list, SECONDARY, LEFT, y, line, DrawFont::Small);
        y += 22;
    }
    renderChart(list, stats_.days, "mediana czasu");
}

void PracticeMode::renderChart(DrawList& list, const std::vector<DayStats>& days,
                               const std::string& what) const {
    // Right: the last 30 days, accuracy as bars and the median time as a line.
    // Labels: the title above, "100%" and "0" left of the axis, the days below, none on the
    // chart.
    constexpr float X0 = 650, X1 = 1140, TOP = 72, BOTTOM = 200;
    const float slot = (X1 - X0) / STATISTICS_DAYS;
    double slowest = 0;
    for (const DayStats& day : days)
        slowest = std::max(slowest, day.median_seconds);
    for (const std::string& title :
         fill_lines({"Trafność (słupki), " + what + " (linia, do " + one_decimal(slowest) + " s)"},
                    1150 - RIGHT, 1, DrawFont::Small))
        draw_text(list, SECONDARY, RIGHT, 48, title, DrawFont::Small);
    draw_text(list, DIM, X0 + 4, BOTTOM + 1, "ostatnie 30 dni", DrawFont::Small);
    draw_line(list, AXIS, X0, TOP, X0, BOTTOM);
    draw_line(list, AXIS, X0, BOTTOM, X1, BOTTOM);
    draw_line(list, AXIS, X0 - 4, TOP, X0, TOP);
    draw_text(list, DIM, 600, TOP, "100%", DrawFont::Small);
    draw_text(list, DIM, 630, BOTTOM - FONT_HEIGHT[static_cast<int>(DrawFont::Small)], "0",
              DrawFont::Small);
    std::optional<std::pair<float, float>> previous;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const DayStats& day = days[i];
        if (day.attempts == 0)
            continue;
        const float x = X0 + slot * static_cast<float>(i);
        const float height = static_cast<float>(day.accuracy) * (BOTTOM - TOP);
        draw_fill_rect(list, active_palette().right, x + 2, BOTTOM - height, slot - 4, height);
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
