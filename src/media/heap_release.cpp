#include "media/heap_release.h"

#include <cstdlib> // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include "core/background_jobs.h"

#include <atomic>
#include <malloc.h>
#endif

void fix_heap_thresholds()
{
#if defined(__GLIBC__)
    // Setting either one ends the library's own raising of both.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}

void release_free_heap()
{
#if defined(__GLIBC__)
    // The walk through the heaps takes a few milliseconds, at times tens: never on the GUI
    // thread, and one walk at a time.
    static std::atomic<bool> running{false};
    if (running.exchange(true))
        return;
    background_jobs::run([] {
        malloc_trim(0);
        running = false;
    });
#endif
}
