#pragma once
// Lets the program under measurement sit for a while with nothing asked of it, its event
// loop turning meanwhile.
#include <QEventLoop>
#include <QTimer>

namespace nimbra::bench {

inline void idle(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace nimbra::bench
