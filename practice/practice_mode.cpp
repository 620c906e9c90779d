// The practice mode's state machine: targets, answers, keys and settings. Its screens are drawn
// in practice_screens.cpp.
#include "practice/practice_mode.hpp"

#include "practice/practice_layout.hpp"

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
#include <tuple>

using namespace practice_layout;

PracticeMode::PracticeMode(std::string settings_path, std::string db_path, Clock clock,
                           std::uint64_t seed)
    : settings_path_(std::move(settings_path)), db_path_(std::move(db_path)),
      clock_(std::move(clock)), scheduler_(seed) {}

PracticeMode::~PracticeMode() = default;

// ---------------------------------------------------------------------------------------------
// Entering, leaving and targets

void PracticeMode::loadSettings() {
    if (settings_loaded_)
        return;
    settings_loaded_ = true;
    settings_problems_.clear();
    settings_ = load_practice_settings(settings_path_, &settings_problems_);
}

void PracticeMode::open() {
    if (db_)
        return;
    // Read once a run, so the file's problems are said once on the console; the window lists
    // them from the first when the drill is first shown.
    loadSettings();
    problems_since_ms_ = clock_();
    openHistory(clock_());
}

std::string PracticeMode::settingsProblemsNote() const {
    // One problem at a time, each for a few seconds, round and round: a long list never runs
    // off the line.
    const std::size_t count = settings_problems_.size();
    if (count == 1)
        return "practice.json, pominięto: " + settings_problems_[0];
    const auto page = static_cast<std::size_t>(
        std::max<std::int64_t>(0, clock_() - problems_since_ms_) / SETTINGS_PROBLEM_SHOWN_MS);
    return "practice.json, pominięto (" + std::to_string(page % count + 1) + " z " +
           std::to_string(count) + "): " + settings_problems_[page % count];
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
    turn_index_ = 0;
    turn_key_ = key_;
    comeback_ = false;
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
    song_item_.reset();
    symbol_.clear();
    answered_ = false;
    settling_ = false;
    mistake_.clear();
    collector_.start({});
}

void PracticeMode::nextTarget() {
    if (progressionDrill()) {
        nextProgression();
        return;
    }
    if (nextSongItem())
        return;
    const std::string previous = target_ ? practice_item_id(*target_) : std::string();
    const std::int64_t now = clock_();
    target_ = scheduler_.next(now, previous);
    repeat_ = target_ && scheduler_.repeating();
    symbol_ = target_ ? practice_symbol(*target_, spelling()) : std::string();
    target_line_ = target_ ? "ZAGRAJ: " + symbol_ : std::string();
    showTarget(now);
    // A target asked by ear sounds as it is shown; Space plays it again.
    if (target_ && practice_asked_by_ear(target_->ask))
        hearTarget(keyboard_base_note_);
}

void PracticeMode::nextProgression() {
    // After a progression in turn the slowest one waiting comes back; two never come back in a
    // row, so the drill moves on at least every other progression.
    if (!comeback_ && comeBack())
        return;
    comeback_ = false;
    // The next in turn, or with the cycle the next key round the circle of fifths, the next
    // progression after all twelve.
    progression_index_ = turn_index_;
    key_ = turn_key_;
    if (settings_.cycle) {
        key_ = transpose_key(key_, 7);
        if (++keys_done_ % 12 == 0)
            ++progression_index_;
    } else {
        ++progression_index_;
    }
    progression_index_ %= progressions_.size();
    turn_index_ = progression_index_;
    turn_key_ = key_;
    beginProgression(clock_());
}

bool PracticeMode::comeBack() {
    // Every progression drilled in every key the drill goes through.
    std::vector<MusicalKey> keys{practice_key(settings_)};
    while (settings_.cycle && keys.size() < 12)
        keys.push_back(transpose_key(keys.back(), 7));
    std::vector<std::pair<std::size_t, MusicalKey>> candidates;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < progressions_.size(); ++i)
        for (const MusicalKey& key : keys) {
            candidates.emplace_back(i, key);
            ids.push_back(progression_item_id(progressions_[i]->name, key_name(key), grid_.bpm));
        }
    const std::optional<std::size_t> chosen = choose_comeback(ids, scheduler_.schedules());
    if (!chosen)
        return false;
    comeback_ = true;
    std::tie(progression_index_, key_) = candidates[*chosen];
    beginProgression(clock_());
    return true;
}

