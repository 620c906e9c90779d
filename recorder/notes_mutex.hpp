// The one lock of the live notes and the recording, below everything it guards. Any thread.
#pragma once

#include "recorder/thread_annotations.hpp"

#include <mutex>

// A std::mutex the compiler knows as a lock, so GUARDED_BY and REQUIRES can name it (libstdc++'s
// mutex and lock_guard carry no annotations).
class CAPABILITY("mutex") NotesMutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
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
