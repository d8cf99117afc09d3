#include "reader/RendererGarbage.h"

#include <QVariant>
#include <QWebEngineScript>

namespace nimbra::app::reader {

RendererGarbage::RendererGarbage(std::chrono::milliseconds settle, QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(settle);
    connect(&settle_, &QTimer::timeout, this, &RendererGarbage::collect);
}

void RendererGarbage::shown(QObject* view) {
    view_ = view;
    settle_.start();
}

void RendererGarbage::collect() {
    // The page on screen now: the view may have swapped its page since it reported.
    QObject* page = view_ ? view_->property("view").value<QObject*>() : nullptr;
    if (!page) return;
    // In the app's own world: the mail's own scripts never run. Without the switch (the
    // user set the engine's script flags) there is nothing to call, and nothing happens.
    QMetaObject::invokeMethod(page, "runJavaScript", Q_ARG(QString, QStringLiteral("if (typeof gc === 'function') gc();")),
                              Q_ARG(quint32, quint32(QWebEngineScript::ApplicationWorld)));
}

}  // namespace nimbra::app::reader
