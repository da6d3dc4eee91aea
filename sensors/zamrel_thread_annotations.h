#pragma once

// Clang's thread-safety attributes: with -Wthread-safety the compiler checks
// that guarded state is touched only with its lock held, and that functions
// which need a lock are called with it. Other compilers see nothing.
#if defined(__clang__)
#define ZAMREL_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define ZAMREL_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) ZAMREL_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY ZAMREL_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) ZAMREL_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) ZAMREL_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) ZAMREL_THREAD_ATTRIBUTE(acquired_before(__VA_ARGS__))
#define REQUIRES(...) ZAMREL_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) ZAMREL_THREAD_ATTRIBUTE(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) ZAMREL_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) ZAMREL_THREAD_ATTRIBUTE(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) ZAMREL_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) ZAMREL_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) ZAMREL_THREAD_ATTRIBUTE(assert_capability(x))
#define EXCLUDES(...) ZAMREL_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS ZAMREL_THREAD_ATTRIBUTE(no_thread_safety_analysis)
