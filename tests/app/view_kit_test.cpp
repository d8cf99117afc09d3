// The shared view kit: colours and names, and the small views drawn headless.
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QGuiApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "prefs/Palettes.h"
#include "prefs/Prefs.h"
#include "support/WindowTestSetup.h"
#include "theme/Contrast.h"
#include "theme/Names.h"
#include "theme/Theme.h"

// The Tandor types sit in a static QML plugin that no C++ code refers to. This macro makes the
// reference, so the linker keeps the plugin and `import Tandor` resolves.
Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;

// Qt Test runs the private slots in the order they are declared, with initTestCase first, and
// feeds a slot the rows of its `_data` twin. The slots share dir_ and the shared Prefs. Theme
// tests make their own Prefs on separate files in dir_, so a theme or accent set in one does not
// carry over to the next.
class ViewKitTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Builds one QML object from a snippet. The two imports go in front, so a snippet starts at
    // its root object or with more imports. The object has no parent and outlives the local
    // component: the caller owns it and must destroy it before the engine, which is why tests
    // declare the engine first. If the QML does not compile, the errors are logged and null is
    // returned.
    QObject* make(QQmlEngine& engine, const QByteArray& qml) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tandor\n" + qml, QUrl(QStringLiteral("qrc:/test.qml")));
        QObject* object = component.create();
        if (!object) qWarning() << component.errorString();
        return object;
    }
    // Searches all descendants, not the root itself, and stops at the first visible text item even
    // when its text is empty. Reading `visible` gives the effective value, so text inside a hidden
    // parent is skipped.
    static QString textIn(QObject* root) {
        for (QObject* child : root->findChildren<QObject*>())
            if (child->inherits("QQuickText") && child->property("visible").toBool()) return child->property("text").toString();
        // A null string compares equal to an empty one, so callers cannot tell "no visible text"
        // from "visible but blank".
        return {};
    }

