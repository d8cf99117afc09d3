#pragma once
// What every window test sets up first: settings and caches in the test's own folder, so
// nothing of the user's desktop is read or written, and the plain control style.
#include <QQuickStyle>
#include <QTemporaryDir>

namespace nimbra::app::testing {

inline void isolateWindowTest(const QTemporaryDir& dir) {
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Basic"));
}

}  // namespace nimbra::app::testing
