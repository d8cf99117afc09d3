#include "shell/HeapTrim.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "model/AppModel.h"

namespace nimbra::app {

void keepFewHeapArenas() {
    if (std::getenv("MALLOC_ARENA_MAX")) return;
    if (const char* tunables = std::getenv("GLIBC_TUNABLES"); tunables && std::strstr(tunables, "arena_max")) return;
    mallopt(M_ARENA_MAX, 2);
}

HeapTrim::HeapTrim(const AppModel& model, std::chrono::milliseconds delay, Release release, QObject* parent)
    : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(delay);
    connect(&timer_, &QTimer::timeout, this, std::move(release));
    if (model.hasLoaded()) timer_.start();
    connect(&model, &AppModel::hasLoadedChanged, this, [this, &model] {
        if (model.hasLoaded()) timer_.start();
    });
    connect(&model, &AppModel::detailOpenChanged, this, [this, &model] {
        if (!model.detailOpen()) timer_.start();
    });
    connect(&model, &AppModel::threadsChanged, this, [this, &model] {
        if (model.hasLoaded()) timer_.start();
    });
}

void HeapTrim::releaseFreeHeap() { malloc_trim(0); }

}  // namespace nimbra::app
