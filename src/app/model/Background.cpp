#include "model/Background.h"

#include <QThread>
#include <algorithm>

namespace nimbra::app {

QThreadPool& workerPool() {
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(std::max(16, QThread::idealThreadCount() * 2));
        return true;
    }();
    (void)configured;
    return pool;
}

}  // namespace nimbra::app
