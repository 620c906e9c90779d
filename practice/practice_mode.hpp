// The practice mode: chord drills with spaced repetition and progression drills in a key, their
// settings and statistics, as one state machine fed with notes, keys and frames, which lists what
// to draw. Main thread only.
#pragma once

#include "practice/answer_collector.hpp"
#include "practice/fluency.hpp"
#include "practice/progress_store.hpp"
#include "practice/scheduler.hpp"
#include "practice/settings.hpp"
#include "practice/settings_screen.hpp"
#include "practice/song_items.hpp"
#include "practice/statistics.hpp"
#include "practice/tempo.hpp"
#include "theory/harmony.hpp"
#include "ui/draw_list.hpp"
#include "ui/i18n.hpp"
#include "ui/keys.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class Metronome;

// An attempt is judged only once it has not changed for this long (no note-on, no MIDI key let
// go of): a hand's chord on a MIDI keyboard lands over a few to about thirty milliseconds, in
// any order.
inline constexpr std::int64_t SETTLE_MS = 40;

// Beside "DOBRZE!" when the chord was answered right after a miss.
inline constexpr const char* AFTER_MISS = N_("   po błędzie");

// Seconds without an answer before the target's keys are lit.
inline constexpr std::int64_t HINT_AFTER_MS = 8000;
// Each problem of practice.json stays this long in the note line before the next.
inline constexpr std::int64_t SETTINGS_PROBLEM_SHOWN_MS = 4000;

// A target asked in notes is written on the grand staff the caller draws right of this x; the
// drill's texts end before it.
inline constexpr float PRACTICE_STAFF_LEFT = 870;

class PracticeMode {
public:
    enum class Screen { Drill, Settings, Statistics };
    using Clock = std::function<std::int64_t()>; // ms since the epoch

    // Nothing is read until the first enter(). `seed` makes the choice of new items repeatable.
    PracticeMode(std::string settings_path, std::string db_path, Clock clock, std::uint64_t seed);
    ~PracticeMode();
    PracticeMode(const PracticeMode&) = delete;
    PracticeMode& operator=(const PracticeMode&) = delete;

    // Opens the mode on the drill with a new target; keys held now belong to no answer.
    void enter(const std::set<int>& held_notes);
    // Closes it; the target in flight is dropped (every answer is already stored).
    void leave();
    bool active() const { return active_; }

    // Every note-on and note-off of the live keyboards, in order, while the mode is open, with
    // where it came from and how long before now it was played (a note read late from its
    // queue keeps its own time: settling is judged on the notes' times, not the frame's).
    void noteOn(int note, NoteInput input = NoteInput::ComputerKeyboard, std::int64_t age_ms = 0);
    void noteOff(int note, std::int64_t age_ms = 0);
    // Tab cycles drill -> settings -> statistics; on the settings screen Up/Down choose a line,
    // Left/Right change it and Return toggles; on a session's summary Return drills the chords
    // missed in it first. True when the key was taken (so the caller must not
    // also shift the octave); Escape and F2 are the caller's.
    bool handleKey(Key key);
    // Once a frame: judges an attempt that has settled (unchanged for SETTLE_MS) and lights the
    // hint when the target has waited HINT_AFTER_MS.
    void tick();

    // Plays (true) or stops (false) notes through the program's sound, not as an answer.
    using Sound = std::function<void(const std::set<int>& notes, bool on)>;
    void setSound(Sound sound) { sound_ = std::move(sound); }
    // The metronome the progression drill's tempo starts (practice_metronome in the program);
    // none: the drill keeps its beats on its own clock, silently.
    void setMetronome(Metronome* metronome) { metronome_ = metronome; }
    // Space on the drill screen: sounds the target in the hint's voicing for HEAR_TARGET_MS
    // (stopped by tick()); false when there is nothing to play.
    bool hearTarget(int keyboard_base_note);
    // The computer keyboard's base, for the target played by ear when it is shown.
    void setKeyboardBase(int keyboard_base_note) { keyboard_base_note_ = keyboard_base_note; }
    // Notes sounding for a target asked by ear that the piano must not light (none held by the
    // learner): the ear, not the eye, answers it.
    std::set<int> unlitNotes() const;

