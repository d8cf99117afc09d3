#include "reader/MessageSchemeHandler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace nimbra::app::reader {

void MessageSchemeHandler::registerScheme() {
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(MessageDocuments::scheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        // A document's origin is opaque: it can reach nothing of another document, and no
        // web page can load one.
        scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::NoAccessAllowed);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    (void)registered;
}

namespace {
// The scheme must be known before the web engine starts.
void registerAtStartUp() { MessageSchemeHandler::registerScheme(); }
Q_COREAPP_STARTUP_FUNCTION(registerAtStartUp)
}  // namespace

void MessageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const auto document = documents_.find(job->requestUrl());
    if (!document) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(document->html);
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/html;charset=utf-8", buffer);
}

}  // namespace nimbra::app::reader
