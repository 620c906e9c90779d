// The song player: its judging, its two modes and its loop.
#include "practice/song_player.hpp"

#include "audio/click.hpp"
#include "practice/practice_mode.hpp"
#include "practice/tempo.hpp"
#include "theory/theory.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Judges chords played on a keyboard against a song's changes and moves through the song, either
// waiting for each right chord or following the beat. noteOn and noteOff feed the collector and
// note the time; once the keys have been still for SETTLE_MS, evaluate checks the chord against
// the change at plan_[at_]. grade then records the result, prints it and advances at_, and
// finishPass sums up the pass and stops or begins the loop again. A song must be loaded before
// start, and tick must keep running, since it settles held chords, ties the beats to the metronome
// and closes changes whose time has passed.
AnswerCheck check_song_chord(const ChordSymbol& chord, const std::set<int>& notes) {
    AnswerCheck check;
    const std::set<int> required = chord_symbol_pitch_classes(chord, ToneSelection::Required);
    const std::set<int> played = compare_tones(
        required, chord_symbol_pitch_classes(chord, ToneSelection::All), notes, check);
    if (chord.bass && !notes.empty()) {
        check.bass_wanted = pitch_class_of(*chord.bass);
        check.bass_played = pitch_class(*notes.begin());
        check.wrong_bass = check.bass_played != check.bass_wanted;
    }
    check.right =
        !required.empty() && check.missing.empty() && check.extra.empty() && !check.wrong_bass;
    check.wrong = !check.right && !required.empty() && played.size() >= required.size();
    return check;
}

// Builds up to three parts from the check, two spaces apart, and returns an empty text when
// nothing was wrong.
std::string describe_song_mistake(const AnswerCheck& check, const ChordSymbol& chord,
                                  MistakeText text_for) {
    const std::vector<SpelledNote> tones = chord_symbol_notes(chord, ToneSelection::All);
    // A tone of the chord takes the chord's own spelling; a pitch class foreign to it falls back
    // to spell_pitch_class, so extra notes can be named too.
    const auto name = [&](int pc) {
        for (const SpelledNote& tone : tones)
            if (pitch_class_of(tone) == pc)
                return note_name(tone, NoteNaming::International);
        return note_name(spell_pitch_class(pc, std::nullopt), NoteNaming::International);
    };
    const auto names = [&](const std::vector<int>& classes) {
        std::string text;
        for (int pc : classes)
            text += (text.empty() ? "" : " ") + name(pc);
        return text;
    };
    std::string text;
    const auto part = [&text](const std::string& piece) {
        text += (text.empty() ? "" : "  ") + piece;
    };
    if (!check.missing.empty())
        part("Brakuje: " + names(check.missing));
    if (!check.extra.empty())
        part((text_for == MistakeText::Screen ? "Zbędne: " : "Zbedne: ") + names(check.extra));
    if (check.wrong_bass && check.bass_played >= 0 && check.bass_wanted >= 0)
        part("Bas: " + name(check.bass_played) + " zamiast " + name(check.bass_wanted));
    return text;
}

// A whole beat prints as an integer, with 1e-9 of slack for rounding in the double: bar 4, beat 1
// gives "4.1". A fractional beat keeps its fraction after the bar, so bar 4, beat 2.5 gives
// "4.2.5".
std::string song_position(const ChordChange& change) {
    char text[32];
    const double whole = std::floor(change.beat);
    if (change.beat - whole < 1e-9)
        std::snprintf(text, sizeof text, "%d.%d", change.bar, static_cast<int>(whole));
    else
        std::snprintf(text, sizeof text, "%d.%g", change.bar, change.beat);
    return text;
}

// A missing time signature, or one with no positive beat count, counts as four beats, so callers
// can divide by the result.
int song_beats_per_bar(const Song& song) {
    return song.time && song.time->beats > 0 ? song.time->beats : 4;
}

