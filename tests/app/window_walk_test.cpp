// Every popup of the main window, opened with the mouse as a person opens it, in each
// appearance: no text in it is cut short, and every enabled text (the highlighted item
// included) stands out from what lies under it by a WCAG contrast ratio of at least 4.5.
// Every popup's frame stands clear of the window's edges, so its border and corners show.
// The window starts with Dark stored, as a fresh launch would, before any switch. Also:
// list titles are whole where there is room, a menu's title and tip let go of it, a title
// opens its menu again on one click after Escape, the menu bar takes the window's
// lightness, the shortcuts sheet keeps each key cap clear of its action, and a toast hides
// the text behind it.
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <cmath>
#include <functional>
#include <map>

#include "prefs/PrefsChoices.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

const std::string longSender = "The Remarkably Long-Winded Weekly Newsletter of Everything";

double channel(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// `top` painted with its alpha over an opaque `under`.
QColor over(const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)), float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}
QColor painted(QQuickItem* item, const QColor& under) {
    if (!item || !item->isVisible() || !item->inherits("QQuickRectangle")) return under;
    QColor color = item->property("color").value<QColor>();
    color.setAlphaF(float(color.alphaF() * item->opacity()));
    return over(color, under);
}
// The colour under a text: the window, then every rectangle and control background
// between the top of the scene and the text, each painted over the one before.
QColor backgroundUnder(QQuickItem* text, const QColor& window) {
    std::vector<QQuickItem*> chain;
    for (QQuickItem* p = text->parentItem(); p; p = p->parentItem()) chain.push_back(p);
    QColor color = window;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        color = painted((*it)->property("background").value<QQuickItem*>(), color);
        color = painted(*it, color);
    }
    return color;
}
// A text's colour as drawn over `under`: its own alpha and the opacity of what holds it.
QColor drawnText(QQuickItem* text, const QColor& under) {
    QColor color = text->property("color").value<QColor>();
    double opacity = color.alphaF();
    for (QQuickItem* p = text; p; p = p->parentItem()) opacity *= p->opacity();
    color.setAlphaF(float(opacity));
    return over(color, under);
}

// One row for each appearance.
void themes() {
    QTest::addColumn<int>("theme");
    for (const AppTheme theme : {AppTheme::light, AppTheme::dark, AppTheme::system})
        QTest::newRow(rawValue(theme).c_str()) << int(theme);
}

QQuickItem* popupItemOf(QQuickItem* item) {
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p->inherits("QQuickPopupItem")) return p;
    return nullptr;
}

}  // namespace

class WindowWalkTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<AppModelFixture> f_;
    AppModel* model_ = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
    std::map<QString, std::function<void()>> openers_;
    std::unique_ptr<QObject> picker_;  // a settings picker, put in the window for its row

    QQuickItem* item(const QString& name) const { return visibleNamed(window_, name); }
    std::vector<QQuickItem*> openPopups() const {
        std::vector<QQuickItem*> out;
        for (QQuickItem* candidate : items(window_))
            if (candidate->inherits("QQuickPopupItem") && candidate->isVisible() && candidate->opacity() > 0.99) out.push_back(candidate);
        return out;
    }
    QPoint centre(QQuickItem* it) const { return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint(); }
    void click(QQuickItem* it, Qt::MouseButton button = Qt::LeftButton) {
        QVERIFY(it);
        QTest::mouseMove(window_, centre(it));
        QTest::mouseClick(window_, button, {}, centre(it));
    }
    void hover(QQuickItem* it) {
        QVERIFY(it);
        QTest::mouseMove(window_, centre(it) + QPoint(1, 0));
        QTest::mouseMove(window_, centre(it));
    }
    void closeAll() {
        for (int i = 0; i < 6 && !openPopups().empty(); ++i) {
            const std::size_t before = openPopups().size();
            QTest::keyClick(window_, Qt::Key_Escape);
            QTRY_VERIFY(openPopups().size() < before);
        }
        QVERIFY(openPopups().empty());
        QTest::mouseMove(window_, QPoint(window_->width() - 5, window_->height() - 5));
    }
    // A colour of the palette that a window's controls draw with.
    static QColor windowPalette(QQuickWindow* window, const char* role) {
        auto* palette = window->property("palette").value<QObject*>();
        return palette ? palette->property(role).value<QColor>() : QColor();
    }
    // What lies under every popup: the window's backdrop.
    QColor windowColor() const {
        return painted(window_->property("background").value<QQuickItem*>(), window_->property("color").value<QColor>());
    }

    // What every popup must hold to: nothing cut, and readable wherever it is enabled.
    void checkOpenPopups(const QString& what) {
        const auto popups = openPopups();
        QVERIFY2(!popups.empty(), qPrintable(what + ": nothing opened"));
        // A person points at a menu as drawn: a frame asked for now comes after the layout
        // that places a menu's items (a submenu whose items were made as its parent opened
        // lays them out only once it shows).
        {
            const FrameCount drawn(*window_);
            window_->update();
            QTRY_VERIFY(drawn.frames() > 0);
        }
        // The highlight is what a person sees under the pointer: put it on an item of the
        // innermost popup that opens nothing further.
        QQuickItem* innermost = popups.back();
        for (QQuickItem* candidate : items(window_))
            if (candidate->inherits("QQuickMenuItem") && candidate->isVisible() && candidate->isEnabled() &&
                popupItemOf(candidate) == innermost && !candidate->property("subMenu").value<QObject*>()) {
                QVERIFY2(QTest::qWaitFor([&] { return settled(candidate); }, nimbra::testing::qtHangGuardMs), qPrintable(what));
                hover(candidate);
                QTRY_VERIFY2(candidate->property("highlighted").toBool(), qPrintable(what));
                break;
            }
        const QRectF inside = QRectF(0, 0, window_->width(), window_->height()).adjusted(2, 2, -2, -2);
        for (QQuickItem* popup : popups) {
            const QRectF frame = popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height()));
            QVERIFY2(inside.contains(frame), qPrintable(QStringLiteral("%1: a frame at %2,%3 %4x%5 touches the window's edge (%6x%7)")
                                                             .arg(what)
                                                             .arg(frame.x())
                                                             .arg(frame.y())
                                                             .arg(frame.width())
                                                             .arg(frame.height())
                                                             .arg(window_->width())
                                                             .arg(window_->height())));
        }
        int checked = 0;
        for (QQuickItem* text : items(window_)) {
            if (!text->inherits("QQuickText") || !text->isVisible() || text->property("text").toString().isEmpty()) continue;
            if (!popupItemOf(text) && !text->parentItem()->inherits("QQuickMenuBarItem")) continue;
            const QString shown = text->property("text").toString();
            QVERIFY2(!text->property("truncated").toBool(), qPrintable(what + QStringLiteral(": cut \"") + shown + '"'));
            if (!text->isEnabled()) continue;  // a disabled title may be dimmer
            const QColor under = backgroundUnder(text, windowColor());
            const double ratio = contrast(drawnText(text, under), under);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: \"%2\" has contrast %3 (%4 on %5)")
                                                  .arg(what, shown)
                                                  .arg(ratio, 0, 'f', 2)
                                                  .arg(drawnText(text, under).name(), under.name())));
            ++checked;
        }
        QVERIFY2(checked > 0, qPrintable(what));
    }

    void rightClickRowOf(const std::string& fromEmail) {
        std::string id;
        for (const ThreadSummary& t : model_->threads())
            if (t.from.email == fromEmail) id = t.id();
        QVERIFY(!id.empty());
        QQuickItem* row = nullptr;
        for (QQuickItem* candidate : items(window_))
            if (candidate->property("threadID").toString() == QString::fromStdString(id) && candidate->property("tracker").isValid())
                row = candidate;
        QVERIFY(row);
        QTest::mouseClick(window_, Qt::RightButton, {}, row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
        QTRY_VERIFY(menuItem(window_, QStringLiteral("Archive")));
    }
    void openSubmenu(const QString& title) {
        hover(menuItem(window_, title));
        QTRY_VERIFY(openPopups().size() >= 2);
    }
    QQuickItem* menuBarItem(const QString& title) const {
        for (QQuickItem* candidate : items(window_))
            if (candidate->inherits("QQuickMenuBarItem") && candidate->property("text").toString() == title) return candidate;
        return nullptr;
    }
    void menuBarMenu(const QString& title) {
        click(menuBarItem(title));
        QTRY_VERIFY(!openPopups().empty());
    }
    // Send pressed on a message that says it has an attachment, and has none.
    void missingAttachmentAlert() {
        openComposer();
        click(item(QStringLiteral("composerBody")));
        for (const char c : std::string_view(" I have attached the minutes.")) QTest::keyClick(window_, c);
        click(item(QStringLiteral("sendButton")));
        // The composer makes its alert when it first asks. The editor is a child of the
        // window's items only, not of the window.
        const auto made = [this]() -> QObject* {
            for (QQuickItem* holder : items(window_))
                if (QObject* found = holder->findChild<QObject*>(QStringLiteral("missingAttachmentDialog"))) return found;
            return nullptr;
        };
        QTRY_VERIFY(made());
        QTRY_VERIFY(made()->property("opened").toBool());
    }
    void openComposer() {
        if (!item(QStringLiteral("sendButton"))) {
            model_->compose("bob@example.com", "Lunch plans", "");
            QTRY_VERIFY(item(QStringLiteral("sendButton")));
        }
        QQuickItem* later = item(QStringLiteral("sendLater"));
        QTRY_VERIFY(later->isEnabled());  // once the draft is there
        QVERIFY(QTest::qWaitFor([&] { return settled(later); }, nimbra::testing::qtHangGuardMs));  // once the composer has slid into place
    }

private slots:
    void initTestCase() {
        isolateWindowTest(dir_);
        qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1");  // as on a desktop with a mouse
        Prefs::shared().setShowSenderLogos(false);
        // The file dialogs open in the home folder: one with a file to choose.
        qputenv("HOME", dir_.filePath(QStringLiteral("home")).toUtf8());
        QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("home"))));
        QFile minutes(dir_.filePath(QStringLiteral("home/minutes.txt")));
        QVERIFY(minutes.open(QIODevice::WriteOnly) && minutes.write("Minutes of the meeting.\n") > 0);
        minutes.close();
        // Dark is stored and applied as the application does at launch, before any window.
        Prefs::shared().setTheme(AppTheme::dark);
        Prefs::shared().applyTheme();

        f_ = std::make_unique<AppModelFixture>();
        f_->addAccount("A", "me@example.com");
        f_->addAccount("B", "work@example.org", "Work");
        const double now = AppModelFixture::start;
        f_->insert(FolderRole::inbox, 1, mailFrom("1@x", "Quarterly numbers", "Dana Lee <dana@example.com>", now - 600));
        Mail letter = mailFrom("2@x", "This week in everything", longSender + " <news@letters.example>", now - 4000);
        letter.extra = "List-Unsubscribe: <https://letters.example/u>\r\n";
        f_->insert(FolderRole::inbox, 2, letter);
        f_->insert(FolderRole::inbox, 3, mailFrom("3@x", "Trip to Lisbon", "Sam <sam@example.net>", now - 90000));
        f_->prefs->setMarkRead(MarkReadMode::manually);
        f_->makeModel();
        model_ = f_->model.get();
        f_->reload();

        OutgoingMessage message;
        message.from = {"Me", "me@example.com"};
        message.to = {{"Bob", "bob@example.com"}};
        message.subject = "Quarterly report";
        message.text = "Attached.";
        f_->store->schedule(message, "A", Date{now + 3600}, 0);
        f_->store->addFollowUp("A", "sent-1@x", "Contract", {{"Eve", "eve@example.com"}}, Date{now - 3 * 86400}, Date{now - 60});
        f_->await([this](auto done) { model_->refreshOutbox(done); });

        AppShell::shared().setModel(model_);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        window_ = loadMainWindow(*engine_);
        QVERIFY(window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_, nimbra::testing::qtHangGuardMs));
        QTRY_VERIFY(visibleText(window_, QStringLiteral("Quarterly numbers")));

        const auto rowMenu = [this] { rightClickRowOf("news@letters.example"); };
        openers_ = {
            {"row menu", rowMenu},
            {"shortcuts sheet",
             [this] {
                 click(item(QStringLiteral("shortcutsButton")));
                 QTRY_VERIFY(item(QStringLiteral("shortcutsDone")));
                 QTRY_COMPARE(openPopups().size(), std::size_t(1));
             }},
            {"composer missing attachment alert", [this] { missingAttachmentAlert(); }},
            {"row menu, Snooze", [=, this] { rowMenu(); openSubmenu(QStringLiteral("Snooze")); }},
            {"row menu, Remind Me if No Reply",
             [=, this] { rowMenu(); openSubmenu(QStringLiteral("Remind Me if No Reply")); }},
            {"list filter", [this] { click(item(QStringLiteral("filterButton"))); }},
            {"rail settings", [this] { click(item(QStringLiteral("settingsMenuButton"))); }},
            {"scheduled card", [this] { click(visibleText(window_, QStringLiteral("Quarterly report")), Qt::RightButton); }},
            {"scheduled card, Send Later",
             [this] {
                 click(visibleText(window_, QStringLiteral("Quarterly report")), Qt::RightButton);
                 QTRY_VERIFY(menuItem(window_, QStringLiteral("Send Later")));
                 openSubmenu(QStringLiteral("Send Later"));
             }},
            {"follow-up card", [this] { click(visibleText(window_, QStringLiteral("Contract")), Qt::RightButton); }},
            {"menu bar, File", [this] { menuBarMenu(QStringLiteral("File")); }},
            {"menu bar, View", [this] { menuBarMenu(QStringLiteral("View")); }},
            {"menu bar, Message", [this] { menuBarMenu(QStringLiteral("Message")); }},
            {"menu bar, Help", [this] { menuBarMenu(QStringLiteral("Help")); }},
            {"composer templates", [this] { openComposer(); click(item(QStringLiteral("templatesButton"))); }},
            {"composer reminder", [this] { openComposer(); click(item(QStringLiteral("reminderButton"))); }},
            {"composer send later", [this] { openComposer(); click(item(QStringLiteral("sendLater"))); }},
            {"composer from", [this] { openComposer(); click(item(QStringLiteral("fromMenu"))); }},
            {"composer attach files, a file chosen",
             [this] {
                 openComposer();
                 click(item(QStringLiteral("attachButton")));
                 QQuickItem* file = nullptr;
                 QTRY_VERIFY((file = visibleText(window_, QStringLiteral("minutes.txt"))));
                 click(file);
                 QQuickItem* row = file;
                 while (row && !row->property("chosen").isValid()) row = row->parentItem();
                 QVERIFY(row);
                 QTRY_VERIFY(row->property("chosen").toBool());
             }},
            {"composer send time",
             [this] {
                 openComposer();
                 click(item(QStringLiteral("sendLater")));
                 QTRY_VERIFY(menuItem(window_, QStringLiteral("Pick Date and Time\u2026")));
                 click(menuItem(window_, QStringLiteral("Pick Date and Time\u2026")));
                 QTRY_VERIFY(item(QStringLiteral("schedule")));
                 QTRY_COMPARE(openPopups().size(), std::size_t(1));
             }},
            {"settings picker",
             [this] {
                 // The pickers of settings and account setup, with the current entry highlighted.
                 QQmlComponent component(engine_.get());
                 component.setData("import Tandor\nMenuPicker { objectName: \"picker\"; x: 300; y: 200; current: 0;"
                                   " entries: [{title: \"SSL/TLS\", value: 0}, {title: \"STARTTLS\", value: 1}] }",
                                   QUrl(QStringLiteral("qrc:/test/Picker.qml")));
                 picker_.reset(component.create(qmlContext(window_->contentItem())));
                 QVERIFY2(picker_, qPrintable(component.errorString()));
                 qobject_cast<QQuickItem*>(picker_.get())->setParentItem(window_->contentItem());
                 click(item(QStringLiteral("picker")));
                 QTRY_VERIFY(!openPopups().empty());
             }},
        };
    }

    void cleanupTestCase() {
        engine_.reset();
        AppShell::shared().setModel(nullptr);
        f_.reset();
    }

    // With Dark stored, the first window, its controls and its menus are dark before
    // anything is switched; so is a window opened later, and both follow a switch.
    void aFreshWindowWithDarkStoredIsDark() {
        QCOMPARE(Prefs::shared().theme(), AppTheme::dark);
        QVERIFY(luminance(windowPalette(window_, "window")) < 0.1);
        QVERIFY(luminance(windowPalette(window_, "buttonText")) > 0.5);
        for (const QString& popup : {QStringLiteral("row menu"), QStringLiteral("menu bar, Message")}) {
            openers_.at(popup)();
            for (QQuickItem* open : openPopups()) {
                const QColor background = painted(open->property("background").value<QQuickItem*>(), windowColor());
                QVERIFY2(luminance(background) < 0.1, qPrintable(popup + ": " + background.name()));
            }
            checkOpenPopups(popup + QStringLiteral(" (fresh, dark)"));
            closeAll();
        }
        // A window opened later starts dark too, and follows a switch.
        model_->compose("", "In its own window", "");
        std::string draftID;
        for (const auto& [id, draft] : model_->drafts())
            if (draft.subject == "In its own window") draftID = id;
        model_->popOutCompose(draftID);
        QPointer<QQuickWindow> compose;
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->objectName() == QStringLiteral("compose-") + QString::fromStdString(draftID)) compose = qobject_cast<QQuickWindow*>(w);
        QVERIFY(compose && QTest::qWaitForWindowExposed(compose, nimbra::testing::qtHangGuardMs));
        QVERIFY(luminance(windowPalette(compose, "window")) < 0.1);
        Prefs::shared().setTheme(AppTheme::light);
        QVERIFY(luminance(windowPalette(compose, "window")) > 0.8);
        QVERIFY(luminance(windowPalette(window_, "window")) > 0.8);
        model_->discardDraft(draftID);
        QTRY_VERIFY(!compose || !compose->isVisible());
        Prefs::shared().setTheme(AppTheme::dark);
    }

    void popupsFitAndRead_data() {
        QTest::addColumn<QString>("popup");
        QTest::addColumn<int>("theme");
        for (const AppTheme theme : {AppTheme::light, AppTheme::dark, AppTheme::system})
            for (const auto& [popup, open] : openers_)
                QTest::newRow(qPrintable(popup + QStringLiteral(" / ") + QString::fromStdString(rawValue(theme))))
                    << popup << int(theme);
    }
    void popupsFitAndRead() {
        QFETCH(QString, popup);
        QFETCH(int, theme);
        Prefs::shared().setTheme(AppTheme(theme));
        openers_.at(popup)();
        checkOpenPopups(popup);
        closeAll();
        picker_.reset();
    }

    // A list's title is never cut while the header has room for it.
    void listTitlesAreWhole_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("Spam") << "Spam";
        QTest::newRow("an own folder") << "Projects";
        QTest::newRow("Archive") << "Archive";
        QTest::newRow("a search") << "search";
    }
    void listTitlesAreWhole() {
        QFETCH(QString, title);
        if (title == QStringLiteral("Spam")) model_->open(Mailbox::scope(MailboxScope::role(FolderRole::junk)));
        else if (title == QStringLiteral("Archive")) model_->open(Mailbox::scope(MailboxScope::role(FolderRole::archive)));
        else if (title == QStringLiteral("search")) model_->open(Mailbox::search("Lisbon"));
        else {
            const auto folder = f_->store->folder("A", FolderRole::other);
            QVERIFY(folder);
            model_->open(Mailbox::scope(MailboxScope::folder(folder->id)));
        }
        drain();
        QQuickItem* shown = item(QStringLiteral("listTitle"));
        QVERIFY(shown);
        if (title != QStringLiteral("search")) QTRY_COMPARE(shown->property("text").toString(), title);
        QTRY_VERIFY(!shown->property("text").toString().isEmpty());
        // The header lays out again on a later frame (the first after start may come before
        // the window has its width); a title cut for good fails the wait.
        QTRY_VERIFY2(!shown->property("truncated").toBool(), qPrintable(shown->property("text").toString()));
        model_->open(Mailbox::scope(MailboxScope::role(FolderRole::inbox)));
        drain();
    }

    // A menu-bar title is tinted only while its menu is open.
    void aClosedMenuLeavesItsTitlePlain() {
        QQuickItem* barItem = nullptr;
        for (QQuickItem* candidate : items(window_))
            if (candidate->inherits("QQuickMenuBarItem") && candidate->property("text").toString() == QStringLiteral("Message"))
                barItem = candidate;
        QVERIFY(barItem);
        auto* background = barItem->property("background").value<QQuickItem*>();
        menuBarMenu(QStringLiteral("Message"));
        QVERIFY(background->property("color").value<QColor>().alphaF() > 0);
        closeAll();
        QTRY_COMPARE(background->property("color").value<QColor>().alphaF(), 0.0f);
    }

    // The send-later button's tip does not cover the menu it opened.
    void noTipOverTheSendLaterMenu() {
        openComposer();
        QQuickItem* later = item(QStringLiteral("sendLater"));
        click(later);
        QTRY_VERIFY(menuItem(window_, QStringLiteral("Pick Date and Time\u2026")));
        const QQmlProperty tipShown(later, QStringLiteral("ToolTip.visible"), qmlContext(later));
        QVERIFY(tipShown.isValid());
        QTest::qWait(1000);  // past the tip's delay, with the pointer still on the button
        QVERIFY(!tipShown.read().toBool());
        closeAll();
    }

    // Every key cap of the shortcuts sheet ends before its action begins, the longest key
    // names ("#  Backspace", "Ctrl+Return") included, and the actions of a group line up.
    void shortcutKeysStayClearOfTheirActions_data() { themes(); }
    void shortcutKeysStayClearOfTheirActions() {
        QFETCH(int, theme);
        Prefs::shared().setTheme(AppTheme(theme));
        openers_.at(QStringLiteral("shortcuts sheet"))();
        QTest::qWait(50);  // the grid lays out again on the next frame
        std::map<QString, std::pair<QRectF, QRectF>> rows;  // keys -> (cap, action)
        for (QQuickItem* cap : items(window_)) {
            if (!QByteArray(cap->metaObject()->className()).startsWith("KeyCap") || !popupItemOf(cap)) continue;
            // A row of the sheet: the cap in its frame, then the action.
            QQuickItem* row = cap->parentItem()->parentItem();
            QQuickItem* action = nullptr;
            for (QQuickItem* sibling : row->childItems())
                if (sibling->inherits("QQuickText")) action = sibling;
            QVERIFY(action);
            rows[cap->property("key").toString()] = {cap->mapRectToScene(QRectF(0, 0, cap->width(), cap->height())),
                                                     action->mapRectToScene(QRectF(0, 0, action->width(), action->height()))};
        }
        for (const QString& keys : {QStringLiteral("#  Backspace"), QStringLiteral("Ctrl+Return"), QStringLiteral("C  Ctrl+N"),
                                    QStringLiteral("Ctrl+K  /"), QStringLiteral("E")})
            QVERIFY2(rows.count(keys), qPrintable(keys));
        std::map<double, int> actionStarts;
        for (const auto& [keys, places] : rows) {
            const auto& [cap, action] = places;
            QVERIFY2(cap.right() <= action.left(), qPrintable(QStringLiteral("\"%1\" ends at %2, its action begins at %3")
                                                                  .arg(keys)
                                                                  .arg(cap.right())
                                                                  .arg(action.left())));
            ++actionStarts[std::round(action.left())];
        }
        QCOMPARE(actionStarts.size(), std::size_t(2));  // one start for each column of groups
        closeAll();
    }

    // The menu bar has the window's lightness in each appearance, never a light strip
    // over a dark window.
    void theMenuBarTakesTheWindowsLightness_data() { themes(); }
    void theMenuBarTakesTheWindowsLightness() {
        QFETCH(int, theme);
        Prefs::shared().setTheme(AppTheme(theme));
        auto* bar = window_->property("menuBar").value<QQuickItem*>();
        QVERIFY(bar && bar->isVisible());
        const QColor under = backgroundUnder(bar, windowColor());
        const QColor strip = painted(bar->property("background").value<QQuickItem*>(), under);
        QVERIFY2(contrast(strip, windowColor()) < 1.25,
                 qPrintable(QStringLiteral("bar %1 over window %2").arg(strip.name(), windowColor().name())));
        for (QQuickItem* text : items(window_))
            if (text->inherits("QQuickText") && text->parentItem()->inherits("QQuickMenuBarItem")) {
                const double ratio = contrast(drawnText(text, strip), strip);
                QVERIFY2(ratio >= 4.5, qPrintable(text->property("text").toString()));
            }
    }

    // A menu closed with Escape opens again, or another opens, on the next click on a title.
    void aTitleOpensItsMenuOnOneClickAfterEscape_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("the same title") << "View" << "View";
        QTest::newRow("another title") << "View" << "Message";
        QTest::newRow("a title to the left") << "Message" << "File";
    }
    void aTitleOpensItsMenuOnOneClickAfterEscape() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        Prefs::shared().setTheme(AppTheme::light);
        menuBarMenu(first);
        QTest::keyClick(window_, Qt::Key_Escape);  // the pointer still on the title
        QTRY_VERIFY(openPopups().empty());
        QQuickItem* title = menuBarItem(second);
        QVERIFY(title);
        auto* menu = title->property("menu").value<QObject*>();
        QVERIFY(menu);
        click(title);
        QTRY_VERIFY(menu->property("opened").toBool());
        closeAll();
        QTRY_VERIFY(!menu->property("visible").toBool());
    }

    // A toast's surface hides the busiest text of the list behind it: the capsule over
    // that text and over the text's own background look the same, and the toast's words
    // read on it.
    void aToastHidesTheTextBehindIt_data() { themes(); }
    void aToastHidesTheTextBehindIt() {
        QFETCH(int, theme);
        Prefs::shared().setTheme(AppTheme(theme));
        model_->show("Sending\u2026", {"walk-undo"});
        QQuickItem* toast = nullptr;
        QQuickItem* words = nullptr;
        QTRY_VERIFY((toast = item(QStringLiteral("toast"))) && toast->opacity() == 1.0 &&
                    (words = item(QStringLiteral("toastText"))));
        // The list text that stands out most from its row.
        QColor busiestText, busiestRow;
        double busiest = 0;
        for (QQuickItem* text : items(window_)) {
            if (!text->inherits("QQuickText") || !text->isVisible() || text->property("text").toString().isEmpty()) continue;
            if (popupItemOf(text) || toast->isAncestorOf(text)) continue;
            const QColor row = backgroundUnder(text, windowColor());
            const QColor drawn = drawnText(text, row);
            if (contrast(drawn, row) > busiest) {
                busiest = contrast(drawn, row);
                busiestText = drawn;
                busiestRow = row;
            }
        }
        QVERIFY(busiest > 4.5);
        // The capsule's layers (its shadow, base and glass), each painted over what is behind.
        const auto surfaceOver = [&](QColor behind) {
            for (QQuickItem* layer : toast->childItems())
                if (!layer->isAncestorOf(words)) behind = painted(layer, behind);
            return behind;
        };
        const QColor overText = surfaceOver(busiestText), overRow = surfaceOver(busiestRow);
        QVERIFY2(contrast(overText, overRow) < 1.05,
                 qPrintable(QStringLiteral("the text behind shows through: %1 over the text, %2 beside it")
                                .arg(overText.name(), overRow.name())));
        for (const QColor& under : {overText, overRow}) {
            const double ratio = contrast(drawnText(words, under), under);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("the toast's text has contrast %1 on %2").arg(ratio).arg(under.name())));
        }
        model_->undo();
        QTRY_VERIFY(!toast->isVisible());
    }
};

QTEST_MAIN(WindowWalkTest)
#include "window_walk_test.moc"
