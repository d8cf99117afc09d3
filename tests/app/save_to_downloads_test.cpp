// "Save to Downloads" on an attachment's chip in the main window, over a real model and
// store: the Downloads folder is made when the home has none, a file already there is
// never replaced (the copy takes a free name), and the window says where the copy went,
// or, when it could not be written, that it was not saved and why.
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "../support/Eventually.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

using nimbra::testing::qtHangGuardMs;

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

class SaveToDownloadsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString home_;
    std::unique_ptr<AppModelFixture> f_;
    AppModel* model_ = nullptr;
    std::vector<std::filesystem::path> shownFiles_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
    // 300 characters, more than a file system takes.
    const std::string longName_ = std::string(150, 'x') + "-report-" + std::string(138, 'y') + ".pdf";

    QQuickItem* shownText(const QString& text) const {
        for (QQuickItem* item : items(window_))
            if (item->isVisible() && item->width() > 0 && item->property("text").toString() == text) return item;
        return nullptr;
    }
    QPoint centre(QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    QString downloads(const char* name = "") const { return home_ + QStringLiteral("/Downloads/") + QLatin1String(name); }
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // The text of a chip whose name begins so.
    QQuickItem* chipNamed(const QString& begins) const {
        for (QQuickItem* item : items(window_))
            if (item->inherits("QQuickText") && item->isVisible() && item->property("text").toString().startsWith(begins)) return item;
        return nullptr;
    }
    // Right-clicks the chip and picks "Save to Downloads"; the toast that follows.
    Toast saveFromTheChip(const QString& begins = QStringLiteral("budget.csv")) {
        const std::optional<Toast> before = model_->toast();
        QQuickItem* chip = nullptr;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((chip = chipNamed(begins)), qtHangGuardMs); }();
        if (!chip) return {};
        QTest::mouseClick(window_, Qt::RightButton, {}, centre(chip));
        QQuickItem* item = nullptr;
        [&] { QTRY_VERIFY((item = shownText(QStringLiteral("Save to Downloads")))); }();
        if (!item) return {};
        QTest::mouseClick(window_, Qt::LeftButton, {}, centre(item));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(model_->toast() && model_->toast() != before, qtHangGuardMs); }();
        return model_->toast().value_or(Toast{});
    }

private slots:
    void initTestCase() {
        isolateWindowTest(dir_);
        home_ = dir_.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home_));
        qputenv("HOME", home_.toUtf8());  // a home without a Downloads folder
        Prefs::shared().setShowSenderLogos(false);

        f_ = std::make_unique<AppModelFixture>();
        f_->addAccount("A", "me@example.com");
        const MessageSummary m = f_->insert(
            FolderRole::inbox, 1,
            {.messageID = "1@x", .subject = "Budget", .from = "Dana Lee <dana@example.com>", .date = AppModelFixture::start - 600});
        f_->saveBody(m, "Subject: Budget\r\nFrom: Dana Lee <dana@example.com>\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: multipart/mixed; boundary=\"b\"",
                     "--b\r\nContent-Type: text/plain\r\n\r\nThe numbers are attached.\r\n"
                     "--b\r\nContent-Type: text/csv\r\nContent-Disposition: attachment; filename=\"budget.csv\"\r\n\r\n"
                     "a,b\r\n--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment;\r\n"
                     " filename*0=" + longName_.substr(0, 150) + ";\r\n filename*1=" + longName_.substr(150) + "\r\n\r\n"
                     "%PDF\r\n--b--\r\n");
        f_->adjust = [this](AppModelEnvironment& e) {
            e.showFile = [this](const std::filesystem::path& file) { shownFiles_.push_back(file); };
        };
        model_ = &f_->makeModel();
        f_->reload();
        AppShell::shared().setModel(model_);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        QVERIFY((window_ = loadMainWindow(*engine_)) && QTest::qWaitForWindowExposed(window_, nimbra::testing::qtHangGuardMs));
        model_->select(f_->threadID(m));
        drain();
    }

    void cleanupTestCase() {
        engine_.reset();
        AppShell::shared().setModel(nullptr);
        f_.reset();
    }

    // The first copy makes the folder; the second, of the same name, takes a free one and
    // leaves the first as it was. Each time the window says which name in which folder.
    void copiesGoIntoDownloadsUnderFreeNames() {
        QVERIFY(!QFileInfo::exists(downloads()));
        Toast toast = saveFromTheChip();
        QCOMPARE(QString::fromStdString(toast.text), QStringLiteral("Saved \u201cbudget.csv\u201d in ~/Downloads."));
        QVERIFY(!toast.isError);
        QCOMPARE(contents(downloads("budget.csv")), QByteArray("a,b"));
        QCOMPARE(shownFiles_.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(shownFiles_.back().string()), downloads("budget.csv"));

        QFile february(downloads("budget.csv"));
        QVERIFY(february.open(QIODevice::WriteOnly | QIODevice::Truncate));
        february.write("February");
        february.close();
        toast = saveFromTheChip();
        QCOMPARE(QString::fromStdString(toast.text), QStringLiteral("Saved \u201cbudget 2.csv\u201d in ~/Downloads."));
        QCOMPARE(contents(downloads("budget 2.csv")), QByteArray("a,b"));
        QCOMPARE(contents(downloads("budget.csv")), QByteArray("February"));
        QCOMPARE(QString::fromStdString(shownFiles_.back().string()), downloads("budget 2.csv"));
    }

    // A name too long for the toast is cut in its middle, its extension kept, so that the
    // toast still says where the copy went; the copy keeps as much of the name as fits.
    void aLongNameIsCutButTheFolderIsSaid() {
        const Toast toast = saveFromTheChip(QStringLiteral("xxxxxxxxxx"));
        const QString text = QString::fromStdString(toast.text);
        QVERIFY2(text.startsWith(QStringLiteral("Saved \u201cxxxxxxxxxx")) && text.endsWith(QStringLiteral(".pdf\u201d in ~/Downloads.")) &&
                     text.contains(QStringLiteral("\u2026")),
                 qPrintable(text));
        QQuickItem* shown = nullptr;
        QTRY_VERIFY((shown = visibleNamed(window_, QStringLiteral("toastText"))) && shown->property("text").toString() == text);
        QVERIFY2(!shown->property("truncated").toBool(), qPrintable(text));
        const QStringList saved = QDir(downloads()).entryList({QStringLiteral("xxxxxxxxxx*")}, QDir::Files);
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.front().endsWith(QStringLiteral("yyy.pdf")) && saved.front().size() >= 160);
    }

    // Where no copy can be written (here a file stands where the folder would be), the
    // window says that the attachment was not saved, and why; nothing is shown.
    void aCopyThatCannotBeWrittenIsReported() {
        QVERIFY(QDir(downloads()).removeRecursively());
        QFile blocker(home_ + QStringLiteral("/Downloads"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const std::size_t shown = shownFiles_.size();
        const Toast toast = saveFromTheChip();
        QVERIFY(toast.isError);
        QVERIFY2(QString::fromStdString(toast.text).startsWith(QStringLiteral("Could not save \u201cbudget.csv\u201d in ~/Downloads. ")),
                 toast.text.c_str());
        QCOMPARE(shownFiles_.size(), shown);
        QVERIFY(QFileInfo(home_ + QStringLiteral("/Downloads")).isFile());
    }
};

QTEST_MAIN(SaveToDownloadsTest)
#include "save_to_downloads_test.moc"
