#pragma once
// Decides every request a message document makes: its own document loads; remote
// images load only when the document allows them; nothing else leaves the machine.
#include <QWebEngineUrlRequestInterceptor>

#include "reader/MessageDocuments.h"

namespace nimbra::app::reader {

class RemoteLoadGuard final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit RemoteLoadGuard(const MessageDocuments& documents, QObject* parent = nullptr)
        : QWebEngineUrlRequestInterceptor(parent), documents_(documents) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // The decision alone, for a request of `url` of an image or not, made by the
    // document at `firstParty`.
    bool allows(const QUrl& url, bool isImage, const QUrl& firstParty) const;

private:
    const MessageDocuments& documents_;
};

}  // namespace nimbra::app::reader
