#pragma once
// The network access of the QML engine: local resources only. Views show text from mail,
// and a text read as markup could otherwise fetch a remote image behind the user's back;
// sender logos and message bodies load through their own guarded paths, not the engine.
#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>

namespace nimbra::app {

// Serves qrc:, file: and data: addresses and refuses every other one without connecting.
class OfflineNetworkAccess final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
};

class OfflineNetworkFactory final : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager* create(QObject* parent) override;
};

}  // namespace nimbra::app