void PracticeMode::announceComeback() {
    const std::string id =
        progression_item_id(progressions_[progression_index_]->name, key_name(key_), grid_.bpm);
    const std::int64_t slowness = waiting_slowness(scheduler_.schedules().at(id)).value_or(0);
    const auto size = static_cast<int>(chords_.front().tones.size());
    std::cout << "[Cwiczenia] Powtorka: " << progressions_[progression_index_]->name << ", "
              << key_name(key_) << " (" << comeback_reason(slowness, grid_.bpm, size, false) << ")"
              << std::endl;
    comeback_text_ = _("Powtórka (") + comeback_reason(slowness, grid_.bpm, size, true) + ")";
}

void PracticeMode::beginProgression(std::int64_t since) {
    chords_ = realize_progression(*progressions_[progression_index_], key_, progressionSize(),
                                  practice_naming(settings_));
    step_ = 0;
    grade_ = {};
    // The first chord follows no chord of this progression: it has no change to grade.
    previous_chord_.clear();
    if (comeback_)
        announceComeback();
    showProgressionChord(since);
}

void PracticeMode::showTarget(std::int64_t since) {
    shown_ms_ = since;
    misses_ = 0;
    answered_ = false;
    settling_ = false;
    wrong_held_ = false;
    hint_ = false;
    mistake_.clear();
    if (target_)
        std::cout << "[Cwiczenia] " << target_line_ << std::endl;
}

void PracticeMode::showProgressionChord(std::int64_t since) {
    const DiatonicChord& chord = chords_[step_];
    target_ = PracticeItem{chord.root_pc, practice_type_index(chord.suffix), 0};
    symbol_ = chord.symbol;
    target_line_ = progression_target_line(chord, key_);
    showTarget(since);
}

// ---------------------------------------------------------------------------------------------
// Notes and answers

void PracticeMode::noteOn(int note, NoteInput input, std::int64_t age_ms) {
    if (!active_)
        return;
    const std::int64_t at = clock_() - std::max<std::int64_t>(age_ms, 0);
    settleBefore(at);
    if (collector_.press(note, input) != AnswerCollector::Event::Changed)
        return;
    if (screen_ != Screen::Drill || !target_ || answered_)
        return;
    if (collector_.attempt().size() == 1)
        mistake_.clear();
    // Judged once no further note has come for SETTLE_MS (tick), or when every key is up.
    last_note_ms_ = at;
    settle_from_ms_ = at;
    settling_ = true;
}

void PracticeMode::noteOff(int note, std::int64_t age_ms) {
    if (!active_)
        return;
    const std::int64_t at = clock_() - std::max<std::int64_t>(age_ms, 0);
    settleBefore(at);
    const AnswerCollector::Event event = collector_.release(note);
    if (screen_ != Screen::Drill)
        return;
    if (event == AnswerCollector::Event::Changed && target_ && !answered_) {
        // A MIDI key let go of: what sounds now is judged once it has settled. What was said
        // of the chord before would contradict the keys lit now.
        mistake_.clear();
        if (collector_.pressed()) {
            settle_from_ms_ = at;
            settling_ = true;
        }
        return;
    }
    if (!collector_.held().empty())
        return;
    if (event == AnswerCollector::Event::AttemptEnded && target_ && !answered_) {
        // The attempt is closed: no later note can join it, so it is judged now, as the last
        // press left it (a hand lets go of its keys one after another).
        if (!settling_ || !evaluate(collector_.formed())) {
            attemptEnded();
            return;
        }
    }
    if (answered_ && !verdict_)
        nextTarget();
}

void PracticeMode::settleBefore(std::int64_t at_ms) {
    if (active_ && screen_ == Screen::Drill && target_ && !answered_ && settling_ &&
        at_ms - settle_from_ms_ >= SETTLE_MS)
        evaluate(collector_.attempt());
}

