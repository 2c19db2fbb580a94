#include "media/heap_release.h"

#include <cstdlib> // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <atomic>
#include <malloc.h>
#include <system_error>
#include <thread>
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
    try {
        std::thread([] {
            malloc_trim(0);
            running = false;
        }).detach();
    } catch (const std::system_error &) {
        running = false; // no thread to be had now: the next load's end tries again
    }
#endif
}
