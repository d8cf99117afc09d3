#pragma once
// Tells when the computer has woken from sleep: the login manager's PrepareForSleep
// signal with false. Without a system bus it stays silent.
#include <QObject>
#include <functional>

namespace nimbra::app {

class SystemWake final : public QObject {
    Q_OBJECT
public:
    explicit SystemWake(std::function<void()> onWake, QObject* parent = nullptr);

private slots:
    void prepareForSleep(bool sleeping);

private:
    std::function<void()> onWake_;
};

}  // namespace nimbra::app
