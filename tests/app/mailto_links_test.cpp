// A mailto link activated in a message, against stand-ins for the desktop's tools on the
// PATH: it goes to the desktop's mail application when that is another installed one
// that starts, and to this application's own composer otherwise.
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

    // The stand-in opener takes the link and ends as the desktop's would: at once when
    // the mail application cannot be started, or once the user closes it.
    void linksGoWhereTheDesktopSays_data() {
        QTest::addColumn<QByteArray>("query");  // what the stand-in xdg-mime prints
        QTest::addColumn<int>("exit");          // the stand-in xdg-open's exit status; none on the PATH when -1
        QTest::addColumn<bool>("late");         // it ends after the launch window
        QTest::addColumn<bool>("handed");       // the opener gets the link
        QTest::addColumn<bool>("own");          // this application's composer gets it
        const QByteArray other("other-mail.desktop");
        QTest::newRow("another installed mail app") << other << 0 << false << true << false;
        QTest::newRow("another mail app that cannot start") << other << 4 << false << true << true;
        QTest::newRow("another mail app that fails once in use") << other << 4 << true << true << false;
        QTest::newRow("this app is the default") << ownID.toUtf8() << 0 << false << false << true;
        QTest::newRow("no default") << QByteArray() << 0 << false << false << true;
        QTest::newRow("a default that is not installed") << QByteArray("gone-mail.desktop") << 0 << false << false << true;
        QTest::newRow("no opener to hand it to") << other << -1 << false << false << true;
    }
    void linksGoWhereTheDesktopSays() {
        QFETCH(QByteArray, query);
        QFETCH(int, exit);
        QFETCH(bool, late);
        QFETCH(bool, handed);
        QFETCH(bool, own);
        QTemporaryDir bin;
        const QString handedOn = bin.filePath(QStringLiteral("handed-on"));
        writeScript(bin.filePath(QStringLiteral("xdg-mime")), "echo '" + query + "'\n");
        if (exit >= 0)
            writeScript(bin.filePath(QStringLiteral("xdg-open")),
                        "printf '%s' \"$1\" > '" + handedOn.toUtf8() + "'\nexit " + QByteArray::number(exit) + "\n");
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
        bool settled = false;
        QObject context;
        // However slow the machine, the stand-in ends well inside a window of hours; with
        // none at all, its failure comes late.
        const auto window = late ? std::chrono::milliseconds(0) : std::chrono::milliseconds(std::chrono::hours(1));
        MailtoHandOff::open(
            link, ownID, &context, [&](const QUrl& url) { written = url; }, [&] { settled = true; }, window);
        QTRY_VERIFY_WITH_TIMEOUT(written.has_value() || settled, 60'000);
        qputenv("PATH", path);
        QCOMPARE(written.has_value(), own);
        if (own) QCOMPARE(*written, link);
        QCOMPARE(QFile::exists(handedOn), handed);
        if (handed) {
            QFile file(handedOn);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QUrl(QString::fromUtf8(file.readAll())), link);
        }
    }
};

QTEST_GUILESS_MAIN(MailtoLinksTest)
#include "mailto_links_test.moc"