    // A target asked in notes, to be written on the grand staff: its notes in the hint's voicing,
    // their spellings and the key of the drill's spelling.
    struct StaffTarget {
        std::set<int> notes;
        std::vector<SpelledNote> tones;
        std::optional<MusicalKey> key;
    };
    std::optional<StaffTarget> staffTarget(int keyboard_base_note) const;

    // The text area above the piano (x 20..1150, y 45..222); the background is the caller's.
    DrawList render(int keyboard_base_note) const;
    // Notes to draw in the hint colour: the target voiced from the computer keyboard's base.
    std::set<int> hintNotes(int keyboard_base_note) const;

    Screen screen() const { return screen_; }
    // The target shown, if any (a progression's chord as its root-position item).
    std::optional<PracticeItem> target() const { return target_; }
    // The target as the "ZAGRAJ:" line shows it: "ZAGRAJ: Bb (IV, F-dur)".
    const std::string& targetLine() const { return target_line_; }
    // The progression drilled and its key, while the progression drill runs.
    const Progression* progression() const;
    std::optional<MusicalKey> progressionKey() const;
    const PracticeSettings& settings() const { return settings_; }
    // Reads practice.json, once a run (its problems said on the console, a file that cannot be
    // used kept aside); the mode then drills what it read.
    void loadSettings();
    const AnswerCounts& counts() const { return counts_; }
    // The progression drill's beats while it runs in tempo (bpm 0 otherwise), on the clock.
    const TempoGrid& tempoGrid() const { return grid_; }
    // No answer waits to be written and no statistics are being computed (tests wait on it).
    // A right answer waits for the history to keep it before it is shown.
    bool verdictWaiting() const { return verdict_.has_value(); }
    bool historySettled() const { return !db_ || (db_->settled() && !verdict_); }

private:
    void open();
    bool progressionDrill() const;
    std::string kind() const; // of the attempts rows: "akord" or "progresja"
    // How the drill writes notes, and the key whose degrees the "Grasz:" line names.
    NoteSpelling spelling() const;
    MusicalKey degreeKey() const;
    // A new target of the chosen drill; a progression drill starts from the chosen key.
    void startDrill();
    void nextTarget();
    // The progression drill's next progression: one that comes back, or the next in turn.
    void nextProgression();
    // Starts the slowest progression waiting to come back, if any; true then.
    bool comeBack();
    // Says why the progression shown comes back, on the console and for the screen.
    void announceComeback();
    void beginProgression(std::int64_t since);
    // A song's hard spot in the chord drill, never two in a row: the one that comes back or is
    // due, read from the songs played; true when one is shown.
    bool nextSongItem();
    void showSongChord(std::int64_t since);
    // Its chord answered right: the row, and with the second chord the spot's schedule.
    void recordSongChord(AttemptRecord& row, std::int64_t now, bool clean);
    void showProgressionChord(std::int64_t since);
    // The target set in target_, target_line_ and symbol_ shown from `since`: a fresh attempt,
    // and its line on the console.
    void showTarget(std::int64_t since);
    std::string playedName(const std::set<int>& notes) const;
    // Judges an attempt that settled before `at_ms`, before the event at that time is taken.
    void settleBefore(std::int64_t at_ms);
    bool evaluate(const std::set<int>& notes); // true: right
    // Keys held on from the chord before that stand in the way of judging: being let go of.
    bool carriedInTheWay(const AnswerCheck& check) const;
    void attemptEnded();
    void answeredRight();
    // Prints and shows the answer's verdict once the history has kept it (see ProgressStore::
    // kept()); until then the next target waits too.
    void showVerdictWhenKept();
    // A wrong chord held and mended without lifting the hand: its one miss, counted now.
    void countMendedMiss();
    // The session's missed chords drilled first (Return on the summary).
    bool drillMissedNow();
    // A progression's chord answered right: its row, its change's figures and grade, and with
    // the last chord the progression's schedule.
    void recordProgressionChord(AttemptRecord& row, std::int64_t now, bool clean,
                                std::vector<std::string>& console_lines);
    void showScreen(Screen screen);
    void settingsKey(Key key);
    void applySettings();
    void renderDrill(DrawList& list, int keyboard_base_note) const;
    void startSession();
    void countInSession(bool clean);
    void setResult(std::string text, bool right);
    // check_answer, with any inversion right in the progression drill with voice leading.
    AnswerCheck judge(const std::set<int>& notes) const;
    // The chord drill's voicing, where the target's type has it; VoicingRule::Any otherwise.
    VoicingRule askedVoicing() const;
    std::string targetLineWithVoicing() const;
    // The progression drill's chords: sevenths for the rootless voicings, triads otherwise.
    DiatonicSize progressionSize() const;
    static HandsPart handsPart(VoicingRule rule);
    // The answer judged by the voicing asked: its tones, their order, what is wrong with it.
    AnswerCheck judgeVoicing(AnswerCheck check, const std::set<int>& notes) const;
    // The click and its beats from now, as the settings ask; stopped when they ask for none.
    void startTempo();
    void stopTempo();
    void stopHearing();
    // The ear drill's sounds, one after another: each step's notes (none: a rest) for its ms,
    // moved on by tick().
    struct SoundStep {
        std::set<int> notes;
        std::int64_t ms = 0;
    };
    void playSounds(std::vector<SoundStep> steps);
    void advanceSounds();
    // The target as its way plays it: alone, after its root, or after the key's cadence.
    std::vector<SoundStep> targetSounds() const;
    // After a miss on a target asked by ear: the answer given, then the target.
    void replayAfterMiss(const std::set<int>& answer);
    // The target is asked by ear and not yet answered: nothing of it is shown.
    bool earHidden() const;
    // The root's key, in the hint's voicing, of a target asked with its root given.
    std::optional<int> givenRootNote() const;
    // The key whose cadence precedes a target asked after a cadence.
    MusicalKey cadenceKey() const;
    // A target asked by its quality: any voicing of the quality on its root is right.
    static AnswerCheck anyVoicingOfQuality(AnswerCheck check);
    // The ear drill's target line, while the target is hidden.
    std::string earTargetLine() const;
    // The qualities drilled, the choices of a target asked by its quality.
    std::string qualityChoices() const;
    // The target is asked in notes or by ear and not yet answered: its symbol is not shown.
    bool symbolHidden() const;
    // Closes the history, moves its file aside with the time in its name, and starts afresh.
    // Opens the history and takes its schedules (as far as the disk answers at once).
    void openHistory(std::int64_t now);
    void resetProgress();
    // Says where the old history went once the store has moved it.
    void showResetDone();
    void renderVerdict(DrawList& list, float right) const;
    std::string drillNote(const std::string& history) const;
    // The note line shows the session summary's slowest chords.
    bool summaryNoted() const;
    void renderSettings(DrawList& list) const;
    void renderStatistics(DrawList& list) const;
    void renderChart(DrawList& list, const std::vector<DayStats>& days,
                     const std::string& what) const;

