// Opens the main window headless, checks what the user first sees of it, how closing
// behaves, the menus and the other windows, and saves a picture of it for a person to look at.
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "platform/AppShell.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using nimbra::app::AppShell;

namespace {

struct HeldSends : nimbra::app::PendingSends {
    int held = 2;
    std::function<void()> finish;
    bool hasPendingSends() const override { return held > 0; }
    void flushPendingSends(std::function<void()> done) override {
        finish = [this, done = std::move(done)] {
            held = 0;
            done();
        };
    }
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CACHE_HOME", dir_.filePath(QStringLiteral("cache")).toUtf8());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        engine_ = std::make_unique<QQmlApplicationEngine>();
        engine_->addImportPath(QStringLiteral("qrc:/"));
        engine_->load(QUrl(QStringLiteral("qrc:/Tandor/views/Main.qml")));
        QCOMPARE(engine_->rootObjects().size(), 1);
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        QVERIFY(window_);
    }

    void opensWithTitleAndSizes() {
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        QCOMPARE(window_->title(), QStringLiteral("Tandor"));
        QCOMPARE(window_->objectName(), QStringLiteral("main"));
        QCOMPARE(window_->size(), QSize(1360, 840));
        QCOMPARE(window_->minimumSize(), QSize(1040, 620));
        const QString picture = qEnvironmentVariable("TANDOR_SCREENSHOT");
        if (!picture.isEmpty()) QVERIFY(window_->grabWindow().save(picture));
    }

    void menusCarryTheCommandsInOrder() {
        QObject* bar = window_->property("menuBar").value<QObject*>();
        QVERIFY(bar);
        const auto menus = bar->findChildren<QObject*>();
        QStringList items;
        for (QObject* o : menus)
            if (o->inherits("QQuickAction")) items << o->property("text").toString();
        for (const char* text : {"New Thread", "Command Palette", "Ask Tandor AI", "Show or Hide Sidebar", "Check for Mail",
                                 "Reply", "Reply All", "Forward", "Archive", "Move to Trash", "Mark as Read or Unread", "Star",
                                 "Summarize Conversation", "Triage Inbox Now", "Keyboard Shortcuts", "Welcome Guide"})
            QVERIFY2(items.contains(QString::fromUtf8(text)), text);
        QVERIFY(items.indexOf(QStringLiteral("Reply")) < items.indexOf(QStringLiteral("Triage Inbox Now")));
    }

    void composeWindowsAreOnePerDraft() {
        QVariant first, again;
        QMetaObject::invokeMethod(window_, "openCompose", Q_RETURN_ARG(QVariant, first),
                                  Q_ARG(QVariant, QStringLiteral("D1")), Q_ARG(QVariant, QVariant()));
        QMetaObject::invokeMethod(window_, "openCompose", Q_RETURN_ARG(QVariant, again),
                                  Q_ARG(QVariant, QStringLiteral("D1")), Q_ARG(QVariant, QVariant()));
        auto* compose = qobject_cast<QQuickWindow*>(first.value<QObject*>());
        QVERIFY(compose);
        QCOMPARE(again.value<QObject*>(), compose);
        QCOMPARE(compose->title(), QStringLiteral("New Message"));
        QCOMPARE(compose->size(), QSize(640, 560));
        compose->close();
    }

    void closingQuitsOnlyAfterHeldSendsHaveGone() {
        AppShell& shell = AppShell::shared();
        HeldSends sends;
        shell.setPendingSends(&sends);
        QSignalSpy quit(&shell, &AppShell::quitReady);
        window_->close();  // nothing can bring the window back here: closing asks to quit
        QVERIFY(window_->isVisible());
        QCOMPARE(quit.count(), 0);
        QVERIFY(shell.quitting());
        QVERIFY(sends.finish);
        sends.finish();
        QCOMPARE(quit.count(), 1);
        shell.setPendingSends(nullptr);
    }

    void closingHidesWhenALaterLaunchCanReopen() {
        AppShell::shared().setCanReopen(true);
        window_->close();
        QTRY_VERIFY(!window_->isVisible());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
