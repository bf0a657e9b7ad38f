#pragma once
// Locks that say what they guard. The macros expand to Clang's thread-safety attributes, so a
// Clang build with -Wthread-safety checks at compile time that every member marked GUARDED_BY(m)
// is touched only while m is held, and that a function marked REQUIRES(m) is only called with it.
// Other compilers see plain declarations. The standard library's mutexes carry no attributes, so
// shared classes use the thin wrappers below; they cost nothing over the std types they hold.
//
// How a shared class reads:
//   class Foo {
//   public:
//       void set(int v) EXCLUDES(lock_) { MutexLock hold(lock_); value_ = v; }
//   private:
//       // Guarded by lock_:
//       mutable Mutex lock_;
//       int value_ GUARDED_BY(lock_) = 0;
//       // Own thread only:
//       int scratch_ = 0;
//   };

#include <mutex>
#include <shared_mutex>

#if defined(__clang__)
#define SONVERA_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define SONVERA_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) SONVERA_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY SONVERA_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) SONVERA_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) SONVERA_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) SONVERA_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) SONVERA_THREAD_ATTRIBUTE(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) SONVERA_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) SONVERA_THREAD_ATTRIBUTE(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) SONVERA_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) SONVERA_THREAD_ATTRIBUTE(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) SONVERA_THREAD_ATTRIBUTE(release_generic_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) SONVERA_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) SONVERA_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) SONVERA_THREAD_ATTRIBUTE(assert_capability(x))
#define RETURN_CAPABILITY(x) SONVERA_THREAD_ATTRIBUTE(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS SONVERA_THREAD_ATTRIBUTE(no_thread_safety_analysis)

// std::mutex with the capability attribute.
class CAPABILITY("mutex") Mutex {
  public:
    void lock() ACQUIRE() { m_.lock(); }
    void unlock() RELEASE() { m_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return m_.try_lock(); }

  private:
    std::mutex m_;
};

// std::recursive_mutex with the capability attribute (for sections that call back into
// themselves; prefer Mutex for new code).
class CAPABILITY("mutex") RecursiveMutex {
  public:
    void lock() ACQUIRE() { m_.lock(); }
    void unlock() RELEASE() { m_.unlock(); }

  private:
    std::recursive_mutex m_;
};

// std::shared_mutex: many readers or one writer.
class CAPABILITY("mutex") SharedMutex {
  public:
    void lock() ACQUIRE() { m_.lock(); }
    void unlock() RELEASE() { m_.unlock(); }
    void lock_shared() ACQUIRE_SHARED() { m_.lock_shared(); }
    void unlock_shared() RELEASE_SHARED() { m_.unlock_shared(); }

  private:
    std::shared_mutex m_;
};

// Holds a Mutex (or RecursiveMutex) for its scope.
template <typename M>
class SCOPED_CAPABILITY BasicLock {
  public:
    explicit BasicLock(M& m) ACQUIRE(m) : m_(m) { m_.lock(); }
    ~BasicLock() RELEASE() { m_.unlock(); }
    BasicLock(const BasicLock&) = delete;
    BasicLock& operator=(const BasicLock&) = delete;

  private:
    M& m_;
};
using MutexLock = BasicLock<Mutex>;
using RecursiveLock = BasicLock<RecursiveMutex>;

// Holds a SharedMutex exclusively for its scope.
class SCOPED_CAPABILITY WriterLock {
  public:
    explicit WriterLock(SharedMutex& m) ACQUIRE(m) : m_(m) { m_.lock(); }
    ~WriterLock() RELEASE() { m_.unlock(); }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

  private:
    SharedMutex& m_;
};

// Holds a SharedMutex shared (for reading) for its scope.
class SCOPED_CAPABILITY ReaderLock {
  public:
    explicit ReaderLock(SharedMutex& m) ACQUIRE_SHARED(m) : m_(m) { m_.lock_shared(); }
    ~ReaderLock() RELEASE() { m_.unlock_shared(); }
    ReaderLock(const ReaderLock&) = delete;
    ReaderLock& operator=(const ReaderLock&) = delete;

  private:
    SharedMutex& m_;
};
