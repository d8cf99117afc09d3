// Opens the main window headless, checks what the user first sees of it, how closing
// behaves, the menus and the other windows, and saves a picture of it for a person to look at.
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <csignal>
#include <unistd.h>

#include "shell/AppShell.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using nimbra::app::AppShell;
using nimbra::app::testing::loadMainWindow;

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

    // A small scene built from QML text over the window's engine.
    QObject* build(const char* qml) {
        QQmlComponent component(engine_.get());
        component.setData(QByteArray(qml), QUrl(QStringLiteral("qrc:/test/Scene.qml")));
        QObject* object = component.create();
        if (!object) qWarning() << component.errors();
        return object;
    }
    // Whether a visible text under the item reads exactly this.
    static bool hasText(QQuickItem* item, const QString& text) {
        if (item->inherits("QQuickText") && item->isVisible() && item->property("text").toString() == text) return true;
        for (QQuickItem* child : item->childItems())
            if (hasText(child, text)) return true;
        return false;
    }

private slots:
    void initTestCase() {
        nimbra::app::testing::isolateWindowTest(dir_);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        window_ = loadMainWindow(*engine_);
        QVERIFY(window_);
    }

    void opensWithTitleAndSizes() {
        QVERIFY(QTest::qWaitForWindowExposed(window_, nimbra::testing::qtHangGuardMs));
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

    // The compose bar over a stand-in model: the upcoming badge counts to nine and then
    // says "9+", stays away while the assistant is open, and the AI button opens the
    // assistant or, when it is open, closes it.
    void composeBarBadgeAndAIButton() {
        std::unique_ptr<QObject> root(build(R"(
            import QtQuick
            import Tandor
            Item {
                property alias stand: stand
                QtObject {
                    id: stand
                    property bool assistantOpen: false
                    property var upcoming: []
                    property int opened: 0
                    function showAssistant() { opened += 1; assistantOpen = true; }
                }
                ComposeBar { objectName: "floating"; iconsOnly: true; appModel: stand }
                ComposeBar { objectName: "wide"; width: 190; appModel: stand }
            })"));
        QVERIFY(root);
        QObject* stand = root->property("stand").value<QObject*>();
        auto* floating = root->findChild<QQuickItem*>(QStringLiteral("floating"));
        auto* wide = root->findChild<QQuickItem*>(QStringLiteral("wide"));
        QCOMPARE(QSizeF(floating->width(), floating->height()), QSizeF(82, 38));
        QVERIFY(!hasText(floating, QStringLiteral("New Thread")));
        QVERIFY(hasText(wide, QStringLiteral("New Thread")));

        auto* badge = floating->findChild<QQuickItem*>(QStringLiteral("upcomingBadge"));
        QVERIFY(badge);
        QVERIFY(!badge->property("shown").toBool());  // nothing upcoming
        const struct {
            int items;
            const char* text;
        } counts[] = {{1, "1"}, {9, "9"}, {10, "9+"}, {12, "9+"}};
        for (const auto& c : counts) {
            stand->setProperty("upcoming", QVariantList(c.items, QVariant(0)));
            QVERIFY(badge->property("shown").toBool());
            QTRY_VERIFY2(hasText(badge, QString::fromUtf8(c.text)), c.text);
            QVERIFY(badge->width() >= 15);
        }

        auto* ai = floating->findChild<QQuickItem*>(QStringLiteral("aiButton"));
        QVERIFY(QMetaObject::invokeMethod(ai, "clicked"));
        QCOMPARE(stand->property("opened").toInt(), 1);
        QVERIFY(stand->property("assistantOpen").toBool());
        QVERIFY(!badge->property("shown").toBool());  // no badge over an open assistant
        QVERIFY(QMetaObject::invokeMethod(ai, "clicked"));
        QCOMPARE(stand->property("opened").toInt(), 1);  // the second click closes it
        QVERIFY(!stand->property("assistantOpen").toBool());
        QVERIFY(badge->property("shown").toBool());
    }

    // The toast: a warning sign only for errors, Undo only when it can undo (and then it
    // calls the model), and never wider than 520 however long the text.
    void toastShowsErrorsUndoAndKeepsItsWidth() {
        std::unique_ptr<QObject> root(build(R"(
            import QtQuick
            import Tandor
            Item {
                property alias stand: stand
                QtObject {
                    id: stand
                    property int undone: 0
                    function undo() { undone += 1; }
                }
                ToastView { objectName: "toast"; appModel: stand }
            })"));
        QVERIFY(root);
        QObject* stand = root->property("stand").value<QObject*>();
        auto* toast = root->findChild<QQuickItem*>(QStringLiteral("toast"));
        auto* warning = toast->findChild<QQuickItem*>(QStringLiteral("toastWarning"));
        auto* undo = toast->findChild<QQuickItem*>(QStringLiteral("toastUndo"));
        auto show = [toast](const QString& text, bool isError, bool canUndo) {
            toast->setProperty("toast", QVariantMap{{QStringLiteral("text"), text},
                                                    {QStringLiteral("isError"), isError},
                                                    {QStringLiteral("canUndo"), canUndo}});
        };

        show(QStringLiteral("Couldn't reach the server"), true, false);
        QVERIFY(warning->isVisible());
        QVERIFY(!undo->isVisible());

        show(QStringLiteral("Archived"), false, true);
        QVERIFY(!warning->isVisible());
        QVERIFY(undo->isVisible());
        QVERIFY(hasText(undo, QStringLiteral("Undo")));
        QVERIFY(hasText(undo, QStringLiteral("Z")));
        QVERIFY(QMetaObject::invokeMethod(undo, "clicked"));
        QCOMPARE(stand->property("undone").toInt(), 1);

        show(QString(QStringLiteral("A very long message that goes on. ")).repeated(20), true, true);
        QVERIFY(toast->implicitWidth() <= 520);
        auto* text = toast->findChild<QQuickItem*>(QStringLiteral("toastText"));
        QCOMPARE(text->property("maximumLineCount").toInt(), 2);
        QVERIFY(text->property("truncated").toBool());
    }

    // The session manager ending the session: the held messages go out before the call
    // returns, as the session ends right after it.
    void sessionEndSendsHeldMessagesFirst() {
        AppShell& shell = AppShell::shared();
        HeldSends sends;
        shell.setPendingSends(&sends);
        QTimer::singleShot(50, &shell, [&] {
            QVERIFY(sends.finish);  // the flush has started
            sends.finish();
        });
        shell.sessionEnding();
        QCOMPARE(sends.held, 0);
        shell.setPendingSends(nullptr);
    }

    // SIGTERM at logout or shutdown: the app quits as it does from the menu, after the held
    // messages have gone out, instead of ending at once and losing them.
    void sigtermQuitsOnlyAfterHeldSendsHaveGone() {
        AppShell& shell = AppShell::shared();
        HeldSends sends;
        shell.setPendingSends(&sends);
        shell.followSystemQuit();
        QSignalSpy quit(&shell, &AppShell::quitReady);
        QCOMPARE(::kill(::getpid(), SIGTERM), 0);
        QTRY_VERIFY(shell.quitting());
        QVERIFY(sends.finish);
        QCOMPARE(quit.count(), 0);
        sends.finish();
        QCOMPARE(quit.count(), 1);
        shell.setPendingSends(nullptr);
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