// Bars and beats are written from 1 and the result counts from 0: in four, bar 3 beat 2 is 2 * 4 +
// 1 = 9.
double song_change_beat(const Song& song, const ChordChange& change) {
    return (change.bar - 1) * song_beats_per_bar(song) + (change.beat - 1);
}

int next_loop_bpm(int bpm, int song_bpm, bool clean_pass) {
    if (!clean_pass || bpm >= song_bpm)
        return bpm;
    // Adding 50 before the division rounds to the nearest beat: for a song at 90, 5 per cent is
    // 4.5 and the step is 5. The minimum of 1 keeps a very slow song's loop rising, and the cap
    // below turns 88 + 5 into 90.
    const int step = std::max(1, (song_bpm * LOOP_TEMPO_STEP_PERCENT + 50) / 100);
    return std::min(song_bpm, bpm + step);
}

namespace {

// "1.3"
std::string seconds_text(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ms) / 1000.0);
    return text;
}

// The list must not be empty, or the even branch would index before its start; finishPass checks
// this first. It takes a copy because it sorts. An even count gives the rounded mean of the middle
// two: 10 and 15 give 13.
std::int64_t median_of(std::vector<std::int64_t> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n % 2 == 1)
        return values[n / 2];
    return static_cast<std::int64_t>(std::llround((values[n / 2 - 1] + values[n / 2]) / 2.0));
}

} // namespace

SongPlayer::SongPlayer(Clock clock, std::ostream& console)
    : clock_(std::move(clock)), console_(console) {}

void SongPlayer::load(Song song) {
    // Stopping comes first so that the metronome and a sounding root are silenced before the state
    // they belong to is replaced. The chosen tempo carries over to the new song; the loop does
    // not.
    stop();
    song_ = std::move(song);
    loop_.reset();
    results_.clear();
    verdict_.clear();
    finished_ = false;
    at_ = 0;
    planPass();
}

bool SongPlayer::playable(std::size_t index) const {
    return song_.changes[index].chord.status == ChordSymbolStatus::Chord;
}

int SongPlayer::songBpm() const {
    // A missing or non-positive tempo falls back to the default. A tiny one, such as 0.3, would
    // round to 0 and is lifted to 1, because beginPass divides by the tempo.
    if (song_.tempo && *song_.tempo > 0)
        return std::max(1, static_cast<int>(std::lround(*song_.tempo)));
    return SONG_DEFAULT_BPM;
}

// The loop's rising tempo wins over the learner's fixed one, which wins over the per cent; 0 means
// not set. The per cent is rounded to the nearest beat: 90 per cent of 95 is 85.5 and gives 86.
int SongPlayer::bpm() const {
    if (loop_bpm_ > 0)
        return loop_bpm_;
    if (fixed_bpm_ > 0)
        return fixed_bpm_;
    return std::max(1, (songBpm() * tempo_percent_ + 50) / 100);
}

void SongPlayer::setTempoPercent(int percent) {
    tempo_percent_ = std::clamp(percent, SONG_TEMPO_MIN_PERCENT, SONG_TEMPO_MAX_PERCENT);
    fixed_bpm_ = 0;
    loop_bpm_ = 0;
}

// Counts changes without a playable chord too, and gives 1 for an empty song, so the clamps in
// setLoop have a valid range.
int SongPlayer::lastBar() const {
    int last = 1;
    for (const ChordChange& change : song_.changes)
        last = std::max(last, change.bar);
    return last;
}

// Accepts bars outside the song and in either order: with 12 bars, 20 and 3 become 3 to 12.
void SongPlayer::setLoop(int first_bar, int last_bar) {
    first_bar = std::clamp(first_bar, 1, lastBar());
    last_bar = std::clamp(last_bar, 1, lastBar());
    if (last_bar < first_bar)
        std::swap(first_bar, last_bar);
    loop_ = std::make_pair(first_bar, last_bar);
    loop_bpm_ = 0;
    // During a run plan_ stays as it is, because at_ and the results refer to it; beginPass plans
    // again for the next pass.
    if (!running_)
        planPass();
}

