// NoteSet: a set of note numbers 0..255 in a fixed bitset, read like the std::set<int> it
// replaced (ascending iteration, insert, erase, comparison with a std::set<int>), but changed
// without allocating, so the MIDI and audio threads may change it.
#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <set>

class NoteSet {
public:
    static constexpr int LIMIT = 256; // every value of a note byte

    NoteSet() = default;
    NoteSet(std::initializer_list<int> notes) {
        for (int note : notes)
            insert(note);
    }
    // Numbers outside 0..LIMIT-1 are left out; no note byte carries one.
    NoteSet(const std::set<int>& notes) { // NOLINT: reads as the set it replaced
        for (int note : notes)
            insert(note);
    }

    bool insert(int note) {
        if (!inRange(note) || bits_.test(static_cast<std::size_t>(note)))
            return false;
        bits_.set(static_cast<std::size_t>(note));
        return true;
    }
    std::size_t erase(int note) {
        if (!contains(note))
            return 0;
        bits_.reset(static_cast<std::size_t>(note));
        return 1;
    }
    bool contains(int note) const {
        return inRange(note) && bits_.test(static_cast<std::size_t>(note));
    }
    std::size_t count(int note) const { return contains(note) ? 1 : 0; }
    bool empty() const { return bits_.none(); }
    std::size_t size() const { return bits_.count(); }
    void clear() { bits_.reset(); }

    // Ascending, as std::set<int> iterates.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        using pointer = const int*;
        using reference = int;

        const_iterator() = default;
        const_iterator(const NoteSet* set, int note) : set_(set), note_(note) { skip(); }
        int operator*() const { return note_; }
        const_iterator& operator++() {
            ++note_;
            skip();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& other) const { return note_ == other.note_; }

    private:
        void skip() {
            while (set_ != nullptr && note_ < LIMIT &&
                   !set_->bits_.test(static_cast<std::size_t>(note_)))
                ++note_;
        }
        const NoteSet* set_ = nullptr;
        int note_ = LIMIT;
    };
    using iterator = const_iterator;
    using value_type = int;

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, LIMIT}; }

    operator std::set<int>() const { // NOLINT: the frame's snapshot and the chord finder take a set
        return std::set<int>(begin(), end());
    }

    friend bool operator==(const NoteSet& a, const NoteSet& b) { return a.bits_ == b.bits_; }
    friend bool operator==(const NoteSet& a, const std::set<int>& b) {
        return a.size() == b.size() && a == NoteSet(b);
    }

private:
    static bool inRange(int note) { return note >= 0 && note < LIMIT; }
    std::bitset<LIMIT> bits_;
};
