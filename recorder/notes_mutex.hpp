// The one lock of the live notes and the recording, below everything it guards. Any thread.
#pragma once

#include "recorder/thread_annotations.hpp"

#include <atomic>
#include <mutex>
#include <thread>

// A std::mutex the compiler knows as a lock, so GUARDED_BY and REQUIRES can name it (libstdc++'s
// mutex and lock_guard carry no annotations). It knows its holder, so a test can count what a
// thread allocates while the audio thread may be waiting for it.
class CAPABILITY("mutex") NotesMutex {
public:
    void lock() ACQUIRE() {
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock() RELEASE() {
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    bool try_lock() TRY_ACQUIRE(true) {
        if (!mutex_.try_lock())
            return false;
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    // Whether the calling thread holds the lock (only that thread can have set it to its id).
    bool held_here() const {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

// Holds a NotesMutex for its scope; use it instead of std::lock_guard on notes_mutex.
class SCOPED_CAPABILITY NotesLock {
public:
    explicit NotesLock(NotesMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~NotesLock() RELEASE() { mutex_.unlock(); }
    NotesLock(const NotesLock&) = delete;
    NotesLock& operator=(const NotesLock&) = delete;

private:
    NotesMutex& mutex_;
};

// Guards current_notes, text_needs_update, recorded_sequence and the recorder's state, the
// lifetime of global_synth and the setting of global_menu_ptr. Lock order: notes_mutex first,
// then the synthesizer's own mutex. Nothing else is waited for while it is held; no thread waits
// on it with a condition variable.
extern NotesMutex notes_mutex;
