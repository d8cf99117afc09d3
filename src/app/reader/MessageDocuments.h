#pragma once
// The message documents the web view may show, each under an address of its own on the
// app's message scheme. A document carries whether its remote images may load.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <map>
#include <mutex>
#include <optional>

namespace nimbra::app::reader {

class MessageDocuments {
public:
    static constexpr const char* scheme = "tandor-message";

    struct Document {
        QByteArray html;
        bool allowsRemoteImages = false;
    };

    // The address of a document (the same text and image choice give the same address).
    // Each publication holds the document until it is released: a view holds its own for
    // as long as it may load the document or its images, and the documents of the views
    // closed since are not kept (a newsletter read earlier would stay in memory for good).
    QUrl publish(const QByteArray& html, bool allowsRemoteImages);
    // Ends one publication of the document at `url`; the last one drops it. Any other
    // address is ignored.
    void release(const QUrl& url);
    std::optional<Document> find(const QUrl& url) const;
    // Whether an address is one of this scheme's (kept or not).
    static bool isDocumentURL(const QUrl& url);

private:
    struct Entry {
        Document document;
        int holders = 0;
    };
    mutable std::mutex mutex_;
    std::map<QString, Entry> entries_;  // by the address's path
};

}  // namespace nimbra::app::reader
