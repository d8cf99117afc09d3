/*
 * Replaces the program's global new and delete to keep a running total of the bytes held, counted
 * by malloc's usable block sizes, and the highest total reached. resetPeak() copies the current
 * total into both the base and the peak, and peakSinceReset() gives the growth above that base.
 */
#include "AllocationMeter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> base{0};

void* allocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    const std::size_t now = held.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once another thread has recorded a higher
    // peak.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return p;
}

void release(void* p) noexcept {
    if (!p) return;
    held.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace hostile {

void resetPeak() {
    base = held.load();
    peak = held.load();
}

std::size_t peakSinceReset() { return peak.load() - base.load(); }

}  // namespace hostile