    std::string settings_path_;
    std::string db_path_;
    Clock clock_;
    std::unique_ptr<ProgressStore> db_; // opened on the first enter()
    PracticeScheduler scheduler_;
    PracticeSettings settings_;
    AnswerCollector collector_;
    AnswerCounts counts_;
    PracticeStats stats_;
    ProgressionStatistics progression_stats_;
    bool stats_ready_ = false; // computed on the history's worker; "Wczytywanie" until then

    bool active_ = false;
    Screen screen_ = Screen::Drill;
    std::optional<PracticeItem> target_;
    std::string symbol_;
    std::string target_line_;
    bool repeat_ = false; // the target is a missed chord brought back
    std::int64_t shown_ms_ = 0;
    int misses_ = 0;
    bool answered_ = false; // right; the next target comes when all keys are up
    bool hint_ = false;     // lit after a miss or HINT_AFTER_MS
    double answer_seconds_ = 0;
    std::int64_t last_note_ms_ = 0;   // the attempt's last note-on
    std::int64_t settle_from_ms_ = 0; // the attempt's last change, a note-on or a MIDI note-off
    bool settling_ = false;           // the attempt changed and waits SETTLE_MS to be judged
    // The attempt held a wrong chord that settled (on a MIDI keyboard, where it can be mended):
    // one miss, whatever comes before the keys are all up; the latest such chord explains it.
    bool wrong_held_ = false;
    std::string wrong_held_mistake_;
    std::string wrong_held_screen_;
    std::set<int> judged_;       // the notes judged right, for the voice leading
    std::string mistake_;        // the wrong attempt held now, explained for the console
    std::string screen_mistake_; // the same with the screen's Polish letters
    // The verdict of the last attempt judged, and the one before while it is still recent.
    std::string result_;
    bool result_right_ = false;
    std::int64_t result_ms_ = 0;
    std::string previous_result_;
    bool previous_right_ = false;
    // A right answer handed to the history, its verdict shown once kept.
    struct Verdict {
        std::uint64_t answer = 0; // its number in the history's session
        std::vector<std::string> lines;
        bool clean = false;
        std::int64_t at = 0;
    };
    std::optional<Verdict> verdict_;

