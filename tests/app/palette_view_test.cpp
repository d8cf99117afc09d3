// The command palette in the main window, drawn headless over a real model: Ctrl+K opens
// it with the field focused, typing filters the rows, the arrow keys move the highlight,
// Return runs the highlighted row after closing the palette, Escape closes it, the snooze
// mode shows its choices, and found mail stays plain text.
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

// Drives one main window with simulated keys and clicks and checks the outcome in both the model
// and the drawn items. initTestCase() builds a fixture with two mails, hands its model to the
// shell and loads the window once; the test functions share all of it, and init() closes the
// palette before each. A change in the model reaches the scene only as events run, so many checks
// poll with the QTRY_ macros. A failing macro returns only from the function it stands in, so
// callers of searchQuarterly() ask whether it failed before they go on.
Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

class PaletteViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Declared before engine_ because members are destroyed in reverse order: the engine goes
    // before the fixture even if cleanupTestCase() did not run.
    std::unique_ptr<AppModelFixture> f_;
    AppModel* model_ = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;

    // Gives null while no visible item has the name, which is how the tests tell that the palette
    // is closed.
    QQuickItem* item(const QString& name) const { return visibleNamed(window_, name); }
    // Reads the palette's own row list, not the drawn items, so a row that is not drawn still
    // counts. A closed palette gives an empty list, which lets callers poll this.
    QStringList rowIDs() const {
        QQuickItem* palette = item(QStringLiteral("commandPalette"));
        if (!palette) return {};
        QStringList ids;
        for (const QVariant& row : palette->property("rows").toList()) ids << row.toMap().value("id").toString();
        return ids;
    }
    // The keys go to the window, which passes them to the item with the focus, so
    // searchQuarterly() waits for the field before it types.
    void type(const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(window_, *c);
    }
    // The palette open on the search for "quarterly": its "Search mail" row and the two mails found.
    void searchQuarterly() {
        model_->setPalette(PaletteMode::commands);
        QQuickItem* field = nullptr;
        // The field is looked up again on each poll, and the && keeps a null result from being
        // used.
        QTRY_VERIFY((field = item(QStringLiteral("paletteField"))) && field->hasActiveFocus());
        type("quarterly");
        QTRY_COMPARE(item(QStringLiteral("commandPalette"))->property("rows").toList().size(), 1);  // Search mail
        // The mail rows come only after the fixture's clock moves on: 1 row before the step, 1 + 2
        // = 3 after it.
        f_->time->advance(0.1);
        QTRY_COMPARE(rowIDs().size(), 3);
    }
    void picture(const QString& name) {
        const QString folder = qEnvironmentVariable("TANDOR_SCREENSHOT_DIR");
        if (folder.isEmpty()) return;
        QTest::qWait(300);  // the symbols and the dimmer settle
        // The folder must exist already: save() does not create it, and its false result fails the
        // test.
        QVERIFY(window_->grabWindow().save(folder + QLatin1Char('/') + name));
    }