void SongPlayer::clearLoop() {
    loop_.reset();
    loop_bpm_ = 0;
    if (!running_)
        planPass();
}

// Fills plan_ with indexes into the song's changes, so a position in plan_ and a change's index
// are different numbers. windowStart, windowEnd and grade take the former, changeTime the latter.
void SongPlayer::planPass() {
    plan_.clear();
    for (std::size_t i = 0; i < song_.changes.size(); ++i) {
        const int bar = song_.changes[i].bar;
        if (loop_ && (bar < loop_->first || bar > loop_->second))
            continue;
        if (playable(i))
            plan_.push_back(i);
    }
    // The pass is timed from its first bar, not from its first playable change, so an opening bar
    // without a chord keeps its length. A loop from bar 5 in four starts at beat 16.
    const int first_bar = loop_ ? loop_->first : 1;
    first_beat_ = static_cast<double>((first_bar - 1) * song_beats_per_bar(song_));
}

void SongPlayer::start(SongPlayMode mode) {
    // Must come before mode_ is set, since stop uses the old mode to decide whether the metronome
    // is running.
    stop();
    if (!loaded())
        return;
    mode_ = mode;
    running_ = true;
    // Cleared before bpm() is asked below, so that it answers with the chosen tempo and not an
    // earlier loop's.
    loop_bpm_ = 0;
    if (loop_ && mode_ == SongPlayMode::Tempo) {
        // A loop starts from the tempo chosen and rises toward the song's.
        loop_bpm_ = bpm();
    }
    beginPass(clock_());
}

void SongPlayer::beginPass(std::int64_t now) {
    planPass();
    at_ = 0;
    results_.clear();
    pass_clean_ = true;
    finished_ = false;
    pending_mistake_.clear();
    played_here_ = false;
    missed_here_ = false;
    reported_ = false;
    settling_ = false;
    // Forgetting the last root lets a loop with a single change sound it again on each pass.
    rooted_ = static_cast<std::size_t>(-1);
    // Keys still down from before the pass are handed over, so the collector knows of them when
    // they are released.
    collector_.start(collector_.held());
    if (mode_ == SongPlayMode::Waiting) {
        console_ << "[Piosenka] Start" << std::endl;
        started_line_ = true;
        shown_ms_ = now;
        if (plan_.empty())
            finishPass();
        return;
    }
    // At 100 beats a minute a beat lasts 600 ms. This stays fixed for the whole pass.
    beat_ms_ = 60000.0 / bpm();
    start_ms_ = static_cast<double>(now);
    started_line_ = false;
    from_audio_ = false;
    if (metronome_)
        metronome_->start(bpm());
    sync();
}

// Fixes the pass's beat 0 on the clock, once per pass; from_audio_ marks it done, and until then
// nothing is judged in tempo. A negative time from the metronome leaves it open for the next tick
// to try again.
void SongPlayer::sync() {
    if (mode_ != SongPlayMode::Tempo || from_audio_)
        return;
    if (metronome_) {
        // The beats as the sound device plays them: beat 0 was the metronome's start frame.
        const double since = metronome_->msSinceStart();
        if (since < 0)
            return;
        // Beat 0 lies as far back as the metronome has been playing: at clock 10000 with 40 ms
        // played it is 9960.
        start_ms_ = static_cast<double>(clock_()) - since;
    }
    from_audio_ = true;
    if (!started_line_) {
        console_ << "[Piosenka] Start" << std::endl;
        started_line_ = true;
    }
}

// Also leaves a play before its end. The results stay readable, and finished_ is not set here, so
// an abandoned play does not count as ended.
void SongPlayer::stop() {
    if (running_ && metronome_ && mode_ == SongPlayMode::Tempo)
        metronome_->stop();
    if (!root_playing_.empty() && sound_)
        sound_(root_playing_, false);
    root_playing_.clear();
    running_ = false;
    settling_ = false;
    loop_bpm_ = 0;
}

