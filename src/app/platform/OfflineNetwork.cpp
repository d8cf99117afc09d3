#include "platform/OfflineNetwork.h"

#include <QNetworkReply>
#include <QTimer>

namespace nimbra::app {
namespace {

// A reply that fails at once with "access denied" and carries no data.
class RefusedReply final : public QNetworkReply {
public:
    RefusedReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        open(QIODevice::ReadOnly);
        setError(ContentAccessDenied, QStringLiteral("This window loads nothing from the network."));
        setFinished(true);
        // Listeners connect after the reply is returned: tell them on the next turn.
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(ContentAccessDenied);
            emit finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

}  // namespace

QNetworkReply* OfflineNetworkAccess::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) {
    const QString scheme = request.url().scheme().toLower();
    if (scheme == QLatin1String("qrc") || scheme == QLatin1String("file") || scheme == QLatin1String("data"))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    return new RefusedReply(op, request, this);
}

QNetworkAccessManager* OfflineNetworkFactory::create(QObject* parent) { return new OfflineNetworkAccess(parent); }

}  // namespace nimbra::app
