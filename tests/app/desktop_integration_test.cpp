// Launch at login through the autostart folder, and the default mail application through
// a stand-in xdg-mime on PATH.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/Eventually.h"
#include "platform/LoginItem.h"
#include "platform/MailtoHandler.h"
#include "support/DefaultMailApp.h"
#include "prefs/Prefs.h"

using nimbra::testing::qtHangGuardMs;

using nimbra::app::testing::readDefaultAppName;

using namespace nimbra::app;

class DesktopIntegrationTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QByteArray path_;

    // A stand-in xdg-mime whose answers the test chooses.
    void fakeXdgMime(const QString& script) {
        QFile file(dir_.filePath(QStringLiteral("bin/xdg-mime")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script.toUtf8() + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("bin"));
        QDir(dir_.path()).mkpath(QStringLiteral("data/applications"));
        path_ = qgetenv("PATH");
        qputenv("PATH", dir_.filePath(QStringLiteral("bin")).toUtf8() + ":" + path_);
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", dir_.filePath(QStringLiteral("none")).toUtf8());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
    }
    void cleanupTestCase() { qputenv("PATH", path_); }

    void loginItemWritesAndRemovesTheAutostartEntry() {
        LoginItem item(dir_.filePath(QStringLiteral("autostart")), QStringLiteral("/opt/my apps/tandor"));
        QVERIFY(!item.enabled());
        QVERIFY(item.setEnabled(true));
        QVERIFY(item.enabled());
        QFile file(item.entryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(content.contains("Exec=\"/opt/my apps/tandor\"\n"));
        QVERIFY(item.entryPath().endsWith(QStringLiteral("/app.tandor.Tandor.desktop")));
        QVERIFY(item.setEnabled(false));
        QVERIFY(!item.enabled());
        QVERIFY(item.setEnabled(false));  // already off
    }

    void hiddenAutostartEntryIsOff() {
        LoginItem item(dir_.filePath(QStringLiteral("autostart2")), QStringLiteral("/usr/bin/tandor"));
        QVERIFY(item.setEnabled(true));
        QFile file(item.entryPath());
        QVERIFY(file.open(QIODevice::Append));
        file.write("Hidden=true\n");
        file.close();
        QVERIFY(!item.enabled());
    }

    void refusedProgramPathsAreNotWritten() {
        LoginItem item(dir_.filePath(QStringLiteral("autostart3")), QStringLiteral("/tmp/x\nExec=evil"));
        QVERIFY(!item.setEnabled(true));
        QVERIFY(!item.enabled());
    }

    void execLineQuoting_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/tandor" << "\"/usr/bin/tandor\"";
        QTest::newRow("dollar and quote") << "/a$b\"c" << "\"/a\\\\$b\\\\\"c\"";
        QTest::newRow("percent") << "/a%b" << "\"/a%%b\"";
        QTest::newRow("backslash") << "/a\\b" << "\"/a\\\\\\\\b\"";
    }
    void execLineQuoting() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(LoginItem::execLine(program), exec);
    }

    void defaultMailAppNameFromTheDesktopEntry() {
        fakeXdgMime(QStringLiteral("[ \"$1 $2 $3\" = 'query default x-scheme-handler/mailto' ] && echo fakemail.desktop"));
        QFile entry(dir_.filePath(QStringLiteral("data/applications/fakemail.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Fake Mail\nName[de]=Falsche Post\nExec=fakemail %u\n");
        entry.close();
        QCOMPARE(readDefaultAppName(), QStringLiteral("Fake Mail"));

        fakeXdgMime(QStringLiteral("echo gone.desktop"));
        QCOMPARE(readDefaultAppName(), QStringLiteral("gone"));
        fakeXdgMime(QStringLiteral("echo ../../etc/passwd"));
        QCOMPARE(readDefaultAppName(), QStringLiteral("../../etc/passwd"));
    }

    void noHandlerIsNone() {
        Prefs prefs(std::make_unique<QSettings>(dir_.filePath(QStringLiteral("p.conf")), QSettings::IniFormat));
        QSignalSpy spy(&prefs, &Prefs::defaultMailAppRead);
        for (const char* script : {"exit 0", "exit 4"}) {
            fakeXdgMime(QString::fromLatin1(script));
            spy.clear();
            prefs.readDefaultMailApp();
            QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), qtHangGuardMs);
            QCOMPARE(spy.first().first().toString(), QStringLiteral("None"));
        }
    }

    // "Use Tandor" is done only when the desktop, asked afterwards, names Tandor: a tool
    // that says yes and leaves another default in force is a failure.
    void makeDefaultReportsWhatTheDesktopNamesAfterwards_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("done");
        QTest::newRow("taken") << "echo app.tandor.Tandor.desktop" << true;
        QTest::newRow("another app stays") << "echo fakemail.desktop" << false;
        QTest::newRow("no default") << "exit 0" << false;
        QTest::newRow("tool refuses") << "exit 5" << false;
    }
    void makeDefaultReportsWhatTheDesktopNamesAfterwards() {
        QFETCH(QString, script);
        QFETCH(bool, done);
        const QString log = dir_.filePath(QStringLiteral("args"));
        QFile::remove(log);
        // "default" runs the row's script too, so a refusing tool refuses the change.
        fakeXdgMime(QStringLiteral("printf '%s|' \"$@\" >> '") + log + QStringLiteral("'; echo >> '") + log +
                    QStringLiteral("'\n") + script);
        Prefs prefs(std::make_unique<QSettings>(dir_.filePath(QStringLiteral("p.conf")), QSettings::IniFormat));
        QSignalSpy spy(&prefs, &Prefs::defaultMailAppResult);
        prefs.makeDefaultMailApp();
        QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), qtHangGuardMs);
        QCOMPARE(spy.first().first().toBool(), done);
        QFile args(log);
        QVERIFY(args.open(QIODevice::ReadOnly));
        const QList<QByteArray> calls = args.readAll().split('\n');
        QCOMPARE(calls.first(), QByteArray("default|app.tandor.Tandor.desktop|x-scheme-handler/mailto|"));
        if (script != QStringLiteral("exit 5"))
            QCOMPARE(calls.value(1), QByteArray("query|default|x-scheme-handler/mailto|"));
    }
};

QTEST_GUILESS_MAIN(DesktopIntegrationTest)
#include "desktop_integration_test.moc"
