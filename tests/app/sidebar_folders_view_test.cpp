// The sidebar of the main window over an account of thousands of folders whose names share
// a long beginning and end ("Projects/Client 00041 ppp…"): only the rows in sight are made,
// each row keeps in sight the part of the name that tells it from its neighbours, the whole
// name shows where the row cuts it, and the last folder is reached by scrolling. Beside
// them, a scheduled message past its time that has not gone out says so on its card.
#include <QQmlApplicationEngine>
#include <QQmlComponent>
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

constexpr int folderCount = 3000;

// "Projects/Client 00041 ppp…": the same 16 bytes before the number and 150 after it.
std::string folderName(int i) {
    const std::string number = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')).toStdString();
    return "Projects/Client " + number + " " + std::string(150, 'p');
}

// The folder rows the sidebar has made, shown or not.
std::vector<QQuickItem*> folderRows(QQuickWindow* window) {
    std::vector<QQuickItem*> rows;
    for (QQuickItem* item : items(window))
        if (item->objectName() == QLatin1String("folderRow")) rows.push_back(item);
    return rows;
}

QQuickItem* titleOf(QQuickItem* row) {
    std::vector<QQuickItem*> all;
    collect(row, all);
    for (QQuickItem* item : all)
        if (item->objectName() == QLatin1String("rowTitle")) return item;
    return nullptr;
}

}  // namespace

class SidebarFoldersViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<AppModelFixture> f_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;

    // The folder row of that folder (they are listed in order), when the sidebar shows it
    // within its bounds; a row scrolled out may be kept aside for reuse, but not shown.
    QQuickItem* shownRow(int i) {
        QQuickItem* list = visibleNamed(window_, QStringLiteral("sidebarList"));
        if (!list) return nullptr;
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i - 1));
        if (!row || !row->isVisible()) return nullptr;
        const QString name = QString::fromStdString(folderName(i));
        if (row->property("head").toString() + row->property("title").toString() != name) return nullptr;
        const QRectF bounds = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        return bounds.contains(row->mapRectToScene(QRectF(0, 0, row->width(), row->height()))) ? row : nullptr;
    }

private slots:
    void initTestCase() {
        isolateWindowTest(dir_);
        f_ = std::make_unique<AppModelFixture>();
        f_->addAccount("A", "me@example.com");
        std::vector<Store::ListedMailbox> listed{{"INBOX", "Inbox", FolderRole::inbox}};
        for (int i = 1; i <= folderCount; ++i) listed.push_back({folderName(i), folderName(i), FolderRole::other});
        f_->store->syncFolders("A", listed);

        OutgoingMessage message;
        message.from = {"Me", "me@example.com"};
        message.to = {{"Bob", "bob@example.com"}};
        message.subject = "Quarterly report";
        message.text = "Attached.";
        // An attempt that did not go out, as the scheduler leaves it; its time is ahead on the
        // fixture's clock so that the scheduler, whose account has no password here, leaves it be.
        const auto late = f_->store->schedule(message, "A", Date{AppModelFixture::start + 3600}, 0);
        QVERIFY(f_->store->beginSending(late.id));
        f_->store->releaseSending(late.id, std::string("The mail server closed the connection."));

        AppModel& model = f_->makeModel();
        AppShell::shared().setModel(&model);
        bool started = false;
        model.start([&] { started = true; });
        engine_ = std::make_unique<QQmlApplicationEngine>();
        window_ = loadMainWindow(*engine_);
        QVERIFY(window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        QTRY_VERIFY_WITH_TIMEOUT(started, nimbra::testing::qtHangGuardMs);
    }
    void cleanupTestCase() {
        AppShell::shared().setModel(nullptr);
        engine_.reset();
        f_.reset();
    }

    void onlyTheRowsInSightAreMade() {
        QTRY_VERIFY_WITH_TIMEOUT(shownRow(1), nimbra::testing::qtHangGuardMs);
        // A screenful and the few a list keeps beside it, not one per folder.
        QVERIFY2(folderRows(window_).size() < 200, qPrintable(QString::number(folderRows(window_).size())));
    }

    void eachRowKeepsInSightWhatTellsItApart() {
        QTRY_VERIFY(shownRow(2));
        for (int i : {1, 2, 3}) {
            QQuickItem* row = shownRow(i);
            QVERIFY(row);
            QQuickItem* title = titleOf(row);
            QVERIFY(title);
            // The number leads the part shown whole at the left, however narrow the row.
            QVERIFY(title->property("text").toString().startsWith(QStringLiteral(" %1 ").arg(i, 5, 10, QLatin1Char('0'))));
            QCOMPARE(title->property("elide").toInt(), int(Qt::ElideRight));
            QVERIFY(title->mapToItem(row, QPointF(0, 0)).x() < row->width() / 2);
            QVERIFY(title->property("truncated").toBool());
        }
    }

    void aCutNameShowsWholeInATooltip() {
        QQuickItem* row = shownRow(2);
        QVERIFY(row);
        const QString whole = QString::fromStdString(folderName(2));
        QVERIFY(!visibleText(window_, whole));
        QTest::mouseMove(window_, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QTRY_VERIFY(visibleText(window_, whole));
        QTest::mouseMove(window_, QPoint(window_->width() - 5, window_->height() - 5));
    }

    void theLastFolderIsReachedByScrolling() {
        QQuickItem* list = visibleNamed(window_, QStringLiteral("sidebarList"));
        QVERIFY(list);
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(shownRow(folderCount));
        QVERIFY(!shownRow(1));
        QVERIFY(folderRows(window_).size() < 200);
    }

    void aLateScheduledMessageSaysItHasNotGoneOut() {
        QQuickItem* detail = nullptr;
        QTRY_VERIFY((detail = visibleText(window_, QStringLiteral("Not sent yet \u00B7 trying again"))));
        QVERIFY(visibleText(window_, QStringLiteral("Quarterly report")));
        // Read whole at the sidebar's width, not cut to "Not sent yet · trying…".
        QVERIFY(!detail->property("truncated").toBool());

        // Its sign, like every icon in sight, is the drawing of its name, not the question
        // mark drawn for a name the icon table lacks.
        QQmlComponent unknown(engine_.get());
        unknown.setData("import Tandor\nSymbol { name: \"no.such.icon\" }", QUrl());
        std::unique_ptr<QObject> probe(unknown.create());
        QVERIFY2(probe, qPrintable(unknown.errorString()));
        const QString questionMark = probe->property("path").toString();
        QVERIFY(!questionMark.isEmpty());
        for (QQuickItem* item : items(window_)) {
            const QVariant name = item->property("baseName");
            if (!item->isVisible() || !name.isValid() || name.toString().isEmpty()) continue;
            QVERIFY2(item->property("path").toString() != questionMark, qPrintable(name.toString()));
        }
    }
};

QTEST_MAIN(SidebarFoldersViewTest)
#include "sidebar_folders_view_test.moc"
