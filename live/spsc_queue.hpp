// SpscQueue: a fixed ring between one producer thread and one consumer thread. Neither side
// waits for the other or allocates after construction, so an audio thread may produce into it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

// Holds up to N - 1 values; N is a power of two.
template <class T, std::size_t N> class SpscQueue {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "the ring's size is a power of two");

public:
    // Producer only. False, and nothing stored, when the ring is full.
    bool push(const T& value) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t next = (head + 1) & (N - 1);
        if (next == tail_.load(std::memory_order_acquire))
            return false;
        slots_[head] = value;
        head_.store(next, std::memory_order_release);
        return true;
    }

    // Consumer only. False when the ring is empty.
    bool pop(T& value) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire))
            return false;
        value = slots_[tail];
        tail_.store((tail + 1) & (N - 1), std::memory_order_release);
        return true;
    }

private:
    std::array<T, N> slots_{};
    // Apart, so the two threads do not share a cache line.
    alignas(64) std::atomic<std::size_t> head_{0}; // written by the producer
    alignas(64) std::atomic<std::size_t> tail_{0}; // written by the consumer
};