private slots:
    void initTestCase() {
        isolateWindowTest(dir_);
        Prefs::shared().setShowSenderLogos(false);

        f_ = std::make_unique<AppModelFixture>();
        f_->addAccount("A", "me@example.com");
        const double now = AppModelFixture::start;
        f_->insert(FolderRole::inbox, 1, mailFrom("1@x", "Quarterly numbers", "Dana Lee <dana@example.com>", now - 600));
        // Subject and sender both carry tags, so a text item that read them as markup would show
        // something other than the mail's own text.
        f_->insert(FolderRole::inbox, 2, mailFrom("2@x", "<b>Quarterly</b> prize", "<i>Prize</i> <prize@spam.example>", now - 4000));
        model_ = &f_->makeModel();
        f_->reload();

        AppShell::shared().setModel(model_);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        window_ = loadMainWindow(*engine_);
        QVERIFY(window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_, nimbra::testing::qtHangGuardMs));
        window_->requestActivate();
    }

    void cleanupTestCase() {
        // The order matters: the window goes first, then the shell lets go of the model, and only
        // then is the fixture that made the model destroyed.
        engine_.reset();
        AppShell::shared().setModel(nullptr);
        f_.reset();
    }

    // Each function starts with the palette closed, so that each passes on its own.
    void init() {
        model_->setPalette(std::nullopt);
        QTRY_VERIFY(!item(QStringLiteral("commandPalette")));
    }

    void ctrlKOpensThePaletteWithTheFieldFocused() {
        QVERIFY(!item(QStringLiteral("commandPalette")));
        QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        QTRY_COMPARE(model_->palette(), std::optional<PaletteMode>(PaletteMode::commands));
        QTRY_VERIFY(item(QStringLiteral("commandPalette")));
        QQuickItem* field = item(QStringLiteral("paletteField"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("placeholderText").toString(),
                 QStringLiteral("Search mail, run a command, or ask a question"));
        QCOMPARE(rowIDs().first(), QStringLiteral("compose"));
        QVERIFY(item(QStringLiteral("paletteRow-settings")) || rowIDs().contains(QStringLiteral("settings")));
        picture(QStringLiteral("palette-commands.png"));
    }

    void typingSearchesAndFoundMailIsPlain() {
        searchQuarterly();
        if (QTest::currentTestFailed()) return;
        QCOMPARE(rowIDs().first(), QStringLiteral("search"));
        bool sawHostile = false;
        for (QQuickItem* text : items(window_))
            if (text->inherits("QQuickText") && text->property("text").toString() == QStringLiteral("<b>Quarterly</b> prize")) {
                sawHostile = true;
                // 0 is PlainText. A QML Text left at its default, AutoText, would take the tags
                // for styling.
                QCOMPARE(text->property("textFormat").toInt(), 0);
            }
        // Without this the loop would also pass when no item showed the subject at all.
        QVERIFY(sawHostile);
        picture(QStringLiteral("palette-search.png"));
    }

    void arrowsMoveAndReturnRuns() {
        searchQuarterly();
        if (QTest::currentTestFailed()) return;
        QQuickItem* palette = item(QStringLiteral("commandPalette"));
        QObject* state = palette->property("paletteState").value<QObject*>();
        QTest::keyClick(window_, Qt::Key_Up);
        QCOMPARE(state->property("selection").toInt(), 0);
        QTest::keyClick(window_, Qt::Key_Down);
        QTest::keyClick(window_, Qt::Key_Down);
        QTest::keyClick(window_, Qt::Key_Down);
        // Three Downs from 0 end at 2, the last of three rows: the third press stays there, where
        // wrapping round would give 0.
        QCOMPARE(state->property("selection").toInt(), 2);
        // Row 0 is the search itself, so row 2 is a found mail, and running it must leave a thread
        // selected.
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_COMPARE(model_->palette(), std::optional<PaletteMode>());
        QTRY_VERIFY(!item(QStringLiteral("commandPalette")));
        drain();
        QCOMPARE(model_->threads().size(), std::size_t(1));
        QVERIFY(model_->selectedThread());
    }

    void escapeClosesAndSnoozeModeShowsItsChoices() {
        model_->setPalette(PaletteMode::snooze);
        QTRY_VERIFY(item(QStringLiteral("commandPalette")));
        QCOMPARE(item(QStringLiteral("paletteField"))->property("placeholderText").toString(),
                 QStringLiteral("Snooze until\u2026"));
        // Only the first four choices and their order are fixed; further rows may follow.
        QTRY_COMPARE(rowIDs().mid(0, 4), (QStringList{QStringLiteral("Later today"), QStringLiteral("Tomorrow morning"),
                                                      QStringLiteral("This weekend"), QStringLiteral("Next week")}));
        picture(QStringLiteral("palette-snooze.png"));
        QTRY_VERIFY(item(QStringLiteral("paletteField"))->hasActiveFocus());
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_COMPARE(model_->palette(), std::optional<PaletteMode>());
    }

    void aClickRunsTheRow() {
        model_->setPalette(PaletteMode::commands);
        QQuickItem* palette = nullptr;
        QTRY_VERIFY((palette = item(QStringLiteral("commandPalette"))));
        type("keyboard");
        QQuickItem* row = nullptr;
        QTRY_VERIFY((row = item(QStringLiteral("paletteRow-shortcuts"))));
        // The middle of the row is in the row's own coordinates, and the click needs it in the
        // window's.
        QTest::mouseClick(window_, Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QTRY_VERIFY(model_->showingShortcuts());
        QCOMPARE(model_->palette(), std::optional<PaletteMode>());
        // The model is shared and init() resets only the palette, so the shortcuts are hidden
        // again here.
        model_->setShowingShortcuts(false);
    }
};

QTEST_MAIN(PaletteViewTest)
#include "palette_view_test.moc"
