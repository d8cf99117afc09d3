#pragma once
// Tells when the system's network comes back: NetworkManager's StateChanged signal moving
// up to a connected state. Without NetworkManager or a system bus it stays silent, and
// the sync engine finds the network on its own schedule.
#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace nimbra::app {

class NetworkWatch final : public QObject {
    Q_OBJECT
public:
    NetworkWatch(QDBusConnection bus, std::function<void()> onConnected, QObject* parent = nullptr);

private slots:
    void stateChanged(uint state);

private:
    std::function<void()> onConnected_;
    uint last_ = 0;  // NM_STATE_UNKNOWN until the first signal
};

}  // namespace nimbra::app
