#pragma once
// The message documents the web view may show, each under an address of its own on the
// app's message scheme. A document carries whether its remote images may load.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <list>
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

    explicit MessageDocuments(std::size_t capacity = 48) : capacity_(capacity) {}

    // The address of a document (the same text and image choice give the same address).
    // The most recently used documents are kept; older ones are dropped past the capacity.
    QUrl publish(const QByteArray& html, bool allowsRemoteImages);
    std::optional<Document> find(const QUrl& url) const;
    // Whether an address is one of this scheme's (kept or not).
    static bool isDocumentURL(const QUrl& url);

private:
    struct Entry {
        QString key;
        Document document;
    };
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::list<Entry> entries_;  // most recent first
};

}  // namespace nimbra::app::reader
