#include "reader/MessageDocuments.h"

#include <QCryptographicHash>

namespace nimbra::app::reader {

namespace {

QString keyOf(const QUrl& url) { return url.path(); }

}  // namespace

QUrl MessageDocuments::publish(const QByteArray& html, bool allowsRemoteImages) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(html);
    hash.addData(allowsRemoteImages ? QByteArrayView("\1") : QByteArrayView("\0", 1));
    const QString key = QString::fromLatin1(hash.result().toHex());
    QUrl url;
    url.setScheme(QString::fromLatin1(scheme));
    url.setPath(key);
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key != key) continue;
        entries_.splice(entries_.begin(), entries_, it);
        return url;
    }
    entries_.push_front({key, {html, allowsRemoteImages}});
    while (entries_.size() > capacity_) entries_.pop_back();
    return url;
}

std::optional<MessageDocuments::Document> MessageDocuments::find(const QUrl& url) const {
    if (!isDocumentURL(url)) return std::nullopt;
    const QString key = keyOf(url);
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_)
        if (entry.key == key) return entry.document;
    return std::nullopt;
}

bool MessageDocuments::isDocumentURL(const QUrl& url) { return url.scheme() == QLatin1String(scheme); }

}  // namespace nimbra::app::reader