private slots:
    // The isolation comes first because the line after it is the first use of the shared Prefs and
    // changes a setting there. That setting then holds for all the tests below.
    void initTestCase() {
        app::testing::isolateWindowTest(dir_);
        // Avatars must not reach the icon services from a test.
        Prefs::shared().setShowSenderLogos(false);
    }

    void avatarColorIgnoresCase() {
        QCOMPARE(avatarColor("Ann@Example.com"), avatarColor("ann@example.com"));
        QCOMPARE(avatarColor("").hsvHueF(), 341.0f / 360.0f);
        // QColor keeps its components as 16-bit integers: 0.48 is stored as 31457 of 65535 and
        // reads back as about 0.480003. QCOMPARE compares floats with a relative tolerance, which
        // absorbs this.
        QCOMPARE(avatarColor("").hsvSaturationF(), 0.48f);
        QCOMPARE(avatarColor("").valueF(), 0.8f);
        // The domain is the same, so the part before the @ must count towards the colour.
        QVERIFY(avatarColor("a@x.org") != avatarColor("b@x.org"));
    }

    // There are six colours, and the index is the magnitude of the number modulo 6: 7 gives 1 and
    // -6 gives 0. The -1 row tells this apart from wrapping round, which would give 5.
    void accountColors() {
        QCOMPARE(accountColor(7), accountColor(1));
        QCOMPARE(accountColor(-1), accountColor(1));
        QCOMPARE(accountColor(6), accountColor(0));
        QCOMPARE(accountColor(-6), accountColor(0));
        QCOMPARE(accountColor(1), QColor::fromRgbF(0.20f, 0.74f, 0.56f));
        // The lowest int64 has no positive counterpart, so a plain abs() would overflow. The
        // magnitude has to be taken in a wider or unsigned type.
        QCOMPARE(accountColor(std::numeric_limits<std::int64_t>::min()), accountColor(2));  // 2^63 mod 6 == 2
    }

    // A label is trimmed of spaces and tabs but not of line breaks, and one with nothing left
    // gives way to the address. The invalid QVariant stands for an account whose label was never
    // set.
    void accountTitles_data() {
        QTest::addColumn<QVariant>("label");
        QTest::addColumn<QString>("title");
        QTest::newRow("no label") << QVariant() << "ann@x.org";
        QTest::newRow("two spaces") << QVariant(QStringLiteral("  ")) << "ann@x.org";
        QTest::newRow("tab at the end") << QVariant(QStringLiteral("Work\t")) << "Work";
        QTest::newRow("line break kept") << QVariant(QStringLiteral(" Home\n")) << "Home\n";
    }
    void accountTitles() {
        QFETCH(QVariant, label);
        QFETCH(QString, title);
        Account account;
        account.email = "ann@x.org";
        // The label is assigned only when the row has one, so "no label" tests an untouched
        // account rather than one with an empty label.
        if (label.isValid()) account.label = label.toString().toStdString();
        QCOMPARE(QString::fromStdString(accountTitle(account)), title);
    }

    void folderTitles_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << QByteArray("Projects/2026") << "Projects/2026";
        // Left in place, the override would show the rest backwards, so "gpj.exe" would look like
        // "exe.jpg". Without it the real ending is visible.
        QTest::newRow("right-to-left override") << QByteArray("Invoice \u202Egpj.exe") << "Invoice gpj.exe";
        QTest::newRow("isolates and marks") << QByteArray("\u2067a\u2069\u200Fb\u061C") << "ab";
        QTest::newRow("C0 controls") << QByteArray("a\tb\r\nc\x1B[0m", 10) << "a\\u0009b\\u000D\\u000Ac\\u001B[0m";
        // The length is needed here: built from the pointer alone, the QByteArray would end at the
        // NUL and hold only "a".
        QTest::newRow("NUL and DEL") << QByteArray("a\0b\x7F", 4) << "a\\u0000b\\u007F";
        QTest::newRow("C1 and line separator") << QByteArray("a\u0085b\u2028c") << "a\\u0085b\\u2028c";
        QTest::newRow("letters of any script kept") << QByteArray("B\u00fccher \u05e2\u05d1\u05e8\u05d9\u05ea")
                                                 << QString::fromUtf8("B\u00fccher \u05e2\u05d1\u05e8\u05d9\u05ea");
        // The literal is split because a \x escape takes every hex digit that follows, and "b" is
        // one.
        QTest::newRow("broken UTF-8") << QByteArray("a\xFF" "b") << QString::fromUtf8("a\uFFFDb");
    }
    void folderTitles() {
        QFETCH(QByteArray, name);
        QFETCH(QString, title);
        // The view is given its size so that bytes after an embedded NUL reach folderTitle.
        QCOMPARE(QString::fromStdString(folderTitle(std::string_view(name.constData(), name.size()))), title);
    }

    // At most two initials are taken, one from each of the first two words, where a hyphen or a
    // dot also ends a word. The address is used only when the name is empty: a name of mere
    // punctuation gives "?" although its address would give "FL".
    void initialsOfAddresses_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("initials");
        QTest::newRow("hyphen and apostrophe") << "mary-jane o'neil" << "m@x.org" << "MJ";
        QTest::newRow("address words") << "" << "first.last@x.org" << "FL";
        QTest::newRow("punctuation only") << "--- !!" << "first.last@x.org" << "?";
        QTest::newRow("one word") << "Cher" << "c@x.org" << "C";
        // Upper-casing has to work on whole characters, not on bytes or ASCII alone: "é" becomes
        // "É".
        QTest::newRow("non-latin") << "élodie Ünal" << "e@x.org" << "ÉÜ";
        QTest::newRow("digits count") << "3M Support" << "s@3m.com" << "3S";
        QTest::newRow("empty") << "" << "" << "?";
    }
    void initialsOfAddresses() {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, initials);
        QCOMPARE(QString::fromStdString(app::initials(Address{name.toStdString(), email.toStdString()})), initials);
    }

    void themeFollowsTheAppearanceAndAccent() {
        Prefs prefs(std::make_unique<QSettings>(dir_.filePath(QStringLiteral("t.conf")), QSettings::IniFormat));
        Theme theme(prefs);
        // The spies are connected before the first change, so every signal the changes cause is
        // counted.
        QSignalSpy appearance(&theme, &Theme::appearanceChanged);
        QSignalSpy accent(&theme, &Theme::accentChanged);
        prefs.setTheme(AppTheme::dark);
        QTRY_VERIFY(theme.dark());
        // Compared in whole percent, since the alpha read back may differ slightly from 0.09
        // through rounding.
        QCOMPARE(qRound(theme.hairline().alphaF() * 100), 9);
        prefs.setTheme(AppTheme::light);
        QTRY_VERIFY(!theme.dark());
        // One signal for each switch, dark and then light. A theme that announced the same change
        // twice would exceed 2.
        QCOMPARE(appearance.count(), 2);
        prefs.setAccentIndex(2);
        // Checked without waiting, unlike the appearance: accentChanged has to be emitted before
        // setAccentIndex returns.
        QCOMPARE(accent.count(), 1);
        QCOMPARE(theme.accent(), Prefs::accents()[2].color);
        QCOMPARE(theme.providerIcon(QStringLiteral("gmail")), QString());  // no artwork shipped
        QCOMPARE(theme.providerIcon(QStringLiteral("yahoo")), QString());
    }

    // White text reads on every accent's fill and on the red of a destructive button, in
    // the accent's own hue; secondary text reads on the window and on panels.
    void fillsAndSecondaryTextRead() {
        Prefs prefs(std::make_unique<QSettings>(dir_.filePath(QStringLiteral("f.conf")), QSettings::IniFormat));
        Theme theme(prefs);
        std::vector<QColor> fills{QColor(QStringLiteral("#ff3b30"))};
        for (const auto& accent : Prefs::accents()) fills.push_back(accent.color);
        for (const QColor& color : fills) {
            const QColor fill = theme.underWhiteText(color);
            QVERIFY2(contrastRatio(Qt::white, fill) >= readableContrast, qPrintable(color.name() + " -> " + fill.name()));
            // Hue runs from 0 to 1, so 0.02 is about 7 degrees. The difference is not taken round
            // the circle: the red here lies near 3 degrees (0.009), and a fill that slipped below
            // 0 would read as almost 1 and fail. Colours of low saturation are exempt because
            // their hue means little and shifts with rounding.
            QVERIFY2(std::abs(fill.hsvHueF() - color.toHsv().hsvHueF()) < 0.02 || color.hsvSaturationF() < 0.2,
                     qPrintable(color.name() + " -> " + fill.name()));
            // Only as dark as it needs to be.
            QVERIFY(contrastRatio(Qt::white, fill) < readableContrast + 0.4 || fill == color.toRgb());
        }
        QCOMPARE(theme.underWhiteText(QColor(0x20, 0x40, 0x80)), QColor(0x20, 0x40, 0x80));  // already reads
        for (const AppTheme appearance : {AppTheme::light, AppTheme::dark}) {
            prefs.setTheme(appearance);
            // Waits for the theme to follow the preference, as the colours read below belong to
            // whichever appearance is current.
            QTRY_COMPARE(theme.dark(), appearance == AppTheme::dark);
            for (const QColor& under : {theme.windowColor(), theme.panelColor()}) {
                const QColor secondary = theme.secondary();
                const double a = secondary.alphaF();
                // The secondary colour has an alpha, so its contrast is judged as it appears: each
                // channel is blended over the background. For example, 0 at alpha 0.6 over 1 gives
                // 0.4.
                const QColor drawn = QColor::fromRgbF(float(secondary.redF() * a + under.redF() * (1 - a)),
                                                      float(secondary.greenF() * a + under.greenF() * (1 - a)),
                                                      float(secondary.blueF() * a + under.blueF() * (1 - a)));
                QVERIFY2(contrastRatio(drawn, under) >= readableContrast, qPrintable(drawn.name() + " on " + under.name()));
            }
        }
    }

    void smallViewsDrawWhatTheyShould() {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        std::unique_ptr<QObject> avatar(make(engine, "Avatar { name: \"Ada Lovelace\"; email: \"ada@gmail.com\"; size: 40 }"));
        QVERIFY(avatar);
        QCOMPARE(textIn(avatar.get()), QStringLiteral("AL"));
        QCOMPARE(avatar->property("logo").toString(), QString());  // free mail: never a logo

        // A label of spaces counts as none, so the letter comes from the address. Index 7 lies
        // beyond the six account colours and must still work.
        std::unique_ptr<QObject> badge(make(engine, "AccountBadge { label: \"  \"; email: \"zed@x.org\"; colorIndex: 7 }"));
        QVERIFY(badge);
        QCOMPARE(textIn(badge.get()), QStringLiteral("Z"));
        std::unique_ptr<QObject> empty(make(engine, "AccountBadge { email: \"\" }"));
        QCOMPARE(textIn(empty.get()), QStringLiteral("?"));

        std::unique_ptr<QObject> yahoo(make(engine, "ProviderMark { provider: \"yahoo\" }"));
        QVERIFY(yahoo);
        QCOMPARE(textIn(yahoo.get()), QStringLiteral("Y!"));
        std::unique_ptr<QObject> gmail(make(engine, "ProviderMark { provider: \"gmail\" }"));
        // The empty result means that no visible text item has lettering, not that the mark is
        // blank.
        QCOMPARE(textIn(gmail.get()), QString());  // a drawn envelope, no lettering
        QCOMPARE(gmail->property("iconSource").toString(), QString());
    }

    // An icon draws its named path (its own drawings for the window's symbols, a question
    // mark for a name nobody knows), filled where the name asks for it, and makes its
    // drawing only while it is shown.
    void iconsDrawTheirPathOnlyWhileShown() {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Counts the Shape items below the root, which shows whether the drawing exists at all
        // rather than whether it is visible.
        auto shapes = [](QObject* root) {
            int n = 0;
            for (QObject* child : root->findChildren<QObject*>())
                if (child->inherits("QQuickShape")) ++n;
            return n;
        };
        struct Case {
            QByteArray qml;
            bool fills;
            QString pathStart;
        };
        // The name's ending does not decide the filling: "calendar.fill" is expected unfilled
        // while "star.fill" and "tag.fill" are filled. Only the start of each path is compared, so
        // later strokes can change without touching this table.
        const Case cases[] = {
            {"Icon { name: \"star.fill\" }", true, QStringLiteral("M12 3l2.7")},
            {"Symbol { name: \"star.fill\" }", true, QStringLiteral("M12 3l2.7")},
            {"Symbol { name: \"tag.fill\" }", true, QStringLiteral("M3 12V4h8")},
            {"Symbol { name: \"calendar.fill\" }", false, QStringLiteral("M4 5h16v15H4z")},
            {"Symbol { name: \"trash\" }", false, QStringLiteral("M4 7h16 M9 7V4")},
            {"Icon { name: \"no such icon\" }", false, QStringLiteral("M9 9a3 3")},
        };
        for (const Case& c : cases) {
            std::unique_ptr<QObject> icon(make(engine, c.qml));
            QVERIFY2(icon, c.qml);
            QCOMPARE(icon->property("fills").toBool(), c.fills);
            QVERIFY2(icon->property("path").toString().startsWith(c.pathStart), c.qml);
            QCOMPARE(shapes(icon.get()), 1);
        }
        std::unique_ptr<QObject> hidden(make(engine, "Symbol { name: \"star.fill\"; visible: false }"));
        QVERIFY(hidden);
        QCOMPARE(shapes(hidden.get()), 0);
        hidden->setProperty("visible", true);
        // There is no wait after `visible` changes, so the drawing must be made at once; loading
        // it asynchronously would fail here.
        QCOMPARE(shapes(hidden.get()), 1);
    }

    // Without shipped icons every provider still gets a mark of its own: lettering or a
    // drawn glyph on its own colour, never the generic at sign.
    void providerMarksAreTheirOwn() {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QSet<QString> faces;
        for (const char* provider : {"gmail", "icloud", "outlook", "yahoo", "aol", "fastmail", "zoho", "other"}) {
            std::unique_ptr<QObject> mark(make(engine, QByteArray("ProviderMark { provider: \"") + provider + "\" }"));
            QVERIFY(mark);
            // The test finds the parts by objectName, so "providerGlyph" and "providerFace" must
            // keep their names in the QML.
            QObject* glyph = mark->findChild<QObject*>(QStringLiteral("providerGlyph"));
            QVERIFY(glyph);
            const bool drawn = glyph->property("visible").toBool();
            // Both sides are booleans, so `!=` demands exactly one: glyph and lettering together
            // fail, and so does neither.
            QVERIFY2(drawn != !textIn(mark.get()).isEmpty(), provider);  // one of the two
            if (drawn) QVERIFY2(glyph->property("name").toString() != QStringLiteral("at"), provider);
            faces.insert(mark->findChild<QObject*>(QStringLiteral("providerFace"))->property("color").value<QColor>().name());
        }
        // The set drops duplicates, so two of the eight providers sharing a face colour would
        // leave 7. The names are #rrggbb, so a difference in opacity alone does not count.
        QCOMPARE(faces.size(), 8);
    }

    // Qt takes only whole pixel sizes for fonts: the lettered badges round theirs at any size.
    void letteredBadgesUseWholePixelSizes_data() {
        // The sizes are pinned for views of 27 or 27.5 pixels, so changing a view's letter
        // proportion means updating its row. An unknown provider option must be lettered at the
        // same 16 pixels as "other".
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("avatar") << QByteArray("Avatar { name: \"Ada Lovelace\"; email: \"ada@gmail.com\"; size: 27 }") << 10;
        QTest::newRow("account badge") << QByteArray("AccountBadge { label: \"Work\"; email: \"w@x.org\"; size: 27.5 }") << 16;
        QTest::newRow("provider mark") << QByteArray("ProviderMark { provider: \"aol\"; size: 27 }") << 11;
        QTest::newRow("provider badge") << QByteArray("ProviderBadge { option: \"other\"; size: 27 }") << 16;
        QTest::newRow("unknown provider badge") << QByteArray("ProviderBadge { option: \"nope\"; size: 27 }") << 16;
    }
    void letteredBadgesUseWholePixelSizes() {
        QFETCH(QByteArray, qml);
        QFETCH(int, pixelSize);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        std::unique_ptr<QObject> view(make(engine, qml));
        QVERIFY(view);
        int lettered = 0;
        for (QObject* child : view->findChildren<QObject*>())
            if (child->inherits("QQuickText") && child->property("visible").toBool() &&
                !child->property("text").toString().isEmpty()) {
                // pixelSize() is -1 for a font set in points, so this also fails if a view stops
                // setting its size in pixels.
                QCOMPARE(child->property("font").value<QFont>().pixelSize(), pixelSize);
                ++lettered;
            }
        // Without this a view that showed no lettering would pass, as the loop would have compared
        // nothing.
        QVERIFY(lettered > 0);
    }

    // The glass fill is the tint at 0.85 of the tint's own opacity, so a light wash stays light.
    void glassTintKeepsItsOwnOpacity_data() {
        // The tint is a QML expression pasted into the snippet as it stands, which is why the hex
        // colour carries its own quotes. The wash expects 0.16 * 0.85 = 0.136.
        QTest::addColumn<QByteArray>("tint");
        QTest::addColumn<double>("alpha");
        QTest::newRow("solid") << QByteArray("\"#ff9500\"") << 0.85;
        QTest::newRow("light wash") << QByteArray("Qt.rgba(0, 0.4, 1, 0.16)") << 0.136;
        QTest::newRow("accent") << QByteArray("Theme.accent") << 0.85;
    }
    void glassTintKeepsItsOwnOpacity() {
        QFETCH(QByteArray, tint);
        QFETCH(double, alpha);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        std::unique_ptr<QObject> glass(make(engine, "GlassBackground { width: 80; height: 28; tint: " + tint + " }"));
        QVERIFY(glass);
        // The tolerance allows for rounding of the stored alpha, yet still tells 0.136 from an
        // unscaled 0.16.
        QVERIFY(std::abs(glass->property("color").value<QColor>().alphaF() - alpha) < 0.01);
        std::unique_ptr<QObject> plain(make(engine, "GlassBackground { width: 80; height: 28 }"));
        QVERIFY(plain->property("color").value<QColor>().alphaF() > 0.7);  // the frosted fill without a tint
    }

    // Draws every piece of the kit in both appearances; with TANDOR_SCREENSHOT_KIT set the
    // pictures are saved there for a person to look at.
    void theKitDrawsInBothAppearances() {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        for (auto theme : {AppTheme::light, AppTheme::dark}) {
            // Set before the views are made, so they are created under the palette of the
            // appearance being drawn.
            QGuiApplication::setPalette(palette(theme));
            // The snippet may begin with an import because make() puts only imports in front of
            // it, and QML wants all of them before the root object.
            std::unique_ptr<QObject> object(make(engine, R"(
import QtQuick.Window
Window {
    width: 560; height: 220; visible: true
    WindowBackdrop { anchors.fill: parent }
    Panel {
        x: 16; y: 16; width: 528; height: 188; radius: 12
        Column {
            anchors.fill: parent; anchors.margins: 16; spacing: 14
            Row {
                spacing: 10
                Avatar { name: "Ada Lovelace"; email: "ada@gmail.com"; size: 32 }
                Avatar { name: ""; email: "first.last@example.org"; size: 32 }
                AccountBadge { label: "Work"; email: "me@work.example"; colorIndex: 0; size: 24 }
                AccountBadge { email: "me@home.example"; colorIndex: 4; size: 24 }
                ProviderMark { provider: "gmail"; size: 24 }
                ProviderMark { provider: "yahoo"; size: 24 }
                ProviderMark { provider: "aol"; size: 24 }
            }
            Row {
                spacing: 6
                IconButton { iconName: "archivebox"; help: "Archive" }
                IconButton { iconName: "trash"; help: "Trash" }
                IconButton { iconName: "star"; help: "Star"; active: true }
                IconButton { iconName: "arrowshape.turn.up.left"; help: "Reply" }
                IconButton { iconName: "sparkles"; help: "Summarize" }
                IconButton { iconName: "magnifyingglass"; help: "Search" }
                IconButton { iconName: "clock"; help: "Snooze" }
                IconButton { iconName: "paperplane"; help: "Send" }
            }
            Row {
                spacing: 10
                GlassButton { text: "Cancel" }
                GlassButton { text: "Send"; prominent: true }
                GlassBackground { width: 120; height: 28; capsule: true }
                DelayedSpinner { delay: 0; label: "Loading" }
            }
        }
    }
}
)"));
            auto* window = qobject_cast<QQuickWindow*>(object.get());
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
            // Gives the event loop time for the spinner with no delay to appear and for frames to
            // be drawn before the picture is taken.
            QTest::qWait(250);
            // With the variable unset the window is still drawn, only not saved. The folder must
            // already exist: save() does not create it, and the check then fails.
            const QString folder = qEnvironmentVariable("TANDOR_SCREENSHOT_KIT");
            if (!folder.isEmpty())
                QVERIFY(window->grabWindow().save(folder + (theme == AppTheme::dark ? "/kit-dark.png" : "/kit-light.png")));
        }
        // A default-constructed palette drops the override, so later tests do not inherit the dark
        // one.
        QGuiApplication::setPalette(QPalette());
    }

    void delayedSpinnerStaysHiddenWhenWorkEndsFirst() {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        std::unique_ptr<QObject> quick(make(engine, "DelayedSpinner { delay: 60000; label: \"Loading\" }"));
        QVERIFY(quick);
        // Half a second is far short of the 60-second delay, yet long enough to catch a spinner
        // that ignores its delay.
        QTest::qWait(500);
        QVERIFY(!quick->property("shown").toBool());
        quick.reset();  // the work ended: the view goes away before the delay
        std::unique_ptr<QObject> slow(make(engine, "DelayedSpinner { delay: 50 }"));
        QTRY_VERIFY(slow->property("shown").toBool());
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below it; without
// that its signals and slots machinery would not link.
QTEST_MAIN(ViewKitTest)
#include "view_kit_test.moc"
