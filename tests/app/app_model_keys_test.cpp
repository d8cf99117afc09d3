// The single-key shortcuts: what each key does in the main window, the guards that let a
// key through to the window, the Escape chain, and the keys of a real window, where a
// text field being typed in keeps its letters.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "support/AppModelFixture.h"

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// Feeds key presses to AppModel::handleKey() and checks both its result, which says whether the
// key was used up, and the change in the model. Most tests build an Inbox, hand over a KeyPress
// made here, and call drain() before reading what finishes later. A single lowercase letter gets
// its key code from its place in the alphabet, so "j" becomes Key_A + 9, which is Key_J, while
// other keys need the code passed in. The last test replaces the hand-made presses with real key
// events in a window, caught by the model's key monitor.
KeyPress keyOf(const std::string& characters, int key = 0, Qt::KeyboardModifiers modifiers = {}) {
    KeyPress press;
    press.windowID = "main";
    press.characters = characters;
    press.modifiers = modifiers;
    if (key) press.key = key;
    else if (characters.size() == 1 && characters[0] >= 'a' && characters[0] <= 'z')
        press.key = Qt::Key_A + (characters[0] - 'a');
    return press;
}

// A model over an inbox of three threads "T0" (newest) to "T2", the conversation of the
// selected one loaded.
struct Inbox {
    // Accounts, messages and preferences are in place before the model is made and loaded. With
    // select set, T1 is chosen because it has a neighbour on both sides, so a move up and a move
    // down both have somewhere to go.
    explicit Inbox(bool select) {
        f.addAccount("A", "me@example.com");
        // Each message is 60 seconds older than the one before it, so the list, newest first, has
        // the same order as the indexes: T0, T1, T2.
        for (int i = 0; i < 3; ++i)
            messages.push_back(f.insert(FolderRole::inbox, static_cast<std::uint32_t>(i + 1),
                                        {.messageID = "k" + std::to_string(i) + "@x",
                                         .subject = "T" + std::to_string(i),
                                         .date = 1'699'000'000.0 - i * 60}));
        // Selecting a conversation must not mark it as read here, or the key that toggles the read
        // state would start from the wrong side.
        f.prefs->setMarkRead(MarkReadMode::manually);
        f.prefs->setSplitInbox(false);
        model = &f.makeModel();
        f.reload();
        if (select) {
            model->select(id(1));
            drain();
        }
    }
    // Takes the index of a message from 0 to 2 and asks the fixture for its thread, so it keeps
    // working after a test has replaced the model.
    std::string id(int i) const { return *f.threadID(messages[static_cast<std::size_t>(i)]); }
    AppModelFixture f;
    std::vector<MessageSummary> messages;
    // Owned by the fixture. It is not updated when a test makes a second model, as
    // keysInARealWindow() does.
    AppModel* model = nullptr;
};

// Gives an empty string when there is no toast, so a missing toast shows up as a plain text
// difference in the comparison.
std::string toastText(const AppModel& model) { return model.toast() ? model.toast()->text : std::string(); }

}  // namespace

class AppModelKeysTest : public QObject {
    Q_OBJECT
private slots:
    // The effect column is a small language that singleKeys() takes apart by its first word:
    // "selected", "toast", "draft" and "palette" are followed by a value, and the other effects
    // stand alone. A key of 0 leaves the key code to keyOf().
    void singleKeys_data() {
        QTest::addColumn<QString>("characters");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("selected");  // T1 selected beforehand
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<QString>("effect");
        QTest::newRow("j next") << "j" << 0 << true << true << "selected T2";
        QTest::newRow("k previous") << "k" << 0 << true << true << "selected T0";
        QTest::newRow("j without selection takes the first") << "j" << 0 << false << true << "selected T0";
        // Arrow keys produce no characters, so these two rows can be recognised by the key code
        // alone.
        QTest::newRow("down arrow") << "" << int(Qt::Key_Down) << true << true << "selected T2";
        QTest::newRow("up arrow") << "" << int(Qt::Key_Up) << true << true << "selected T0";
        QTest::newRow("e archives") << "e" << 0 << true << true << "toast Archived";
        QTest::newRow("# trashes") << "#" << int(Qt::Key_NumberSign) << true << true << "toast Moved to Trash";
        QTest::newRow("backspace trashes") << "\b" << int(Qt::Key_Backspace) << true << true << "toast Moved to Trash";
        QTest::newRow("forward delete trashes") << "\x7f" << int(Qt::Key_Delete) << true << true << "toast Moved to Trash";
        QTest::newRow("! marks as spam") << "!" << int(Qt::Key_Exclam) << true << true << "toast Marked as spam";
        // Used up and without effect are separate things: this key is consumed although there is
        // nothing to act on. The same holds for e and h, whereas x without a selection is passed
        // on to the window.
        QTest::newRow("! without selection does nothing") << "!" << int(Qt::Key_Exclam) << false << true << "nothing";
        QTest::newRow("e without selection does nothing") << "e" << 0 << false << true << "nothing";
        QTest::newRow("r replies") << "r" << 0 << true << true << "draft Re: T1";
        QTest::newRow("a replies to all") << "a" << 0 << true << true << "draft Re: T1";
        QTest::newRow("f forwards") << "f" << 0 << true << true << "draft Fwd: T1";
        // The space at the end matters: the text after the first six characters is the expected
        // subject, which is empty for a new message.
        QTest::newRow("c writes a new message") << "c" << 0 << false << true << "draft ";
        QTest::newRow("s stars") << "s" << 0 << true << true << "flagged";
        QTest::newRow("u toggles read") << "u" << 0 << true << true << "read";
        QTest::newRow("h opens snooze") << "h" << 0 << true << true << "palette snooze";
        QTest::newRow("h without selection does nothing") << "h" << 0 << false << true << "nothing";
        QTest::newRow("/ opens the palette") << "/" << int(Qt::Key_Slash) << false << true << "palette commands";
        QTest::newRow("? shows the shortcuts") << "?" << int(Qt::Key_Question) << false << true << "shortcuts";
        QTest::newRow("t summarises") << "t" << 0 << true << true
                                      << "toast Tandor AI is not set up yet. Open Settings \u2192 Tandor AI.";
        QTest::newRow("x expands the reader") << "x" << 0 << true << true << "expanded";
        QTest::newRow("x without selection passes") << "x" << 0 << false << false << "nothing";
        QTest::newRow("1 passes outside a split inbox") << "1" << int(Qt::Key_1) << true << false << "nothing";
        // The key code is that of J and no modifier is set, so it is the capital character that
        // keeps this from acting as the j shortcut.
        QTest::newRow("capital J passes") << "J" << int(Qt::Key_J) << true << false << "nothing";
        QTest::newRow("an unbound letter passes") << "q" << 0 << true << false << "nothing";
    }
    void singleKeys() {
        QFETCH(QString, characters);
        QFETCH(int, key);
        QFETCH(bool, selected);
        QFETCH(bool, consumed);
        QFETCH(QString, effect);
        Inbox inbox(selected);
        AppModel& model = *inbox.model;
        // Kept for the rows that expect nothing to happen, where the selection must be the same
        // afterwards, whether or not there was one.
        const auto before = model.selectedThreadID();
        // The return value is available at once, but archiving, drafts and flags may need the
        // event loop, so the effects are read after drain().
        QCOMPARE(model.handleKey(keyOf(characters.toStdString(), key)), consumed);
        drain();
        const std::string e = effect.toStdString();
        if (e.starts_with("selected ")) {
            // The row is the last digit of the effect: "selected T2" gives 2, which is the index
            // of the expected message.
            const int row = effect.back().digitValue();
            QCOMPARE(model.selectedThreadID(), std::optional<std::string>(inbox.id(row)));
        } else if (e.starts_with("toast ")) {
            QCOMPARE(toastText(model), e.substr(6));
        } else if (e.starts_with("draft ")) {
            QCOMPARE(model.drafts().size(), std::size_t(1));
            QCOMPARE(model.drafts().begin()->second.subject, e.substr(6));
        } else if (e == "flagged" || e == "read") {
            // The flags are read from the store and not from the list on screen, so the change
            // must have been written. Index 1 is T1, the thread that was selected.
            const auto thread = inbox.f.store->thread("A", inbox.messages[1].threadKey);
            QVERIFY(thread);
            if (e == "flagged") QVERIFY(thread->flagged);
            else QCOMPARE(thread->unreadCount, 0);
        } else if (e.starts_with("palette ")) {
            QCOMPARE(model.palette(), fromRawValue<PaletteMode>(e.substr(8)));
        } else if (e == "shortcuts") {
            QVERIFY(model.showingShortcuts());
        } else if (e == "expanded") {
            QVERIFY(model.readerExpanded());
            // The same key has to undo its own effect, so a second press must collapse the reader
            // again.
            QVERIFY(model.handleKey(keyOf("x")));
            QVERIFY(!model.readerExpanded());
        } else {
            // An effect that no branch above knows ends up here and fails this comparison, so a
            // misspelt row cannot pass as one where nothing happens.
            QCOMPARE(e, std::string("nothing"));
            QCOMPARE(model.selectedThreadID(), before);
            QVERIFY(!model.toast());
            QVERIFY(model.drafts().empty());
            QVERIFY(!model.palette());
            QVERIFY(!model.readerExpanded());
        }
    }

    // Archiving leaves two of the three threads in the list, and the undo must bring back the
    // third. Each step is drained before counting, since the second key relies on the first move
    // having been carried out.
    void zUndoesTheLastMove() {
        Inbox inbox(true);
        AppModel& model = *inbox.model;
        QVERIFY(model.handleKey(keyOf("e")));
        drain();
        QCOMPARE(model.threads().size(), std::size_t(2));
        QVERIFY(model.handleKey(keyOf("z")));
        drain();
        QCOMPARE(model.threads().size(), std::size_t(3));
    }

    void tabKeysInASplitInbox() {
        Inbox inbox(false);
        AppModel& model = *inbox.model;
        // The preference is changed after the model was made, so the model has to notice it
        // without being rebuilt; the next check confirms that before the tabs are tried.
        inbox.f.prefs->setSplitInbox(true);
        QVERIFY(model.isSplitInbox());
        // Pressing 2 first means that 1 has a real switch to make afterwards, from the other tab
        // back to the important one.
        QVERIFY(model.handleKey(keyOf("2", Qt::Key_2)));
        QCOMPARE(model.tab(), InboxTab::other);
        QVERIFY(model.handleKey(keyOf("1", Qt::Key_1)));
        QCOMPARE(model.tab(), InboxTab::important);
        drain();
    }

    void keysPassWhileSomethingElseTakesThem_data() {
        QTest::addColumn<QString>("guard");
        QTest::newRow("another window") << "window";
        QTest::newRow("typing in a text field") << "editing";
        QTest::newRow("Control held") << "control";
        QTest::newRow("Alt held") << "alt";
        QTest::newRow("Meta held") << "meta";
        QTest::newRow("an inline draft is open") << "inline";
        QTest::newRow("the palette is open") << "palette";
        QTest::newRow("account setup") << "setup";
        QTest::newRow("first-run steps") << "onboarding";
        QTest::newRow("shortcuts sheet") << "shortcuts";
        QTest::newRow("a sheet or menu") << "sheet";
    }
    void keysPassWhileSomethingElseTakesThem() {
        QFETCH(QString, guard);
        Inbox inbox(true);
        AppModel& model = *inbox.model;
        // With T1 selected, an unguarded j would move to T2. An unchanged selection therefore
        // proves that the key had no effect.
        KeyPress press = keyOf("j");
        if (guard == "window") press.windowID = "compose";
        if (guard == "editing") press.editingText = true;
        if (guard == "control") press.modifiers = Qt::ControlModifier;
        if (guard == "alt") press.modifiers = Qt::AltModifier;
        if (guard == "meta") press.modifiers = Qt::MetaModifier;
        if (guard == "inline") {
            model.compose("", "", "");
            // Confirms that the draft really opened inline. Otherwise the row would be testing an
            // ordinary key press.
            QVERIFY(model.inlineComposeID());
        }
        if (guard == "palette") model.setPalette(PaletteMode::commands);
        if (guard == "setup") model.setShowingAccountSetup(true);
        if (guard == "onboarding") model.setShowingOnboarding(true);
        if (guard == "shortcuts") model.setShowingShortcuts(true);
        if (guard == "sheet") press.sheetShown = true;
        // Taken after the guard is in place, because opening a draft or another layer could change
        // the selection by itself, and only the effect of the key is of interest.
        const auto before = model.selectedThreadID();
        QVERIFY(!model.handleKey(press));
        QCOMPARE(model.selectedThreadID(), before);
        // Shift does not block: "#" is typed with it.
        if (guard == "window" || guard == "sheet") return;
        // Guards that live in the model are still active, but those that belong to the key press
        // have to be carried over by hand. The modifiers are added to Shift, so the row for
        // Control sends Shift and Control together.
        KeyPress shifted = keyOf("#", Qt::Key_NumberSign, Qt::ShiftModifier);
        shifted.editingText = press.editingText;
        shifted.modifiers |= press.modifiers;
        const bool others = guard == "editing" || guard == "control" || guard == "alt" || guard == "meta" ||
                            guard == "inline" || guard == "palette" || guard == "setup" || guard == "onboarding" ||
                            guard == "shortcuts";
        QCOMPARE(model.handleKey(shifted), !others);
    }

    // Opens several layers at once and presses Escape again and again. After each press one layer
    // must be gone and the next one untouched: the palette, the text being edited, the expanded
    // reader, the selection and then the assistant.
    void escapeBacksOutOneLayerPerPress() {
        Inbox inbox(true);
        AppModel& model = *inbox.model;
        model.setReaderExpanded(true);
        model.setPalette(PaletteMode::commands);
        int endedEditing = 0;
        KeyPress escape = keyOf("\x1b", Qt::Key_Escape, Qt::ShiftModifier);  // whatever the modifiers
        escape.editingText = true;
        // The press carries a callback through which the model ends the editing. Counting the
        // calls shows that the first Escape, which closes the palette, leaves the text field
        // alone.
        escape.endEditing = [&] { ++endedEditing; };

        QVERIFY(model.handleKey(escape));  // the palette first
        QVERIFY(!model.palette());
        QCOMPARE(endedEditing, 0);
        QVERIFY(model.handleKey(escape));  // then the text being edited
        QCOMPARE(endedEditing, 1);
        QVERIFY(model.readerExpanded());
        // The model cannot change this flag, because it belongs to the test's own key press. It is
        // cleared by hand to say that the field has lost its focus.
        escape.editingText = false;
        QVERIFY(model.handleKey(escape));
        QVERIFY(!model.readerExpanded());
        QVERIFY(model.selectedThreadID());
        QVERIFY(model.handleKey(escape));
        QVERIFY(!model.selectedThreadID());
        model.showAssistant();
        QVERIFY(model.handleKey(escape));
        QVERIFY(!model.assistantOpen());
        QVERIFY(!model.handleKey(escape));  // nothing left: the window gets it
        // A sheet or menu closes itself.
        model.showAssistant();
        escape.sheetShown = true;
        // The sheet takes precedence even though the assistant is open and would otherwise be
        // closed. The key is handed on, and the assistant must still be there afterwards.
        QVERIFY(!model.handleKey(escape));
        QVERIFY(model.assistantOpen());
        drain();
    }

    // An inline draft is a layer of its own above the selection: Escape removes the draft and
    // leaves the conversation selected, so the user returns to the message being answered.
    void escapeClosesTheInlineDraftBeforeTheSelection() {
        Inbox inbox(true);
        AppModel& model = *inbox.model;
        model.reply(ReplyKind::reply);
        drain();
        QVERIFY(model.inlineComposeID());
        QVERIFY(!model.handleKey(keyOf("j")));  // every other key goes to the draft
        QVERIFY(model.handleKey(keyOf("\x1b", Qt::Key_Escape)));
        QVERIFY(!model.inlineComposeID());
        QVERIFY(model.selectedThreadID());
        drain();
    }

    // The monitor in a real window: letters reach a focused text field, Escape ends the
    // editing first and only the next Escape clears the selection.
    void keysInARealWindow() {
        Inbox inbox(true);
        // The first model was built without the monitor, and the setting is part of the
        // environment a model is made with. The old model goes first, then a new one is made and
        // T1 is selected again. From here on, use the local reference and not inbox.model.
        inbox.f.model.reset();
        inbox.f.adjust = [](AppModelEnvironment& e) { e.installKeyMonitor = true; };
        AppModel& model = inbox.f.makeModel();
        inbox.f.reload();
        model.select(inbox.id(1));
        drain();

        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The object name must be "main", the same name that keyOf() uses as its window ID,
        // because the monitor acts on that window alone.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            Window {
                objectName: "main"
                width: 400; height: 200
                visible: true
                property alias field: field
                TextField { id: field; objectName: "field"; width: 200 }
            })",
                          QUrl());
        // Declared after the model, the engine and the component, so the window is destroyed
        // before all of them.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
        window->requestActivate();

