// The answer collector: the notes of one attempt, from the first press to all keys up.
#include "practice/answer_collector.hpp"

void AnswerCollector::start(const std::set<int>& held) {
    held_ = held;
    attempt_.clear();
    ignoring_ = !held.empty();
    ended_ = false;
}

AnswerCollector::Event AnswerCollector::press(int note) {
    if (!held_.insert(note).second)
        return Event::None;
    if (ignoring_)
        return Event::None;
    if (ended_) {
        attempt_.clear();
        ended_ = false;
    }
    return attempt_.insert(note).second ? Event::Changed : Event::None;
}

AnswerCollector::Event AnswerCollector::release(int note) {
    if (held_.erase(note) == 0 || !held_.empty())
        return Event::None;
    if (ignoring_) {
        ignoring_ = false;
        return Event::None;
    }
    if (attempt_.empty() || ended_)
        return Event::None;
    ended_ = true;
    return Event::AttemptEnded;
}
