/*
 * Wraps a pthread mutex set up for priority inheritance, with the method names that standard
 * guards such as std::lock_guard call.
 */
#include "platform/time/inheriting_mutex.h"

#include <system_error>

namespace platform {

InheritingMutex::InheritingMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Where the system has no priority inheritance the mutex is a plain one.
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    // The attributes are destroyed on both paths, because the destructor does not run when the
    // constructor throws.
    if (const int e = pthread_mutex_init(&mutex_, &attr); e != 0) {
        pthread_mutexattr_destroy(&attr);
        throw std::system_error(e, std::generic_category(), "creating a mutex");
    }
    pthread_mutexattr_destroy(&attr);
}

InheritingMutex::~InheritingMutex() { pthread_mutex_destroy(&mutex_); }

void InheritingMutex::lock() {
    if (const int e = pthread_mutex_lock(&mutex_); e != 0)
        throw std::system_error(e, std::generic_category(), "locking");
}

void InheritingMutex::unlock() { pthread_mutex_unlock(&mutex_); }

// False stands for every failure, not just a mutex already held, whereas lock() throws.
bool InheritingMutex::try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

}  // namespace platform
