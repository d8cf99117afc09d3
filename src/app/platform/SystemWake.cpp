/*
 * Turns two system events, the end of sleep and a set clock, into calls of two callbacks. The bus
 * signal and the timer's notifier both arrive through the event loop, and each source is set up on
 * its own, so one works without the other.
 */
#include "platform/SystemWake.h"

#include <QDBusConnection>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <sys/timerfd.h>
#include <unistd.h>

namespace nimbra::app {

SystemWake::SystemWake(std::function<void()> onWake, std::function<void()> onClockChange, QObject* parent)
    : QObject(parent), onWake_(std::move(onWake)), onClockChange_(std::move(onClockChange)) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(bool)));

    if (!onClockChange_) return;
    clockFD_ = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (clockFD_ < 0 || !watchClock()) return;
    clockNotifier_ = std::make_unique<QSocketNotifier>(clockFD_, QSocketNotifier::Read);
    connect(clockNotifier_.get(), &QSocketNotifier::activated, this, [this] {
        // The read does not block: with nothing pending it fails with EAGAIN, which must not count
        // as a clock change.
        std::uint64_t expirations = 0;
        // A read fails with ECANCELED once the clock was set; the timer itself never expires.
        if (::read(clockFD_, &expirations, sizeof expirations) < 0 && errno != ECANCELED) return;
        // Armed again before the callback, so a change made while it runs is watched for too.
        watchClock();
        onClockChange_();
    });
}

SystemWake::~SystemWake() {
    // The notifier goes first, as it must not watch a closed descriptor.
    clockNotifier_.reset();
    if (clockFD_ >= 0) ::close(clockFD_);
}

bool SystemWake::watchClock() {
    // An absolute timer at the far end of time, cancelled on set: it only reports changes.
    itimerspec far{};
    far.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
    return ::timerfd_settime(clockFD_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0;
}

void SystemWake::prepareForSleep(bool sleeping) {
    if (!sleeping && onWake_) onWake_();
}

}  // namespace nimbra::app