bool SongPlayer::takeFinished() {
    if (!finished_ || finished_taken_)
        return false;
    finished_taken_ = true;
    return true;
}

double SongPlayer::changeTime(std::size_t index) const {
    const double beat = song_change_beat(song_, song_.changes[index]) - first_beat_;
    // The extra bar is the count-in. In four at 600 ms a beat, the first beat of the first bar
    // falls 2400 ms after start_ms_, in a loop as in the whole song.
    return start_ms_ + (song_beats_per_bar(song_) + beat) * beat_ms_;
}

std::int64_t SongPlayer::windowStart(std::size_t k) const {
    const double time = changeTime(plan_[k]);
    // Changes close together share the gap between them: with 600 ms beats and changes at 2700 and
    // 3000, the later one opens at 2850 instead of 2700.
    const double early =
        k == 0 ? beat_ms_ / 2 : std::min(beat_ms_ / 2, (time - changeTime(plan_[k - 1])) / 2);
    return static_cast<std::int64_t>(std::floor(time - early));
}

std::int64_t SongPlayer::windowEnd(std::size_t k) const {
    // Ending exactly where the next one starts leaves neither gap nor overlap, so each moment
    // belongs to one change. The last change uses its own length, or a whole bar when it has none.
    if (k + 1 < plan_.size())
        return windowStart(k + 1);
    const ChordChange& change = song_.changes[plan_[k]];
    const double length = change.length > 0 ? change.length : song_beats_per_bar(song_);
    return static_cast<std::int64_t>(std::floor(changeTime(plan_[k]) + length * beat_ms_));
}

std::optional<std::size_t> SongPlayer::current() const {
    if (at_ < plan_.size())
        return plan_[at_];
    return std::nullopt;
}

std::optional<std::size_t> SongPlayer::next() const {
    if (at_ + 1 < plan_.size())
        return plan_[at_ + 1];
    // In a loop the change after the last is the first again, so the learner can see the turn
    // coming.
    if (loop_ && !plan_.empty() && at_ + 1 == plan_.size())
        return plan_.front();
    return std::nullopt;
}

SongPlayer::Position SongPlayer::position() const {
    if (running_ && mode_ == SongPlayMode::Tempo) {
        const int per_bar = song_beats_per_bar(song_);
        const double beats = (static_cast<double>(clock_()) - start_ms_) / beat_ms_;
        // A loop's next pass may be set to start a little ahead of the clock, which would make the
        // beats negative; they are held at 0.
        const auto beat = static_cast<std::int64_t>(std::floor(std::max(beats, 0.0)));
        const int first_bar = loop_ ? loop_->first : 1;
        const auto bar_in_pass = beat / per_bar; // 0: the count-in
        // Bar 0 of the pass is the count-in. For a loop from bar 5 in four, beat 4 is in bar 1 of
        // the pass and gives 5 + 1 - 1 = 5.
        return {bar_in_pass == 0 ? 0 : static_cast<int>(first_bar + bar_in_pass - 1),
                static_cast<int>(beat % per_bar) + 1};
    }
    if (const auto index = current())
        return {song_.changes[*index].bar, static_cast<int>(song_.changes[*index].beat)};
    return {lastBar(), 1};
}

// ---------------------------------------------------------------------------------------------
// Notes and judging

void SongPlayer::noteOn(int note, NoteInput input, std::int64_t age_ms) {
    // The moment the key went down, not the moment it is handled; a negative age counts as now.
    const std::int64_t at = clock_() - std::max<std::int64_t>(age_ms, 0);
    // A chord that had already settled by then is judged before this note can join it.
    settleBefore(at);
    // The press reaches the collector even when nothing runs, so keys held at the start are known
    // to beginPass.
    if (collector_.press(note, input) != AnswerCollector::Event::Changed || !running_)
        return;
    if (collector_.attempt().size() == 1)
        reported_ = false;
    last_note_ms_ = at;
    settle_from_ms_ = at;
    settling_ = true;
}

