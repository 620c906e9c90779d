// The answer of a drill from note-on/off events. On the computer keyboard it is every note pressed
// since the keys were last all up, so a laptop keyboard that registers only a few keys at once can
// still build a chord (hold the bass, tap the rest). On a MIDI keyboard it is what is held: a
// released key leaves the attempt, so a finger can be corrected without lifting the hand, and a
// note held on from the chord before (a common tone) belongs to the next one. Main thread only.
#pragma once

#include <set>

// Where a note comes from, which decides whether letting go of it takes it out of the attempt.
enum class NoteInput { ComputerKeyboard, MidiKeyboard };

class AnswerCollector {
public:
    enum class Event {
        None,         // nothing the drill has to look at
        Changed,      // the attempt gained a note, or a MIDI key let go of left it
        AttemptEnded, // the last key came up; attempt() still holds the attempt's notes
    };

    // Keys held when the drill starts belong to no attempt: they and everything pressed before
    // the keys are next all up are ignored.
    void start(const std::set<int>& held);
    // The next attempt, right after an accepted one: MIDI keys still held carry into it (a common
    // tone, or a chord being let go of legato), computer keys held are ignored as by start().
    void carryOver();
    Event press(int note, NoteInput input = NoteInput::ComputerKeyboard);
    Event release(int note);

    // The notes of the current attempt, or of the one just ended until the next press.
    const std::set<int>& attempt() const { return attempt_; }
    // The attempt as its last press left it: what a hand that lets go one key after another
    // had played.
    const std::set<int>& formed() const { return formed_; }
    const std::set<int>& held() const { return held_; }
    // MIDI keys carried over from the accepted chord and still held.
    const std::set<int>& carried() const { return carried_; }
    // True while keys held from before the start are still down.
    bool ignoring() const { return ignoring_; }
    // A note of the attempt came from the computer keyboard (the laptop rule is in play).
    bool typed() const { return typed_attempt_; }
    // A key was pressed for this attempt: one made only of carried keys answers nothing.
    bool pressed() const { return pressed_; }

private:
    void restart();

    std::set<int> held_;
    std::set<int> typed_held_; // the held keys of the computer keyboard
    std::set<int> attempt_;
    std::set<int> formed_;
    std::set<int> carried_;
    bool typed_attempt_ = false;
    bool pressed_ = false;
    bool ignoring_ = false;
    bool ended_ = false;
};
