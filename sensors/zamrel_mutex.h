#pragma once

#include <mutex>

#include "sensors/zamrel_thread_annotations.h"

// A std::mutex that the thread-safety analysis knows as a capability.
class CAPABILITY("mutex") ZamrelMutex {
 public:
  void lock() ACQUIRE() NO_THREAD_SAFETY_ANALYSIS { mutex_.lock(); }
  void unlock() RELEASE() NO_THREAD_SAFETY_ANALYSIS { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) NO_THREAD_SAFETY_ANALYSIS { return mutex_.try_lock(); }

 private:
  std::mutex mutex_;
};

// Holds a ZamrelMutex for its scope, unless released before its end. A
// condition_variable_any may release and take it again while it waits.
class SCOPED_CAPABILITY ZamrelLock {
 public:
  explicit ZamrelLock(ZamrelMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~ZamrelLock() RELEASE() {
    if (held_) mutex_.unlock();
  }
  ZamrelLock(const ZamrelLock&) = delete;
  ZamrelLock& operator=(const ZamrelLock&) = delete;
  void lock() ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }
  void unlock() RELEASE() {
    held_ = false;
    mutex_.unlock();
  }

 private:
  ZamrelMutex& mutex_;
  bool held_ = true;
};

// The sensor records are guarded by the lock of the manager that registered
// them, which the analysis cannot name from a record: it cannot tell one
// manager's lock from another's. Every hold of a manager's lock therefore
// also holds this role, and a record's samples ask for the role.
class CAPABILITY("role") ZamrelLinkRole {};
extern ZamrelLinkRole zamrel_link_lock;

// The manager's mutex: holding it holds zamrel_link_lock as well.
class CAPABILITY("mutex") ZamrelLinkMutex {
 public:
  void lock() ACQUIRE(this, zamrel_link_lock) NO_THREAD_SAFETY_ANALYSIS { mutex_.lock(); }
  void unlock() RELEASE(this, zamrel_link_lock) NO_THREAD_SAFETY_ANALYSIS { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true, this, zamrel_link_lock) NO_THREAD_SAFETY_ANALYSIS { return mutex_.try_lock(); }
  // Tells the analysis, in a callback that runs inside a function holding
  // the mutex, what that function holds; the analysis sees a callback apart.
  void held_by_caller() const ASSERT_CAPABILITY(this) ASSERT_CAPABILITY(zamrel_link_lock) {}

 private:
  std::mutex mutex_;
};

// Holds the manager's mutex for its scope, unless released before its end;
// a condition_variable_any may release and take it again while it waits.
class SCOPED_CAPABILITY ZamrelLinkLock {
 public:
  explicit ZamrelLinkLock(ZamrelLinkMutex& mutex) ACQUIRE(mutex, zamrel_link_lock) : mutex_(mutex) { mutex_.lock(); }
  ~ZamrelLinkLock() RELEASE() {
    if (held_) mutex_.unlock();
  }
  ZamrelLinkLock(const ZamrelLinkLock&) = delete;
  ZamrelLinkLock& operator=(const ZamrelLinkLock&) = delete;
  void lock() ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }
  void unlock() RELEASE() {
    held_ = false;
    mutex_.unlock();
  }

 private:
  ZamrelLinkMutex& mutex_;
  bool held_ = true;
};
