// The composer body's controller over a bare document: styles by selection and by typing
// attributes, lists, links, the AI replacement protocol, pasted foreign text, and the
// conversion into runs, the stored form and the outgoing HTML.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextDocument>
#include <QtTest>

#include "composer/RichTextController.h"
#include "mime/RichText.h"
#include "support/DocumentView.h"

using namespace nimbra;
using namespace nimbra::app;
using nimbra::app::testing::DocumentView;

namespace {

// Builds one expected run. The flags are positional, in the order bold, italic, underline, strike,
// so run("x", false, true) is italic; a link can only be given after all four are spelled out.
RichRun run(std::string text, bool bold = false, bool italic = false, bool underline = false, bool strike = false,
            std::optional<std::string> link = std::nullopt) {
    RichRun r;
    r.text = std::move(text);
    r.bold = bold;
    r.italic = italic;
    r.underline = underline;
    r.strike = strike;
    r.link = std::move(link);
    return r;
}

RichRun boldRun(std::string text) { return run(std::move(text), true); }

}  // namespace

class RichTextControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RichTextController> controller_;
    // Borrowed: attach hands ownership of the view to the controller. A test that attaches a
    // second view has to point this at it first, and must not use the old pointer after detach.
    DocumentView* view_ = nullptr;
    int edits_ = 0;

    // Loads before a view exists, so the text reaches the document through the controller's
    // attach. The raw pointer is taken before the move, which leaves the local unique_ptr null.
    void attach(const StyledText& text) {
        controller_->load(text);
        auto view = std::make_unique<DocumentView>();
        view_ = view.get();
        controller_->attach(std::move(view));
    }
    // Moves the selection on the view itself, then has the controller refresh, so that isBold and
    // its like answer for the new selection. Equal start and end give a bare caret.
    void select(int start, int end) {
        view_->select(start, end);
        controller_->refreshState();
    }
    // Joins neighbouring runs of equal style, so comparisons do not depend on how the text was
    // split: "X" and "Y" typed separately in bold compare as one run "XY".
    StyledText body() const { return merged(controller_->attributedText()); }

