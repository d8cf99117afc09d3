// The window over a real keyring that does not give what is asked of it: at start, a
// gnome-keyring whose login keyring is locked and whose unlock prompt nobody answers; in
// the AI settings, a keyring that refuses to save the key (locked, or none running). Run
// by scripts/test-servers/keyring-session --later: the test starts and stops its own
// keyring, and its prompter, on a bus of its own.
#include <QDirIterator>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "accounts/SecretServiceBackend.h"
#include "net/MailError.h"
#include "prefs/Prefs.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

const QString locked = QStringLiteral(": it is locked. Unlock it and try again.");

// A program of the test's own, stopped by its pid when the value goes.
class Peer {
public:
    Peer(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
        process_.start(program, arguments);
        if (!process_.waitForStarted(qtHangGuardMs)) return;
        if (!input.isEmpty()) process_.write(input);
        process_.closeWriteChannel();
    }
    ~Peer() { stop(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(qtHangGuardMs)) process_.kill();
    }
    // Whether it has printed that line by now.
    bool printed(const QByteArray& line) {
        while (process_.canReadLine()) seen_.append(process_.readLine().trimmed());
        return seen_.contains(line);
    }

private:
    QProcess process_;
    QList<QByteArray> seen_;
};

// gnome-keyring on the test's bus with its login keyring unlocked; `key` is saved in it as
// soon as it takes items (it answers on the bus before its login keyring is ready).
bool startKeyring(std::optional<Peer>& keyring, const std::string& value, const std::string& key) {
    keyring.emplace(QStringLiteral("gnome-keyring-daemon"),
                    QStringList{QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")},
                    QByteArrayLiteral("throwaway-keyring-password"));
    return QTest::qWaitFor(
        [&] {
            try {
                Keychain::system().set(value, key);
                return true;
            } catch (const MailError&) {
                return false;
            }
        },
        qtHangGuardMs);
}

void lockKeyring() {
    QProcess::execute(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                       QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                       QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
}

// Whether any file under `folder` holds `text`.
bool anyFileHolds(const QString& folder, const QByteArray& text) {
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) return true;
    }
    return false;
}

}  // namespace

class KeyringWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() { isolateWindowTest(dir_); }
    void cleanup() { AppShell::shared().setModel(nullptr); }

    // The AI key is read as the window starts, and the keyring asks for its password in a
    // prompt nobody answers: the window shows the mail it holds meanwhile, and once the
    // prompt is gone unanswered, the AI says the keyring is locked.
    void theWindowShowsItsMailWhileTheKeyringDoesNotAnswer() {
        std::optional<Peer> keyring;
        QVERIFY(startKeyring(keyring, "sk-ant-stored", std::string(ClaudeClient::keychainKey)));
        Peer prompter(QStringLiteral(TANDOR_SCRIPTS_DIR "/test-servers/unanswered-keyring"), {QStringLiteral("prompter")});
        QTRY_VERIFY_WITH_TIMEOUT(prompter.printed("READY=1"), qtHangGuardMs);
        lockKeyring();

        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.insert(FolderRole::inbox, 1, {.messageID = "q1@x", .subject = "Quarterly report"});
        f.store->setSetting("ai.provider", "ownKey");
        f.adjust = [](AppModelEnvironment& e) {
            e.makeClient = nullptr;
            // Longer than the test runs: the read ends only as the prompt goes.
            e.keychain = Keychain(std::make_shared<SecretServiceBackend>(std::chrono::hours(1)));
        };
        AppModel& model = f.makeModel();
        AppShell::shared().setModel(&model);
        model.start();
        QQmlApplicationEngine engine;
        QQuickWindow* window = loadMainWindow(engine);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(prompter.printed("PROMPTING=1"), qtHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(visibleText(window, QStringLiteral("Quarterly report")), qtHangGuardMs);
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
        // The window answers the user: the sidebar's rows are there, a click opens the mail.
        QTRY_VERIFY_WITH_TIMEOUT(!model.loadingSidebar(), qtHangGuardMs);
        QQuickItem* row = visibleText(window, QStringLiteral("Quarterly report"));
        QTest::mouseClick(window, Qt::LeftButton, {}, row->mapToScene(row->boundingRect().center()).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(model.selectedThreadID().has_value(), qtHangGuardMs);
        QVERIFY(!model.aiConfigured());  // the keyring has not answered

        prompter.stop();
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(model.aiUnavailableReason().value_or("")),
                                  "Could not read your keyring" + locked, qtHangGuardMs);
    }

    // Saving a key the keyring refuses: the AI pane says why in the keyring's words, says
    // nothing was saved, and the key is written nowhere else.
    void theAIPaneSaysWhyTheKeyringRefusedTheKey_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("why");
        QTest::newRow("locked") << true << locked;
        QTest::newRow("none running")
            << false
            << QStringLiteral(": no keyring is running. Start your desktop's keyring (GNOME Keyring, or KWallet with its "
                              "Secret Service switched on) and try again.");
    }
    void theAIPaneSaysWhyTheKeyringRefusedTheKey() {
        QFETCH(bool, running);
        QFETCH(QString, why);
        std::optional<Peer> keyring;
        if (running) {
            QVERIFY(startKeyring(keyring, "sk-ant-old", std::string(ClaudeClient::keychainKey)));
            lockKeyring();  // no prompter on this bus: the unlock prompt cannot be shown
        }
        AppModelFixture f;
        f.store->setSetting("ai.provider", "ownKey");
        f.adjust = [](AppModelEnvironment& e) {
            e.makeClient = nullptr;
            e.keychain = Keychain::system();
        };
        AppModel& model = f.makeModel();
        AppShell::shared().setModel(&model);
        bool started = false;
        model.start([&] { started = true; });
        QTRY_VERIFY_WITH_TIMEOUT(started, qtHangGuardMs);

        Prefs::shared().defaults().setValue("settings.category", "assistant");
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tandor\n"
                          "ApplicationWindow { visible: true; width: 880; height: 1000\n"
                          "  SettingsView { anchors.fill: parent } }",
                          QUrl("qrc:/test/Window.qml"));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
        // Opening the pane reads the key: the keyring could not give it.
        QTRY_VERIFY_WITH_TIMEOUT(visibleText(window, "Could not read your keyring" + why), qtHangGuardMs);

        QQuickItem* field = visibleNamed(window, QStringLiteral("apiKey"));
        QVERIFY(field);
        QTest::mouseClick(window, Qt::LeftButton, {}, field->mapToScene(field->boundingRect().center()).toPoint());
        QTRY_VERIFY(field->hasActiveFocus());
        typeKeys(window, QStringLiteral("sk-ant-typed-secret"));
        QQuickItem* save = visibleNamed(window, QStringLiteral("saveAI"));
        QVERIFY(save);
        QTest::mouseClick(window, Qt::LeftButton, {}, save->mapToScene(save->boundingRect().center()).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(visibleText(window, "Could not save to your keyring" + why), qtHangGuardMs);
        QVERIFY(!visibleText(window, QStringLiteral("Saved")));
        drain();
        QCOMPARE(f.store->setting("ai.provider"), std::optional<std::string>("ownKey"));  // the rest is saved
        QVERIFY(!model.aiConfigured());
        for (const QString& folder : {f.dir.path(), dir_.path(), QDir::homePath()})
            QVERIFY2(!anyFileHolds(folder, "sk-ant-typed-secret"), qPrintable(folder));
    }
};

QTEST_MAIN(KeyringWindowTest)
#include "keyring_window_test.moc"
