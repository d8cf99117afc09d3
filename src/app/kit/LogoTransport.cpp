#include "kit/LogoTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace nimbra::app {
namespace {

// A jar that keeps nothing: no cookie is ever stored or sent.
class NoCookies : public QNetworkCookieJar {
public:
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
};

bool isWeb(const QUrl& url) {
    return url.isValid() && (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http"));
}

}  // namespace

NetworkLogoTransport::NetworkLogoTransport() : network_(std::make_unique<QNetworkAccessManager>()) {
    network_->setCookieJar(new NoCookies);  // owned by the manager
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

NetworkLogoTransport::~NetworkLogoTransport() = default;

void NetworkLogoTransport::get(const QUrl& url, Done done) {
    if (!isWeb(url)) {
        done(std::nullopt);
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = network_->get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxBodyBytes) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A redirect that left http(s) ends here as well.
        if (!status.isValid() || !isWeb(reply->url()) || reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError) {
            done(std::nullopt);
            return;
        }
        done(LogoReply{status.toInt(), reply->readAll()});
    });
}

}  // namespace nimbra::app