AnswerCheck PracticeMode::judge(const std::set<int>& notes) const {
    AnswerCheck check = check_answer(*target_, notes);
    if (progressionDrill() && settings_.voice_leading) {
        // The learner chooses the voicing: the bass may be any note, and is never a fault.
        check.wrong_bass = false;
        check.right =
            !notes.empty() && check.missing.empty() && check.extra.empty() && !check.no_tension;
        check.wrong = check.wrong && !check.right;
    }
    if (target_->ask == ASK_EAR_QUALITY)
        return anyVoicingOfQuality(check);
    if (askedVoicing() != VoicingRule::Any)
        return judgeVoicing(check, notes);
    return check;
}

VoicingRule PracticeMode::askedVoicing() const {
    VoicingRule rule = practice_voicing(settings_);
    if (progressionDrill()) {
        // Rootless voicings alternate through a progression (A on ii, B on V, A on I), so each
        // voice moves by a step or stays; the other voicings are the chord drill's.
        if (rule != VoicingRule::RootlessA && rule != VoicingRule::RootlessB)
            return VoicingRule::Any;
        if (step_ % 2 == 1)
            rule = rule == VoicingRule::RootlessA ? VoicingRule::RootlessB : VoicingRule::RootlessA;
    }
    if (!target_ || !practice_voicing_fits(target_->type, rule))
        return VoicingRule::Any;
    return rule;
}

HandsPart PracticeMode::handsPart(VoicingRule rule) {
    return rule == VoicingRule::HandsBassChord ? HandsPart::BassAndChord : HandsPart::ShellAndUpper;
}

DiatonicSize PracticeMode::progressionSize() const {
    // Rootless voicings are of seventh chords: ii7-V7-Imaj7.
    const VoicingRule rule = practice_voicing(settings_);
    return rule == VoicingRule::RootlessA || rule == VoicingRule::RootlessB ? DiatonicSize::Seventh
                                                                            : DiatonicSize::Triad;
}

AnswerCheck PracticeMode::judgeVoicing(AnswerCheck check, const std::set<int>& notes) const {
    const VoicingRule rule = askedVoicing();
    if (rule == VoicingRule::HandsBassChord || rule == VoicingRule::HandsShellUpper) {
        const HandsCheck hands = check_hands(*target_, handsPart(rule), notes, settings_.split);
        check = AnswerCheck{};
        check.right = hands.right;
        check.voicing = hands.text;
        const Hands split = split_hands(notes, settings_.split);
        // Both hands at it before a verdict: a hand still empty is a chord being built.
        check.wrong =
            !hands.right && !split.left.empty() &&
            split.right.size() >= static_cast<std::size_t>(practice_chord_size(*target_)) - 1;
        return check;
    }
    const VoicingCheck voiced = check_voicing(*target_, rule, notes);
    const std::set<int> wanted = voicing_pitch_classes(*target_, rule);
    std::set<int> played;
    for (int note : notes)
        played.insert(pitch_class(note));
    check = AnswerCheck{};
    check.right = voiced.right;
    check.voicing = voiced.why;
    if (voiced.right)
        return check;
    // Not the voicing's tones: which are missing and which are not its own, the bass aside.
    if (voiced.why.empty()) {
        std::set_difference(wanted.begin(), wanted.end(), played.begin(), played.end(),
                            std::back_inserter(check.missing));
        std::set_difference(played.begin(), played.end(), wanted.begin(), wanted.end(),
                            std::back_inserter(check.extra));
    }
    check.wrong = played.size() >= wanted.size() || notes.size() > wanted.size();
    return check;
}

bool PracticeMode::carriedInTheWay(const AnswerCheck& check) const {
    const std::set<int>& carried = collector_.carried();
    if (carried.empty())
        return false;
    if (check.wrong_bass && carried.contains(*collector_.attempt().begin()))
        return true;
    const std::set<int> wanted = practice_pitch_classes(*target_);
    return std::any_of(carried.begin(), carried.end(),
                       [&](int note) { return !wanted.contains(pitch_class(note)); });
}

