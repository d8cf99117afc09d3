#pragma once
// SIGTERM, as the system sends it at logout and shutdown, delivered as a call on the GUI
// thread instead of ending the process at once.
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace nimbra::app {

class TerminationSignal final : public QObject {
public:
    // Only one may exist at a time: the signal has one handler per process.
    explicit TerminationSignal(std::function<void()> onTerminate, QObject* parent = nullptr);
    ~TerminationSignal() override;
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

private:
    std::function<void()> onTerminate_;
    int pipe_[2] = {-1, -1};  // the handler writes a byte to [1]; the notifier reads [0]
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace nimbra::app