void SongPlayer::noteOff(int note, std::int64_t age_ms) {
    const std::int64_t at = clock_() - std::max<std::int64_t>(age_ms, 0);
    settleBefore(at);
    const AnswerCollector::Event event = collector_.release(note);
    if (!running_)
        return;
    // A key let go with others still down leaves a different chord, which has to settle afresh.
    // last_note_ms_ stays put, so the timing is still measured from the last press.
    if (event == AnswerCollector::Event::Changed) {
        if (collector_.pressed()) {
            settle_from_ms_ = at;
            settling_ = true;
        }
        return;
    }
    if (event == AnswerCollector::Event::AttemptEnded)
        attemptEnded();
}

void SongPlayer::settleBefore(std::int64_t at_ms) {
    if (running_ && settling_ && at_ms - settle_from_ms_ >= SETTLE_MS)
        evaluate();
}

void SongPlayer::evaluate() {
    settling_ = false;
    if (!running_ || collector_.attempt().empty() || !collector_.pressed())
        return;
    if (mode_ == SongPlayMode::Tempo) {
        if (!from_audio_)
            return;
        // The chord belongs to the change whose time its last note fell in.
        closeWindowsBefore(last_note_ms_);
        // Closing the earlier windows may have ended the song, leaving no change to judge.
        if (at_ >= plan_.size())
            return;
        if (last_note_ms_ < windowStart(at_))
            return; // before the change's time is near: played for nothing
    }
    if (at_ >= plan_.size())
        return;
    const ChordChange& change = song_.changes[plan_[at_]];
    const AnswerCheck check = check_song_chord(change.chord, collector_.attempt());
    if (check.right) {
        const std::int64_t offset =
            mode_ == SongPlayMode::Tempo
                ? static_cast<std::int64_t>(
                      std::llround(static_cast<double>(last_note_ms_) - changeTime(plan_[at_])))
                : std::max<std::int64_t>(last_note_ms_ - shown_ms_, 0);
        // missed_here_ is set in the waiting mode alone: there a chord found after a mistake is
        // recorded as not right, while in tempo a chord mended within its window counts as right.
        grade(at_, !missed_here_, offset, {}, true);
        return;
    }
    // Neither right nor wrong means too few tones so far; the change stays open for more notes.
    if (!check.wrong)
        return;
    const std::string mistake = describe_song_mistake(check, change.chord);
    // A wrong chord is not graded yet in tempo. It is kept until closeWindowsBefore ends the
    // change, and a right chord before then replaces it.
    if (mode_ == SongPlayMode::Tempo) {
        played_here_ = true;
        pending_mistake_ = mistake;
        verdict_ = "Błąd: " + change.written + "   " +
                   describe_song_mistake(check, change.chord, MistakeText::Screen);
        verdict_right_ = false;
        return;
    }
    // Waiting: said once an attempt; a MIDI chord can be mended without lifting the hand.
    if (!collector_.typed() && !reported_) {
        reported_ = true;
        missed_here_ = true;
        pass_clean_ = false;
        console_ << "[Piosenka] TAKT " << song_position(change) << " " << change.written
                 << " Blad: " << mistake << std::endl;
        verdict_ = "Błąd: " + change.written + "   " +
                   describe_song_mistake(check, change.chord, MistakeText::Screen);
        verdict_right_ = false;
    }
}

