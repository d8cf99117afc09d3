// Text from mail is never read as markup anywhere in the window. A sender and a subject
// that carry an image pointing at a local listener are shown in the list, the row menu,
// the reader, the unsubscribe dialog, the sidebar cards, the brief and their tips; no
// request reaches the listener, and every text item that holds them is plain text. The
// application's engine, besides, loads nothing from the network at all.
#include <QNetworkReply>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "../support/Eventually.h"
#include "platform/OfflineNetwork.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

using nimbra::testing::qtHangGuardMs;

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// A local HTTP server that notes the path of every request it gets and answers 404.
class Listener : public QObject {
public:
    Listener() {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QList<QByteArray> words = socket->readLine().split(' ');
                    paths << QString::fromLatin1(words.value(1));
                    socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(path); }
    QStringList paths;

private:
    QTcpServer server_;
};

}  // namespace

class HostileTextTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    Listener listener_;
    std::unique_ptr<AppModelFixture> f_;
    AppModel* model_ = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
    QString senderName_, subject_;
    std::string threadID_;

    // Every text item that holds mail text, shown or not (a hidden dialog lays out its title too).
    std::vector<QQuickItem*> holding(const QString& text) const {
        std::vector<QQuickItem*> out;
        for (QQuickItem* candidate : items(window_))
            if ((candidate->inherits("QQuickText") || candidate->inherits("QQuickTextEdit")) &&
                candidate->property("text").toString().contains(text))
                out.push_back(candidate);
        return out;
    }
    QQuickItem* shownHolding(const QString& text) const {
        for (QQuickItem* candidate : holding(text))
            if (candidate->isVisible()) return candidate;
        return nullptr;
    }
    // Each text item that holds a hostile text shows it as plain text.
    void allPlain(const char* where) {
        for (const QString& hostile : {senderName_, subject_})
            for (QQuickItem* text : holding(hostile))
                QVERIFY2(text->property("textFormat").toInt() == 0 /* PlainText */,
                         qPrintable(QStringLiteral("%1: %2 (%3)").arg(where, text->property("text").toString(),
                                                                      QString::fromLatin1(text->metaObject()->className()))));
        QVERIFY2(listener_.paths.isEmpty(), qPrintable(where + QStringLiteral(": ") + listener_.paths.join(' ')));
    }
    QQuickItem* named(const char* name) const {
        for (QQuickItem* candidate : items(window_))
            if (candidate->objectName() == QLatin1String(name) && candidate->isVisible()) return candidate;
        return nullptr;
    }
    QPoint centre(QQuickItem* it) const { return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint(); }
    void hover(QQuickItem* it) {
        QTest::mouseMove(window_, centre(it) + QPoint(2, 0));
        QTest::mouseMove(window_, centre(it));
    }
    QQuickItem* rowOfThread() const {
        for (QQuickItem* candidate : items(window_))
            if (candidate->property("threadID").toString() == QString::fromStdString(threadID_) && candidate->property("tracker").isValid())
                return candidate;
        return nullptr;
    }
    bool anyPopupOpen() const {
        for (QQuickItem* candidate : items(window_))
            if (candidate->inherits("QQuickPopupItem") && candidate->isVisible()) return true;
        return false;
    }
    void closePopups() {
        QTest::mouseMove(window_, QPoint(window_->width() - 5, window_->height() - 5));  // tips go with the pointer
        for (int i = 0; i < 4 && anyPopupOpen(); ++i) {
            QTest::keyClick(window_, Qt::Key_Escape);
            QTest::qWait(20);
        }
        QTRY_VERIFY(!anyPopupOpen());
    }

