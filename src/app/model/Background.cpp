#include "model/Background.h"

#include <QThread>
#include <algorithm>

namespace nimbra::app {

QThreadPool& workerPool() {
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(std::max(16, QThread::idealThreadCount() * 2));
        // A worker that has waited this long leaves. Longer than the sync loop's sleep while
        // push is on, so the work each sync brings finds a worker still there instead of
        // starting one, and no worker wakes just to leave while the app sits idle.
        pool.setExpiryTimeout(10 * 60 * 1000);
        return true;
    }();
    (void)configured;
    return pool;
}

}  // namespace nimbra::app
