// The answer collector: the notes of one attempt, by the rule of the keyboard they come from.
#include "practice/answer_collector.hpp"

void AnswerCollector::restart() {
    attempt_.clear();
    formed_.clear();
    carried_.clear();
    typed_attempt_ = false;
    pressed_ = false;
    ended_ = false;
}

void AnswerCollector::start(const std::set<int>& held) {
    // Keys held before belong to no attempt, whatever keyboard they are on: the laptop rule,
    // which keeps them out until all are up.
    held_ = held;
    typed_held_ = held;
    restart();
    ignoring_ = !held.empty();
}

void AnswerCollector::carryOver() {
    restart();
    // A computer key still down cannot be told from one about to be let go: as at the start.
    ignoring_ = !typed_held_.empty();
    if (ignoring_)
        return;
    attempt_ = held_;
    formed_ = held_;
    carried_ = held_;
}

AnswerCollector::Event AnswerCollector::press(int note, NoteInput input) {
    if (!held_.insert(note).second)
        return Event::None;
    if (input == NoteInput::ComputerKeyboard)
        typed_held_.insert(note);
    if (ignoring_)
        return Event::None;
    if (ended_)
        restart();
    if (!attempt_.insert(note).second)
        return Event::None;
    typed_attempt_ = typed_attempt_ || input == NoteInput::ComputerKeyboard;
    pressed_ = true;
    formed_ = attempt_;
    return Event::Changed;
}

AnswerCollector::Event AnswerCollector::release(int note) {
    if (held_.erase(note) == 0)
        return Event::None;
    const bool typed = typed_held_.erase(note) > 0;
    const bool was_carried = carried_.erase(note) > 0;
    if (!held_.empty()) {
        // A MIDI key let go of no longer sounds, so it is no longer part of the answer; a
        // computer key's note stays (the laptop rule).
        if (ignoring_ || typed || ended_ || attempt_.erase(note) == 0)
            return Event::None;
        // A key carried from the chord before was never played for this one.
        if (was_carried)
            formed_.erase(note);
        return Event::Changed;
    }
    if (ignoring_) {
        ignoring_ = false;
        return Event::None;
    }
    if (was_carried) {
        attempt_.erase(note);
        formed_.erase(note);
    }
    if (attempt_.empty() || ended_)
        return Event::None;
    ended_ = true;
    return Event::AttemptEnded;
}
