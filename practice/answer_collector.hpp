// The answer of a drill from note-on/off events: every note pressed since the keys were last all
// up, so a laptop keyboard that registers only a few keys at once can still build a chord (hold
// the bass, tap the rest). Main thread only.
#pragma once

#include <set>

class AnswerCollector {
public:
    enum class Event {
        None,         // nothing the drill has to look at
        Changed,      // the attempt gained a note
        AttemptEnded, // the last key came up; attempt() still holds the attempt's notes
    };

    // Keys held when the drill starts belong to no attempt: they and everything pressed before
    // the keys are next all up are ignored.
    void start(const std::set<int>& held);
    Event press(int note);
    Event release(int note);

    // The notes of the current attempt, or of the one just ended until the next press.
    const std::set<int>& attempt() const { return attempt_; }
    const std::set<int>& held() const { return held_; }
    // True while keys held from before the start are still down.
    bool ignoring() const { return ignoring_; }

private:
    std::set<int> held_;
    std::set<int> attempt_;
    bool ignoring_ = false;
    bool ended_ = false;
};
