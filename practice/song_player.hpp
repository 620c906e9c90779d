// Playing a song's chords along: waiting at each change until it is played right, or in tempo on
// the clock with a count-in, each change graded by the chord played and by when it settled
// against its beat; a loop of bars whose tempo rises after each clean pass. A state machine fed
// with notes and frames, printing the console's "[Piosenka]" lines. Main thread only.
#pragma once

#include "practice/answer_collector.hpp"
#include "practice/chords.hpp"
#include "songs/song.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

class Metronome;

enum class SongPlayMode { Waiting, Tempo };

// The learner's tempo, in per cent of the song's: 40 % to 150 % in steps of 10.
inline constexpr int SONG_TEMPO_MIN_PERCENT = 40;
inline constexpr int SONG_TEMPO_MAX_PERCENT = 150;
inline constexpr int SONG_TEMPO_STEP_PERCENT = 10;
// A song that gives no tempo is played at this one.
inline constexpr int SONG_DEFAULT_BPM = 100;
// A loop's tempo after a clean pass: this many per cent of the song's tempo more.
inline constexpr int LOOP_TEMPO_STEP_PERCENT = 5;

// Notes played against a chord symbol: every tone it requires, none it does not know, and with a
// slash bass that bass lowest; any voicing, inversion, octave and doubling otherwise.
AnswerCheck check_song_chord(const ChordSymbol& chord, const std::set<int>& notes);
// What was wrong, as the drill says it ("Brakuje: E  Zbedne: F  Bas: E zamiast C"), the chord's
// tones by their own spelling.
std::string describe_song_mistake(const AnswerCheck& check, const ChordSymbol& chord,
                                  MistakeText text_for = MistakeText::Console);

// "4.1", "2.5": a change's place as the chart gives it.
std::string song_position(const ChordChange& change);

// The beats a bar of the song holds, and a change's first beat counted from the song's first
// (from 0).
int song_beats_per_bar(const Song& song);
double song_change_beat(const Song& song, const ChordChange& change);

// One graded change of a play.
struct SongChangeResult {
    std::size_t change = 0; // index into the song's changes
    bool played = false;    // a chord was played for it
    bool right = false;
    // In tempo: the settled chord against its beat (+ late); waiting: the time taken.
    std::int64_t offset_ms = 0;
    std::string mistake; // what was wrong (console text); empty when right or not played
};

// The tempo a loop plays its next pass at: raised by LOOP_TEMPO_STEP_PERCENT of the song's
// tempo after a clean pass, never above the song's tempo; unchanged otherwise.
int next_loop_bpm(int bpm, int song_bpm, bool clean_pass);

class SongPlayer {
public:
    using Clock = std::function<std::int64_t()>; // ms
    explicit SongPlayer(Clock clock, std::ostream& console);

    // A new song; stops whatever plays. Changes that have no chord to play (unknown symbols,
    // "N.C.") are shown but not graded.
    void load(Song song);
    const Song& song() const { return song_; }
    bool loaded() const { return !song_.changes.empty(); }

    // The waiting mode starts at once ("[Piosenka] Start"); in tempo a count-in bar of clicks
    // starts now, the song at `bpm` (0: the song's tempo at the chosen per cent).
    void start(SongPlayMode mode);
    void stop();
    bool running() const { return running_; }
    SongPlayMode mode() const { return mode_; }
    // The tempo in per cent of the song's (clamped to 40..150).
    void setTempoPercent(int percent);
    int tempoPercent() const { return tempo_percent_; }
    // A tempo of the learner's in beats a minute (the command line's), until the per cent is
    // changed.
    void setBpm(int bpm) { fixed_bpm_ = std::max(bpm, 1); }
    int songBpm() const;
    // The tempo the song runs (or will run) at.
    int bpm() const;

    // The loop's bars, inclusive; the song's whole length when none is set.
    void setLoop(int first_bar, int last_bar);
    void clearLoop();
    std::optional<std::pair<int, int>> loop() const { return loop_; }
    int lastBar() const;

    // Played notes, with how long before now they were played.
    void noteOn(int note, NoteInput input, std::int64_t age_ms = 0);
    void noteOff(int note, std::int64_t age_ms = 0);
    // Once a frame: judges what settled, closes the changes whose time is over.
    void tick();

