#include "kit/SenderLogos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QSaveFile>
#include <QStandardPaths>

#include "AppConfig.h"
#include "mime/SenderCheck.h"
#include "prefs/Prefs.h"

namespace nimbra::app {
namespace {

bool isPlainHostName(const QString& host) {
    if (host.isEmpty() || host.size() > 253) return false;
    for (const QString& label : host.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label)
            if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                  c == QLatin1Char('-')))
                return false;
    }
    return true;
}

// A body that decodes to a bitmap at least 32 pixels wide.
std::optional<QImage> usableImage(const QByteArray& bytes) {
    QImage image = QImage::fromData(bytes);
    if (image.isNull() || image.width() < SenderLogos::minimumWidth) return std::nullopt;
    return image;
}

QStringList candidates(const QString& domain) {
    QStringList list{domain};
    const qsizetype dot = domain.indexOf(QLatin1Char('.'));
    const QString first = domain.left(dot);
    if (dot > 0 && first.endsWith(QStringLiteral("mail")) && first.size() >= 7)
        list << first.left(first.size() - 4) + domain.mid(dot);
    return list;
}

}  // namespace

SenderLogos::SenderLogos(const Prefs& prefs, LogoTransport& transport, Options options, QObject* parent)
    : QObject(parent), prefs_(prefs), transport_(transport), options_(std::move(options)) {
    if (options_.directory.isEmpty()) options_.directory = defaultDirectory();
    QDir().mkpath(options_.directory);
    connect(&prefs_, &Prefs::showSenderLogosChanged, this, [this] {
        ++revision_;
        emit imagesChanged();
    });
}

SenderLogos& SenderLogos::shared() {
    static NetworkLogoTransport* transport = new NetworkLogoTransport;  // both live for the process
    static SenderLogos* instance = new SenderLogos(Prefs::shared(), *transport, Options{});
    return *instance;
}

SenderLogos* SenderLogos::create(QQmlEngine*, QJSEngine*) {
    SenderLogos* logos = &shared();
    QJSEngine::setObjectOwnership(logos, QJSEngine::CppOwnership);
    return logos;
}

QString SenderLogos::defaultDirectory() {
    if (qEnvironmentVariableIsSet("NIMBRA_DATA_DIR"))
        return qEnvironmentVariable("NIMBRA_DATA_DIR") + QStringLiteral("/logos");
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') +
           QString::fromLatin1(appconfig::appID) + QStringLiteral("/logos");
}

std::optional<std::string> SenderLogos::logoDomain(std::string_view address) {
    std::string domain = SenderCheck::registrable(SenderCheck::domain(address));
    if (domain.find('.') == std::string::npos || SenderCheck::freeMail().contains(domain)) return std::nullopt;
    QString host = QString::fromStdString(domain);
    host = QString::fromLatin1(QUrl::toAce(host));
    if (!isPlainHostName(host)) return std::nullopt;
    return host.toStdString();
}

std::optional<QImage> SenderLogos::image(const Address& address) {
    if (!prefs_.showSenderLogos()) return std::nullopt;
    auto domain = logoDomain(address.email);
    if (!domain) return std::nullopt;
    const QString key = QString::fromStdString(*domain);
    {
        QMutexLocker lock(&mutex_);
        auto it = images_.constFind(key);
        if (it != images_.cend()) return *it;
    }
    if (settled_.contains(key)) return std::nullopt;
    settled_.insert(key);
    QMetaObject::invokeMethod(this, [this, key] { enqueue(key); }, Qt::QueuedConnection);
    return std::nullopt;
}

QString SenderLogos::imageSource(const QString& email) {
    if (!image(Address{{}, email.toStdString()})) return {};
    return QStringLiteral("image://senderlogos/") + QString::fromStdString(*logoDomain(email.toStdString()));
}

QImage SenderLogos::loaded(const QString& domain) const {
    QMutexLocker lock(&mutex_);
    return images_.value(domain);
}

QString SenderLogos::path(const QString& domain, const char* extension) const {
    return options_.directory + QLatin1Char('/') + domain + QLatin1String(extension);
}

void SenderLogos::enqueue(const QString& domain) {
    QFile file(path(domain, ".png"));
    if (file.open(QIODevice::ReadOnly)) {
        QImage image = QImage::fromData(file.readAll());
        if (!image.isNull()) {
            {
                QMutexLocker lock(&mutex_);
                images_.insert(domain, image);
            }
            ++revision_;
            emit imagesChanged();
            return;
        }
    }
    const QFileInfo marker(path(domain, ".none"));
    if (marker.exists()) {
        const QDateTime failed = marker.lastModified();
        if (failed.isValid() && failed.msecsTo(options_.now()) < qint64(retryAfterSeconds * 1000)) return;
    }
    queue_.push_back(domain);
    pump();
}

void SenderLogos::pump() {
    while (running_ < maxRunning && !queue_.empty()) {
        const QString domain = queue_.front();
        queue_.pop_front();
        ++running_;
        fetch(domain, [this, domain](std::optional<QByteArray> bytes) {
            --running_;
            finished(domain, bytes);
            pump();
        });
    }
}

void SenderLogos::finished(const QString& domain, const std::optional<QByteArray>& bytes) {
    std::optional<QImage> image = bytes ? usableImage(*bytes) : std::nullopt;
    if (!image) {
        // The marker's time is the time of this failure, also when it was there before.
        QFile marker(path(domain, ".none"));
        if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
            marker.setFileTime(options_.now(), QFileDevice::FileModificationTime);
        return;
    }
    QSaveFile file(path(domain, ".png"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(*bytes);
        file.commit();
    }
    {
        QMutexLocker lock(&mutex_);
        images_.insert(domain, *image);
    }
    ++revision_;
    emit imagesChanged();
}

void SenderLogos::fetch(const QString& domain, std::function<void(std::optional<QByteArray>)> done) {
    auto urls = std::make_shared<std::deque<QUrl>>();
    for (const QString& candidate : candidates(domain)) {
        const QByteArray encoded = QUrl::toPercentEncoding(candidate, "-._~!$&'()*+,;=");
        if (encoded.isEmpty()) continue;
        QUrl favicon = options_.faviconService;
        favicon.setPath(QStringLiteral("/s2/favicons"));
        favicon.setQuery(QStringLiteral("domain=") + QString::fromLatin1(encoded) + QStringLiteral("&sz=128"),
                         QUrl::StrictMode);
        QUrl icon = options_.iconService;
        icon.setPath(QStringLiteral("/ip3/") + QString::fromLatin1(encoded) + QStringLiteral(".ico"));
        for (const QUrl& url : {favicon, icon})
            if (url.isValid()) urls->push_back(url);
    }
    tryNext(std::move(urls), std::move(done));
}

void SenderLogos::tryNext(std::shared_ptr<std::deque<QUrl>> urls, std::function<void(std::optional<QByteArray>)> done) {
    if (urls->empty()) {
        done(std::nullopt);
        return;
    }
    const QUrl url = urls->front();
    urls->pop_front();
    transport_.get(url, [this, urls, done = std::move(done)](std::optional<LogoReply> reply) mutable {
        if (reply && reply->status == 200 && usableImage(reply->body)) {
            done(std::move(reply->body));
            return;
        }
        tryNext(std::move(urls), std::move(done));
    });
}

SenderLogoImages::SenderLogoImages(const SenderLogos& logos)
    : QQuickImageProvider(QQuickImageProvider::Image), logos_(logos) {}

QImage SenderLogoImages::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage image = logos_.loaded(id.section(QLatin1Char('?'), 0, 0));
    if (size) *size = image.size();
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

}  // namespace nimbra::app
