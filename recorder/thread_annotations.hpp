// Clang's thread-safety attributes under short names, so the compiler checks which lock guards
// what (-Wthread-safety, the "threads" preset). Empty for other compilers. Any thread.
#pragma once

#if defined(__clang__)
#define SORVENA_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define SORVENA_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) SORVENA_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY SORVENA_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) SORVENA_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) SORVENA_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) SORVENA_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) SORVENA_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) SORVENA_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) SORVENA_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) SORVENA_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) SORVENA_THREAD_ATTRIBUTE(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS SORVENA_THREAD_ATTRIBUTE(no_thread_safety_analysis)