    // The clicks of the tempo mode (none: the beats are kept on the clock alone) and the root
    // sounded on each change, when chosen.
    void setMetronome(Metronome* metronome) { metronome_ = metronome; }
    using Sound = std::function<void(const std::set<int>& notes, bool on)>;
    void setSound(Sound sound) { sound_ = std::move(sound); }
    void setRootSound(bool on) { root_sound_ = on; }
    bool rootSound() const { return root_sound_; }

    // The change to play now (in tempo the one whose time has come, the first before that), and
    // the one after it; none when the song is over.
    std::optional<std::size_t> current() const;
    std::optional<std::size_t> next() const;
    // The bar and beat the song is at (in tempo, by the clock; before the first change the
    // count-in gives bar 0).
    struct Position {
        int bar = 1;
        int beat = 1;
    };
    Position position() const;
    // The results of the play so far, in order.
    const std::vector<SongChangeResult>& results() const { return results_; }
    // The last verdict, for the screen ("DOBRZE +12 ms", "Błąd: Brakuje: E").
    const std::string& verdict() const { return verdict_; }
    bool verdictRight() const { return verdict_right_; }
    // The play just ended: its results, kept until the next start (for the history).
    bool finished() const { return finished_; }
    // True once after a play ended; the caller stores it.
    bool takeFinished();
    // The last pass played to its end: its results, mode and tempo (a loop's next pass has
    // begun by then).
    struct Pass {
        std::vector<SongChangeResult> results;
        SongPlayMode mode = SongPlayMode::Waiting;
        int bpm = 0;
    };
    const Pass& lastPass() const { return last_pass_; }
    // The time of the change's beat in tempo (ms on the clock).
    double changeTime(std::size_t index) const;

private:
    bool playable(std::size_t index) const;
    // The changes the play goes through: all, or the loop's bars.
    void planPass();
    void beginPass(std::int64_t now);
    void settleBefore(std::int64_t at_ms);
    void evaluate();
    void attemptEnded();
    void grade(std::size_t index, bool right, std::int64_t offset_ms, std::string mistake,
               bool played);
    void advanceWaiting(std::int64_t since);
    void closeWindowsBefore(std::int64_t at_ms);
    // A change's time to be played: from half a beat (or half the way from the change before)
    // ahead of its beat to the next change's start.
    std::int64_t windowStart(std::size_t plan_index) const;
    std::int64_t windowEnd(std::size_t plan_index) const;
    void finishPass();
    void sync();
    void soundRoot(std::int64_t now);

    Clock clock_;
    std::ostream& console_;
    Song song_;
    SongPlayMode mode_ = SongPlayMode::Waiting;
    int tempo_percent_ = 100;
    int fixed_bpm_ = 0;
    int loop_bpm_ = 0; // the loop's tempo, rising after clean passes
    std::optional<std::pair<int, int>> loop_;
    bool running_ = false;
    bool finished_ = false;
    bool finished_taken_ = true;

    std::vector<std::size_t> plan_; // the changes of a pass, in order
    std::size_t at_ = 0;            // index into plan_ of the change played now
    std::vector<SongChangeResult> results_;
    Pass last_pass_;
    bool pass_clean_ = true;

    // In tempo: beat 0 is the count-in's first click.
    double start_ms_ = 0;
    double beat_ms_ = 600;
    double first_beat_ = 0; // the pass's first change's beat, counted from the song's first
    bool started_line_ = false;
    bool from_audio_ = false;
    Metronome* metronome_ = nullptr;
    Sound sound_;
    bool root_sound_ = false;
    std::set<int> root_playing_;
    std::int64_t root_until_ = 0;
    std::size_t rooted_ = static_cast<std::size_t>(-1);

    // Waiting: when the change was shown.
    std::int64_t shown_ms_ = 0;
    bool missed_here_ = false; // a wrong chord was played for the change waited on

    AnswerCollector collector_;
    bool settling_ = false;
    std::int64_t settle_from_ms_ = 0;
    std::int64_t last_note_ms_ = 0;
    bool reported_ = false; // the attempt's wrong chord is already said
    // In tempo: the wrong chord held for the current change, said when its time ends.
    std::string pending_mistake_;
    bool played_here_ = false;

    std::string verdict_;
    bool verdict_right_ = false;
};