void SongPlayer::attemptEnded() {
    // The attempt is closed: a laptop keyboard's chord is judged as the last press left it.
    if (settling_) {
        settling_ = false;
        if (at_ < plan_.size() && collector_.pressed()) {
            const ChordChange& change = song_.changes[plan_[at_]];
            // Judges what the collector says was formed, since keys may already have been let go.
            const AnswerCheck check = check_song_chord(change.chord, collector_.formed());
            if (check.right || !collector_.typed()) {
                evaluate();
                reported_ = false;
                return;
            }
            // Unlike in evaluate, too few notes count as a mistake here, because the attempt is
            // over and no more can join it.
            if (mode_ == SongPlayMode::Waiting) {
                missed_here_ = true;
                pass_clean_ = false;
                const std::string mistake = describe_song_mistake(check, change.chord);
                console_ << "[Piosenka] TAKT " << song_position(change) << " " << change.written
                         << " Blad: " << mistake << std::endl;
                verdict_ = "Błąd: " + change.written + "   " +
                           describe_song_mistake(check, change.chord, MistakeText::Screen);
                verdict_right_ = false;
            } else if (from_audio_) {
                played_here_ = true;
                pending_mistake_ = describe_song_mistake(check, change.chord);
            }
        }
    }
    reported_ = false;
}

void SongPlayer::grade(std::size_t k, bool right, std::int64_t offset_ms, std::string mistake,
                       bool played) {
    const ChordChange& change = song_.changes[plan_[k]];
    SongChangeResult result{plan_[k], played, right, offset_ms, mistake};
    results_.push_back(result);
    if (!right)
        pass_clean_ = false;
    const std::string where = "[Piosenka] TAKT " + song_position(change) + " " + change.written;
    // In the waiting mode the song moves on once the chord is found, so the line says DOBRZE even
    // when an earlier miss makes the stored result not right.
    if (played && (right || mode_ == SongPlayMode::Waiting)) {
        const std::string amount = mode_ == SongPlayMode::Tempo
                                       ? format_offset(static_cast<int>(offset_ms))
                                       : seconds_text(offset_ms) + " s";
        console_ << where << " DOBRZE " << amount << std::endl;
        verdict_ = "DOBRZE " + change.written + "   " + amount;
        verdict_right_ = true;
    } else {
        const std::string what = played ? mistake : "nic nie zagrano";
        console_ << where << " Blad: " << what << std::endl;
        if (!played)
            verdict_ = "Błąd: " + change.written + "   nic nie zagrano";
        verdict_right_ = false;
    }
    ++at_;
    pending_mistake_.clear();
    played_here_ = false;
    missed_here_ = false;
    if (mode_ == SongPlayMode::Waiting) {
        // Keys held on carry into the next change (a common tone).
        collector_.carryOver();
        // The next change's time runs from the last note of this chord, not from when it was
        // judged: a note at 5000 followed by the next chord at 6300 gives 1.3 s.
        advanceWaiting(last_note_ms_);
    } else {
        collector_.carryOver();
        if (at_ >= plan_.size())
            finishPass();
    }
}

void SongPlayer::advanceWaiting(std::int64_t since) {
    shown_ms_ = since;
    if (at_ >= plan_.size())
        finishPass();
}

void SongPlayer::closeWindowsBefore(std::int64_t at_ms) {
    // Grades every change whose window ended by at_ms, so several passed over in silence are each
    // recorded as not played.
    while (running_ && at_ < plan_.size() && at_ms >= windowEnd(at_)) {
        std::string mistake = pending_mistake_;
        bool played = played_here_;
        // Too few notes, held or let go of within the change's time, is what was played.
        if (!played && collector_.pressed() && !collector_.formed().empty() &&
            last_note_ms_ >= windowStart(at_) && last_note_ms_ < windowEnd(at_)) {
            const ChordSymbol& chord = song_.changes[plan_[at_]].chord;
            mistake = describe_song_mistake(check_song_chord(chord, collector_.formed()), chord);
            played = true;
        }
        grade(at_, false, 0, mistake, played);
        // grade has just raised at_, so 0 means that finishPass wrapped the loop. at_ms belongs to
        // the old pass and must not be compared with the new one's windows.
        if (at_ == 0)
            break; // a new pass has begun
    }
}