private slots:
    void initTestCase() {
        isolateWindowTest(dir_);
        qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1");  // as on a desktop with a mouse
        Prefs::shared().setShowSenderLogos(false);
        senderName_ = QStringLiteral("<img src='%1'>Evil").arg(listener_.url("sender.png"));
        subject_ = QStringLiteral("<img src='%1'>Deal <b>now</b>").arg(listener_.url("subject.png"));

        f_ = std::make_unique<AppModelFixture>();
        f_->addAccount("A", "me@example.com");
        const double now = AppModelFixture::start;
        Mail hostile = mailFrom("evil@x", subject_.toStdString(), "\"" + senderName_.toStdString() + "\" <evil@letters.example>", now - 600);
        hostile.extra = "List-Unsubscribe: <https://letters.example/u>\r\n";
        const MessageSummary m = f_->insert(FolderRole::inbox, 1, hostile);
        f_->insert(FolderRole::inbox, 2, mailFrom("plain@x", "Quarterly numbers", "Dana Lee <dana@example.com>", now - 9000));
        f_->prefs->setMarkRead(MarkReadMode::manually);
        // The brief shows only with AI set up; nothing here asks it anything.
        f_->store->setSetting("ai.autoTriage", "off");
        f_->client = ClaudeClient::relay("http://127.0.0.1:1", "install", "model");
        f_->makeModel();
        model_ = f_->model.get();
        model_->configureAssistant();
        f_->reload();
        threadID_ = *f_->threadID(m);

        // The sidebar's cards and the day's brief name the same subject and sender.
        OutgoingMessage message;
        message.from = {"Me", "me@example.com"};
        message.to = {{senderName_.toStdString(), "evil@letters.example"}};
        message.subject = subject_.toStdString();
        message.text = "Hi";
        f_->store->schedule(message, "A", Date{now + 3600}, 0);
        f_->store->addFollowUp("A", "sent-1@x", subject_.toStdString(), {{senderName_.toStdString(), "evil@letters.example"}},
                               Date{now - 3 * 86400}, Date{now - 60});
        f_->await([this](auto done) { model_->refreshOutbox(done); });
        f_->store->setSetting("brief.day", Date{now}.iso8601().substr(0, 10));
        f_->store->setSetting("brief.text", "**Needs you**\n- Answer about the deal [#1]");
        f_->store->setSetting("brief.sources", "[[\"1\",\"A\",\"" + m.threadKey + "\"]]");
        f_->await([this](auto done) { model_->loadSavedBrief(done); });

        AppShell::shared().setModel(model_);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        window_ = loadMainWindow(*engine_);
        QVERIFY(window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_, nimbra::testing::qtHangGuardMs));
    }

    void cleanupTestCase() {
        engine_.reset();
        AppShell::shared().setModel(nullptr);
        f_.reset();
    }

    void theListAndItsRowMenu() {
        QTRY_VERIFY(shownHolding(subject_));
        QVERIFY(shownHolding(QStringLiteral("Evil")));
        allPlain("list");
        QQuickItem* row = rowOfThread();
        QVERIFY(row);
        QTest::mouseClick(window_, Qt::RightButton, {}, row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
        QTRY_VERIFY(shownHolding(QStringLiteral("Unsubscribe from ") + senderName_));
        allPlain("row menu");
        closePopups();
    }

    void theSidebarCardsAndTheirTips() {
        // The sidebar's cards stand left of the list, scheduled mail above follow-ups: the
        // topmost card's title and how many cards name the subject.
        const auto topCard = [this](int& cards) {
            QQuickItem* title = nullptr;
            cards = 0;
            for (QQuickItem* text : holding(subject_)) {
                const QPointF at = text->mapToScene({0, 0});
                if (!text->isVisible() || at.x() >= 300) continue;
                ++cards;
                if (!title || at.y() < title->mapToScene({0, 0}).y()) title = text;
            }
            return title;
        };
        int cardsBefore = 0;
        for (const char* card : {"scheduled", "follow-up"}) {
            int cards = 0;
            // After the scheduled card goes, the follow-up takes its place once the sidebar has
            // laid itself out again.
            if (cardsBefore > 0) QTRY_COMPARE(topCard(cards) ? cards : 0, cardsBefore - 1);
            QQuickItem* title = topCard(cardsBefore);
            QVERIFY2(title, card);
            // The pointer is moved onto the card again while its tip is awaited, in case the
            // card was still moving into place.
            QTRY_VERIFY2(([&] {
                             QQuickItem* shown = topCard(cards);
                             if (shown) hover(shown);
                             return shown && anyPopupOpen();
                         }()),
                         card);  // the card's tip
            title = topCard(cards);
            allPlain(card);
            QTest::mouseClick(window_, Qt::RightButton, {}, centre(title));
            QTRY_VERIFY(anyPopupOpen());
            allPlain(card);
            closePopups();
            if (QString::fromLatin1(card) == QStringLiteral("scheduled")) {
                // Away from the sidebar, so no tip of a card stands there while the cards are counted.
                QTest::mouseMove(window_, QPoint(window_->width() - 5, window_->height() - 5));
                QTRY_VERIFY(!anyPopupOpen());
                f_->store->removeScheduled(f_->store->scheduledMessages().front().id);
                f_->await([this](auto done) { model_->refreshOutbox(done); });
            }
        }
    }

    void theBriefAndItsTip() {
        model_->select(std::nullopt);
        model_->showAssistant();
        drain();
        QQuickItem* brief = nullptr;
        QTRY_VERIFY((brief = shownHolding(QStringLiteral("Answer about the deal"))) != nullptr);
        // The assistant slides in from the right edge: point at the brief once it stands still inside.
        QPoint last(-1, -1);
        QTRY_VERIFY([&] {
            const QPoint now = centre(brief);
            const bool settled = now == last && QRect(QPoint(), window_->size()).contains(now);
            last = now;
            return settled;
        }());
        // On a loaded machine the pointer can arrive before the brief has quite stopped:
        // point at it again until its tip shows.
        const QString tip = QStringLiteral("Open \u201c") + subject_;
        bool shown = false;
        for (int attempt = 0; attempt < 6 && !shown; ++attempt) {
            hover(brief);
            shown = QTest::qWaitFor([&] { return shownHolding(tip) != nullptr; }, 10000);
        }
        QVERIFY(shown);
        allPlain("brief");
        closePopups();
        model_->setAssistantOpen(false);
    }

    void theReaderAndTheUnsubscribeDialog() {
        model_->select(threadID_);
        drain();
        QQuickItem* button = nullptr;
        QTRY_VERIFY((button = shownHolding(QStringLiteral("Unsubscribe"))) != nullptr);
        allPlain("reader");
        QTest::mouseClick(window_, Qt::LeftButton, {}, centre(button));
        QTRY_VERIFY(shownHolding(QStringLiteral("Unsubscribe from ") + senderName_ + QStringLiteral("?")));
        allPlain("unsubscribe dialog");
        closePopups();
    }

    // The application's engine refuses remote addresses without connecting and still
    // reads its own resources.
    void theEngineLoadsNothingFromTheNetwork() {
        OfflineNetworkFactory factory;
        std::unique_ptr<QNetworkAccessManager> network(factory.create(nullptr));
        std::unique_ptr<QNetworkReply> remote(network->get(QNetworkRequest(QUrl(listener_.url("blocked.png")))));
        QSignalSpy finished(remote.get(), &QNetworkReply::finished);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(remote->error(), QNetworkReply::ContentAccessDenied);
        std::unique_ptr<QNetworkReply> own(network->get(QNetworkRequest(QUrl(QStringLiteral("qrc:/Tandor/shell/Main.qml")))));
        QTRY_VERIFY(own->isFinished());
        QCOMPARE(own->error(), QNetworkReply::NoError);
        QVERIFY(own->readAll().contains("ApplicationWindow"));
    }

    // A text that is read as markup does fetch its image, here and now: once that request
    // has arrived, an earlier one from the walk would have arrived too.
    void noRequestLeft() {
        QQmlComponent component(engine_.get());
        component.setData(QStringLiteral("import QtQuick\nText { text: \"<img src='%1'>\" }").arg(listener_.url("control.png")).toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> control(component.create());
        QVERIFY(control);
        qobject_cast<QQuickItem*>(control.get())->setParentItem(window_->contentItem());
        QTRY_VERIFY_WITH_TIMEOUT(listener_.paths.contains(QStringLiteral("/control.png")), qtHangGuardMs);
        QCOMPARE(listener_.paths, QStringList{QStringLiteral("/control.png")});
    }
};

QTEST_MAIN(HostileTextTest)
#include "hostile_text_test.moc"