private slots:
    // Qt Test calls this before each test function and each data row, so the edit counts checked
    // below start at zero, also for every row of linkAddresses.
    void init() {
        controller_ = std::make_unique<RichTextController>();
        edits_ = 0;
        controller_->onEdit = [this] { ++edits_; };
    }

    void boldWithNothingSelectedChangesOnlyWhatIsTypedNext() {
        attach(plain(QStringLiteral("hello")));
        select(5, 5);
        controller_->toggle(RichTextController::Trait::bold);
        QVERIFY(controller_->isBold());
        // With a bare caret the toggle only changes the typing attributes. The document stays as
        // it was, so no edit is reported.
        QCOMPARE(edits_, 0);
        QCOMPARE(body(), plain(QStringLiteral("hello")));

        // Two separate insertions, to show that the bold typing attribute outlasts the first one.
        view_->type(QStringLiteral("X"));
        view_->type(QStringLiteral("Y"));
        QCOMPARE(body(), (StyledText{run("hello"), boldRun("XY")}));
        QVERIFY(controller_->isBold());
        QCOMPARE(edits_, 2);

        // Bold again in bold text switches it off for what follows.
        controller_->toggle(RichTextController::Trait::bold);
        QVERIFY(!controller_->isBold());
        view_->type(QStringLiteral("z"));
        QCOMPARE(body(), (StyledText{run("hello"), boldRun("XY"), run("z")}));
    }

    void traitsOnASelectionGoAllOnThenAllOff() {
        attach({run("ab"), boldRun("cd"), run("ef")});
        // Covers b, c, d and e. The selection starts on the plain b, so the first toggle makes all
        // four bold; it then starts on a bold character, so the second clears all four, including
        // c and d, which were bold from the start.
        select(1, 5);
        QVERIFY(!controller_->isBold());  // the first selected character decides
        controller_->toggle(RichTextController::Trait::bold);
        QCOMPARE(body(), (StyledText{run("a"), boldRun("bcde"), run("f")}));
        QVERIFY(controller_->isBold());
        controller_->toggle(RichTextController::Trait::bold);
        QCOMPARE(body(), plain(QStringLiteral("abcdef")));

        select(0, 2);
        controller_->toggle(RichTextController::Trait::italic);
        QCOMPARE(body(), (StyledText{run("ab", false, true), run("cdef")}));
        select(0, 4);
        QVERIFY(controller_->isItalic());  // italic at the start, though not throughout
        // One edit for each of the three toggles on a selection; selecting and reading the state
        // add none.
        QCOMPARE(edits_, 3);
    }

    void attributesRemoveOnlyWhenTheWholeSelectionCarriesThem() {
        attach({run("ab", false, false, true), run("cd", false, false, true)});
        select(0, 4);
        controller_->toggle(RichTextController::Attribute::underline);
        QCOMPARE(body(), plain(QStringLiteral("abcd")));

        // Underline follows another rule than bold: the selection begins with underlined text, but
        // cd lacks it, so the toggle extends the underline to all four characters instead of
        // removing it.
        controller_->load({run("ab", false, false, true), run("cd")});
        select(0, 4);
        controller_->toggle(RichTextController::Attribute::underline);
        QCOMPARE(body(), (StyledText{run("abcd", false, false, true)}));

        // The selection still stands after the previous toggle. Strike is added beside the
        // underline and does not replace it.
        controller_->toggle(RichTextController::Attribute::strike);
        QCOMPARE(body(), (StyledText{run("abcd", false, false, true, true)}));
        QVERIFY(controller_->isStrike());
    }

    void clearingFormattingLeavesTheBaseStyle() {
        attach({boldRun("ab"), run("cd", false, true, false, false, "https://example.com")});
        // A caret at the end of the italic link takes on its italic. Clearing here resets only
        // what is typed next, so the stored runs and the edit count must not move.
        select(4, 4);
        QVERIFY(controller_->isItalic());
        controller_->clearFormatting();
        QVERIFY(!controller_->isItalic());
        QCOMPARE(body(), (StyledText{boldRun("ab"), run("cd", false, true, false, false, "https://example.com")}));
        QCOMPARE(edits_, 0);

        // With a real selection the same command rewrites the text: bold, italic and the link all
        // go, in a single edit.
        select(0, 4);
        controller_->clearFormatting();
        QCOMPARE(body(), plain(QStringLiteral("abcd")));
        QVERIFY(!controller_->isBold());
        QCOMPARE(edits_, 1);
    }

    void commandsNeedAView() {
        // Loaded but not attached: there is no selection to act on, so the four commands must
        // leave the held text alone and report no edit.
        controller_->load({boldRun("ab")});
        controller_->toggle(RichTextController::Trait::italic);
        controller_->toggleList(true);
        controller_->addLink(QStringLiteral("example.com"));
        controller_->clearFormatting();
        QCOMPARE(controller_->attributedText(), (StyledText{boldRun("ab")}));
        QCOMPARE(edits_, 0);
    }

    void insertingBeforeTheViewExistsGoesInFront() {
        controller_->loadPlain(QStringLiteral("\n\n-- \nAnn"));
        // No caret exists yet, so the text goes ahead of the signature. The braces are ordinary
        // characters here and stay as written.
        controller_->insert(QStringLiteral("Hi {name}"));
        QCOMPARE(controller_->plainText(), QStringLiteral("Hi {name}\n\n-- \nAnn"));
        auto view = std::make_unique<DocumentView>();
        view_ = view.get();
        view_->cursor.setPosition(0);
        controller_->attach(std::move(view));
        QCOMPARE(view_->doc.toPlainText(), QStringLiteral("Hi {name}\n\n-- \nAnn"));
        QCOMPARE(view_->selectionStart(), 0);
        // Filling the document on attach must not be undoable, or the first undo would empty the
        // message.
        QVERIFY(!view_->doc.isUndoAvailable());
        QVERIFY(!controller_->isEmpty());

        select(2, 2);
        controller_->insert(QStringLiteral(" there"));
        QCOMPARE(controller_->plainText(), QStringLiteral("Hi there {name}\n\n-- \nAnn"));
        // The caret stood at 2, after "Hi", and " there" is 6 characters long, so it ends at 8.
        // The count of 1 below belongs to this insertion alone: the one made without a view
        // reported none.
        QCOMPARE(view_->selectionStart(), 8);
        QCOMPARE(edits_, 1);
    }

    void editsSurviveTheViewGoingAway() {
        attach(plain(QStringLiteral("one")));
        select(3, 3);
        view_->type(QStringLiteral(" two"));
        // The controller has to take the typed text out of the document before letting the view
        // go, as the next view is filled from what it holds.
        controller_->detach();
        QVERIFY(!controller_->hasView());
        QCOMPARE(controller_->plainText(), QStringLiteral("one two"));
        auto view = std::make_unique<DocumentView>();
        view_ = view.get();
        controller_->attach(std::move(view));
        QCOMPARE(view_->doc.toPlainText(), QStringLiteral("one two"));
    }

    void replacingKeepsTheTailAndCanBeUndoneByNothing() {
        attach({run("draft"), boldRun("\n\nOn Monday, Ann wrote:\n> hi")});
        // Everything from offset 5, just past "draft", is the tail to keep.
        controller_->beginReplacing(5);
        controller_->replaceStart(QStringLiteral("Thanks"));
        // Each call passes the whole replacement so far, not an addition: the text before the tail
        // is swapped out, so "Thanks" does not appear twice.
        controller_->replaceStart(QStringLiteral("Thanks, Ann!"));
        // A paragraph break belongs to the run before it.
        QCOMPARE(body(), (StyledText{run("Thanks, Ann!\n\n"), boldRun("On Monday, Ann wrote:\n> hi")}));
        // The caret follows the new text: "Thanks, Ann!" is 12 characters long.
        QCOMPARE(view_->selectionStart(), 12);
        QCOMPARE(edits_, 2);
        controller_->endReplacing();
        QVERIFY(!view_->doc.isUndoAvailable());
        // Once replacing has ended, a late call is ignored: the text stays and the edit count
        // remains 2.
        controller_->replaceStart(QStringLiteral("late"));
        QCOMPARE(controller_->plainText(), QStringLiteral("Thanks, Ann!\n\nOn Monday, Ann wrote:\n> hi"));
        QCOMPARE(edits_, 2);
    }

    void replacingClampsTheKeptOffset() {
        attach(plain(QStringLiteral("abc")));
        // Past the end, 99 is clamped to the length 3, so no tail is kept and "x" replaces
        // everything.
        controller_->beginReplacing(99);
        controller_->replaceStart(QStringLiteral("x"));
        QCOMPARE(controller_->plainText(), QStringLiteral("x"));
        controller_->endReplacing();

        controller_->loadPlain(QStringLiteral("abc"));
        // Below zero, -4 is clamped to 0, so the whole text is the tail and the replacement goes
        // in front.
        controller_->beginReplacing(-4);
        controller_->replaceStart(QStringLiteral("new "));
        QCOMPARE(controller_->plainText(), QStringLiteral("new abc"));

        // Without a view the held text is replaced.
        controller_->detach();
        // The replacement begun above was not ended, and it carries on after detach: an empty
        // start removes "new " and leaves the tail "abc".
        controller_->replaceStart(QString());
        QCOMPARE(controller_->plainText(), QStringLiteral("abc"));
        QVERIFY(controller_->isEmpty() == false);
    }

    void listsNumberAndUnnumberTheSelectedParagraphs() {
        attach(plain(QStringLiteral("a\nb\nc")));
        select(0, 5);
        controller_->toggleList(true);
        QCOMPARE(controller_->plainText(), QStringLiteral("1. a\n2. b\n3. c"));
        QCOMPARE(edits_, 1);
        // The markers have lengthened the text from 5 to 14 characters, so the selection is set
        // anew. All three paragraphs are now numbered, and the toggle takes the numbers off.
        select(0, controller_->plainText().size());
        controller_->toggleList(true);
        QCOMPARE(controller_->plainText(), QStringLiteral("a\nb\nc"));

        controller_->loadPlain(QStringLiteral("a\n7. b\nc"));
        // Only the middle one of the three paragraphs has a number, so the toggle adds instead of
        // removing. The existing "7. " is kept as text behind the new "2. ", and a single undo
        // takes all three markers away.
        select(0, 8);
        controller_->toggleList(true);
        QCOMPARE(controller_->plainText(), QStringLiteral("1. a\n2. 7. b\n3. c"));
        controller_->undo();
        QCOMPARE(controller_->plainText(), QStringLiteral("a\n7. b\nc"));

        // Bullets never turn into numbers or back; a selection ending after a paragraph
        // break stays out of the next paragraph.
        controller_->loadPlain(QStringLiteral("\u2022 a\nb"));
        // The bullet, the space, "a" and the paragraph break make 4 units, so the selection ends
        // exactly where "b" begins.
        select(0, 4);
        controller_->toggleList(false);
        QCOMPARE(controller_->plainText(), QStringLiteral("a\nb"));
        // A caret without a selection acts on the paragraph it stands in.
        select(0, 0);
        controller_->toggleList(true);
        QCOMPARE(controller_->plainText(), QStringLiteral("1. a\nb"));
    }

    void bulletInAnEmptyBody() {
        attach({});
        // Even an empty paragraph gets its marker, and that marker alone makes the body count as
        // not empty.
        controller_->toggleList(false);
        QCOMPARE(controller_->plainText(), QStringLiteral("\u2022 "));
        QVERIFY(!controller_->isEmpty());
    }

    // Rows for linkAddresses, which Qt Test pairs by the _data suffix. An address with an @ and no
    // slash becomes mail, others get https unless they name a scheme; blanks around the address
    // are trimmed, but one inside makes it invalid.
    void linkAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("visible");  // empty: nothing changes
        QTest::addColumn<QString>("href");
        QTest::newRow("mail") << "ann@example.com" << "ann@example.com" << "mailto:ann@example.com";
        QTest::newRow("slash makes web") << "example.com/a@b" << "https://example.com/a@b" << "https://example.com/a@b";
        QTest::newRow("web") << "  example.com\t" << "https://example.com" << "https://example.com";
        // The scheme stays in the target but is left out of the text the reader sees.
        QTest::newRow("mailto kept") << "mailto:bo@example.org" << "bo@example.org" << "mailto:bo@example.org";
        QTest::newRow("scheme kept") << "http://example.com/x?y=1" << "http://example.com/x?y=1"
                                     << "http://example.com/x?y=1";
        QTest::newRow("blanks") << "  \t " << "" << "";
        QTest::newRow("invalid") << "exa mple" << "" << "";
    }
    void linkAddresses() {
        QFETCH(QString, address);
        QFETCH(QString, visible);
        QFETCH(QString, href);
        attach(plain(QStringLiteral("See ")));
        select(4, 4);
        controller_->addLink(address);
        // A refused address must leave both the text and the edit count alone, and there is no
        // link left to compare.
        if (visible.isEmpty()) {
            QCOMPARE(controller_->plainText(), QStringLiteral("See "));
            QCOMPARE(edits_, 0);
            return;
        }
        QCOMPARE(body(), (StyledText{run("See "), run(visible.toStdString(), false, false, false, false,
                                                           href.toStdString())}));
        QCOMPARE(edits_, 1);
        // Adding the link gives the keyboard focus back to the view.
        QVERIFY(view_->focusCount > 0);
    }

    void linkingASelectionKeepsItsTextAndStyles() {
        attach({run("go "), boldRun("here"), run(" now")});
        select(3, 7);
        // insertLink only asks for an address through this signal, whose argument is true here,
        // with text selected. The text changes when addLink is called with the answer.
        QSignalSpy asked(controller_.get(), &RichTextController::linkRequested);
        controller_->insertLink();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().toBool(), true);
        controller_->addLink(QStringLiteral("example.com/p"));
        QCOMPARE(body(), (StyledText{run("go "), run("here", true, false, false, false, "https://example.com/p"),
                                     run(" now")}));
        // Link text is drawn underlined, but is not underlined text.
        select(3, 7);
        QVERIFY(!controller_->isUnderline());
    }

    void pastedForeignTextKeepsOnlyItsCharacters() {
        attach(plain(QStringLiteral("ab")));
        select(1, 1);
        // Sets italic for the caret between a and b. The incoming text should take this style
        // rather than the one in its own HTML.
        controller_->toggle(RichTextController::Trait::italic);
        // A drop or a selection paste brings HTML straight into the document.
        view_->cursor.insertHtml(QStringLiteral(
            "<b style=\"color:red;font-size:40px\">X</b><img src=\"http://tracker.example/p.png\">"
            "<a href=\"javascript:alert(1)\">Y</a><table><tr><td>c1</td><td>c2</td></tr></table>"
            "<ul><li>Z</li></ul>"));
        const StyledText text = controller_->attributedText();
        for (const auto& r : text) {
            QVERIFY(!r.bold);
            QVERIFY(!r.link);
        }
        // Only the two ends are checked, so how the table cells and the list item are broken into
        // lines is left open.
        const QString plainText = controller_->plainText();
        QVERIFY2(plainText.startsWith(QStringLiteral("aXY")), qPrintable(plainText));
        QVERIFY(plainText.endsWith(QStringLiteral("b")));
        // Qt holds an inline image as this one character in the raw text, so finding none shows
        // that the image is gone.
        QVERIFY(!view_->doc.toRawText().contains(QChar::ObjectReplacementCharacter));
        // A table is a child frame of the root frame in a QTextDocument, so none may remain; the
        // loop below checks the same for list membership.
        QCOMPARE(view_->doc.rootFrame()->childFrames().size(), 0);
        for (QTextBlock b = view_->doc.begin(); b.isValid(); b = b.next()) QVERIFY(!b.textList());
        QCOMPARE(view_->doc.allFormats().size() > 0, true);
        QVERIFY(text.front().text == "a");
        QVERIFY(text.size() >= 2 && text[1].italic);  // the typing attributes at the cursor
    }

    void pastingTakesThePlainText() {
        attach(plain(QStringLiteral("ab")));
        select(1, 1);
        // Not deleted here: the clipboard takes ownership in setMimeData.
        auto* mime = new QMimeData;
        mime->setHtml(QStringLiteral("<b>bold</b><img src=\"http://x.example/i.png\">"));
        // The CR LF pair must become one paragraph break. The 9 characters of "bold\nline" then go
        // in at 1, which puts the caret at 10.
        mime->setText(QStringLiteral("bold\r\nline"));
        QGuiApplication::clipboard()->setMimeData(mime);
        controller_->pastePlain();
        QCOMPARE(body(), plain(QStringLiteral("abold\nlineb")));
        QCOMPARE(view_->selectionStart(), 10);
        QCOMPARE(edits_, 1);
    }

    void undoRestoresStylesUntouched() {
        attach({boldRun("bold"), run(" plain")});
        select(0, 4);
        // Removes the text through the cursor, past the controller, so its undo has to restore the
        // bold of an edit it did not make itself.
        view_->cursor.removeSelectedText();
        QCOMPARE(controller_->plainText(), QStringLiteral(" plain"));
        controller_->undo();
        QCOMPARE(body(), (StyledText{boldRun("bold"), run(" plain")}));
    }

    void emptinessFollowsEdits() {
        attach(plain(QStringLiteral("x")));
        QVERIFY(!controller_->isEmpty());
        select(0, 1);
        view_->cursor.removeSelectedText();
        QVERIFY(controller_->isEmpty());
        // Deleting through the document directly still reports one edit.
        QCOMPARE(edits_, 1);
        controller_->loadPlain(QStringLiteral("y"));
        QVERIFY(!controller_->isEmpty());
        QCOMPARE(edits_, 1);  // loading is not an edit
    }

    void runsStoreAndRoundTrip() {
        const StyledText text{run("Hi "), boldRun("there"), run(",\n\n"), run("see", false, true, true, true),
                              run(" "), run("site", false, false, false, false, "https://example.com/a?b=\"c\""),
                              run("\n> quoted\n\u00e9\U0001F600")};
        attach(text);
        // Taken as the reference for what follows. It is not compared whole with the input,
        // because a paragraph break goes to the run before it: the one that opens the last run can
        // move into the link's run.
        const StyledText first = body();
        QCOMPARE(plainText(first), plainText(text));
        QCOMPARE(first[1], boldRun("there"));
        QCOMPARE(first[3], run("see", false, true, true, true));
        // Loading the controller's own result must give the same runs again, so repeated loads and
        // saves do not drift.
        controller_->load(first);
        QCOMPARE(body(), first);
        const auto decoded = decode(encode(controller_->attributedText()));
        QVERIFY(decoded);
        QCOMPARE(merged(*decoded), first);
        // Decoding gives nothing for a root that is not an array, an entry without text, and input
        // that is not JSON.
        QVERIFY(!decode("{\"text\":1}"));
        QVERIFY(!decode("[{\"bold\":true}]"));
        QVERIFY(!decode("not json"));
        QCOMPARE(controller_->html().toStdString(), RichText::html(controller_->runs()));
    }

    void htmlOfPlainBoldAndLinkedRuns() {
        attach({run("a "), boldRun("b"), run(" c", false, false, false, false, "mailto:x@example.com")});
        QCOMPARE(controller_->html().toStdString(),
                 RichText::html({run("a "), boldRun("b"), run(" c", false, false, false, false, "mailto:x@example.com")}));
        QVERIFY(controller_->html().contains(QStringLiteral("<strong>b</strong>")));
        QVERIFY(controller_->html().contains(QStringLiteral("<a href=\"mailto:x@example.com\"> c</a>")));
    }

    void slicingCountsUtf16Units() {
        const StyledText text{run("\U0001F600a"), boldRun("bc")};
        // The emoji is a surrogate pair and fills units 0 and 1, so a is 2, b is 3 and c is 4.
        // Starting at 2 drops the emoji whole; the end is exclusive, so 3 to 4 gives only b, and
        // the length is 5.
        QCOMPARE(slice(text, 2), (StyledText{run("a"), boldRun("bc")}));
        QCOMPARE(slice(text, 3, 4), (StyledText{boldRun("b")}));
        QCOMPARE(length(text), 5);
    }
};

// Supplies main with the application object that the clipboard test needs. The moc output is
// included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(RichTextControllerTest)
#include "rich_text_controller_test.moc"
