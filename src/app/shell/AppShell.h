#pragma once
// The application shell's state that windows and menus share: the development switches
// read at launch, the seam to the app model that quitting consults, and the requests to
// bring the main window back or open a mailto link that reach an already running app.
#include <QObject>
#include <QProcessEnvironment>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include "platform/TerminationSignal.h"

class QQmlEngine;
class QJSEngine;

namespace nimbra::app {

// What quitting needs of the app model: sends still held back for undo, and a way to
// send them all at once.
class PendingSends {
public:
    virtual ~PendingSends() = default;
    virtual bool hasPendingSends() const = 0;
    // Sends every held message now; `done` runs on the GUI thread when all have gone.
    virtual void flushPendingSends(std::function<void()> done) = 0;
};

class AppShell : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Shell)
    QML_SINGLETON
    // Windows draw as if they were active (NIMBRA_DEV_APPEAR_ACTIVE is exactly "1").
    Q_PROPERTY(bool appearsActive READ appearsActive CONSTANT)
    // The app leaves itself in the background at launch (NIMBRA_DEV_SNAPSHOT present).
    Q_PROPERTY(bool snapshot READ snapshot CONSTANT)
    // Closing the main window only hides it when the app can be brought back by being
    // launched again; otherwise closing it quits.
    Q_PROPERTY(bool canReopen READ canReopen NOTIFY canReopenChanged)
    // Quitting waits for the held sends to go out.
    Q_PROPERTY(bool quitting READ quitting NOTIFY quittingChanged)
    // The app model, for the menu commands; null until it exists.
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged)

public:
    explicit AppShell(const QProcessEnvironment& environment, QObject* parent = nullptr);

    static AppShell& shared();
    static AppShell* create(QQmlEngine*, QJSEngine*);

    bool appearsActive() const { return appearsActive_; }
    bool snapshot() const { return snapshot_; }
    bool canReopen() const { return canReopen_; }
    void setCanReopen(bool value);
    bool quitting() const { return quitting_; }
    QObject* model() const { return model_; }
    void setModel(QObject* model);
    // The model's pending sends; set together with the model when it is created.
    void setPendingSends(PendingSends* sends) { pendingSends_ = sends; }

    // Quits now, or once every send held for undo has gone out.
    Q_INVOKABLE void requestQuit();
    // Treats SIGTERM (logout, shutdown, `kill`) as a request to quit, and sends the held
    // messages when the desktop's session manager ends the session.
    void followSystemQuit();
    // The session is ending: every send held for undo goes out before this returns.
    void sessionEnding();
    // Another launch asked for this app: show the main window, and open the link if any.
    void activate(const QString& mailtoURL);

signals:
    void canReopenChanged();
    void quittingChanged();
    void modelChanged();
    void reopenRequested();
    void openURLRequested(const QString& url);
    // Ready to terminate; main() ends the event loop on it.
    void quitReady();

private:
    bool appearsActive_ = false;
    bool snapshot_ = false;
    bool canReopen_ = false;
    bool quitting_ = false;
    QObject* model_ = nullptr;
    PendingSends* pendingSends_ = nullptr;
    std::unique_ptr<TerminationSignal> termination_;
};

}  // namespace nimbra::app
