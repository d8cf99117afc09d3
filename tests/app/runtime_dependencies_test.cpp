// What the app needs from the machine at run time and only finds out when a person uses
// it: every QML file of the app with its imports, every dialog the QML Dialogs module draws
// (their non-native forms load further modules only when they open), and the desktop's
// tool that makes the app the default for mailto links. A missing package fails here.
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "../support/Eventually.h"
#include "platform/MailtoHandler.h"
#include "support/DefaultMailApp.h"
#include "support/QuickItems.h"

using nimbra::testing::qtHangGuardMs;

using nimbra::app::testing::readDefaultAppName;

class RuntimeDependenciesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Whether the window's overlay (where popups and drawn dialogs go) shows a sizeable item.
    static bool drawnIn(QQuickWindow* window) {
        for (QQuickItem* layer : nimbra::app::testing::items(window)) {
            if (QByteArray(layer->metaObject()->className()) != "QQuickOverlay") continue;
            for (QQuickItem* item : layer->childItems())
                if (item->isVisible() && item->width() > 100 && item->height() > 50) return true;
        }
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }

    // Compiling a file resolves every module and type it names.
    void everyViewCompiles() {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QStringList files;
        for (QDirIterator it(QStringLiteral(":/Tandor"), {QStringLiteral("*.qml")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            files << it.next();
        QVERIFY2(files.size() > 50, qPrintable(QString::number(files.size())));
        QStringList failures;
        for (const QString& file : files) {
            QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + file));
            if (component.isLoading()) QTRY_VERIFY(!component.isLoading());
            if (component.isError()) failures << component.errorString();
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // Each dialog opens in its drawn form, shows its content, and closes again.
    void dialogsOpen_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("properties");
        QTest::newRow("open files") << QByteArray("FileDialog") << QByteArray("fileMode: FileDialog.OpenFiles");
        QTest::newRow("save a file") << QByteArray("FileDialog") << QByteArray("fileMode: FileDialog.SaveFile");
        QTest::newRow("folder") << QByteArray("FolderDialog") << QByteArray();
        QTest::newRow("colour") << QByteArray("ColorDialog") << QByteArray();
        QTest::newRow("message") << QByteArray("MessageDialog") << QByteArray("text: 'Hello'; buttons: MessageDialog.Ok");
    }
    void dialogsOpen() {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, properties);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Dialogs\n"
                          "ApplicationWindow { width: 800; height: 600; visible: true\n"
                          "  property alias dialog: d\n  " +
                              type + " { id: d; " + properties + " }\n}",
                          QUrl(QStringLiteral("qrc:/test/Dialog.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
        auto* d = object->property("dialog").value<QObject*>();
        QVERIFY(d);
        QSignalSpy rejected(d, SIGNAL(rejected()));
        QMetaObject::invokeMethod(d, "open");
        QTRY_VERIFY2(d->property("visible").toBool(), "the dialog did not open");
        // The drawn dialog sits in the window's overlay with something to show.
        QTRY_VERIFY(drawnIn(window));
        QMetaObject::invokeMethod(d, "reject");
        QTRY_VERIFY(!d->property("visible").toBool());
        QCOMPARE(rejected.count(), 1);
    }

    // "Use Tandor" asks the desktop's xdg-mime, which must be there to do anything, and
    // which ignores a default whose desktop entry no applications folder holds: one run from
    // its build folder installs its entry first, and an installed one is left as it is.
    void theDesktopToolMakesTheDefaultMailApp_data() {
        QTest::addColumn<bool>("installed");
        QTest::newRow("entry installed") << true;
        QTest::newRow("run from the build folder") << false;
    }
    void theDesktopToolMakesTheDefaultMailApp() {
        QFETCH(bool, installed);
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty(),
                 "xdg-mime is not installed: the default mail app cannot be set");
        QTemporaryDir home;
        // The tool's own rules, not those of whatever desktop runs the tests.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            qunsetenv(name);
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", home.filePath(QStringLiteral("system")).toUtf8());
        QDir(home.path()).mkpath(QStringLiteral("config"));
        // Another mail app is the default to begin with.
        QDir(home.path()).mkpath(QStringLiteral("system/applications"));
        QFile other(home.filePath(QStringLiteral("system/applications/othermail.desktop")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("[Desktop Entry]\nType=Application\nName=Other Mail\nExec=othermail %u\nMimeType=x-scheme-handler/mailto;\n");
        other.close();
        QFile list(home.filePath(QStringLiteral("config/mimeapps.list")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("[Default Applications]\nx-scheme-handler/mailto=othermail.desktop\n");
        list.close();
        QCOMPARE(readDefaultAppName(), QStringLiteral("Other Mail"));

        const QString systemEntry = home.filePath(QStringLiteral("system/applications/app.tandor.Tandor.desktop"));
        // xdg-mime keeps to the choice only while the entry's program is there; without it
        // the query goes on to search every entry of the machine, a slow walk.
        const QByteArray installedEntry =
            "[Desktop Entry]\nType=Application\nName=Tandor\nExec=true %u\nMimeType=x-scheme-handler/mailto;\n";
        const QString program = home.filePath(QStringLiteral("build dir/tandor"));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("build dir")));
        QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("true")), program));
        if (installed) {
            QFile entry(systemEntry);
            QVERIFY(entry.open(QIODevice::WriteOnly));
            entry.write(installedEntry);
        }
        QObject context;
        std::optional<bool> result;
        nimbra::app::MailtoHandler::makeDefault(QStringLiteral("app.tandor.Tandor.desktop"),
                                                program, &context,
                                                [&](bool ok) { result = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), qtHangGuardMs);
        QVERIFY(*result);
        QCOMPARE(readDefaultAppName(), QStringLiteral("Tandor"));

        QFile userEntry(home.filePath(QStringLiteral("data/applications/app.tandor.Tandor.desktop")));
        QCOMPARE(userEntry.exists(), !installed);
        if (installed) {
            QFile entry(systemEntry);
            QVERIFY(entry.open(QIODevice::ReadOnly));
            QCOMPARE(entry.readAll(), installedEntry);
        } else {
            QVERIFY(userEntry.open(QIODevice::ReadOnly));
            QVERIFY(userEntry.readAll().contains("\nExec=\"" + program.toUtf8() + "\" %u\n"));
        }
    }
};

QTEST_MAIN(RuntimeDependenciesTest)
#include "runtime_dependencies_test.moc"
