#pragma once
// Tells when the wall clock jumps under the app: the computer woke from sleep (the login
// manager's PrepareForSleep signal with false, on the system bus) or the time was set
// (a timerfd that the kernel cancels on every change of the real-time clock). Without a
// system bus it hears no wake; without a timerfd no clock change.
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace nimbra::app {

class SystemWake final : public QObject {
    Q_OBJECT
public:
    explicit SystemWake(std::function<void()> onWake, std::function<void()> onClockChange = {},
                        QObject* parent = nullptr);
    ~SystemWake() override;

private slots:
    void prepareForSleep(bool sleeping);

private:
    // Arms the timerfd again; true when it waits for the next change.
    bool watchClock();

    std::function<void()> onWake_;
    std::function<void()> onClockChange_;
    int clockFD_ = -1;
    std::unique_ptr<QSocketNotifier> clockNotifier_;
};

}  // namespace nimbra::app