bool PracticeMode::evaluate(const std::set<int>& notes) {
    settling_ = false;
    // Only keys held on from the chord before: nothing has been played for this one yet.
    if (notes.empty() || !collector_.pressed())
        return false;
    const AnswerCheck check = judge(notes);
    // Keys of the chord before not yet let go of (a legato change): judged once they are up.
    if (!check.right && carriedInTheWay(check)) {
        mistake_.clear();
        return false;
    }
    if (check.right) {
        judged_ = notes;
        answeredRight();
        return true;
    }
    if (!check.wrong) {
        // Still being built: nothing to say against the keys held.
        mistake_.clear();
        return false;
    }
    // Shown while the keys are held; counted as a miss when they are all up, or when the chord
    // is mended on a MIDI keyboard.
    mistake_ = describe_mistake(check, *target_, spelling());
    screen_mistake_ = describe_mistake(check, *target_, spelling(), MistakeText::Screen);
    if (!collector_.typed()) {
        // The latest wrong chord is the one the miss explains.
        wrong_held_ = true;
        wrong_held_mistake_ = mistake_;
        wrong_held_screen_ = screen_mistake_;
    }
    return false;
}

void PracticeMode::attemptEnded() {
    settling_ = false;
    if (collector_.attempt().empty())
        return;
    // Too few notes is a miss too: the learner let go, so this was the answer. A wrong chord
    // held on a MIDI keyboard is the miss, whatever the hand did after it.
    const AnswerCheck check = judge(collector_.formed());
    const bool held_before = wrong_held_ && !check.wrong;
    mistake_ = held_before ? wrong_held_mistake_ : describe_mistake(check, *target_, spelling());
    const std::string screen_text =
        held_before ? wrong_held_screen_
                    : describe_mistake(check, *target_, spelling(), MistakeText::Screen);
    wrong_held_ = false;
    ++misses_;
    hint_ = true;
    std::cout << "[Cwiczenia] Blad: " << symbol_ << " " << mistake_ << std::endl;
    mistake_.clear();
    // A target asked in notes or by ear keeps its symbol until it is answered.
    setResult(_("Błąd: ") + (symbolHidden() ? std::string() : symbol_ + "   ") + screen_text,
              false);
    if (practice_asked_by_ear(target_->ask))
        replayAfterMiss(collector_.formed());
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

void PracticeMode::countMendedMiss() {
    if (!wrong_held_)
        return;
    wrong_held_ = false;
    ++misses_;
    std::cout << "[Cwiczenia] Blad: " << symbol_ << " " << wrong_held_mistake_ << std::endl;
}

void PracticeMode::answeredRight() {
    countMendedMiss();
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
        recordProgressionChord(row, now, clean, console_lines);
    } else if (song_item_) {
        recordSongChord(row, now, clean);
    } else {
        row.item = practice_item_id(*target_);
        db_->recordAnswer(row, scheduler_.answered(*target_, clean, answer_seconds_, now));
    }
    console_lines.insert(console_lines.begin(), "[Cwiczenia] DOBRZE: " + symbol_ + " " +
                                                    one_decimal(answer_seconds_) + " s");
    verdict_ = Verdict{db_->recorded(), std::move(console_lines), clean, now};
    showVerdictWhenKept();
}

