// The real app ends when asked to: SIGTERM (logout, shutdown, `kill`) goes through the
// same request as Quit, and the app leaves even where closing its window asks to quit
// rather than hiding it (no session bus, so no later launch could bring it back). Copies
// of attachments an earlier run left in the temporary folder are gone once it has run.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "../support/Eventually.h"

using nimbra::testing::qtHangGuardMs;

namespace {

// Whether the process has its own handler for `signal` yet, from its status in /proc.
bool catches(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

}  // namespace

class QuitTest : public QObject {
    Q_OBJECT

private slots:
    void sigtermEndsTheAppWhoseWindowCannotComeBack() {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "NIMBRA_DATA_DIR"})
            environment.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.filePath("no-bus"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        // An earlier run that crashed left the copy of an attachment it showed.
        const QString temporary = home.filePath(QStringLiteral("tmp"));
        const QString leftover = temporary + QStringLiteral("/Tandor-6F1C2A9E-0B3D-4C8E-9A7F-1D2E3F405162");
        QVERIFY(QDir().mkpath(leftover));
        QFile copy(leftover + QStringLiteral("/photo.png"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.close();
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(TANDOR_APP), {});
        QVERIFY(app.waitForStarted(qtHangGuardMs));
        QTRY_VERIFY_WITH_TIMEOUT(catches(app.processId(), SIGTERM), qtHangGuardMs);

        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        const bool ended = app.waitForFinished(qtHangGuardMs);
        if (!ended) app.kill();
        QVERIFY2(ended, "the app was still running minutes after SIGTERM");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(leftover));
    }
};

QTEST_GUILESS_MAIN(QuitTest)
#include "quit_test.moc"
