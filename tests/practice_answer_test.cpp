// The answer collector: every note pressed since the keys were last all up.
#include "practice/answer_collector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Event = AnswerCollector::Event;

// "+60" presses, "-60" releases.
std::vector<Event> play(AnswerCollector& collector, const std::vector<std::string>& steps) {
    std::vector<Event> events;
    for (const std::string& step : steps) {
        const int note = std::stoi(step.substr(1));
        events.push_back(step[0] == '+' ? collector.press(note) : collector.release(note));
    }
    return events;
}

} // namespace

TEST(AnswerCollector, EveryRuleOfAnAttempt) {
    struct Case {
        const char* what;
        std::set<int> held_at_start;
        std::vector<std::string> steps;
        std::vector<Event> events;
        std::set<int> attempt;
    };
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
    };
    for (const Case& c : cases) {
        AnswerCollector collector;
        collector.start(c.held_at_start);
        EXPECT_EQ(play(collector, c.steps), c.events) << c.what;
        EXPECT_EQ(collector.attempt(), c.attempt) << c.what;
    }
}
