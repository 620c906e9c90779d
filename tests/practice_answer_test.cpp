// The answer collector: every note pressed since the keys were last all up on the computer
// keyboard, the keys held on a MIDI keyboard.
#include "practice/answer_collector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Event = AnswerCollector::Event;

// "+60" presses a computer key, "*60" a MIDI key, "-60" releases; "carry" starts the next
// attempt after an accepted one (its event is None).
std::vector<Event> play(AnswerCollector& collector, const std::vector<std::string>& steps) {
    std::vector<Event> events;
    for (const std::string& step : steps) {
        // Handled before the number is parsed, since std::stoi would throw on "arry". The None
        // pushed here keeps one event per step, so the result lines up with the expected list.
        if (step == "carry") {
            collector.carryOver();
            events.push_back(Event::None);
            continue;
        }
        // The first character is cut off because std::stoi would read "-60" as a negative note and
        // throw on "*60".
        const int note = std::stoi(step.substr(1));
        if (step[0] == '-')
            events.push_back(collector.release(note));
        else
            events.push_back(collector.press(note, step[0] == '*' ? NoteInput::MidiKeyboard
                                                                  : NoteInput::ComputerKeyboard));
    }
    return events;
}

} // namespace

TEST(AnswerCollector, EveryRuleOfAnAttempt) {
    struct Case {
        const char* what;
        // Handed to start() before the first step. With {60} held, pressing 64 gives None, and 62
        // counts only once both keys are up.
        std::set<int> held_at_start;
        std::vector<std::string> steps;
        std::vector<Event> events;
        std::set<int> attempt;
        // Takes its default from attempt, which must therefore stay declared before it. Only the
        // MIDI chord let go of key by key sets its own: the releases shrink attempt to {57}, while
        // formed stays {57, 62, 64}.
        std::set<int> formed = attempt; // as the last press left it
    };
    // The same steps differ by input. A computer key's release leaves its note in the attempt and
    // gives None until the last key is up, while a MIDI release takes the note out and gives
    // Changed. The release that ends an attempt removes nothing, so 57 is still there after "-57".
    // After "carry", held MIDI keys count towards the next chord, but held computer keys block new
    // notes until all are up: 53 gives None, 55 then Changed.
    const Case cases[] = {
        {"hold the bass, tap the rest",
         {},
         {"+48", "+64", "-64", "+67", "-67"},
         {Event::Changed, Event::Changed, Event::None, Event::Changed, Event::None},
         {48, 64, 67}},
        {"releasing everything ends the attempt and keeps its notes",
         {},
         {"+48", "+52", "-48", "-52"},
         {Event::Changed, Event::Changed, Event::None, Event::AttemptEnded},
         {48, 52}},
        {"the next press starts a new attempt",
         {},
         {"+48", "-48", "+50"},
         {Event::Changed, Event::AttemptEnded, Event::Changed},
         {50}},
        {"a note pressed again while others are held adds nothing",
         {},
         {"+60", "+64", "-64", "+64"},
         {Event::Changed, Event::Changed, Event::None, Event::None},
         {60, 64}},
        {"keys held at the start and pressed with them belong to no attempt",
         {60},
         {"+64", "-60", "-64", "+62"},
         {Event::None, Event::None, Event::None, Event::Changed},
         {62}},
        {"a second press of a held key and a release of an unknown key are ignored",
         {},
         {"+60", "+60", "-61", "-60", "-60"},
         {Event::Changed, Event::None, Event::None, Event::AttemptEnded, Event::None},
         {60}},
        {"a MIDI key let go of leaves the attempt: a finger mended",
         {},
         {"*57", "*62", "*64", "-62", "*61"},
         {Event::Changed, Event::Changed, Event::Changed, Event::Changed, Event::Changed},
         {57, 61, 64}},
        {"a MIDI chord let go of key by key keeps what the last press formed",
         {},
         {"*57", "*62", "*64", "-64", "-62", "-57"},
         {Event::Changed, Event::Changed, Event::Changed, Event::Changed, Event::Changed,
          Event::AttemptEnded},
         {57},
         {57, 62, 64}},
        {"a MIDI common tone held on belongs to the next chord",
         {},
         {"*48", "*52", "*55", "*60", "carry", "-48", "-52", "-55", "*53", "*57"},
         {Event::Changed, Event::Changed, Event::Changed, Event::Changed, Event::None,
          Event::Changed, Event::Changed, Event::Changed, Event::Changed, Event::Changed},
         {53, 57, 60}},
        {"a MIDI chord let go of after the next is down: legato",
         {},
         {"*53", "*57", "*60", "carry", "*55", "*59", "*62", "-53", "-57", "-60"},
         {Event::Changed, Event::Changed, Event::Changed, Event::None, Event::Changed,
          Event::Changed, Event::Changed, Event::Changed, Event::Changed, Event::Changed},
         {55, 59, 62}},
        {"carried keys alone let go of end no attempt",
         {},
         {"*48", "*52", "carry", "-48", "-52"},
         {Event::Changed, Event::Changed, Event::None, Event::Changed, Event::None},
         {}},
        {"computer keys held on from the accepted chord are no answer",
         {},
         {"+48", "+52", "carry", "+53", "-48", "-52", "-53", "+55"},
         {Event::Changed, Event::Changed, Event::None, Event::None, Event::None, Event::None,
          Event::None, Event::Changed},
         {55}},
    };
    for (const Case& c : cases) {
        // A new collector for each row, so no held keys or notes leak from one case into the next.
        AnswerCollector collector;
        collector.start(c.held_at_start);
        // Must run before the two checks below, because play() is what drives the collector into
        // the state they read.
        EXPECT_EQ(play(collector, c.steps), c.events) << c.what;
        EXPECT_EQ(collector.attempt(), c.attempt) << c.what;
        EXPECT_EQ(collector.formed(), c.formed) << c.what;
    }
}
