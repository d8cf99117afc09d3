#pragma once
// Serves the published message documents on the message scheme. Documents go through a
// scheme handler rather than being set as page content so that large mail (past the
// page-content size limit) shows whole.
#include <QWebEngineUrlSchemeHandler>

#include "reader/MessageDocuments.h"

namespace nimbra::app::reader {

class MessageSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit MessageSchemeHandler(const MessageDocuments& documents, QObject* parent = nullptr)
        : QWebEngineUrlSchemeHandler(parent), documents_(documents) {}

    // Registers the scheme with the web engine; must run before any web view exists.
    // Later calls do nothing.
    static void registerScheme();

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const MessageDocuments& documents_;
};

}  // namespace nimbra::app::reader
