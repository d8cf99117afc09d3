// The guide's last step, clicked as a person would: "Use Tandor" turns to "Done" only when
// the desktop, asked afterwards, names Tandor (a stand-in xdg-mime on PATH keeps the
// default), and the login switch shows what the autostart folder holds after each flip,
// so a refused registration puts it back.
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include "../support/Eventually.h"
#include "platform/LoginItem.h"
#include "prefs/Prefs.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

using namespace nimbra::app;
using namespace nimbra::app::testing;

class OnboardingRowsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QByteArray path_;
    std::unique_ptr<QQmlApplicationEngine> engine_;

    QString file(const QString& name) const { return dir_.filePath(name); }

    // A stand-in xdg-mime: "default" records the handler in a state file unless `refuse`,
    // and "query default" prints what the state file holds.
    void desktop(bool refuse) {
        QFile tool(file(QStringLiteral("bin/xdg-mime")));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        const QByteArray state = file(QStringLiteral("mailto-default")).toUtf8();
        tool.write("#!/bin/sh\ncase \"$1\" in\n"
                   "  default) " + QByteArray(refuse ? "exit 5" : "printf '%s\\n' \"$2\" > '" + state + "'") + " ;;\n"
                   "  query) [ -f '" + state + "' ] && cat '" + state + "' ;;\n"
                   "esac\nexit 0\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The guide opened at its last step.
    std::unique_ptr<QQuickWindow> finishStep() {
        QQmlComponent component(engine_.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tandor\n"
                          "ApplicationWindow { visible: true; width: 1000; height: 700\n"
                          "  OnboardingView { objectName: \"guide\"; anchors.fill: parent; step: 4 } }",
                          QUrl("qrc:/test/Guide.qml"));
        std::unique_ptr<QObject> object(component.create());
        if (!object) qWarning() << component.errors();
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        if (!window) return nullptr;
        object.release();
        std::unique_ptr<QQuickWindow> shown(window);
        if (!QTest::qWaitForWindowExposed(shown.get(), nimbra::testing::qtHangGuardMs)) return nullptr;
        return shown;
    }

    static void click(QQuickWindow* window, QQuickItem* item) {
        QVERIFY(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }
    static QQuickItem* useButton(QQuickWindow* window) {
        return visibleWithText(window, "QQuickAbstractButton", QStringLiteral("Use Tandor"));
    }
    static QQuickItem* loginSwitch(QQuickWindow* window) {
        QQuickItem* row = visibleNamed(window, QStringLiteral("launchAtLoginRow"));
        if (!row) return nullptr;
        std::vector<QQuickItem*> below;
        collect(row, below);
        for (QQuickItem* item : below)
            if (item->inherits("QQuickSwitch")) return item;
        return nullptr;
    }
    QString autostartFolder() const { return file(QStringLiteral("config/autostart")); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        isolateWindowTest(dir_);
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("bin")));
        path_ = qgetenv("PATH");
        qputenv("PATH", file(QStringLiteral("bin")).toUtf8() + ":" + path_);
        qputenv("XDG_DATA_HOME", file(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", file(QStringLiteral("none")).toUtf8());
        engine_ = std::make_unique<QQmlApplicationEngine>();
        engine_->addImportPath(QStringLiteral("qrc:/"));
    }
    void cleanupTestCase() {
        engine_.reset();
        qputenv("PATH", path_);
    }

    void useTandorIsDoneOnlyWhenTheDesktopTakesIt() {
        QSignalSpy answers(&Prefs::shared(), &Prefs::defaultMailAppResult);
        desktop(true);
        auto window = finishStep();
        QVERIFY(window);
        QVERIFY(useButton(window.get()));
        QVERIFY(!visibleText(window.get(), QStringLiteral("Done")));

        // The desktop refuses: the button stays, and nothing says done.
        click(window.get(), useButton(window.get()));
        QTRY_COMPARE(answers.count(), 1);
        QCOMPARE(answers.first().first().toBool(), false);
        QVERIFY(useButton(window.get()));
        QVERIFY(!visibleText(window.get(), QStringLiteral("Done")));

        // The desktop takes it: the button gives way to "Done".
        desktop(false);
        click(window.get(), useButton(window.get()));
        QTRY_VERIFY(visibleText(window.get(), QStringLiteral("Done")));
        QVERIFY(!useButton(window.get()));
        QCOMPARE(answers.count(), 2);
        QCOMPARE(answers.last().first().toBool(), true);

        // Back and on again makes the row anew: it offers the button, even though Tandor is
        // the default now, and pressing it succeeds at once.
        QQuickItem* guide = visibleNamed(window.get(), QStringLiteral("guide"));
        click(window.get(), visibleNamed(window.get(), QStringLiteral("onboardingBack")));
        QTRY_COMPARE(guide->property("step").toInt(), 3);
        click(window.get(), visibleNamed(window.get(), QStringLiteral("onboardingPrimary")));
        QTRY_COMPARE(guide->property("step").toInt(), 4);
        QTRY_VERIFY(useButton(window.get()));
        QVERIFY(!visibleText(window.get(), QStringLiteral("Done")));
        click(window.get(), useButton(window.get()));
        QTRY_VERIFY(visibleText(window.get(), QStringLiteral("Done")));
    }

    void theLoginSwitchShowsWhatTheSystemHolds() {
        LoginItem item;
        QCOMPARE(QFileInfo(item.entryPath()).path(), autostartFolder());
        QVERIFY(!item.enabled());

        // The autostart folder cannot be made (a file has its name): the switch goes back.
        QVERIFY(QDir().mkpath(QFileInfo(autostartFolder()).path()));
        {
            QFile blocker(autostartFolder());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        {
            auto window = finishStep();
            QVERIFY(window);
            QQuickItem* toggle = loginSwitch(window.get());
            QVERIFY(toggle);
            QCOMPARE(toggle->property("checked").toBool(), false);
            click(window.get(), toggle);
            QVERIFY(!item.enabled());
            QTRY_COMPARE(toggle->property("checked").toBool(), false);
            QVERIFY(QFile::remove(autostartFolder()));

            // Now the entry can be written: on, and off again removes it.
            click(window.get(), toggle);
            QVERIFY(item.enabled());
            QTRY_COMPARE(toggle->property("checked").toBool(), true);
            click(window.get(), toggle);
            QVERIFY(!item.enabled());
            QVERIFY(!QFile::exists(item.entryPath()));
            QTRY_COMPARE(toggle->property("checked").toBool(), false);
            click(window.get(), toggle);
            QVERIFY(item.enabled());
        }

        // Registered before the guide is shown: the switch starts on.
        auto window = finishStep();
        QVERIFY(window);
        QQuickItem* toggle = loginSwitch(window.get());
        QVERIFY(toggle);
        QCOMPARE(toggle->property("checked").toBool(), true);
    }
};

QTEST_MAIN(OnboardingRowsTest)
#include "onboarding_rows_test.moc"
