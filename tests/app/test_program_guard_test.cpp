// Every test program's guard, seen from outside as ctest sees a program: one that passes its
// tests and then crashes, in a test, in an exit handler, on another thread while it exits,
// or by an abort on a broken heap whose lock is held, ends by the crash's signal with a report
// that names it, within the hang guard; one that runs on towards its time limit says where
// it waits.
#include <QProcess>
#include <QTest>

#include <csignal>

using nimbra::testing::qtHangGuardMs;

class TestProgramGuardTest : public QObject {
    Q_OBJECT

    // Runs the crashing program as told, until it ends or `until` shows in its output.
    struct Run {
        bool ended = false;
        QProcess::ExitStatus status = QProcess::NormalExit;
        int code = 0;
        QString output;
    };
    static Run run(const QString& how, const QString& until = {}, const QByteArray& timeLimit = {}) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CRASH"), how);
        environment.remove(QStringLiteral("TANDOR_TEST_TIME_LIMIT"));
        if (!timeLimit.isEmpty()) environment.insert(QStringLiteral("TANDOR_TEST_TIME_LIMIT"), QString::fromLatin1(timeLimit));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(TANDOR_CRASHING_PROGRAM), {});
        Run result;
        if (!program.waitForStarted(qtHangGuardMs)) return result;
        if (until.isEmpty()) {
            result.ended = program.waitForFinished(qtHangGuardMs * 2);
        } else {
            QTest::qWaitFor([&] { return result.output.append(QString::fromLocal8Bit(program.readAll())).contains(until); },
                            qtHangGuardMs * 2);
        }
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(qtHangGuardMs);
        }
        result.output += QString::fromLocal8Bit(program.readAll());
        result.status = program.exitStatus();
        result.code = program.exitCode();
        return result;
    }

private slots:
    void aCrashFailsTheProgramWithAReport_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("during");
        QTest::newRow("in a test") << "in a test" << SIGSEGV << "in failsAsTold";
        QTest::newRow("at exit") << "at exit" << SIGSEGV << "in no test";
        QTest::newRow("on another thread while exiting") << "on another thread while exiting" << SIGSEGV << "in no test";
#if !defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer keeps a heap of its own, which this program cannot hold or break.
        QTest::newRow("a broken heap") << "a broken heap" << SIGABRT << "in failsAsTold";
        QTest::newRow("abort with the heap held") << "abort with the heap held" << SIGABRT << "in failsAsTold";
#endif
    }
    void aCrashFailsTheProgramWithAReport() {
        QFETCH(QString, how);
        QFETCH(int, signal);
        QFETCH(QString, during);
        const Run crashed = run(how);
        QVERIFY2(crashed.ended, qPrintable("the program did not end: " + crashed.output));
        QVERIFY2(crashed.status == QProcess::CrashExit,
                 qPrintable(QStringLiteral("it exited with %1: ").arg(crashed.code) + crashed.output));
        QCOMPARE(crashed.code, signal);
        QVERIFY2(crashed.output.contains(QStringLiteral("PASS   : CrashingTestProgram::passes()")), qPrintable(crashed.output));
        const QString report = QStringLiteral("*** crashing_test_program crashed: %1").arg(signal == SIGSEGV ? "SIGSEGV" : "SIGABRT");
        QVERIFY2(crashed.output.contains(report), qPrintable(crashed.output));
        QVERIFY2(crashed.output.contains(", " + during), qPrintable(crashed.output));
        QVERIFY2(crashed.output.contains(QStringLiteral("*** end of the crash report ***")), qPrintable(crashed.output));
    }

    // The report comes at five sixths of the limit, with the stack of the waiting thread.
    void aLongRunSaysWhereItWaits() {
        const Run long_ = run(QStringLiteral("runs on"), QStringLiteral("*** end of the report of a long run ***"), "12");
        QVERIFY2(long_.output.contains(
                     QStringLiteral("*** crashing_test_program is still running after 10 s of its 12 s limit, in failsAsTold.")),
                 qPrintable(long_.output));
        QVERIFY2(long_.output.contains(QStringLiteral("CrashingTestProgram::failsAsTold")), qPrintable(long_.output));
    }
};

QTEST_GUILESS_MAIN(TestProgramGuardTest)
#include "test_program_guard_test.moc"
