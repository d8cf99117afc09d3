#pragma once
// Small logos (site icons) for the companies that senders write from, so that avatars of
// mail from organisations show the organisation's mark. Logos are kept in memory and in a
// folder on disk; missing ones are fetched from two public icon services, at most four at
// a time; a domain without a usable icon is not asked for again for two weeks. Free-mail
// senders never get a logo.
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QQuickImageProvider>
#include <QSet>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/LogoTransport.h"
#include "mime/Address.h"

class QQmlEngine;
class QJSEngine;

namespace nimbra::app {

class Prefs;

class SenderLogos : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Grows whenever a logo arrives; bindings that read it ask for their logo again.
    Q_PROPERTY(int revision READ revision NOTIFY imagesChanged)

public:
    static constexpr int maxRunning = 4;
    static constexpr double retryAfterSeconds = 1209600;  // 14 days
    static constexpr int minimumWidth = 32;

    struct Options {
        QString directory;  // the logo folder; empty: the default below
        QUrl faviconService = QUrl(QStringLiteral("https://www.google.com"));
        QUrl iconService = QUrl(QStringLiteral("https://icons.duckduckgo.com"));
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    SenderLogos(const Prefs& prefs, LogoTransport& transport, Options options, QObject* parent = nullptr);

    static SenderLogos& shared();
    static SenderLogos* create(QQmlEngine*, QJSEngine*);
    // $NIMBRA_DATA_DIR/logos, else the user's cache folder/app.tandor.Tandor/logos.
    static QString defaultDirectory();

    // The registrable domain of an address when it may have a logo: it has a ".", is not
    // free mail, and is a plain host name (so it is safe as a file name and in a URL).
    static std::optional<std::string> logoDomain(std::string_view address);

    // The logo for a sender, or nothing for now; never waits. Asking starts the work once
    // per domain and run; `imagesChanged` tells when a logo has arrived.
    std::optional<QImage> image(const Address& address);
    // The image URL for QML ("image://senderlogos/<domain>"), empty while there is none.
    Q_INVOKABLE QString imageSource(const QString& email);
    // A loaded logo by domain, for the image provider (any thread).
    QImage loaded(const QString& domain) const;

    int revision() const { return revision_; }

signals:
    void imagesChanged();

private:
    void enqueue(const QString& domain);
    void pump();
    void fetch(const QString& domain, std::function<void(std::optional<QByteArray>)> done);
    void tryNext(std::shared_ptr<std::deque<QUrl>> urls, std::function<void(std::optional<QByteArray>)> done);
    void finished(const QString& domain, const std::optional<QByteArray>& bytes);
    QString path(const QString& domain, const char* extension) const;

    const Prefs& prefs_;
    LogoTransport& transport_;
    Options options_;
    mutable QMutex mutex_;  // guards images_ against the image provider
    QHash<QString, QImage> images_;
    QSet<QString> settled_;
    std::deque<QString> queue_;
    int running_ = 0;
    int revision_ = 0;
};

// Serves loaded logos to QML images under "image://senderlogos/".
class SenderLogoImages : public QQuickImageProvider {
public:
    explicit SenderLogoImages(const SenderLogos& logos);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    const SenderLogos& logos_;
};

}  // namespace nimbra::app
