#include "shell/WebEngineStart.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <chrono>

#include "reader/MessageWeb.h"
#include "reader/RendererGarbage.h"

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
    // The engine's idle pool workers, here and in the renderer, otherwise wake every 30
    // seconds to see whether they may leave: the only thing left waking an idle app.
    add("--enable-features", "=UseFiveMinutesThreadReclaimTime");
    // The app's own scripts ask the renderer to collect its garbage once reading settles.
    add("--js-flags", QByteArray("=") + reader::RendererGarbage::engineFlags);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

WebEngineStart::WebEngineStart(QQmlEngine& engine, QQuickWindow& window, AfterNextFrame& listsShown, QObject* parent)
    : QObject(parent), engine_(engine), window_(&window) {
    // After the first lists are drawn, so the engine does not hold up the window's start.
    connect(&listsShown, &AfterNextFrame::ran, this, [this] { afterInput(&WebEngineStart::start); },
            Qt::SingleShotConnection);
}

void WebEngineStart::afterInput(void (WebEngineStart::*step)()) {
    // A timer, not a queued call: the loop answers the input that is waiting before a timer
    // is due, while a queued call may come first. After each step the engine goes on with
    // its own start on this thread for a few tens of milliseconds; a timer that falls due
    // meanwhile runs, in the loop's next pass, ahead of input that waited all along, so the
    // pause outlasts that work.
    QTimer::singleShot(std::chrono::milliseconds(50), this, step);
}

WebEngineStart::~WebEngineStart() { delete view_.data(); }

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
    // The engine starts with the messages' profile: the longest step of all (a few hundred
    // milliseconds on a busy machine), so the view is made in a turn of its own.
    reader::MessageWeb::shared().profile();
    afterInput(&WebEngineStart::makeView);
}

void WebEngineStart::makeView() {
    if (!window_ || view_) return;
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
