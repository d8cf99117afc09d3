// Sender logos: which domain a sender gets, the disk cache and its failure markers, the
// order and limit of fetches, and the real HTTP transport against a local server.
#include <QBuffer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/Eventually.h"
#include "kit/SenderLogos.h"
#include "prefs/Prefs.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;

namespace {

QByteArray imageBytes(int width, const char* format = "PNG") {
    QImage image(width, width, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Holds each request until the test answers it.
struct ScriptedTransport : LogoTransport {
    struct Request {
        QUrl url;
        Done done;
    };
    std::vector<Request> pending;
    QList<QUrl> asked;

    void get(const QUrl& url, Done done) override {
        asked << url;
        pending.push_back({url, std::move(done)});
    }
    void answer(std::size_t i, std::optional<LogoReply> reply) {
        auto done = std::move(pending[i].done);
        pending.erase(pending.begin() + std::ptrdiff_t(i));
        done(std::move(reply));
    }
    // Answers every request, also those that answering starts, until none is left.
    void answerAll(std::optional<LogoReply> reply) {
        while (!pending.empty()) answer(0, reply);
    }
};

Address from(const char* email) { return Address{"Someone", email}; }

}  // namespace

class SenderLogosTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int counter_ = 0;
    std::unique_ptr<Prefs> prefs_;
    QDateTime now_ = QDateTime::currentDateTimeUtc();

    SenderLogos::Options options(const QString& folder) {
        SenderLogos::Options o;
        o.directory = folder;
        o.faviconService = QUrl(QStringLiteral("https://favicons.test"));
        o.iconService = QUrl(QStringLiteral("https://icons.test"));
        o.now = [this] { return now_; };
        return o;
    }
    QString folder() { return dir_.filePath(QStringLiteral("logos%1").arg(++counter_)); }

private slots:
    void init() {
        prefs_ = std::make_unique<Prefs>(
            std::make_unique<QSettings>(dir_.filePath(QStringLiteral("p%1.conf").arg(++counter_)), QSettings::IniFormat));
        now_ = QDateTime::currentDateTimeUtc();
    }

    void logoDomain_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("domain");  // empty: none
        QTest::newRow("subdomain of a company") << "ann@mail.example.co.uk" << "example.co.uk";
        QTest::newRow("upper case") << "ann@News.Example.COM" << "example.com";
        QTest::newRow("free mail") << "bob@gmail.com" << "";
        QTest::newRow("no dot") << "root@localhost" << "";
        QTest::newRow("path characters") << "x@../../etc/passwd.com" << "";
        QTest::newRow("international") << "info@bücher.de" << "xn--bcher-kva.de";
        QTest::newRow("no at sign") << "nobody" << "";
    }
    void logoDomain() {
        QFETCH(QString, address);
        QFETCH(QString, domain);
        auto found = SenderLogos::logoDomain(address.toStdString());
        QCOMPARE(found ? QString::fromStdString(*found) : QString(), domain);
    }

    void freeMailStartsNoWorkAndOneSenderOneLoad() {
        ScriptedTransport transport;
        SenderLogos logos(*prefs_, transport, options(folder()));
        QVERIFY(!logos.image(from("bob@gmail.com")));
        QVERIFY(!logos.image(from("ann@acme.example")));
        QVERIFY(!logos.image(from("joe@acme.example")));
        QCoreApplication::processEvents();
        QCOMPARE(transport.asked, (QList<QUrl>{QUrl(QStringLiteral("https://favicons.test/s2/favicons?domain=acme.example&sz=128"))}));
    }

    void successIsCachedOnDiskAndUsedWithoutNetwork() {
        const QString dir = folder();
        {
            ScriptedTransport transport;
            SenderLogos logos(*prefs_, transport, options(dir));
            QSignalSpy spy(&logos, &SenderLogos::imagesChanged);
            logos.image(from("ann@acme.example"));
            QCoreApplication::processEvents();
            transport.answerAll(LogoReply{200, imageBytes(64)});
            QCOMPARE(spy.count(), 1);
            auto image = logos.image(from("ann@acme.example"));
            QVERIFY(image);
            QCOMPARE(image->width(), 64);
            QCOMPARE(logos.imageSource(QStringLiteral("x@acme.example")), QStringLiteral("image://senderlogos/acme.example"));
            QCOMPARE(SenderLogoImages(logos).requestImage(QStringLiteral("acme.example"), nullptr, {}).width(), 64);
        }
        QVERIFY(QFile::exists(dir + QStringLiteral("/acme.example.png")));
        ScriptedTransport offline;
        SenderLogos again(*prefs_, offline, options(dir));
        QSignalSpy spy(&again, &SenderLogos::imagesChanged);
        QVERIFY(!again.image(from("ann@acme.example")));
        QVERIFY(spy.wait(qtHangGuardMs));
        QVERIFY(again.image(from("ann@acme.example")));
        QVERIFY(offline.asked.isEmpty());
    }

