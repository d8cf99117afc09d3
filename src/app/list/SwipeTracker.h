#pragma once
// Two-finger swipes on the rows of one thread list. Installed on the list's window, it
// watches the trackpad's scroll events, moves the row under the fingers sideways, and at
// the end of a swipe runs the primary action, leaves the row open on its buttons, or
// closes it. Rows read their offsets here and report their frames.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "list/SwipeGesture.h"

class QWindow;
class QWheelEvent;

namespace nimbra::app {

class AppModel;

class SwipeTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModel NOTIFY appModelChanged)
    // Grows whenever an offset changes; rows bind to it.
    Q_PROPERTY(qint64 revision READ revision NOTIFY revisionChanged)
    // The row the fingers move right now (rows follow it without animation).
    Q_PROPERTY(QString draggingRow READ draggingRow NOTIFY draggingRowChanged)

public:
    explicit SwipeTracker(QObject* parent = nullptr);
    ~SwipeTracker() override;

    QObject* appModelObject() const;
    void setAppModel(QObject* model);
    qint64 revision() const { return qint64(gesture_.revision()); }
    QString draggingRow() const { return dragging_; }

    // Starts watching the item's window; a second call keeps the one watch.
    Q_INVOKABLE void install(QQuickItem* item);
    Q_INVOKABLE void uninstall();
    // Returns one row, or every row when the id is empty, to rest.
    Q_INVOKABLE void close(const QString& rowID = {});
    Q_INVOKABLE double offset(const QString& rowID) const;
    Q_INVOKABLE void setFrame(const QString& rowID, double x, double y, double width, double height);
    Q_INVOKABLE void removeFrame(const QString& rowID);
    // The buttons of one side of a row ("right" or "left"): [{action, label, icon, color}].
    Q_INVOKABLE QVariantList buttons(const QString& side, const QString& rowID) const;
    // A button was clicked: close the row, then run the action.
    Q_INVOKABLE void run(const QString& action, const QString& rowID);

    // One scroll event; true when it was consumed. Public for tests.
    bool handle(const ScrollInput& input);
    // One wheel event as the window receives it. Where the platform reports no scroll
    // phases (X11), a run of pixel scrolls is one gesture that a short quiet ends.
    bool handleWheel(const QWheelEvent& event);
    const SwipeGesture& gesture() const { return gesture_; }

signals:
    void appModelChanged();
    void revisionChanged();
    void draggingRowChanged();
    // A gesture begins: rows report where they stand on screen now.
    void framesNeeded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(const std::string& rowID);
    void announce(std::uint64_t before);
    const ThreadSummary* threadWithID(const std::string& id) const;

    QPointer<AppModel> model_;
    QPointer<QWindow> window_;
    SwipeGesture gesture_;
    QString dragging_;
    // A gesture made of phaseless pixel scrolls: running, where it was last, and its end.
    bool phaseless_ = false;
    ScrollInput lastPhaseless_;
    QTimer quiet_;
};

ScrollInput scrollInput(const QWheelEvent& event);

}  // namespace nimbra::app