void PracticeMode::showVerdictWhenKept() {
    // An answer is shown as answered only once the history has it safe (its journal line on
    // the disk, or its row committed): a kill after the line never loses it. Until then the
    // drill waits with it, a few milliseconds.
    if (!verdict_ || !db_->kept(verdict_->answer))
        return;
    const Verdict verdict = std::move(*verdict_);
    verdict_.reset();
    for (const std::string& line : verdict.lines)
        std::cout << line << std::endl;
    if (!active_)
        return;
    ++counts_.answers;
    counts_.correct += verdict.clean ? 1 : 0;
    counts_.streak = verdict.clean ? counts_.streak + 1 : 0;
    // Right after a miss is still right, and says so.
    setResult(_("DOBRZE! ") + symbol_ + " " + format_decimal(answer_seconds_, 1) + " s" +
                  (verdict.clean ? "" : _(AFTER_MISS)),
              true);
    countInSession(verdict.clean);
    if (song_item_ && song_step_ == 0) {
        // The spot's second chord at once, timed from the first, as a progression's.
        ++song_step_;
        collector_.carryOver();
        showSongChord(verdict.at);
    } else if (progressionDrill() && step_ + 1 < chords_.size()) {
        // The next chord at once, timed from this answer. The MIDI keys still down sound into
        // it (a common tone, a legato change); computer keys belong to no answer.
        ++step_;
        collector_.carryOver();
        showProgressionChord(verdict.at);
    } else if (answered_ && collector_.held().empty()) {
        nextTarget(); // every key went up while the answer was being kept
    }
}

void PracticeMode::recordProgressionChord(AttemptRecord& row, std::int64_t now, bool clean,
                                          std::vector<std::string>& console_lines) {
    const Progression& progression = *progressions_[progression_index_];
    row.item = std::string(progression.name) + ":" + std::to_string(step_ + 1);
    row.numeral = chords_[step_].numeral;
    row.key_name = key_name(key_);
    const std::set<int>& played = judged_;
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
    // The first chord is no change: only its misses count against the progression.
    ChangeGrade change{0, clean};
    if (grid_.bpm > 0) {
        const ChangeTiming timing = place_change(grid_, now, previous_bar_);
        previous_bar_ = timing.bar;
        row.tempo_bpm = grid_.bpm;
        row.offset_ms = timing.offset_ms;
        console_lines.push_back(rhythm_console_line(timing));
        change_text_ += (change_text_.empty() ? "" : "   ") + rhythm_screen_text(timing);
        if (step_ > 0)
            change = grade_change_offset(timing.offset_ms, grid_.bpm, clean);
    } else if (step_ > 0) {
        change = grade_change_time(answer_seconds_, practice_chord_size(*target_), clean);
    }
    grade_.add(change);
    if (step_ + 1 < chords_.size()) {
        db_->recordAnswer(row, std::nullopt);
        return;
    }
    // Played through: the progression in this key moves by how fluently it went.
    const std::string id = progression_item_id(progression.name, key_name(key_), grid_.bpm);
    const auto& schedules = scheduler_.schedules();
    const auto found = schedules.find(id);
    const ItemSchedule next = schedule_after_progression(
        found == schedules.end() ? std::nullopt : std::optional<ItemSchedule>(found->second),
        grade_, now);
    scheduler_.setSchedule(id, next);
    db_->recordAnswer(row, next, id);
}

