/*
 * Defines pthread_create itself, so that one atomic flag decides whether a call is counted and
 * refused or forwarded.
 */
#include "support/failingthreads.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<bool> failing{false};
std::atomic<long> refusals{0};

} // namespace

namespace failingthreads {

void setFailing(bool on)
{
    // Zeroed before arming, so no new refusal is lost; disarming clears it too, so read refused()
    // first.
    refusals = 0;
    failing = on;
}

long refused()
{
    return refusals;
}

} // namespace failingthreads

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                              void *(*run)(void *), void *argument)
{
    if (failing) {
        ++refusals;
        return EAGAIN;
    }
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    // RTLD_NEXT skips this definition, which a default lookup could find again and recurse.
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return create(thread, attributes, run, argument);
}
