#pragma once
// Hands back to the system the memory that the C library's allocator keeps after a burst
// of work. The allocator holds on to freed pages for reuse: after the reader closes, the
// web engine frees the frames and pages of its message views over a moment, and tens of
// megabytes would stay with the process although nothing uses them. The same goes for
// the cards, documents and views of the conversation left for another, for what loading
// the first list needed only once, and for the rows and views that scrolling through the
// list made and let go.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace nimbra::app {

class AppModel;

// Before the process starts its threads: the allocator keeps two heaps (arenas) for all of
// them instead of one for nearly every thread. The sync, the body preparation and the web
// engine's threads each freed tens of megabytes into arenas of their own, which stayed
// scattered and resident after a long session.
// And blocks of 128 KiB and more always get mappings of their own, which go back to the
// system when freed. Left to itself the allocator raises that bound to the largest block
// freed so far (up to 32 MiB): after one big block went, the next ones (a long list read
// again, a big body) were carved from the heaps, small blocks made meanwhile pinned their
// pages, and the heaps grew with every pass over the same mail.
// A limit the user set (MALLOC_ARENA_MAX, MALLOC_MMAP_THRESHOLD_, GLIBC_TUNABLES) stays.
void keepFewHeapArenas();

class HeapTrim final : public QObject {
public:
    using Release = std::function<void()>;

    // Releases `delay` after the model's first list is in, after another conversation is
    // shown, after each time the reader closes and after the list changes (a page more as
    // the user scrolls, new mail); a burst of such moments (reading with the next-message
    // key held) gives one release. Nothing runs in between.
    explicit HeapTrim(const AppModel& model, std::chrono::milliseconds delay = std::chrono::seconds(3),
                      Release release = releaseFreeHeap, QObject* parent = nullptr);

    // Returns the allocator's free pages to the system.
    static void releaseFreeHeap();

private:
    QTimer timer_;
};

}  // namespace nimbra::app
