#pragma once
// Starting the web engine ahead of the first HTML message. Started on demand, the engine
// and its renderer process take seconds before the first message shows; started in the
// background once the window shows the mail, they are ready when the user opens a
// message. One renderer process serves every message view, so the views that follow
// reuse the running one instead of each starting a process of its own. The reader's views
// are compiled at the same moment, so the first conversation opens without waiting for
// them either.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <memory>

#include "kit/AfterNextFrame.h"

class QQmlComponent;
class QQmlEngine;
class QQuickWindow;

namespace nimbra::app {

// Before the web engine is initialized (before the application object): one renderer
// process for all message views, and no zygote for processes outside the sandbox.
void configureWebEngine();

class WebEngineStart : public QObject {
    Q_OBJECT

public:
    // Once the window shows the first lists (`listsShown` has run what waited for them),
    // compiles the reader's views (then sets the window's `readerAhead`, so it makes its
    // reader pane) and loads an empty message document in a hidden view, then freezes the
    // page so it costs no processor time. The view lives as long as this object, which
    // keeps the renderer process running. Each long step on the window's thread (the
    // engine's own start, then the view) waits for the window to have answered what came
    // meanwhile, so the window is never held by two of them at once.
    WebEngineStart(QQmlEngine& engine, QQuickWindow& window, AfterNextFrame& listsShown, QObject* parent = nullptr);
    ~WebEngineStart() override;

    // The hidden view, once made.
    QQuickItem* view() const { return view_; }

private:
    void start();
    void makeView();
    // Runs `step` once the window has had a turn to answer input waiting meanwhile.
    void afterInput(void (WebEngineStart::*step)());

    QQmlEngine& engine_;
    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> view_;
    std::unique_ptr<QQmlComponent> reader_;  // kept, so its compiled views stay with the engine
};

}  // namespace nimbra::app
