/*
 * Blocks each intercepted request that allows() refuses, judging the scheme first, then the
 * resource type, then the document that asked.
 */
#include "reader/RemoteLoadGuard.h"

#include <QWebEngineUrlRequestInfo>

namespace nimbra::app::reader {

bool RemoteLoadGuard::allows(const QUrl& url, bool isImage, const QUrl& firstParty) const {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String(MessageDocuments::scheme) || scheme == QLatin1String("data")) return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    if (!isImage) return false;
    // A first party that matches no document finds nothing, so its images are refused like those
    // of a document without the permission.
    const auto document = documents_.find(firstParty);
    return document && document->allowsRemoteImages;
}

void RemoteLoadGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const bool isImage = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage;
    if (!allows(info.requestUrl(), isImage, info.firstPartyUrl())) info.block(true);
}

}  // namespace nimbra::app::reader