    void fallsThroughServicesAndCandidatesThenMarks() {
        const QString dir = folder();
        ScriptedTransport transport;
        SenderLogos logos(*prefs_, transport, options(dir));
        logos.image(from("team@acmemail.example"));
        QCoreApplication::processEvents();
        transport.answer(0, LogoReply{404, {}});
        transport.answer(0, LogoReply{200, imageBytes(16, "ICO")});            // too small
        transport.answer(0, LogoReply{200, QByteArray("<html>nope</html>")});  // not an image
        transport.answer(0, std::nullopt);                                      // no reply at all
        QCOMPARE(transport.asked, (QList<QUrl>{
                                      QUrl(QStringLiteral("https://favicons.test/s2/favicons?domain=acmemail.example&sz=128")),
                                      QUrl(QStringLiteral("https://icons.test/ip3/acmemail.example.ico")),
                                      QUrl(QStringLiteral("https://favicons.test/s2/favicons?domain=acme.example&sz=128")),
                                      QUrl(QStringLiteral("https://icons.test/ip3/acme.example.ico"))}));
        QVERIFY(QFile::exists(dir + QStringLiteral("/acmemail.example.none")));
        QVERIFY(!QFile::exists(dir + QStringLiteral("/acmemail.example.png")));
        QVERIFY(!logos.image(from("team@acmemail.example")));
        QCoreApplication::processEvents();
        QCOMPARE(transport.asked.size(), 4);  // not asked again in this run
    }

    void anIconFromTheSecondServiceIsUsed() {
        ScriptedTransport transport;
        SenderLogos logos(*prefs_, transport, options(folder()));
        logos.image(from("a@shop.example"));
        QCoreApplication::processEvents();
        transport.answer(0, LogoReply{500, {}});
        transport.answer(0, LogoReply{200, imageBytes(48, "ICO")});
        QVERIFY(transport.pending.empty());
        QVERIFY(logos.image(from("a@shop.example")));
    }

    void markerAgeDecidesARetry_data() {
        QTest::addColumn<int>("daysOld");
        QTest::addColumn<bool>("fetches");
        QTest::newRow("13 days") << 13 << false;
        QTest::newRow("14 days") << 14 << true;
    }
    void markerAgeDecidesARetry() {
        QFETCH(int, daysOld);
        QFETCH(bool, fetches);
        const QString dir = folder();
        QDir().mkpath(dir);
        QFile marker(dir + QStringLiteral("/old.example.none"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        QVERIFY(marker.setFileTime(now_.addDays(-daysOld), QFileDevice::FileModificationTime));
        marker.close();

        ScriptedTransport transport;
        SenderLogos logos(*prefs_, transport, options(dir));
        logos.image(from("x@old.example"));
        QCoreApplication::processEvents();
        QCOMPARE(!transport.asked.isEmpty(), fetches);
        if (!fetches) return;
        transport.answerAll(LogoReply{404, {}});
        QTRY_VERIFY(qAbs(QFileInfo(marker.fileName()).lastModified().secsTo(now_)) < 5);  // rewritten now
    }

    void atMostFourInFlightInAskingOrder() {
        ScriptedTransport transport;
        SenderLogos logos(*prefs_, transport, options(folder()));
        for (int i = 0; i < 10; ++i) logos.image(from(qPrintable(QStringLiteral("a@d%1.example").arg(i))));
        QCoreApplication::processEvents();
        QCOMPARE(transport.pending.size(), std::size_t(4));
        transport.answer(0, LogoReply{200, imageBytes(64)});  // d0 done: d4 starts
        QCOMPARE(transport.pending.size(), std::size_t(4));
        QCOMPARE(transport.pending.back().url.query(), QStringLiteral("domain=d4.example&sz=128"));
        transport.answerAll(LogoReply{200, imageBytes(64)});
        QCOMPARE(transport.asked.size(), 10);
        QCOMPARE(transport.asked.last().query(), QStringLiteral("domain=d9.example&sz=128"));
    }

    void thePreferenceHidesLogosAtOnce() {
        ScriptedTransport transport;
        SenderLogos logos(*prefs_, transport, options(folder()));
        logos.image(from("a@acme.example"));
        QCoreApplication::processEvents();
        transport.answerAll(LogoReply{200, imageBytes(64)});
        QSignalSpy spy(&logos, &SenderLogos::imagesChanged);
        prefs_->setShowSenderLogos(false);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!logos.image(from("a@acme.example")));
        QVERIFY(logos.imageSource(QStringLiteral("a@acme.example")).isEmpty());
        prefs_->setShowSenderLogos(true);
        QVERIFY(logos.image(from("a@acme.example")));
    }

    void realTransportAgainstALocalServer() {
        // Serves a 64-pixel PNG at the first service only for "good.example".
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QList<QByteArray> requestLines;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                const QByteArray request = socket->readAll();
                const QByteArray line = request.left(request.indexOf("\r\n"));
                requestLines << line;
                const bool good = line.startsWith("GET /s2/favicons?domain=good.example&sz=128 ");
                const QByteArray body = good ? imageBytes(64) : QByteArray("not found");
                socket->write((good ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                              QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        });
        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        NetworkLogoTransport transport;
        auto o = options(folder());
        o.faviconService = base;
        o.iconService = base;
        SenderLogos logos(*prefs_, transport, o);
        QSignalSpy spy(&logos, &SenderLogos::imagesChanged);
        logos.image(from("a@good.example"));
        logos.image(from("a@bad.example"));
        QVERIFY(spy.wait(qtHangGuardMs));
        QVERIFY(logos.image(from("a@good.example")));
        QTRY_COMPARE(requestLines.size(), 3);  // one for good, both services for bad
        QTRY_VERIFY(QFile::exists(o.directory + QStringLiteral("/bad.example.none")));

        std::optional<LogoReply> reply{LogoReply{}};
        bool called = false;
        transport.get(QUrl(QStringLiteral("file:///etc/passwd")), [&](std::optional<LogoReply> r) {
            reply = r;
            called = true;
        });
        QVERIFY(called && !reply);
    }
};

QTEST_MAIN(SenderLogosTest)
#include "sender_logos_test.moc"