void PracticeMode::countInSession(bool clean) {
    ++session_.answers;
    session_.right += clean ? 1 : 0;
    session_.answered.push_back({symbol_, answer_seconds_});
    if (!clean && std::find(session_.missed.begin(), session_.missed.end(), symbol_) ==
                      session_.missed.end()) {
        session_.missed.push_back(symbol_);
        if (!progressionDrill())
            session_.missed_items.push_back(*target_);
    }
    if (session_.answers < std::max(settings_.session_goal, 1))
        return;
    std::vector<double> seconds;
    for (const auto& [symbol, time] : session_.answered)
        seconds.push_back(time);
    // Each chord once, at its slowest.
    std::vector<std::pair<std::string, double>> slowest;
    for (const auto& [symbol, time] : session_.answered) {
        // Named again for the lambda: clang 14 does not let a lambda capture a binding.
        const std::string& name = symbol;
        const auto same = std::find_if(slowest.begin(), slowest.end(),
                                       [&](const auto& entry) { return entry.first == name; });
        if (same == slowest.end())
            slowest.push_back({symbol, time});
        else
            same->second = std::max(same->second, time);
    }
    std::stable_sort(slowest.begin(), slowest.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (slowest.size() > 3)
        slowest.resize(3);
    const int missed = session_.answers - session_.right;
    const std::string median_time = one_decimal(median(seconds));
    std::cout << "[Cwiczenia] Koniec sesji: " << session_.answers << " odpowiedzi, dobrze "
              << session_.right << ", z bledem " << missed << ", mediana " << median_time << " s"
              << std::endl;
    summary_ = _("Koniec sesji: ") + answers_text(session_.answers) + _(", dobrze ") +
               std::to_string(session_.right) + _(", z błędem ") + std::to_string(missed) +
               _(", mediana ") + format_decimal(median(seconds), 1) + " s";
    summary_slowest_ = _("Najwolniej:");
    for (std::size_t i = 0; i < slowest.size(); ++i)
        summary_slowest_ += (i == 0 ? " " : ", ") + slowest[i].first + " " +
                            format_decimal(slowest[i].second, 1) + " s";
    // The offer before the names: a long list is what the line's end cuts.
    summary_missed_ = session_.missed_items;
    if (!session_.missed.empty()) {
        summary_slowest_ +=
            summary_missed_.empty() ? _("   Z błędem:") : _("   Z błędem (Enter: ćwicz je teraz):");
        for (std::size_t i = 0; i < session_.missed.size(); ++i)
            summary_slowest_ += (i == 0 ? " " : ", ") + session_.missed[i];
    }
    if (summary_missed_.empty())
        summary_slowest_ += _("   Graj dalej: następna sesja już trwa");
    ++session_.number;
    session_.answers = 0;
    session_.right = 0;
    session_.answered.clear();
    session_.missed.clear();
    session_.missed_items.clear();
}

bool PracticeMode::drillMissedNow() {
    if (screen_ != Screen::Drill || summary_.empty() || summary_missed_.empty())
        return false;
    scheduler_.drillFirst(summary_missed_);
    summary_missed_.clear();
    summary_.clear();
    nextTarget();
    return true;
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
    showVerdictWhenKept();
    if (db_)
        showResetDone();
    advanceSounds();
    if (active_ && screen_ == Screen::Drill && target_ && !answered_ && settling_ &&
        clock_() - settle_from_ms_ >= SETTLE_MS)
        evaluate(collector_.attempt());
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
        !practice_asked_by_ear(target_->ask) && clock_() - shown_ms_ >= HINT_AFTER_MS)
        hint_ = true;
}

bool PracticeMode::symbolHidden() const {
    return target_ && !answered_ && !progressionDrill() && target_->ask != ASK_NAME;
}

std::set<int> PracticeMode::unlitNotes() const {
    if (!active_ || !target_ || !practice_asked_by_ear(target_->ask) || answered_ || hint_)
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
    if (!active_ || screen_ != Screen::Drill || !target_ || answered_)
        return {};
    if (!hint_) {
        // A target asked with its root given lights the root's key, and nothing else.
        if (const std::optional<int> root = givenRootNote())
            return {*root};
        return {};
    }
    if (askedVoicing() == VoicingRule::HandsBassChord ||
        askedVoicing() == VoicingRule::HandsShellUpper)
        return hands_hint_notes(*target_, handsPart(askedVoicing()), settings_.split);
    if (askedVoicing() != VoicingRule::Any)
        return voicing_hint_notes(*target_, askedVoicing(), keyboard_base_note);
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
    if (key == Key::Return && drillMissedNow())
        return true;
    return confirming; // the key that cancelled the question does nothing else
}

bool PracticeMode::hearTarget(int keyboard_base_note) {
    if (!active_ || screen_ != Screen::Drill || !target_ || !sound_)
        return false;
    keyboard_base_note_ = keyboard_base_note;
    playSounds(targetSounds());
    return true;
}

void PracticeMode::stopHearing() {
    sounds_.clear();
    sound_step_ = 0;
    if (heard_notes_.empty())
        return;
    if (sound_)
        sound_(heard_notes_, false);
    heard_notes_.clear();
}

// ---------------------------------------------------------------------------------------------
// The ear drill