    // The session: answers counted up to settings_.session_goal, then a summary.
    struct Session {
        int number = 1;
        int answers = 0;
        int right = 0;
        std::vector<std::pair<std::string, double>> answered; // symbol, seconds
        std::vector<std::string> missed;                      // symbols, each once
        std::vector<PracticeItem> missed_items;               // of the chord drill
    };
    Session session_;
    std::string summary_; // shown from the session's end until the next verdict
    std::string summary_slowest_;
    std::vector<PracticeItem> summary_missed_; // Return drills them first while summary_ shows

    Sound sound_;
    std::set<int> heard_notes_;
    std::vector<SoundStep> sounds_; // what sounds after heard_notes_, from sound_step_
    std::size_t sound_step_ = 0;
    std::int64_t heard_until_ms_ = 0;
    int keyboard_base_note_ = 60;

    // What of practice.json was ignored, until the first answer; shown one after another.
    std::vector<std::string> settings_problems_;
    std::int64_t problems_since_ms_ = 0;
    bool settings_loaded_ = false;
    std::string settingsProblemsNote() const;
    bool confirm_reset_ = false; // the fresh start asked, waiting for a second Return
    std::string reset_line_;     // where the old history went

    // The progression drill: the progressions in turn, in key_ (which the cycle moves round the
    // circle of fifths), chord step_ of chords_ shown.
    std::vector<const Progression*> progressions_;
    std::size_t progression_index_ = 0;
    MusicalKey key_;
    int keys_done_ = 0;
    std::vector<DiatonicChord> chords_;
    std::size_t step_ = 0;
    // The cycle's place, which a progression coming back between two in turn does not move.
    std::size_t turn_index_ = 0;
    MusicalKey turn_key_;
    bool comeback_ = false;     // the progression shown comes back for being slow
    std::string comeback_text_; // "Powtórka (najwolniejsza zmiana: 2.6 s)"
    ProgressionGrade grade_;    // of the progression shown, so far
    // The song's hard spot drilled, its chord shown (0, 1) and its change's grade.
    std::optional<SongItem> song_item_;
    int song_step_ = 0;
    ProgressionGrade song_grade_;
    bool settings_changed_ = false; // the drill starts afresh when it is shown again
    // The chord answered before, as played, for the voice leading; empty at the drill's start.
    std::set<int> previous_chord_;
    // Tempo: the beats on the clock (set again from the metronome's frames once the audio
    // thread has taken it up) and the bar of the last change.
    Metronome* metronome_ = nullptr;
    TempoGrid grid_;
    bool grid_from_audio_ = false;
    std::int64_t previous_bar_ = COUNT_IN_BARS - 1;
    std::string change_text_; // "   Prowadzenie głosów: 3 (najmniej 3)   Rytm: +35 ms"

    int settings_line_ = 0;
    int type_cursor_ = 0;
    int progression_cursor_ = 0;
    int ask_cursor_ = 0;
};
