#pragma once
// A mutex that lends a waiting thread's priority to the thread holding it.
// The line thread may run at real-time priority: waiting for a window thread
// that holds a lock for a microsecond, it must not also wait for whatever
// else on a busy machine keeps that thread off the processor.

#include <pthread.h>

namespace platform {

class InheritingMutex {
public:
    InheritingMutex();
    ~InheritingMutex();
    InheritingMutex(const InheritingMutex&) = delete;
    InheritingMutex& operator=(const InheritingMutex&) = delete;

    void lock();
    void unlock();
    bool try_lock();

private:
    pthread_mutex_t mutex_;
};

}  // namespace platform
