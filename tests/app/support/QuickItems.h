#pragma once
// Walking what a Qt Quick window draws, for tests that find items by name or read texts.
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <string>
#include <vector>

namespace nimbra::app::testing {

// The item and everything below it in the visual tree (list rows and popups included).
inline void collect(QQuickItem* item, std::vector<QQuickItem*>& out) {
    out.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child, out);
}

// Every item drawn in the window, from its topmost item down.
inline std::vector<QQuickItem*> items(QQuickWindow* window) {
    std::vector<QQuickItem*> out;
    QQuickItem* top = window->contentItem();
    while (top->parentItem()) top = top->parentItem();
    collect(top, out);
    return out;
}

// The first visible item of that object name, or null.
inline QQuickItem* visibleNamed(QQuickWindow* window, const QString& name) {
    for (QQuickItem* candidate : items(window))
        if (candidate->objectName() == name && candidate->isVisible()) return candidate;
    return nullptr;
}

// The first visible item of that type whose text reads `text`, or null ("QQuickText", "QQuickMenuItem").
inline QQuickItem* visibleWithText(QQuickWindow* window, const char* type, const QString& text) {
    for (QQuickItem* candidate : items(window))
        if (candidate->inherits(type) && candidate->isVisible() && candidate->property("text").toString() == text)
            return candidate;
    return nullptr;
}
inline QQuickItem* visibleText(QQuickWindow* window, const QString& text) {
    return visibleWithText(window, "QQuickText", text);
}
inline QQuickItem* menuItem(QQuickWindow* window, const QString& text) {
    return visibleWithText(window, "QQuickMenuItem", text);
}

// Whether the item keeps its place in the scene for a few frames: whatever moved it (a
// pane sliding in, a list scrolling) has come to rest. Poll it with QTest::qWaitFor, which
// stops at the first look that finds it still: QTRY looks again after its wait has ended,
// and an item that moves on between the two looks fails a wait that had succeeded.
inline bool settled(QQuickItem* item) {
    if (!item) return false;
    const QRectF before = item->mapRectToScene(item->boundingRect());
    QTest::qWait(50);
    return item->mapRectToScene(item->boundingRect()) == before;
}

// Frames the window has handed over, counted as they come, while this lives.
class FrameCount {
public:
    explicit FrameCount(QQuickWindow& window)
        : connection_(QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] { ++frames_; },
                                       Qt::DirectConnection)) {}
    ~FrameCount() { QObject::disconnect(connection_); }
    FrameCount(const FrameCount&) = delete;
    FrameCount& operator=(const FrameCount&) = delete;

    int frames() const { return frames_; }
    // Whether the window draws nothing for a second from now. Poll it with QTest::qWaitFor
    // (its limit counts the time each look takes; QTRY's counts only its own pauses).
    bool quiet() const {
        const int before = frames_;
        QTest::qWait(1000);
        return frames_ == before;
    }

private:
    std::atomic<int> frames_ = 0;  // the render thread, where there is one, hands the frames over
    QMetaObject::Connection connection_;
};

// Whether the list that holds a row shows it. A row the list has put aside for reuse stays
// visible, hidden only from drawing, at the place and with the conversation it last had (or
// none), so a click at that place lands on whatever the list shows there instead: the list's
// own answer for the row's middle tells them apart.
inline bool shownByItsList(QQuickItem* row) {
    if (!row->isVisible()) return false;
    QQuickItem* content = row->parentItem();
    QQuickItem* view = content ? content->parentItem() : nullptr;
    if (!view || !view->inherits("QQuickItemView")) return true;
    QQuickItem* there = nullptr;
    QMetaObject::invokeMethod(view, "itemAt", Q_RETURN_ARG(QQuickItem*, there), Q_ARG(qreal, row->x() + row->width() / 2),
                              Q_ARG(qreal, row->y() + row->height() / 2));
    return there == row;
}

// The swipeable list row of a conversation, when the list has built it and shows it.
inline QQuickItem* threadRow(QQuickWindow* window, const std::string& threadID) {
    const QString id = QString::fromStdString(threadID);
    for (QQuickItem* candidate : items(window))
        if (candidate->property("threadID").toString() == id && candidate->property("tracker").isValid() &&
            shownByItsList(candidate))
            return candidate;
    return nullptr;
}

// The application's main window, loaded into the engine as at launch; null when it did not
// come up as the engine's one window.
inline QQuickWindow* loadMainWindow(QQmlApplicationEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Tandor/shell/Main.qml")));
    if (engine.rootObjects().size() != 1) return nullptr;
    return qobject_cast<QQuickWindow*>(engine.rootObjects().first());
}

// Types plain ASCII text into the window as key presses.
inline void typeKeys(QWindow* window, const QString& text) {
    for (QChar c : text) QTest::keyClick(window, c.toLatin1());
}

// The names of the symbols drawn, visibly and with a shape the app knows, at or below
// `item` ("keyboard", "sparkles", …).
inline QStringList drawnSymbols(QQuickItem* item) {
    std::vector<QQuickItem*> all;
    collect(item, all);
    QStringList names;
    for (QQuickItem* candidate : all)
        if (candidate->isVisible() && candidate->property("own").toBool() && candidate->property("baseName").isValid())
            names.append(candidate->property("baseName").toString());
    return names;
}

}  // namespace nimbra::app::testing
