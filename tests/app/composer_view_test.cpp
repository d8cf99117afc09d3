// Opens the message editor headless over a small host: the rows a reply shows, typing
// and the formatting keys in the body, sending, and the compose window closing itself
// when its draft is gone. Saves a picture for a person to look at.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QQuickTextDocument>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <QDeadlineTimer>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "../support/Eventually.h"
#include "composer/ComposerState.h"
#include "prefs/Prefs.h"
#include "support/FakeComposeHost.h"
#include "support/ManualTime.h"
#include "support/QuickItems.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

ComposeDraft replyDraft() {
    ComposeDraft d;
    d.id = "D1";
    d.accountID = "A1";
    d.to = "Bo Smith <bo@example.com>";
    d.subject = "Re: Lunch on Friday";
    d.body = "\n\nAnn";
    d.replyThread = ThreadSummary{};
    d.quoted = QuotedOriginal(QuotedOriginal::Kind::reply, "On Mon, 3 Jun 2024 at 09:12, Bo Smith <bo@example.com> wrote:",
                              nullptr, "Shall we try the new place on Friday?\nhttps://example.com/a/very/long/link/to/the/menu/page",
                              "Bo Smith", "Mon, 3 Jun");
    d.attachments.emplace_back("menu.pdf", "application/pdf", std::string(48000, 'x'));
    return d;
}

constexpr const char* cutOff = "The answer from Claude was cut off. Try again.";

// How the scripted rewrite ends after its first piece.
enum class Ending { breaksOff, waitsForStop, completes };