namespace {

// How long the ear drill's references sound, and the rest before the target: long enough to take
// in, short enough that the reference is still in the ear when the target comes.
constexpr std::int64_t EAR_ROOT_MS = 800;
constexpr std::int64_t EAR_CADENCE_CHORD_MS = 600;
constexpr std::int64_t EAR_REST_MS = 300;
// After a miss, the answer given sounds this long before the target.
constexpr std::int64_t EAR_ANSWER_MS = 1200;

} // namespace

void PracticeMode::playSounds(std::vector<SoundStep> steps) {
    stopHearing();
    sounds_ = std::move(steps);
    sound_step_ = 0;
    heard_until_ms_ = clock_();
    advanceSounds();
}

void PracticeMode::advanceSounds() {
    const std::int64_t now = clock_();
    // Each step ends where the one before it ended, so a late frame does not stretch them.
    while (now >= heard_until_ms_ && (!heard_notes_.empty() || sound_step_ < sounds_.size())) {
        if (!heard_notes_.empty()) {
            if (sound_)
                sound_(heard_notes_, false);
            heard_notes_.clear();
        }
        if (sound_step_ >= sounds_.size()) {
            sounds_.clear();
            sound_step_ = 0;
            break;
        }
        const SoundStep& step = sounds_[sound_step_++];
        heard_notes_ = step.notes;
        if (!heard_notes_.empty() && sound_)
            sound_(heard_notes_, true);
        heard_until_ms_ += step.ms;
    }
}

std::vector<PracticeMode::SoundStep> PracticeMode::targetSounds() const {
    const std::set<int> chord = practice_hint_notes(*target_, keyboard_base_note_);
    std::vector<SoundStep> steps;
    if (target_->ask == ASK_EAR_ROOT || target_->ask == ASK_EAR_QUALITY) {
        steps.push_back({{*givenRootNote()}, EAR_ROOT_MS});
        steps.push_back({{}, EAR_REST_MS});
    } else if (target_->ask == ASK_EAR_CADENCE) {
        // The key's own cadence, each chord in root position from the keyboard's base.
        const MusicalKey key = cadenceKey();
        const std::vector<const Progression*> cadences = progressions_for(key.mode);
        for (const DiatonicChord& chord : realize_progression(*cadences.front(), key)) {
            const PracticeItem item{chord.root_pc, practice_type_index(chord.suffix), 0};
            steps.push_back({practice_hint_notes(item, keyboard_base_note_), EAR_CADENCE_CHORD_MS});
        }
        steps.push_back({{}, EAR_REST_MS});
    }
    steps.push_back({chord, HEAR_TARGET_MS});
    return steps;
}

void PracticeMode::replayAfterMiss(const std::set<int>& answer) {
    if (answer.empty())
        return;
    const std::set<int> chord = practice_hint_notes(*target_, keyboard_base_note_);
    playSounds({{answer, EAR_ANSWER_MS}, {{}, EAR_REST_MS}, {chord, HEAR_TARGET_MS}});
}

bool PracticeMode::earHidden() const {
    return active_ && target_ && !answered_ && !progressionDrill() &&
           practice_asked_by_ear(target_->ask);
}

std::optional<int> PracticeMode::givenRootNote() const {
    if (!target_ || (target_->ask != ASK_EAR_ROOT && target_->ask != ASK_EAR_QUALITY))
        return std::nullopt;
    for (int note : practice_hint_notes(*target_, keyboard_base_note_))
        if (pitch_class(note - target_->root) == 0)
            return note;
    return std::nullopt;
}

MusicalKey PracticeMode::cadenceKey() const {
    return degreeKey();
}

AnswerCheck PracticeMode::anyVoicingOfQuality(AnswerCheck check) {
    // Any inversion and any doubling: the quality on the root given is the answer.
    if (check.missing.empty() && check.extra.empty() && !check.no_tension) {
        check.right = true;
        check.wrong = false;
    }
    check.wrong_bass = false;
    return check;
}

void PracticeMode::openHistory(std::int64_t now) {
    db_ = std::make_unique<ProgressStore>(db_path_, now);
    db_->waitForStart(HISTORY_START_WAIT_MS);
    std::map<std::string, ItemSchedule> schedules;
    db_->takeStart(schedules);
    scheduler_.setSchedules(std::move(schedules));
}

