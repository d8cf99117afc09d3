#pragma once
// The HTTP GET that sender logos are fetched with: the network, or a test's stand-in.
#include <QByteArray>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace nimbra::app {

struct LogoReply {
    int status = 0;
    QByteArray body;
};

class LogoTransport {
public:
    using Done = std::function<void(std::optional<LogoReply>)>;
    virtual ~LogoTransport() = default;
    // Calls `done` on the caller's thread with the reply, or nothing when no HTTP reply
    // came (refused, time-out, not http or https).
    virtual void get(const QUrl& url, Done done) = 0;
};

// Plain GETs without cookies or a disk cache, 8 seconds each; only http and https.
class NetworkLogoTransport : public LogoTransport {
public:
    NetworkLogoTransport();
    ~NetworkLogoTransport() override;
    void get(const QUrl& url, Done done) override;

    static constexpr int timeoutMs = 8000;
    static constexpr qint64 maxBodyBytes = 1024 * 1024;

private:
    std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace nimbra::app