        // Nothing has the text focus yet, so the letter is a shortcut and moves from T1 to T2.
        QTest::keyClick(window, Qt::Key_J);
        QCOMPARE(model.selectedThreadID(), std::optional<std::string>(inbox.id(2)));

        auto* field = window->findChild<QQuickItem*>(QStringLiteral("field"));
        field->forceActiveFocus();
        // As shortcuts, k would go back to T1 and e would archive the conversation. Both letters
        // must land in the field instead and leave T2 selected.
        QTest::keyClick(window, Qt::Key_K);
        QTest::keyClick(window, Qt::Key_E);
        QCOMPARE(field->property("text").toString(), QStringLiteral("ke"));
        QCOMPARE(model.selectedThreadID(), std::optional<std::string>(inbox.id(2)));

        // Here the focus is really taken from the field, which the hand-made presses above could
        // only simulate with a counter. The selection has to survive this first Escape.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!field->hasActiveFocus());
        QCOMPARE(model.selectedThreadID(), std::optional<std::string>(inbox.id(2)));
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(model.selectedThreadID(), std::nullopt);

        // Any other window keeps its keys.
        window->setObjectName(QStringLiteral("compose"));
        QTest::keyClick(window, Qt::Key_J);
        QCOMPARE(model.selectedThreadID(), std::nullopt);
        drain();
    }
};

// Supplies main() with an application object, which the window test needs. The generated code is
// included below because the class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(AppModelKeysTest)
#include "app_model_keys_test.moc"
