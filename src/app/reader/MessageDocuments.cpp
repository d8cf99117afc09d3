/*
 * Keeps documents in a map under a hash of their content and counts the holders of each; a mutex
 * guards the map and the counts.
 */
#include "reader/MessageDocuments.h"

#include <QCryptographicHash>

namespace nimbra::app::reader {

namespace {

QString keyOf(const QUrl& url) { return url.path(); }

}  // namespace

QUrl MessageDocuments::publish(const QByteArray& html, bool allowsRemoteImages) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(html);
    // The choice is hashed as one more byte, so the same text with and without remote images gets
    // two addresses.
    hash.addData(allowsRemoteImages ? QByteArrayView("\1") : QByteArrayView("\0", 1));
    const QString key = QString::fromLatin1(hash.result().toHex());
    QUrl url;
    url.setScheme(QString::fromLatin1(scheme));
    url.setPath(key);
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[key];
    // A new entry starts at 0 holders, so the first publication stores the text; a second only
    // raises the count to 2.
    if (entry.holders++ == 0) entry.document = {html, allowsRemoteImages};
    return url;
}

void MessageDocuments::release(const QUrl& url) {
    if (!isDocumentURL(url)) return;
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(keyOf(url));
    if (found != entries_.end() && --found->second.holders == 0) entries_.erase(found);
}

std::optional<MessageDocuments::Document> MessageDocuments::find(const QUrl& url) const {
    if (!isDocumentURL(url)) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(keyOf(url));
    if (found == entries_.end()) return std::nullopt;
    // Copied under the lock, so the result outlives a release that erases the entry.
    return found->second.document;
}

bool MessageDocuments::isDocumentURL(const QUrl& url) { return url.scheme() == QLatin1String(scheme); }

}  // namespace nimbra::app::reader
