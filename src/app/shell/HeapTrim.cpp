#include "shell/HeapTrim.h"

#include <malloc.h>

#include "model/AppModel.h"

namespace nimbra::app {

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
