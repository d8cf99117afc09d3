// A mailto link activated in a message, against stand-ins for the desktop's tools on the
// PATH: it goes to the desktop's mail application when that is another installed one,
// and to this application's own composer otherwise.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/MailtoHandOff.h"

using namespace nimbra::app;

namespace {

const QString ownID = QStringLiteral("app.tandor.Tandor.desktop");

void writeScript(const QString& path, const QByteArray& body) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

class MailtoLinksTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void routes_data() {
        QTest::addColumn<QString>("defaultID");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("own");
        QTest::newRow("another installed mail app") << QStringLiteral("other-mail.desktop") << true << false;
        QTest::newRow("this app") << ownID << true << true;
        QTest::newRow("none named") << QString() << false << true;
        QTest::newRow("one named but not installed") << QStringLiteral("gone-mail.desktop") << false << true;
    }
    void routes() {
        QFETCH(QString, defaultID);
        QFETCH(bool, installed);
        QFETCH(bool, own);
        QCOMPARE(MailtoHandOff::route(defaultID, ownID, installed) == MailtoHandOff::Route::ownComposer, own);
    }

    void linksGoWhereTheDesktopSays_data() {
        QTest::addColumn<QByteArray>("query");  // what the stand-in xdg-mime prints
        QTest::addColumn<bool>("opener");       // an xdg-open on the PATH
        QTest::addColumn<bool>("own");
        QTest::newRow("another installed mail app") << QByteArray("other-mail.desktop") << true << false;
        QTest::newRow("this app is the default") << ownID.toUtf8() << true << true;
        QTest::newRow("no default") << QByteArray() << true << true;
        QTest::newRow("a default that is not installed") << QByteArray("gone-mail.desktop") << true << true;
        QTest::newRow("no opener to hand it to") << QByteArray("other-mail.desktop") << false << true;
    }
    void linksGoWhereTheDesktopSays() {
        QFETCH(QByteArray, query);
        QFETCH(bool, opener);
        QFETCH(bool, own);
        QTemporaryDir bin;
        const QString handedOn = bin.filePath(QStringLiteral("handed-on"));
        writeScript(bin.filePath(QStringLiteral("xdg-mime")), "echo '" + query + "'\n");
        if (opener) writeScript(bin.filePath(QStringLiteral("xdg-open")), "printf '%s' \"$1\" > '" + handedOn.toUtf8() + "'\n");
        QDir(dir_.path()).mkpath(QStringLiteral("data/applications"));
        QFile entry(dir_.filePath(QStringLiteral("data/applications/other-mail.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Other Mail\nExec=other-mail %u\n");
        entry.close();
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", dir_.filePath(QStringLiteral("none")).toUtf8());
        const QByteArray path = qgetenv("PATH");
        // Only the stand-ins (shell scripts of builtins): no real tool of this machine.
        qputenv("PATH", bin.path().toUtf8());

        const QUrl link(QStringLiteral("mailto:bob@example.com?subject=Lunch%20plans&body=Tuesday%3F"));
        std::optional<QUrl> written;
        QObject context;
        MailtoHandOff::open(link, ownID, &context, [&](const QUrl& url) { written = url; });
        if (own) {
            QTRY_VERIFY_WITH_TIMEOUT(written.has_value(), 60'000);
            QCOMPARE(*written, link);
            QVERIFY(!QFile::exists(handedOn));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(handedOn) && QFile(handedOn).size() > 0, 60'000);
            QFile file(handedOn);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QUrl(QString::fromUtf8(file.readAll())), link);
            QVERIFY(!written);
        }
        qputenv("PATH", path);
    }
};

QTEST_GUILESS_MAIN(MailtoLinksTest)
#include "mailto_links_test.moc"