void PracticeMode::resetProgress() {
    // The store moves the file aside on its writer thread once the answers given before are in
    // it (another program's lock may hold them up); the window goes on at once, from zero.
    db_->startAfresh(clock_());
    reset_line_.clear();
    scheduler_.clear();
    counts_ = db_->counts(kind());
    startSession();
    settings_changed_ = true;
}

void PracticeMode::showResetDone() {
    std::string problem;
    const std::optional<std::string> aside = db_->takeReset(problem);
    if (!aside)
        return;
    if (!problem.empty()) {
        std::cout << "[Cwiczenia] Nie udalo sie odlozyc historii " << db_path_ << ": " << problem
                  << std::endl;
        reset_line_ = "Nie udało się odłożyć historii: " + problem;
    } else if (!aside->empty()) {
        std::cout << "[Cwiczenia] Nowy start; poprzednia historia: " << *aside << std::endl;
        reset_line_ = "Nowy start. Poprzednia historia: " + *aside;
    }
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
            if (!progressionDrill() && practice_asked_by_ear(target_->ask))
                hearTarget(keyboard_base_note_);
        }
    }
}

void PracticeMode::settingsKey(Key key) {
    SettingsCursor cursor{settings_line_, type_cursor_, progression_cursor_, ask_cursor_};
    const std::optional<PracticeSettings> changed = settings_key(settings_, cursor, key);
    settings_line_ = cursor.line;
    type_cursor_ = cursor.type;
    progression_cursor_ = cursor.progression;
    ask_cursor_ = cursor.ask;
    if (settings_line_ == RESET_LINE && key != Key::Up && key != Key::Down) {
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
    if (!changed)
        return;
    settings_ = *changed;
    applySettings();
}

void PracticeMode::applySettings() {
    save_practice_settings(settings_path_, settings_);
    scheduler_.setPool(practice_pool(settings_));
    settings_changed_ = true;
}

// ---------------------------------------------------------------------------------------------
// A song's hard spots

bool PracticeMode::nextSongItem() {
    const bool after_spot = song_item_.has_value();
    song_item_.reset();
    if (after_spot || db_path_.empty())
        return false;
    SqliteConnection db;
    if (!std::filesystem::exists(db_path_) || !db.open(db_path_, 200, true))
        return false;
    const std::vector<SongItem> items = read_song_items(db);
    const std::int64_t now = clock_();
    const std::optional<std::size_t> chosen = next_song_item(items, scheduler_.schedules(), now);
    if (!chosen)
        return false;
    song_item_ = items[*chosen];
    song_step_ = 0;
    song_grade_ = {};
    repeat_ = false;
    showSongChord(now);
    return true;
}

void PracticeMode::showSongChord(std::int64_t since) {
    symbol_ = song_step_ == 0 ? song_item_->from : song_item_->to;
    target_ = song_item_practice_chord(symbol_);
    target_line_ = "ZAGRAJ: " + symbol_ + " (" + song_item_caption(*song_item_, "") + ")";
    showTarget(since);
}

void PracticeMode::recordSongChord(AttemptRecord& row, std::int64_t now, bool clean) {
    const std::string id = song_item_id(*song_item_);
    row.item = id + ":" + std::to_string(song_step_ + 1);
    // The first chord is no change: only its misses count against the spot.
    song_grade_.add(song_step_ == 0
                        ? ChangeGrade{0, clean}
                        : grade_change_time(answer_seconds_, practice_chord_size(*target_), clean));
    if (song_step_ == 0) {
        db_->recordAnswer(row, std::nullopt);
        return;
    }
    const auto& schedules = scheduler_.schedules();
    const auto found = schedules.find(id);
    const ItemSchedule next = schedule_after_progression(
        found == schedules.end() ? std::nullopt : std::optional<ItemSchedule>(found->second),
        song_grade_, now);
    scheduler_.setSchedule(id, next);
    db_->recordAnswer(row, next, id);
}
