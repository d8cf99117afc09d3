/*
 * Caps the allocator's arenas and fixes its bound for separate mappings, then has one timer,
 * restarted by changes in the model, hand free heap back once the model has been quiet for the
 * delay.
 */
#include "shell/HeapTrim.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "model/AppModel.h"

namespace nimbra::app {

namespace {

// Whether the user set an allocator option themselves, by its variable or as a tunable.
bool userSet(const char* variable, const char* tunable) {
    if (std::getenv(variable)) return true;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    // A substring is enough: "glibc.malloc.arena_max=4" contains "arena_max".
    return tunables && std::strstr(tunables, tunable);
}

}  // namespace

void keepFewHeapArenas() {
    if (!userSet("MALLOC_ARENA_MAX", "arena_max")) mallopt(M_ARENA_MAX, 2);
    if (!userSet("MALLOC_MMAP_THRESHOLD_", "mmap_threshold")) mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

HeapTrim::HeapTrim(const AppModel& model, std::chrono::milliseconds delay, Release release, QObject* parent)
    : QObject(parent) {
    // Starting a running timer begins its interval again, so with a delay of 3 s, changes at 0, 1
    // and 2 s give one release, at 5 s.
    timer_.setSingleShot(true);
    timer_.setInterval(delay);
    connect(&timer_, &QTimer::timeout, this, std::move(release));
    // The first list may already be in, and then no change would report it.
    if (model.hasLoaded()) timer_.start();
    connect(&model, &AppModel::hasLoadedChanged, this, [this, &model] {
        if (model.hasLoaded()) timer_.start();
    });
    connect(&model, &AppModel::detailOpenChanged, this, [this, &model] {
        if (!model.detailOpen()) timer_.start();
    });
    connect(&model, &AppModel::conversationKeyChanged, this, [this] { timer_.start(); });
    connect(&model, &AppModel::threadsChanged, this, [this, &model] {
        if (model.hasLoaded()) timer_.start();
    });
}

void HeapTrim::releaseFreeHeap() { malloc_trim(0); }

}  // namespace nimbra::app
