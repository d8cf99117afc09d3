#include "shell/WebEngineStart.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include "model/AppModel.h"

namespace nimbra::app {

namespace {

// An empty message document in a view that is never shown; frozen once loaded.
constexpr const char* hiddenView = R"(
import QtQuick
import QtWebEngine
import Tandor

MessageWebView {
    visible: false
    width: 8
    height: 8
    html: "<!DOCTYPE html><html></html>"
    onReadyReported: {
        ready = true;
        view.lifecycleState = WebEngineView.LifecycleState.Frozen;
    }
}
)";

}  // namespace

void configureWebEngine() {
    // Chromium reads its switches from this variable; whatever the user put there stays.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const auto add = [&flags](const QByteArray& name, const QByteArray& value) {
        if (flags.contains(name)) return;
        if (!flags.isEmpty()) flags += ' ';
        flags += name + value;
    };
    // One renderer process draws every message.
    add("--renderer-process-limit", "=1");
    // The browser side and its drawing run in this process, so nothing is ever started
    // outside the sandbox: the zygote kept waiting for such processes would only hold
    // memory.
    add("--no-unsandboxed-zygote", "");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

WebEngineStart::WebEngineStart(QQmlEngine& engine, QQuickWindow& window, const AppModel& model, QObject* parent)
    : QObject(parent), engine_(engine), window_(&window) {
    // After the first list is in, so the engine does not hold up the window's start.
    if (model.hasLoaded()) {
        startAfterNextFrame();
        return;
    }
    waiting_ = connect(&model, &AppModel::hasLoadedChanged, this, [this, &model] {
        if (!model.hasLoaded()) return;
        disconnect(waiting_);
        startAfterNextFrame();
    });
}

WebEngineStart::~WebEngineStart() { delete view_.data(); }

void WebEngineStart::startAfterNextFrame() {
    if (!window_) return;
    // Queued: the frame that shows the list is not held up either.
    waiting_ = connect(window_, &QQuickWindow::frameSwapped, this, [this] {
        disconnect(waiting_);
        QTimer::singleShot(0, this, &WebEngineStart::start);
    }, Qt::QueuedConnection);
    window_->update();
}

void WebEngineStart::start() {
    if (!window_ || view_) return;
    // Compiled on the engine's loader thread while the web view below starts; once
    // compiled, the window makes its reader pane with them.
    reader_ = std::make_unique<QQmlComponent>(&engine_, QUrl(QStringLiteral("qrc:/Tandor/reader/DetailView.qml")),
                                              QQmlComponent::Asynchronous);
    auto readerAhead = [this] {
        if (window_ && reader_->isReady()) window_->setProperty("readerAhead", true);
    };
    if (reader_->isLoading()) connect(reader_.get(), &QQmlComponent::statusChanged, this, readerAhead);
    else readerAhead();
    QQmlComponent component(&engine_);
    component.setData(QByteArray(hiddenView), QUrl(QStringLiteral("qrc:/Tandor/shell/WebEngineStart.qml")));
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
        qWarning() << "the web engine could not be started ahead:" << component.errors();
        return;
    }
    item->setParentItem(window_->contentItem());
    view_ = item;
}

}  // namespace nimbra::app