// An assistant whose rewrite gives its first piece and then breaks off, waits for the
// writer to press Stop, or ends there as a whole answer; it suggests no subject.
AIWriter firstPieceOnly(Ending ending = Ending::breaksOff) {
    AIWriter writer;
    writer.draft = [ending](const std::string&, const std::optional<ThreadSummary>&, const std::string&,
                            const std::string&, const TextSink& sink, std::stop_token stop) {
        sink("Thanks, Friday is");
        if (ending == Ending::breaksOff) throw std::runtime_error(cutOff);
        while (ending == Ending::waitsForStop && !stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    writer.subject = [](const std::string&, std::stop_token) -> std::string { return {}; };
    return writer;
}

}  // namespace

Q_DECLARE_METATYPE(Ending)

class ComposerViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<QQmlEngine> engine_;
    std::shared_ptr<FakeHost> host_;

    QQuickWindow* show(const QByteArray& qml) {
        QQmlComponent component(engine_.get());
        component.setData(qml, QUrl::fromLocalFile(dir_.filePath(QStringLiteral("test.qml"))));
        QObject* object = component.create();
        if (!object) qWarning() << component.errors();
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (window) window->show();
        return window;
    }
    static void typeText(QWindow* window, const QString& text) {
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    // Opens a menu, reads the titles of its visible entries and closes it again.
    static void shownItems(QObject* menu, QStringList& out) {
        out.clear();
        QMetaObject::invokeMethod(menu, "open");
        QTRY_VERIFY(menu->property("opened").toBool());
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            if (item && item->isVisible()) out << item->property("text").toString();
        }
        QMetaObject::invokeMethod(menu, "close");
        QTRY_VERIFY(!menu->property("visible").toBool());
    }
    ComposerState* composerIn(QQuickWindow* window) {
        auto* editor = window->findChild<QQuickItem*>(QStringLiteral("editor"));
        return editor ? editor->property("composer").value<ComposerState*>() : nullptr;
    }
    // The editor alone in a window, shown, with the host's draft "D1" loaded; null when the
    // window or its composer did not come up.
    std::unique_ptr<QQuickWindow> editorWithDraft(ComposerState*& composer) {
        std::unique_ptr<QQuickWindow> window(show(
            "import QtQuick\nimport Tandor\nWindow { width: 640; height: 560\n"
            "  ComposeEditor { objectName: 'editor'; anchors.fill: parent } }"));
        if (!window || !QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs)) return nullptr;
        composer = composerIn(window.get());
        if (!composer) return nullptr;
        composer->setHost(host_);
        composer->setDraftID(QStringLiteral("D1"));
        composer->load();
        return window;
    }
    // The editor on `draft`, its body holding the keys and `typed` typed into it; nothing
    // when the window, its composer or the focus did not come.
    std::unique_ptr<QQuickWindow> typedInto(ComposerState*& composer, const ComposeDraft& draft, const QString& typed) {
        host_->drafts["D1"] = draft;
        std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        if (!window || !composer) return nullptr;
        auto* body = window->findChild<QQuickItem*>(QStringLiteral("composerBody"));
        if (!body || !QTest::qWaitFor([&] { return body->hasActiveFocus(); }, nimbra::testing::qtHangGuardMs))
            return nullptr;
        typeText(window.get(), typed);
        return window;
    }

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }
    void init() {
        engine_ = std::make_unique<QQmlEngine>();
        engine_->addImportPath(QStringLiteral("qrc:/"));
        host_ = std::make_shared<FakeHost>();
        host_->preferences = std::make_unique<Prefs>(
            std::make_unique<QSettings>(dir_.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
        Account a;
        a.id = "A1";
        a.email = "ann@example.com";
        a.displayName = "Ann Lee";
        host_->accountList = {a};
    }
    void cleanup() { engine_.reset(); }

    void inlineReplyShowsItsRowsAndSends() {
        host_->drafts["D1"] = replyDraft();
        std::unique_ptr<QQuickWindow> window(show(
            "import QtQuick\nimport Tandor\n"
            "Window { width: 640; height: 560; color: Theme.panelColor\n"
            "  ComposeEditor { objectName: 'editor'; anchors.fill: parent; inline: true } }"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        ComposerState* composer = composerIn(window.get());
        QVERIFY(composer);
        composer->setHost(host_);
        window->findChild<QQuickItem*>(QStringLiteral("editor"))->setProperty("draftID", QStringLiteral("D1"));
        QVERIFY(composer->loaded());  // loaded as soon as the draft is there
        QCOMPARE(composer->title(), QStringLiteral("Reply"));
        QVERIFY(composer->canSend());

        auto* body = window->findChild<QQuickItem*>(QStringLiteral("composerBody"));
        QVERIFY(body);
        QCOMPARE(body->property("length").toInt(), 5);  // "\n\nAnn" in a text area
        QTRY_VERIFY(body->hasActiveFocus());  // a reply starts in the body
        QCOMPARE(body->property("cursorPosition").toInt(), 0);

        typeText(window.get(), QStringLiteral("Hi "));
        QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier);
        QVERIFY(composer->editor()->isBold());
        typeText(window.get(), QStringLiteral("Bo"));
        QVERIFY(host_->drafts["D1"].edited);
        const StyledText text = merged(composer->editor()->attributedText());
        QVERIFY2(text.size() >= 2, encode(text).c_str());
        QCOMPARE(text[0].text, std::string("Hi "));
        QCOMPARE(text[1].text, std::string("Bo\n\n"));  // the paragraph break rides on the run before it
        QVERIFY(text[1].bold);

        const QString picture = qEnvironmentVariable("TANDOR_SCREENSHOT_COMPOSER");
        if (!picture.isEmpty()) QVERIFY(window->grabWindow().save(picture));

        QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(host_->sent.size(), 1u);
        QCOMPARE(host_->sent[0].body, "Hi Bo\n\nAnn");
        QVERIFY(host_->sent[0].html->find("<strong>Bo</strong>") != std::string::npos);
    }

    // What is typed reaches the draft a moment later while the editor stays open, so the
    // app model can keep it.
    void typedTextReachesTheDraftWhileWriting() {
        host_->drafts["D1"] = replyDraft();
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        QVERIFY(window && composer);
        QTRY_VERIFY(window->findChild<QQuickItem*>(QStringLiteral("composerBody"))->hasActiveFocus());
        typeText(window.get(), QStringLiteral("Friday works"));
        QTRY_COMPARE(host_->drafts["D1"].body, std::string("Friday works\n\nAnn"));
        QVERIFY(host_->drafts["D1"].rich.has_value());
        QVERIFY(composer->loaded());
    }

    // A key typed into a long body costs what the key changes: nothing reads the whole
    // body for it (its plain text, its runs or a copy). The draft takes the body at its
    // pace, with one copy of the characters, and gets every key.
    void typingInALongBodyReadsItWholeOnlyForTheDraft() {
        auto time = std::make_shared<ManualTime>(1'700'000'000);
        host_->time = time;
        ComposeDraft d = replyDraft();
        std::string lines;
        while (lines.size() < 300'000) lines += "The quarterly figures are attached, with Tuesday's notes.\n";
        d.body = lines + d.body;
        host_->drafts["D1"] = d;
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        QVERIFY(window && composer);
        QTRY_VERIFY(window->findChild<QQuickItem*>(QStringLiteral("composerBody"))->hasActiveFocus());

        const std::uint64_t before = composer->editor()->wholeReads();
        typeText(window.get(), QStringLiteral("abcdefghijklmnopqrst"));
        QCOMPARE(composer->editor()->wholeReads(), before);
        QCOMPARE(host_->drafts["D1"].body, d.body);  // not yet: the pause has not passed

        time->advance(1.0);
        QCOMPARE(composer->editor()->wholeReads(), before + 1);
        QTRY_VERIFY(host_->drafts["D1"].body.starts_with("abcdefghijklmnopqrstThe quarterly figures"));
        QCOMPARE(host_->drafts["D1"].body.size(), d.body.size() + 20);
        QVERIFY(host_->drafts["D1"].rich.has_value());
    }

    // A rewrite whose answer breaks off after its first piece leaves that piece in the
    // body; the failure line offers to restore the text from before the rewrite, and Ctrl+Z
    // in the body brings it back byte for byte, after which the offer is gone.
    void ctrlZAfterABrokenOffRewriteRestoresTheBody() {
        host_->ai = firstPieceOnly();
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = typedInto(composer, replyDraft(), QStringLiteral("Friday works "));
        QVERIFY(window);
        auto* body = window->findChild<QQuickItem*>(QStringLiteral("composerBody"));
        composer->editor()->toggleBold();
        typeText(window.get(), QStringLiteral("for me"));
        const std::string before = encode(composer->editor()->attributedText());
        const QString beforeHTML = composer->editor()->html();
        QVERIFY(before.find("\"bold\":true") != std::string::npos);

        composer->write(QStringLiteral("Make it friendlier"), true);
        QTRY_VERIFY(!composer->drafting());
        QCOMPARE(composer->aiError(), QString::fromUtf8(cutOff));
        QCOMPARE(composer->editor()->plainText(), QStringLiteral("Thanks, Friday is"));

        QQuickItem* restore = nullptr;
        QTRY_VERIFY((restore = visibleText(window.get(), QStringLiteral("Restore Previous Text"))));

        body->forceActiveFocus();
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(encode(composer->editor()->attributedText()), before);
        QCOMPARE(composer->editor()->html(), beforeHTML);
        QTRY_VERIFY(!restore->isVisible());  // the text before is back: nothing left to offer
        QVERIFY(visibleText(window.get(), QString::fromUtf8(cutOff)));
    }

    // A rewrite started from its chip that breaks off, that the writer stops with the
    // Stop button, or that comes back whole, leaves the keys with the body: the chip and
    // the button are gone once it ends, and Ctrl+Z without a click first brings back the
    // text from before it.
    void ctrlZRightAfterARewriteFromItsChipRestoresTheBody_data() {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("the answer breaks off") << Ending::breaksOff;
        QTest::newRow("the writer presses Stop") << Ending::waitsForStop;
        QTest::newRow("the answer comes whole") << Ending::completes;
    }
    void ctrlZRightAfterARewriteFromItsChipRestoresTheBody() {
        QFETCH(Ending, ending);
        const bool stopped = ending == Ending::waitsForStop;
        host_->ai = firstPieceOnly(ending);
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = typedInto(composer, replyDraft(), QStringLiteral("Friday works for me"));
        QVERIFY(window);
        auto* body = window->findChild<QQuickItem*>(QStringLiteral("composerBody"));
        const std::string before = encode(composer->editor()->attributedText());
        const auto clickOn = [&](QQuickItem* item) {
            QVERIFY(item);
            QTest::mouseClick(window.get(), Qt::LeftButton, {},
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };

        QQuickItem* chip = nullptr;
        QTRY_VERIFY((chip = visibleWithText(window.get(), "QQuickAbstractButton", QStringLiteral("Friendlier"))));
        clickOn(chip);
        QTRY_VERIFY(composer->editor()->plainText().startsWith(QStringLiteral("Thanks, Friday is")));
        if (stopped) {
            QQuickItem* stop = nullptr;
            QTRY_VERIFY((stop = visibleText(window.get(), QStringLiteral("Stop"))));
            clickOn(stop);
        }
        QTRY_VERIFY(!composer->drafting());
        QVERIFY(composer->canRestoreBody());

        QQuickItem* restore = nullptr;
        QTRY_VERIFY((restore = visibleText(window.get(), QStringLiteral("Restore Previous Text"))));
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(encode(composer->editor()->attributedText()), before);
        QVERIFY(body->hasActiveFocus());
        QTRY_VERIFY(!restore->isVisible());  // nothing left to restore

        // Redo brings the answer and the offer back; once the writer edits on, the offer
        // is gone (it would throw the edit away), and Undo still steps back to the text.
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(composer->editor()->plainText().startsWith(QStringLiteral("Thanks, Friday is")));
        QTRY_VERIFY(restore->isVisible());
        typeText(window.get(), QStringLiteral("x"));
        QTRY_VERIFY(!restore->isVisible());
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(encode(composer->editor()->attributedText()), before);
    }

    // The composer's rarely used popovers, the custom send time's and the list of languages
    // to translate into, are made the first time they are asked for, so every composer
    // shows sooner; once made, each opens and acts as before.
    void rarelyUsedPopoversAreMadeWhenFirstAskedFor() {
        host_->ai = firstPieceOnly(Ending::completes);
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = typedInto(composer, replyDraft(), QStringLiteral("Friday works for me"));
        QVERIFY(window);
        QVERIFY(!window->findChild<QObject*>(QStringLiteral("timePopup")));
        QVERIFY(!menuItem(window.get(), QStringLiteral("German")));

        composer->pickTime();
        auto* popup = window->findChild<QObject*>(QStringLiteral("timePopup"));
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!composer->pickingTime());
        QTRY_VERIFY(!popup->property("visible").toBool());
        composer->pickTime();  // the same popover again
        QCOMPARE(window->findChild<QObject*>(QStringLiteral("timePopup")), popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!composer->pickingTime());

        const auto clickOn = [&](QQuickItem* item) {
            QVERIFY(item);
            QTest::mouseClick(window.get(), Qt::LeftButton, {},
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };
        QQuickItem* translate = nullptr;
        QTRY_VERIFY((translate = window->findChild<QQuickItem*>(QStringLiteral("translateButton"))) &&
                    translate->isVisible());
        clickOn(translate);
        QQuickItem* german = nullptr;
        QTRY_VERIFY((german = menuItem(window.get(), QStringLiteral("German"))));
        clickOn(german);
        QTRY_VERIFY(composer->editor()->plainText().startsWith(QStringLiteral("Thanks, Friday is")));
        QTRY_VERIFY(!composer->drafting());
    }

    // After a rewrite that came back whole, what the writer types next is a step of its
    // own: Ctrl+Z takes back the typing and keeps the answer, and only the next one takes
    // back the rewrite. "Restore Previous Text" leaves the keys with the body, so a Ctrl+Z
    // right after it brings the answer back.
    void typingAfterARewriteIsAStepOfItsOwn() {
        ComposeDraft d = replyDraft();
        d.body = "";
        host_->ai = firstPieceOnly(Ending::completes);
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = typedInto(composer, d, QStringLiteral("Friday works for me"));
        QVERIFY(window);
        auto* body = window->findChild<QQuickItem*>(QStringLiteral("composerBody"));
        const QString before = composer->editor()->plainText();

        composer->write(QStringLiteral("Make it friendlier"), true);
        QTRY_VERIFY(!composer->drafting());
        const QString answer = composer->editor()->plainText();
        QCOMPARE(answer, QStringLiteral("Thanks, Friday is"));
        QVERIFY(body->hasActiveFocus());
        typeText(window.get(), QStringLiteral(" fine"));
        QCOMPARE(composer->editor()->plainText(), QStringLiteral("Thanks, Friday is fine"));

        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(composer->editor()->plainText(), answer);
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(composer->editor()->plainText(), before);

        // Another rewrite, taken back with its offer: Ctrl+Z takes the restore back.
        composer->write(QStringLiteral("Make it friendlier"), true);
        QTRY_VERIFY(!composer->drafting());
        QCOMPARE(composer->editor()->plainText(), answer);
        QQuickItem* restore = nullptr;
        QTRY_VERIFY((restore = visibleText(window.get(), QStringLiteral("Restore Previous Text"))));
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          restore->mapToScene(QPointF(restore->width() / 2, restore->height() / 2)).toPoint());
        QTRY_COMPARE(composer->editor()->plainText(), before);
        QTRY_VERIFY(body->hasActiveFocus());
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(composer->editor()->plainText(), answer);
    }

    void pastingRichTextInsertsItsCharactersOnly() {
        host_->drafts["D1"] = replyDraft();
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        QVERIFY(window && composer);
        auto* body = window->findChild<QQuickItem*>(QStringLiteral("composerBody"));
        QTRY_VERIFY(body->hasActiveFocus());
        auto* mime = new QMimeData;
        mime->setHtml(QStringLiteral("<b style='color:red'>Big</b><img src='http://tracker.example/p.gif'>"));
        mime->setText(QStringLiteral("Big"));
        QGuiApplication::clipboard()->setMimeData(mime);
        QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(composer->editor()->plainText(), QStringLiteral("Big\n\nAnn"));
        for (const auto& run : composer->editor()->attributedText()) QVERIFY(!run.bold);
    }

    // A link inserted at the cursor ends where its text ends: what is typed next is plain.
    void typingAfterAnInsertedLinkIsPlainText() {
        ComposeDraft d = replyDraft();
        d.body = "";
        d.quoted.reset();
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = typedInto(composer, d, QStringLiteral("Write to "));
        QVERIFY(window);
        composer->editor()->addLink(QStringLiteral("someone@example.com"));  // the link dialog's answer
        typeText(window.get(), QStringLiteral(" and me"));
        const StyledText text = merged(composer->editor()->attributedText());
        QVERIFY2(text.size() == 3, encode(text).c_str());
        QCOMPARE(text[1].text, std::string("someone@example.com"));
        QCOMPARE(text[1].link, std::optional<std::string>("mailto:someone@example.com"));
        QCOMPARE(text[2].text, std::string(" and me"));
        QCOMPARE(text[2].link, std::nullopt);
        QVERIFY(composer->editor()->html().contains(QStringLiteral("someone@example.com</a> and me")));
    }

    // Misspelt words get a red wavy line, never the straight line of Underline, without
    // counting as an edit; a right click offers the dictionary's suggestions, and choosing
    // one replaces the word.
    void misspeltWordsAreMarkedWithSuggestions() {
        ComposeDraft d = replyDraft();
        d.body = "Please recieve it";
        d.quoted.reset();
        host_->drafts["D1"] = d;
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        QVERIFY(window && composer);
        auto* body = window->findChild<QQuickItem*>(QStringLiteral("composerBody"));
        QVERIFY(body);
        // "Please" underlined by the writer.
        QMetaObject::invokeMethod(body, "select", Q_ARG(int, 0), Q_ARG(int, 6));
        composer->editor()->toggleUnderline();
        QMetaObject::invokeMethod(body, "deselect");
        QTest::qWait(700);
        const bool editedByUnderline = host_->drafts["D1"].edited;

        const auto wordRect = [&](int from, int to) {
            QRectF start, end;
            QMetaObject::invokeMethod(body, "positionToRectangle", Q_RETURN_ARG(QRectF, start), Q_ARG(int, from));
            QMetaObject::invokeMethod(body, "positionToRectangle", Q_RETURN_ARG(QRectF, end), Q_ARG(int, to));
            return body->mapRectToScene(QRectF(start.topLeft(), QPointF(end.left(), start.bottom())));
        };
        // Red and straight-line pixels in the strip under a word (and its descenders).
        struct Strip { int red = 0, dark = 0; };
        const auto underWord = [&](const QImage& image, int from, int to) {
            const QRectF word = wordRect(from, to);
            const qreal ratio = image.devicePixelRatio();
            Strip strip;
            for (int y = int((word.bottom() - word.height() / 3) * ratio); y <= int((word.bottom() + 2) * ratio); ++y)
                for (int x = int((word.left() + 1) * ratio); x < int((word.right() - 1) * ratio); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.red() > 180 && c.green() < 130 && c.blue() < 130) ++strip.red;
                    if (c.lightness() < 90) ++strip.dark;
                }
            return strip;
        };
        // Grabbing takes a while: the limit is on the clock, not on a count of tries.
        const auto grabUntil = [&](const std::function<bool(const QImage&)>& done) {
            const QDeadlineTimer hangGuard(nimbra::testing::hangGuard);
            QImage image = window->grabWindow();
            while (!done(image) && !hangGuard.hasExpired()) {
                QTest::qWait(100);
                image = window->grabWindow();
            }
            return image;
        };
        QImage shot = grabUntil([&](const QImage& image) { return underWord(image, 7, 14).red > 8; });
        QVERIFY(underWord(shot, 7, 14).red > 8);  // "recieve"
        QCOMPARE(underWord(shot, 0, 6).red, 0);  // "Please": the writer's underline, not a mark
        QCOMPARE(underWord(shot, 15, 17).red, 0);  // "it"
        // The writer's underline is a straight line in the text's colour across the word;
        // the misspelt word's strip has no such line of its own.
        const QRectF please = wordRect(0, 6);
        const qreal ratio = shot.devicePixelRatio();
        const auto straightRow = [&](const QRectF& word) {
            for (int y = int((word.bottom() - word.height() / 3) * ratio); y <= int((word.bottom() + 2) * ratio); ++y) {
                int dark = 0, across = 0;
                for (int x = int((word.left() + 1) * ratio); x < int((word.right() - 1) * ratio); ++x, ++across)
                    if (shot.pixelColor(x, y).lightness() < 90) ++dark;
                if (across > 0 && dark == across) return true;
            }
            return false;
        };
        QVERIFY(straightRow(please));
        QVERIFY(!straightRow(wordRect(7, 14)));
        QCOMPARE(host_->drafts["D1"].edited, editedByUnderline);  // marking words changes nothing of the draft

        QRectF at;
        QMetaObject::invokeMethod(body, "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, 9));
        QTest::mouseClick(window.get(), Qt::RightButton, {}, body->mapToScene(at.center()).toPoint());
        auto* menu = window->findChild<QObject*>(QStringLiteral("spellingMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem* first = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        QVERIFY(first && first->isEnabled());
        const QString choice = first->property("text").toString();
        QCOMPARE(choice, QStringLiteral("receive"));
        // A click right after the right click would be taken for a double click.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint());
        QTRY_COMPARE(composer->editor()->plainText(), QStringLiteral("Please receive it"));
        shot = grabUntil([&](const QImage& image) { return underWord(image, 7, 14).red == 0; });
        QCOMPARE(underWord(shot, 7, 14).red, 0);
    }

    // Straight quotes typed in the body become curly ones and two hyphens a dash.
    void quotesAndDashesAreTypeset() {
        ComposeDraft d = replyDraft();
        d.body = "";
        d.quoted.reset();
        host_->drafts["D1"] = d;
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        QVERIFY(window && composer);
        QTRY_VERIFY(window->findChild<QQuickItem*>(QStringLiteral("composerBody"))->hasActiveFocus());
        typeText(window.get(), QStringLiteral("\"Hi\" -- it's 'fine'"));
        QCOMPARE(composer->editor()->plainText(),
                 QStringLiteral("\u201cHi\u201d \u2014 it\u2019s \u2018fine\u2019"));
    }

    void aNewMessageStartsInToWithTheAIBarReady() {
        ComposeDraft d;
        d.id = "N1";
        d.accountID = "A1";
        host_->drafts["N1"] = d;
        host_->ai = AIWriter{};
        std::unique_ptr<QQuickWindow> window(show(
            "import QtQuick\nimport Tandor\n"
            "Window { width: 640; height: 560; color: Theme.panelColor\n"
            "  ComposeEditor { objectName: 'editor'; anchors.fill: parent } }"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        ComposerState* composer = composerIn(window.get());
        composer->setHost(host_);
        composer->setDraftID(QStringLiteral("N1"));
        composer->load();
        // One account, in a window of its own: the From row names it all the same.
        auto* from = window->findChild<QQuickItem*>(QStringLiteral("fromMenu"));
        QVERIFY(from);
        QTRY_VERIFY(from->isVisible());
        QVERIFY(nimbra::app::testing::visibleText(window.get(), QStringLiteral("Ann Lee <ann@example.com>")));
        QVERIFY(!composer->canSend());
        auto* to = window->findChild<QQuickItem*>(QStringLiteral("toField"));
        QVERIFY(to);
        QTRY_VERIFY(to->hasActiveFocus());
        typeText(window.get(), QStringLiteral("bo@example.com"));
        QCOMPARE(host_->drafts["N1"].to, "bo@example.com");
        QVERIFY(composer->canSend());
        auto* instruction = window->findChild<QQuickItem*>(QStringLiteral("instructionField"));
        QVERIFY(instruction && instruction->isVisible());
        const QString picture = qEnvironmentVariable("TANDOR_SCREENSHOT_COMPOSER_NEW");
        if (!picture.isEmpty()) QVERIFY(window->grabWindow().save(picture));
    }

    // The templates menu offers "Delete Template" only while there is a template to delete.
    void templatesMenuListsDeleteOnlyWithTemplates() {
        host_->drafts["D1"] = replyDraft();
        Prefs& prefs = *host_->preferences;
        prefs.setTemplates({});
        std::unique_ptr<QQuickWindow> window(show(
            "import QtQuick\nimport Tandor\nWindow { width: 700; height: 640\n"
            "  ComposeEditor { objectName: 'editor'; anchors.fill: parent } }"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        composerIn(window.get())->setHost(host_);
        window->findChild<QQuickItem*>(QStringLiteral("editor"))->setProperty("draftID", QStringLiteral("D1"));
        auto* menu = window->findChild<QObject*>(QStringLiteral("templatesMenu"));
        QVERIFY(menu);
        QStringList shown;
        shownItems(menu, shown);
        QVERIFY2(shown.contains(QStringLiteral("No templates yet")), qPrintable(shown.join('|')));
        QVERIFY2(!shown.contains(QStringLiteral("Delete Template")), qPrintable(shown.join('|')));

        prefs.setTemplates({MailTemplate::make("Thanks", "Thanks, {name}!")});
        shownItems(menu, shown);
        QVERIFY2(shown.contains(QStringLiteral("Thanks")), qPrintable(shown.join('|')));
        QVERIFY2(shown.contains(QStringLiteral("Delete Template")), qPrintable(shown.join('|')));
        QVERIFY(!shown.contains(QStringLiteral("No templates yet")));

        prefs.setTemplates({});
        shownItems(menu, shown);
        QVERIFY2(!shown.contains(QStringLiteral("Delete Template")), qPrintable(shown.join('|')));
    }

    // A template saved from a composer whose menu was opened while there were none is listed
    // above the divider, with "Delete Template" below it; inserting it fills the body.
    void aTemplateSavedHereIsListedAboveTheDivider() {
        ComposeDraft d = replyDraft();
        d.body = "";
        d.quoted.reset();
        host_->drafts["D1"] = d;
        host_->preferences->setTemplates({});
        std::unique_ptr<QQuickWindow> window(show(
            "import QtQuick\nimport Tandor\nWindow { width: 700; height: 640\n"
            "  ComposeEditor { objectName: 'editor'; anchors.fill: parent } }"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        ComposerState* composer = composerIn(window.get());
        composer->setHost(host_);
        composer->setDraftID(QStringLiteral("D1"));
        composer->load();
        auto* menu = window->findChild<QObject*>(QStringLiteral("templatesMenu"));
        QStringList shown;
        shownItems(menu, shown);
        QTRY_VERIFY(window->findChild<QQuickItem*>(QStringLiteral("composerBody"))->hasActiveFocus());
        typeText(window.get(), QStringLiteral("Thanks for the notes"));
        composer->beginSavingTemplate();
        auto* naming = window->findChild<QObject*>(QStringLiteral("templateDialog"));
        QVERIFY(naming);
        QTRY_VERIFY(naming->property("opened").toBool());
        for (int i = 0; i < 40; ++i) QTest::keyClick(window.get(), Qt::Key_Backspace);
        typeText(window.get(), QStringLiteral("Notes"));
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTRY_COMPARE(host_->preferences->templates().size(), std::size_t(1));

        QMetaObject::invokeMethod(menu, "open");
        QTRY_VERIFY(menu->property("opened").toBool());
        QStringList order;
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            if (!item || !item->isVisible()) continue;
            const bool divider = item->inherits("QQuickMenuSeparator");
            order << (divider ? QStringLiteral("---") : item->property("text").toString());
        }
        QCOMPARE(order, (QStringList{"Notes", "---", "Save This Message as a Template\u2026", "Delete Template"}));
        QMetaObject::invokeMethod(menu, "close");
    }

    // Return in the custom-time popover presses its default button, "Schedule".
    void returnInTheTimePopoverSchedules() {
        ComposeDraft d = replyDraft();
        d.body = "See you then.";
        host_->drafts["D1"] = d;
        std::unique_ptr<QQuickWindow> window(show(
            "import QtQuick\nimport Tandor\nWindow { width: 700; height: 640\n"
            "  ComposeEditor { objectName: 'editor'; anchors.fill: parent } }"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        composerIn(window.get())->setHost(host_);
        window->findChild<QQuickItem*>(QStringLiteral("editor"))->setProperty("draftID", QStringLiteral("D1"));
        ComposerState* composer = composerIn(window.get());
        QVERIFY(composer->loaded());
        const Date before = Date::now();
        composer->pickTime();
        auto* popup = window->findChild<QObject*>(QStringLiteral("timePopup"));
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTRY_VERIFY(!composer->pickingTime());
        QCOMPARE(host_->scheduled.size(), 1u);
        QVERIFY(host_->scheduled[0].second > before);
    }

    // The custom-time popover opens inside the window, above the footer, and reaches any
    // day ahead: three months on, a day picked with the mouse is the one scheduled.
    void timePopoverStaysInTheWindowAndReachesAnyDay() {
        ComposeDraft d = replyDraft();
        d.body = "See you then.";
        host_->drafts["D1"] = d;
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        QVERIFY(window && composer);
        composer->pickTime();
        auto* popup = window->findChild<QObject*>(QStringLiteral("timePopup"));
        QTRY_VERIFY(popup->property("opened").toBool());
        auto* content = popup->property("contentItem").value<QQuickItem*>();
        QVERIFY(content);
        QQuickItem* frame = content->parentItem();
        const QRectF shown = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
        QVERIFY2(QRectF(0, 0, window->width(), window->height()).contains(shown),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));

        const auto visibleNamed = [&](const QString& name) -> QQuickItem* {
            std::vector<QQuickItem*> all;
            nimbra::app::testing::collect(content, all);
            for (QQuickItem* item : all)
                if (item->objectName() == name && item->isVisible()) return item;
            return nullptr;
        };
        const auto clickOn = [&](const QString& name) {
            QQuickItem* item = visibleNamed(name);
            if (item)
                QTest::mouseClick(window.get(), Qt::LeftButton, {},
                                  item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
            return item != nullptr;
        };
        for (int i = 0; i < 3; ++i) QVERIFY(clickOn(QStringLiteral("nextMonth")));
        QVERIFY(clickOn(QStringLiteral("day-15")));
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTRY_VERIFY(!composer->pickingTime());
        QCOMPARE(host_->scheduled.size(), 1u);
        const QDate today = QDate::currentDate();
        const QDate picked = QDateTime::fromSecsSinceEpoch(qint64(host_->scheduled[0].second.secondsSince1970)).date();
        QCOMPARE(picked, QDate(today.year(), today.month(), 15).addMonths(3));
    }

    // A forward's attachments wrap onto more lines inside the composer, a name too long
    // for a line is shortened, and every chip's remove button can be pressed.
    void attachmentChipsWrapInsideTheComposer() {
        ComposeDraft d = replyDraft();
        d.attachments.clear();
        for (const char* name : {"Quarterly report 2024 final.pdf", "Budget spreadsheet with notes.xlsx",
                                 "Site photos from the visit.zip", "Signed contract scan.pdf", "agenda.docx"})
            d.attachments.emplace_back(name, "application/octet-stream", std::string(250000, 'x'));
        d.attachments.emplace_back(std::string(300, 'n') + ".txt", "text/plain", "x");
        host_->drafts["D1"] = d;
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        QVERIFY(window && composer);
        auto chips = [&] {
            std::vector<QQuickItem*> all, found;
            nimbra::app::testing::collect(window->contentItem(), all);
            for (QQuickItem* item : all)
                if (item->objectName() == QStringLiteral("attachmentChip") && item->isVisible()) found.push_back(item);
            return found;
        };
        QTRY_COMPARE(chips().size(), std::size_t(6));
        auto* editor = window->findChild<QQuickItem*>(QStringLiteral("editor"));
        const QRectF shown = editor->mapRectToScene(QRectF(0, 0, editor->width(), editor->height()));
        // Once laid out, every chip lies inside the composer, on more than one line.
        QString outside;
        const auto laidOut = [&] {
            std::set<qreal> lines;
            outside.clear();
            for (QQuickItem* chip : chips()) {
                const QRectF at = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
                if (!shown.contains(at))
                    outside = QStringLiteral("a chip at %1..%2, the composer ends at %3").arg(at.left()).arg(at.right()).arg(shown.right());
                lines.insert(at.top());
            }
            return outside.isEmpty() && lines.size() > 1;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(laidOut(), qPrintable(outside), nimbra::testing::qtHangGuardMs);

        std::vector<QQuickItem*> all;
        nimbra::app::testing::collect(chips().back(), all);
        QQuickItem* remove = nullptr;
        for (QQuickItem* item : all)
            if (item->objectName() == QStringLiteral("removeAttachment")) remove = item;
        QVERIFY(remove);
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2)).toPoint());
        QTRY_COMPARE(host_->drafts["D1"].attachments.size(), std::size_t(5));
        QTRY_COMPARE(chips().size(), std::size_t(5));
    }

    // Where the desktop offers no file chooser, the one the composer shows chooses several
    // files as this desktop's choosers do: Ctrl+click adds or removes a file, Shift+click
    // takes a run, Shift+Down extends it; Attach attaches the chosen files in list order.
    // The composer gives its first field the focus a moment after it loads; a popup the user
    // opened in that moment keeps it, so Return, Ctrl+A or the arrows act in the popup.
    void aPopupOpenedAsTheComposerLoadsKeepsTheKeys_data() {
        QTest::addColumn<bool>("withRecipient");  // the body would take the focus, or the To field
        QTest::addColumn<QString>("popup");
        for (const char* popup : {"attachChooser", "timePopup"}) {
            QTest::addRow("reply, %s", popup) << true << QString::fromLatin1(popup);
            QTest::addRow("new message, %s", popup) << false << QString::fromLatin1(popup);
        }
    }
    void aPopupOpenedAsTheComposerLoadsKeepsTheKeys() {
        QFETCH(bool, withRecipient);
        QFETCH(QString, popup);
        host_->drafts["D1"] = withRecipient ? replyDraft() : ComposeDraft{};
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        QVERIFY(window && composer);
        if (popup == QLatin1String("timePopup")) composer->pickTime();
        else composer->setProperty("importing", true);
        auto* shown = window->findChild<QObject*>(popup);
        QVERIFY(shown);
        QTRY_VERIFY(shown->property("opened").toBool() && shown->property("activeFocus").toBool());
        QTest::qWait(1000);  // the first-focus step is due 120 ms after the load
        QVERIFY2(shown->property("activeFocus").toBool(),
                 window->activeFocusItem() ? window->activeFocusItem()->metaObject()->className() : "none");
    }

    void severalFilesAreChosenToAttach_data() {
        QTest::addColumn<QStringList>("steps");  // "click NAME", "ctrl NAME", "shift NAME" or a key
        QTest::addColumn<QStringList>("attached");
        QTest::newRow("ctrl adds") << QStringList{"click alpha.txt", "ctrl gamma.png"} << QStringList{"alpha.txt", "gamma.png"};
        QTest::newRow("ctrl removes") << QStringList{"click alpha.txt", "ctrl gamma.png", "ctrl alpha.txt"}
                                      << QStringList{"gamma.png"};
        QTest::newRow("shift takes a run") << QStringList{"click beta.pdf", "shift gamma.png"}
                                           << QStringList{"beta.pdf", "delta.csv", "gamma.png"};
        QTest::newRow("ctrl after a run") << QStringList{"click alpha.txt", "shift delta.csv", "ctrl beta.pdf"}
                                          << QStringList{"alpha.txt", "delta.csv"};
        QTest::newRow("shift down extends") << QStringList{"click beta.pdf", "Shift+Down", "Shift+Down"}
                                            << QStringList{"beta.pdf", "delta.csv", "gamma.png"};
        QTest::newRow("ctrl a takes every file, not the folder")
            << QStringList{"click alpha.txt", "Ctrl+A"} << QStringList{"alpha.txt", "beta.pdf", "delta.csv", "gamma.png"};
    }
    void severalFilesAreChosenToAttach() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, attached);
        QTemporaryDir home;
        for (const char* name : {"alpha.txt", "beta.pdf", "delta.csv", "gamma.png"}) {
            QFile file(home.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name);
        }
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Folder")));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });

        host_->drafts["D1"].attachments.clear();
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        QVERIFY(window && composer);
        composer->setProperty("importing", true);
        QTRY_VERIFY(visibleNamed(window.get(), QStringLiteral("attachChooserContent")));
        const auto row = [&](const QString& name) -> QQuickItem* {
            std::vector<QQuickItem*> all;
            nimbra::app::testing::collect(window->contentItem(), all);
            for (QQuickItem* item : all)
                if (item->objectName() == QStringLiteral("attachChooserRow") && item->isVisible() &&
                    item->property("fileName").toString() == name)
                    return item;
            return nullptr;
        };
        QTRY_VERIFY(row(QStringLiteral("gamma.png")));
        for (const QString& step : steps) {
            const QString name = step.section(QLatin1Char(' '), 1);
            const QString kind = step.section(QLatin1Char(' '), 0, 0);
            if (name.isEmpty()) {
                const QKeySequence key(kind);
                QTest::keyClick(window.get(), Qt::Key(key[0].key()), key[0].keyboardModifiers());
                continue;
            }
            QQuickItem* target = row(name);
            QVERIFY2(target, qPrintable(name));
            const Qt::KeyboardModifiers held = kind == QLatin1String("ctrl")    ? Qt::ControlModifier
                                               : kind == QLatin1String("shift") ? Qt::ShiftModifier
                                                                                 : Qt::NoModifier;
            QTest::mouseClick(window.get(), Qt::LeftButton, held,
                              target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        }
        QQuickItem* attach = visibleNamed(window.get(), QStringLiteral("attachChooserAttach"));
        QVERIFY(attach && attach->isEnabled());
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, attach->mapToScene(QPointF(attach->width() / 2, attach->height() / 2)).toPoint());
        QStringList names;
        QTRY_VERIFY(!visibleNamed(window.get(), QStringLiteral("attachChooserContent")));
        for (const auto& a : host_->drafts["D1"].attachments) names << QString::fromStdString(a.filename);
        QCOMPARE(names, attached);
        QVERIFY(!composer->property("importing").toBool());
    }

    // A name with direction controls reads in the chooser as its chip reads once attached:
    // "invoice" U+202E "fdp.exe" shows its real ending, not one of a PDF.
    void theChooserShowsNamesAsTheirChipsDo() {
        QTemporaryDir home;
        const QString name = QStringLiteral("invoice") + QChar(0x202E) + QStringLiteral("fdp.exe");
        {
            QFile file(home.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("MZ");
        }
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });

        host_->drafts["D1"].attachments.clear();
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        QVERIFY(window && composer);
        composer->setProperty("importing", true);
        const auto shownName = [&]() -> QQuickItem* {
            for (QQuickItem* item : items(window.get()))
                if (item->objectName() == QStringLiteral("attachChooserRow") && item->isVisible() &&
                    item->property("fileName").toString() == name) {
                    std::vector<QQuickItem*> below;
                    collect(item, below);
                    for (QQuickItem* label : below)
                        if (label->inherits("QQuickText")) return label;
                }
            return nullptr;
        };
        QTRY_VERIFY(shownName());
        QQuickItem* label = shownName();
        QCOMPARE(label->property("text").toString(), QStringLiteral("invoicefdp.exe"));

        QTest::mouseClick(window.get(), Qt::LeftButton, {}, label->mapToScene(QPointF(label->width() / 2, label->height() / 2)).toPoint());
        QQuickItem* attach = visibleNamed(window.get(), QStringLiteral("attachChooserAttach"));
        QTRY_VERIFY(attach && attach->isEnabled());
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, attach->mapToScene(QPointF(attach->width() / 2, attach->height() / 2)).toPoint());
        QTRY_COMPARE(host_->drafts["D1"].attachments.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(host_->drafts["D1"].attachments[0].filename), QStringLiteral("invoicefdp.exe"));
        QTRY_VERIFY(!visibleNamed(window.get(), QStringLiteral("attachChooserContent")));
        QTRY_VERIFY(visibleNamed(window.get(), QStringLiteral("attachmentChip")));
        QVERIFY(visibleText(window.get(), QStringLiteral("invoicefdp.exe")));
    }

    // Without AI the bar says why in full and offers the way to set it up, however narrow
    // the composer.
    void theBarWithoutAIReadsInFull_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 900;
        QTest::newRow("usual") << 640;
        QTest::newRow("narrow") << 420;
    }
    void theBarWithoutAIReadsInFull() {
        QFETCH(int, width);
        host_->drafts["D1"] = replyDraft();
        host_->unavailableReason =
            QStringLiteral("Tandor AI is not available in this build yet. You can use your own Anthropic key instead.");
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        QVERIFY(window && composer);
        window->resize(width, 560);
        QVERIFY(!composer->aiAvailable());
        auto* reason = window->findChild<QQuickItem*>(QStringLiteral("aiUnavailableReason"));
        auto* setUp = window->findChild<QQuickItem*>(QStringLiteral("aiSetUp"));
        QVERIFY(reason && setUp);
        QTRY_COMPARE(reason->width(), reason->parentItem()->width() - 25 - setUp->width() - 20);
        QTRY_VERIFY(reason->isVisible() && setUp->isVisible());
        QCOMPARE(reason->property("text").toString(), host_->unavailableReason);
        QVERIFY(!reason->property("truncated").toBool());
        // Every line lies inside the bar, and so does the button.
        QQuickItem* bar = reason->parentItem()->parentItem();
        const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        const auto inside = [&](QQuickItem* item, qreal height) {
            return barRect.contains(item->mapRectToScene(QRectF(0, (item->height() - height) / 2, item->width(), height)));
        };
        QTRY_VERIFY(inside(reason, reason->property("contentHeight").toReal()));
        QVERIFY(inside(setUp, setUp->height()));
        QVERIFY(reason->property("contentWidth").toReal() <= reason->width());
    }

    // The time's minutes read as a clock's, two digits, and the minute shown is the one
    // scheduled.
    void timePopoverShowsTwoDigitMinutes_data() {
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one digit") << 2 << "02";
        QTest::newRow("zero") << 0 << "00";
        QTest::newRow("two digits") << 45 << "45";
    }
    void timePopoverShowsTwoDigitMinutes() {
        QFETCH(int, minute);
        QFETCH(QString, shown);
        ComposeDraft d = replyDraft();
        d.body = "See you then.";
        host_->drafts["D1"] = d;
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        QVERIFY(window && composer);
        composer->pickTime();
        auto* popup = window->findChild<QObject*>(QStringLiteral("timePopup"));
        QTRY_VERIFY(popup->property("opened").toBool());
        auto* spin = window->findChild<QQuickItem*>(QStringLiteral("minute"));
        QVERIFY(spin);
        spin->setProperty("value", minute);
        auto* field = spin->property("contentItem").value<QQuickItem*>();
        QVERIFY(field);
        QTRY_COMPARE(field->property("text").toString(), shown);

        auto* schedule = window->findChild<QQuickItem*>(QStringLiteral("schedule"));
        QVERIFY(schedule);
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          schedule->mapToScene(QPointF(schedule->width() / 2, schedule->height() / 2)).toPoint());
        QTRY_VERIFY(!composer->pickingTime());
        QCOMPARE(host_->scheduled.size(), 1u);
        const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(host_->scheduled[0].second.secondsSince1970));
        QCOMPARE(at.time().minute(), minute);
    }

    // The forgotten-attachment alert offers "Attach a File…", "Send Anyway" and "Cancel",
    // in that order from the left, the first one the default; "Send Anyway" sends.
    void missingAttachmentAlertKeepsItsButtonOrder() {
        ComposeDraft d = replyDraft();
        d.body = "I have attached the menu.";
        d.attachments.clear();
        d.quoted.reset();
        host_->drafts["D1"] = d;
        ComposerState* composer = nullptr;
        const std::unique_ptr<QQuickWindow> window = editorWithDraft(composer);
        QVERIFY(window && composer);
        QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
        auto* alert = window->findChild<QObject*>(QStringLiteral("missingAttachmentDialog"));
        QVERIFY(alert);
        QTRY_VERIFY(alert->property("opened").toBool());
        QVERIFY(host_->sent.empty());
        std::vector<double> left;
        for (const char* name : {"attachInstead", "sendAnyway", "cancelSend"}) {
            auto* button = window->findChild<QQuickItem*>(QString::fromLatin1(name));
            QVERIFY2(button && button->isVisible(), name);
            left.push_back(button->mapToScene(QPointF(0, 0)).x());
        }
        QVERIFY(left[0] < left[1] && left[1] < left[2]);
        QVERIFY(window->findChild<QQuickItem*>(QStringLiteral("attachInstead"))->property("prominent").toBool());
        auto* sendAnyway = window->findChild<QQuickItem*>(QStringLiteral("sendAnyway"));
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          sendAnyway->mapToScene(QPointF(sendAnyway->width() / 2, sendAnyway->height() / 2)).toPoint());
        QTRY_COMPARE(host_->sent.size(), 1u);
    }

    void composeWindowClosesWithoutItsDraft() {
        std::unique_ptr<QQuickWindow> window(show(
            "import QtQuick\nimport Tandor\n"
            "ComposeWindow { draftID: 'nope'; content: Component { ComposeView { appModel: null } } }"));
        QVERIFY(window);
        QTRY_VERIFY(!window->isVisible());  // no draft with that id: it closes at once
    }
};

QTEST_MAIN(ComposerViewTest)
#include "composer_view_test.moc"
