// The main window as the app starts over a real store that holds a scheduled message and a
// reminder: the sidebar's mailbox rows stand where they stay from the first frame they
// are in sight, so a click aimed at one never lands on another as the cards come in.
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// Shown and not faded out, up to the window's root.
bool inSight(QQuickItem* item) {
    if (!item->isVisible()) return false;
    for (QQuickItem* up = item; up; up = up->parentItem())
        if (up->opacity() <= 0) return false;
    return true;
}

}  // namespace

class SidebarStartTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() { isolateWindowTest(dir_); }

    void mailboxRowsStayWhereTheyFirstShow() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const double now = AppModelFixture::start;
        OutgoingMessage message;
        message.from = {"Me", "me@example.com"};
        message.to = {{"Bob", "bob@example.com"}};
        message.subject = "Quarterly report";
        message.text = "Attached.";
        f.store->schedule(message, "A", Date{now + 3600}, 0);
        f.store->addFollowUp("A", "sent-1@x", "Contract", {{"Eve", "eve@example.com"}}, Date{now - 3 * 86400},
                             Date{now - 60});
        AppModel& model = f.makeModel();
        AppShell::shared().setModel(&model);
        // As at launch: the model starts, then the window is made.
        bool started = false;
        model.start([&] { started = true; });
        QQmlApplicationEngine engine;
        QQuickWindow* window = loadMainWindow(engine);
        QVERIFY(window);

        // Where each mailbox row stood in every frame it was in sight.
        QMap<QString, QList<double>> seen;
        const auto look = [&] {
            QQuickItem* sidebar = visibleNamed(window, QStringLiteral("sidebar"));
            if (!sidebar) return;
            std::vector<QQuickItem*> rows;
            collect(sidebar, rows);
            for (QQuickItem* item : rows) {
                if (!item->inherits("QQuickText")) continue;
                const QString title = item->property("text").toString();
                if (title != QLatin1String("Inbox") && title != QLatin1String("Drafts") && title != QLatin1String("Snoozed"))
                    continue;
                if (!item->parentItem() || !inSight(item)) continue;
                const double top = item->mapToScene(QPointF(0, 0)).y();
                if (top > window->height()) continue;
                if (seen[title].isEmpty() || seen[title].last() != top) seen[title] << top;
            }
        };
        QObject::connect(window, &QQuickWindow::afterAnimating, window, look);
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
        QTRY_VERIFY_WITH_TIMEOUT(started, 60'000);
        QTRY_VERIFY_WITH_TIMEOUT(visibleText(window, QStringLiteral("Contract")), 60'000);
        QTest::qWait(300);
        look();
        for (const QString title : {"Inbox", "Drafts", "Snoozed"}) {
            QStringList places;
            for (double y : seen.value(title)) places << QString::number(y);
            QVERIFY2(places.size() == 1, qPrintable(title + QStringLiteral(" stood at ") + places.join(QStringLiteral(", "))));
        }
        AppShell::shared().setModel(nullptr);
    }
};

QTEST_MAIN(SidebarStartTest)
#include "sidebar_start_test.moc"
