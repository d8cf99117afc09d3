// The sidebar of the main window over an account of thousands of folders whose names share
// a long beginning and end ("Projects/Client 00041 ppp…"): only the rows in sight are made,
// each row keeps in sight the part of the name that tells it from its neighbours, the whole
// name shows where the row cuts it, and the last folder is reached by scrolling. Beside
// them, a scheduled message past its time that has not gone out says so on its card. Then
// a second account of as many folders of the same names arrives in one step, and each row
// says whose folder it is.
#include <QFontMetricsF>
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

QQuickItem* named(QQuickItem* row, const char* name) {
    std::vector<QQuickItem*> all;
    collect(row, all);
    for (QQuickItem* item : all)
        if (item->objectName() == QLatin1String(name)) return item;
    return nullptr;
}

QQuickItem* titleOf(QQuickItem* row) { return named(row, "rowTitle"); }

// The folder row at that index of the list, when the list shows it within its bounds.
QQuickItem* rowAt(QQuickItem* list, int index) {
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
    if (!row || !row->isVisible()) return nullptr;
    const QRectF bounds = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    return bounds.contains(row->mapRectToScene(QRectF(0, 0, row->width(), row->height()))) ? row : nullptr;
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
        QQuickItem* row = list ? rowAt(list, i - 1) : nullptr;
        const QString name = QString::fromStdString(folderName(i));
        return row && row->property("head").toString() + row->property("title").toString() == name ? row : nullptr;
    }
    void picture(const QString& name) {
        const QString folder = qEnvironmentVariable("TANDOR_SCREENSHOT_DIR");
        if (!folder.isEmpty()) QVERIFY(window_->grabWindow().save(folder + QLatin1Char('/') + name));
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
        QVERIFY(QTest::qWaitForWindowExposed(window_, nimbra::testing::qtHangGuardMs));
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

    // A second account whose folders bear the same names arrives while the first one's are
    // listed. The sidebar takes them in one change however many there are (the view makes
    // again only the rows in sight, where a change per folder would make the window wait on
    // each), the folder at the top stays there, and each row of the unified list says whose
    // folder it is; with one account in view the rows say nothing of it.
    void anotherAccountsFoldersArriveInOneStepAndSayWhoseTheyAre() {
        QQuickItem* list = visibleNamed(window_, QStringLiteral("sidebarList"));
        QVERIFY(list);
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 1499), Q_ARG(int, 0));
        QTRY_VERIFY(shownRow(1500));
        const qreal topBefore = shownRow(1500)->mapToItem(list, QPointF(0, 0)).y();
        auto* rows = qobject_cast<QAbstractItemModel*>(list->property("folderRows").value<QObject*>());
        QVERIFY(rows);
        int changes = 0;
        const auto count = [&changes] { ++changes; };
        connect(rows, &QAbstractItemModel::rowsInserted, rows, count);
        connect(rows, &QAbstractItemModel::rowsRemoved, rows, count);
        connect(rows, &QAbstractItemModel::rowsMoved, rows, count);
        connect(rows, &QAbstractItemModel::dataChanged, rows, count);
        connect(rows, &QAbstractItemModel::layoutChanged, rows, count);
        connect(rows, &QAbstractItemModel::modelReset, rows, count);

        Account work;
        work.id = "B";
        work.email = "work@example.com";
        work.displayName = "Me";
        work.username = work.email;
        work.label = "Work";
        f_->store->save(work);
        std::vector<Store::ListedMailbox> listed{{"INBOX", "Inbox", FolderRole::inbox}};
        for (int i = 1; i <= folderCount; ++i) listed.push_back({folderName(i), folderName(i), FolderRole::other});
        f_->store->syncFolders("B", listed);
        f_->reload();
        QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 2 * folderCount, nimbra::testing::qtHangGuardMs);
        QVERIFY2(changes <= 1, qPrintable(QStringLiteral("%1 changes").arg(changes)));
        QVERIFY2(folderRows(window_).size() < 200, qPrintable(QString::number(folderRows(window_).size())));

        // Equal names keep the order of the accounts: the first account's folder 1500, then
        // the second's, still at the top.
        QQuickItem* mine = nullptr;
        QQuickItem* theirs = nullptr;
        QTRY_VERIFY((mine = rowAt(list, 2 * 1499)));
        QTRY_VERIFY((theirs = rowAt(list, 2 * 1499 + 1)));
        QCOMPARE(mine->mapToItem(list, QPointF(0, 0)).y(), topBefore);
        for (auto [row, word] : {std::pair(mine, QStringLiteral("me@example.com")), std::pair(theirs, QStringLiteral("Work"))}) {
            QCOMPARE(row->property("head").toString() + row->property("title").toString(), QString::fromStdString(folderName(1500)));
            // The number still leads what the row keeps in sight: the twin beside it is no
            // reason to cut the name further.
            QVERIFY(titleOf(row)->property("text").toString().startsWith(QStringLiteral(" 01500 ")));
            QQuickItem* account = named(row, "rowAccount");
            QVERIFY(account && account->isVisible() && account->width() > 0);
            QCOMPARE(account->property("text").toString(), word);
        }
        // A short name shows whole; an address too long for its half of the row shows whole
        // in the row's tooltip.
        QVERIFY(!named(theirs, "rowAccount")->property("truncated").toBool());
        QTest::mouseMove(window_, mine->mapToScene(QPointF(mine->width() / 2, mine->height() / 2)).toPoint());
        QTRY_VERIFY(visibleText(window_, QString::fromStdString(folderName(1500)) + QStringLiteral(" \u00B7 me@example.com")));
        QTest::mouseMove(window_, QPoint(window_->width() - 5, window_->height() - 5));
        picture(QStringLiteral("sidebar-two-accounts.png"));

        f_->model->setAccountFilterText(QStringLiteral("B"));
        QTRY_COMPARE(rows->rowCount(), folderCount);
        QTRY_VERIFY(shownRow(1));
        QCOMPARE(named(shownRow(1), "rowAccount")->isVisible(), false);

        // Two more accounts whose addresses begin alike, each with a "Projects" (listed
        // first): each of their rows keeps in sight where its address differs from the
        // other's, not the beginning they share ("tess.tester.lon…" twice), and shows the
        // whole address in its tooltip.
        f_->model->setAccountFilterText(QString());
        for (const auto& [id, email] : {std::pair("C", "tess.tester.london@example.com"),
                                        std::pair("D", "tess.tester.lonely@example.com")}) {
            f_->addAccount(id, email);
            f_->store->syncFolders(id, {{"INBOX", "Inbox", FolderRole::inbox}, {"Projects", "Projects", FolderRole::other}});
        }
        f_->reload();
        QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 2 * folderCount + 2, nimbra::testing::qtHangGuardMs);
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 0), Q_ARG(int, 0));
        for (const auto& [index, tail] : {std::pair(0, QStringLiteral(".london@example.com")),
                                          std::pair(1, QStringLiteral(".lonely@example.com"))}) {
            QQuickItem* row = nullptr;
            QTRY_VERIFY((row = rowAt(list, index)));
            QCOMPARE(row->property("head").toString() + row->property("title").toString(), QStringLiteral("Projects"));
            QQuickItem* account = named(row, "rowAccount");
            QVERIFY(account && account->isVisible());
            QCOMPARE(account->property("text").toString(), tail);
            // However narrow the row, the word that differs stays in sight ahead of the cut.
            const QFontMetricsF metrics(account->property("font").value<QFont>());
            QVERIFY2(account->width() >= metrics.horizontalAdvance(tail.section(QLatin1Char('@'), 0, 0) + QStringLiteral("\u2026")),
                     qPrintable(QStringLiteral("%1 in %2 px").arg(tail).arg(account->width())));
        }
        QQuickItem* london = rowAt(list, 0);
        QTest::mouseMove(window_, london->mapToScene(QPointF(london->width() / 2, london->height() / 2)).toPoint());
        QTRY_VERIFY(visibleText(window_, QStringLiteral("Projects \u00B7 tess.tester.london@example.com")));
        QTest::mouseMove(window_, QPoint(window_->width() - 5, window_->height() - 5));
        picture(QStringLiteral("sidebar-accounts-alike.png"));
    }
};

QTEST_MAIN(SidebarFoldersViewTest)
#include "sidebar_folders_view_test.moc"