void SongPlayer::finishPass() {
    int right = 0;
    std::vector<std::int64_t> amounts;
    // In tempo the offsets of the chords right; waiting, the time every change took.
    for (const SongChangeResult& result : results_) {
        right += result.right ? 1 : 0;
        if (result.right || (mode_ == SongPlayMode::Waiting && result.played))
            amounts.push_back(result.offset_ms);
    }
    std::string median = "-";
    if (!amounts.empty()) {
        const std::int64_t value = median_of(amounts);
        median = mode_ == SongPlayMode::Tempo ? std::to_string(value) : seconds_text(value);
    }
    console_ << "[Piosenka] Koniec: " << right << " z " << results_.size() << ", mediana " << median
             << (mode_ == SongPlayMode::Tempo ? " ms" : " s") << std::endl;
    finished_ = true;
    finished_taken_ = false;
    // Copied before the next pass clears results_ and the loop's tempo is raised or reset.
    last_pass_ = {results_, mode_, bpm()};
    const bool clean = pass_clean_ && right == static_cast<int>(results_.size());
    // A loop without playable changes stops instead; in the waiting mode beginPass would finish it
    // at once and the two would call each other without end.
    if (loop_ && !plan_.empty()) {
        // The loop comes round again; in tempo after a count-in, faster after a clean pass.
        if (mode_ == SongPlayMode::Tempo) {
            loop_bpm_ = next_loop_bpm(loop_bpm_, songBpm(), clean);
            // Worked out before beginPass replaces start_ms_ and beat_ms_. The last chord may be
            // graded ahead of its beat, and on the clock alone the new count-in waits until that
            // chord's length, at least one beat, has run out.
            const auto end = static_cast<std::int64_t>(
                std::ceil(changeTime(plan_.back()) +
                          std::max(song_.changes[plan_.back()].length, 1.0) * beat_ms_));
            beginPass(std::max(clock_(), end));
        } else {
            beginPass(clock_());
        }
        return;
    }
    stop();
}

void SongPlayer::soundRoot(std::int64_t now) {
    if (!sound_)
        return;
    // Ends a root after its beat even when no new one is due.
    if (!root_playing_.empty() && now >= root_until_) {
        sound_(root_playing_, false);
        root_playing_.clear();
    }
    // rooted_ remembers the change already sounded, so the root starts once and not on every
    // frame.
    if (!root_sound_ || mode_ != SongPlayMode::Tempo || !from_audio_ || at_ >= plan_.size() ||
        rooted_ == plan_[at_] || static_cast<double>(now) < changeTime(plan_[at_]))
        return;
    rooted_ = plan_[at_];
    const ChordSymbol& chord = song_.changes[rooted_].chord;
    const int pc = pitch_class_of(chord.bass ? *chord.bass : chord.root);
    // The old root must be switched off before root_playing_ is overwritten, or its note-off would
    // be lost.
    if (!root_playing_.empty())
        sound_(root_playing_, false);
    // Places the root, or the slash bass, between MIDI notes 36 and 47: pitch class 5 gives 41.
    root_playing_ = {36 + pc};
    sound_(root_playing_, true);
    root_until_ = now + static_cast<std::int64_t>(beat_ms_);
}

void SongPlayer::tick() {
    if (!running_)
        return;
    const std::int64_t now = clock_();
    // The order matters: the beats must be placed before a chord can be judged by them, and
    // settled chords are judged before their windows are closed.
    sync();
    settleBefore(now);
    if (mode_ == SongPlayMode::Tempo && from_audio_) {
        // A chord still settling may belong to the change whose time is just over.
        std::int64_t until = now - SETTLE_MS;
        // Holding the limit back to the chord's last note keeps its change open until the chord
        // has settled and evaluate can grade it.
        if (settling_)
            until = std::min(until, last_note_ms_);
        closeWindowsBefore(until);
        soundRoot(now);
    }
}
