#include "platform/NetworkWatch.h"

namespace nimbra::app {
namespace {

// NetworkManager's NM_STATE_CONNECTED_LOCAL; above it come site and global connectivity.
constexpr uint connectedLocal = 50;

}  // namespace

NetworkWatch::NetworkWatch(QDBusConnection bus, std::function<void()> onConnected, QObject* parent)
    : QObject(parent), onConnected_(std::move(onConnected)) {
    if (!bus.isConnected()) return;
    bus.connect(QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop/NetworkManager"),
                QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("StateChanged"), this,
                SLOT(stateChanged(uint)));
}

void NetworkWatch::stateChanged(uint state) {
    // Each step up to more connectivity may make the mail server reachable again.
    const bool better = state >= connectedLocal && state > last_;
    last_ = state;
    if (better && onConnected_) onConnected_();
}

}  // namespace nimbra::app
