// Text written by the AI appears as it grows without being laid out again: where an
// answer is cut into segments, the document the segments make (the same text as the
// whole answer at once), a summary card that appends only what is new, and the feed that
// hands the pieces of an answer over once a frame and caps what one answer may show.
#include <QClipboard>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtQml/qqmlextensionplugin.h>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <algorithm>
#include <memory>
#include <random>

#include "../support/Eventually.h"
#include "answers/AnswerFeed.h"
#include "reader/AnswerSegments.h"
#include "reader/AssistantText.h"
#include "reader/LineChunks.h"
#include "reader/StreamedText.h"
#include "support/LineBreaks.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::reader;

namespace {

// The ends of every ended segment of `text`, in order.
std::vector<qsizetype> segmentEnds(QStringView text) {
    std::vector<qsizetype> ends;
    qsizetype from = 0;
    while (const auto end = AnswerSegments::nextEnd(text, from)) {
        ends.push_back(*end);
        from = *end;
    }
    return ends;
}

// A loose Markdown answer of about `size` units: headings, bullets, bold, links, code.
QString markdownAnswer(int size) {
    QString text;
    for (int i = 0; text.size() < size; ++i) {
        text += QStringLiteral("## Point %1\n- **Important**: the lease ends in *June*, see [the plan](https://example.com/p%1).\n"
                               "- `code %1` and ~~old~~ words\nA longer line that goes on for a while about item %1 & <things>.\n\n")
                    .arg(i);
    }
    return text;
}

// Lines of words separated by single line ends, no blank line at all.
QString unbrokenParagraph(int size) {
    QString text;
    for (int i = 0; text.size() < size; ++i) text += QStringLiteral("line %1 of one long paragraph\n").arg(i);
    return text;
}

QString longLine(int size, bool spaces) {
    QString text;
    while (text.size() < size) text += spaces ? QStringLiteral("word ") : QStringLiteral("wordword");
    return text;
}

// A long line of characters outside the basic plane (two units each), no blank.
QString longLineOfPairs(int size) {
    QString text;
    while (text.size() < size) text += QString::fromUtf8("\xF0\x9F\x98\x80");
    return text;
}

QString renderedWhole(const QString& text) {
    QTextDocument doc;
    doc.setHtml(QString::fromStdString(AssistantText::render(text.toStdString())));
    return doc.toPlainText();
}

}  // namespace

class StreamedTextTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<QQmlEngine> engine_;

    // An item in a shown window.
    std::unique_ptr<QQuickWindow> window(const QByteArray& item) {
        QQmlComponent component(engine_.get());
        component.setData("import QtQuick\nimport Tandor\nWindow { width: 600; height: 400; visible: true\n" + item + "\n}",
                          QUrl(QStringLiteral("qrc:/test/Streamed.qml")));
        std::unique_ptr<QObject> object(component.create());
        if (!object) qWarning() << component.errors();
        auto* w = qobject_cast<QQuickWindow*>(object.get());
        if (!w || !QTest::qWaitForWindowExposed(w, nimbra::testing::qtHangGuardMs)) return nullptr;
        object.release();
        return std::unique_ptr<QQuickWindow>(w);
    }
    static QQuickItem* named(QQuickWindow* window, const QString& name) {
        for (QQuickItem* item : nimbra::app::testing::items(window))
            if (item->objectName() == name) return item;
        return nullptr;
    }
    // The documents of the text views at or under the item, in order: the parts of a
    // streamed text by their number (a part just made may not be placed yet), any other
    // text view from top to bottom.
    // The items under `item`, also those taken out of the window while out of sight.
    static QList<QQuickItem*> itemsUnder(QQuickItem* item) {
        QList<QQuickItem*> under = item->childItems();
        for (QQuickItem* child : item->findChildren<QQuickItem*>(Qt::FindDirectChildrenOnly))
            if (!child->parentItem()) under << child;
        return under;
    }
    static std::vector<QTextDocument*> documentsUnder(QQuickItem* item) {
        std::vector<std::pair<qreal, QTextDocument*>> found;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (auto* d = at->property("textDocument").value<QQuickTextDocument*>()) {
                const QVariant part = at->property("part");
                found.emplace_back(part.isValid() ? part.toReal() : at->mapToScene(QPointF()).y(), d->textDocument());
                return;
            }
            for (QQuickItem* child : itemsUnder(at)) walk(child);
        };
        walk(item);
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<QTextDocument*> documents;
        for (const auto& [y, d] : found) documents.push_back(d);
        return documents;
    }
    // What the text views under the item show, one after the other.
    static QString shownUnder(QQuickItem* item) {
        QStringList texts;
        for (QTextDocument* d : documentsUnder(item)) texts << d->toPlainText();
        return texts.join(QLatin1Char('\n'));
    }

private slots:
    void initTestCase() {
        nimbra::app::testing::isolateWindowTest(dir_);
        engine_ = std::make_unique<QQmlEngine>();
        engine_->addImportPath(QStringLiteral("qrc:/"));
    }

    // ---- segments ----

    void segmentsStayPutAsTheTextGrows_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("paragraphs") << markdownAnswer(30000);
        QTest::newRow("one paragraph of many lines") << unbrokenParagraph(30000);
        QTest::newRow("one long line with blanks") << longLine(60000, true);
        QTest::newRow("one long line without blanks") << longLine(60000, false);
        QTest::newRow("a long line of two-unit characters") << longLineOfPairs(40000);
    }
    void segmentsStayPutAsTheTextGrows() {
        QFETCH(QString, text);
        const std::vector<qsizetype> whole = segmentEnds(text);
        QVERIFY(!whole.empty());
        qsizetype from = 0;
        for (const qsizetype end : whole) {
            // Bounded, so an open segment is cheap to lay out again.
            QVERIFY2(end - from <= AnswerSegments::paragraphLength + AnswerSegments::lineHardLength,
                     qPrintable(QString::number(end - from)));
            QVERIFY(end == text.size() || !text[end].isLowSurrogate());
            from = end;
        }
        // Any start of the text has the same ended segments, up to where it stops.
        for (qsizetype cut = 1; cut < text.size(); cut += 1361) {
            const std::vector<qsizetype> part = segmentEnds(QStringView(text).first(cut));
            QVERIFY(part.size() <= whole.size());
            QVERIFY(std::equal(part.begin(), part.end(), whole.begin()));
        }
    }

    // ---- the views ----

    // Fed in pieces of every size, the views end up showing what the whole answer shows
    // when rendered at once, with its styles, in parts of a bounded length.
    void piecesMakeTheWholeAnswer() {
        std::unique_ptr<QQuickWindow> w = window("StreamedTextView { objectName: 'view'; width: 560 }");
        QVERIFY(w);
        QQuickItem* view = named(w.get(), QStringLiteral("view"));
        QVERIFY(view);
        const QString text = markdownAnswer(40000);
        std::mt19937 random(7);
        qsizetype at = 0;
        while (at < text.size()) {
            at = std::min(text.size(), at + 1 + static_cast<qsizetype>(random() % 900));
            view->setProperty("text", text.first(at));
            if (random() % 4 == 0) QTest::qWait(1);
        }
        QTRY_VERIFY(view->property("caughtUp").toBool());
        QVERIFY(shownUnder(view) == renderedWhole(text));
        const std::vector<QTextDocument*> parts = documentsUnder(view);
        QVERIFY(parts.size() >= 2);
        int blocks = 0;
        for (QTextDocument* d : parts) {
            QVERIFY(d->characterCount() < 2 * StreamedText::defaultPartLength);
            blocks += d->blockCount();
        }
        // One paragraph per line, not one paragraph for the whole answer.
        QCOMPARE(blocks, text.count(QLatin1Char('\n')) + 1);
        QTextDocument* first = parts.front();
        QTextCursor cursor(first);
        cursor.setPosition(first->toPlainText().indexOf(QStringLiteral("Important")) + 1);
        QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));
        cursor.setPosition(first->toPlainText().indexOf(QStringLiteral("the plan")) + 1);
        QCOMPARE(cursor.charFormat().anchorHref(), QStringLiteral("https://example.com/p0"));

        // A text that is not the last one grown starts afresh; verbatim text is shown as it is.
        view->setProperty("markdown", false);
        view->setProperty("text", QStringLiteral("**not bold**\n- no bullet"));
        QTRY_VERIFY(view->property("caughtUp").toBool());
        QCOMPARE(documentsUnder(view).size(), std::size_t(1));
        QCOMPARE(shownUnder(view), QStringLiteral("**not bold**\n- no bullet"));
    }

    // An answer that arrives whole fills the views over several steps, and what was shown
    // stays shown.
    void aWholeAnswerFillsInSteps() {
        std::unique_ptr<QQuickWindow> w = window("StreamedTextView { objectName: 'view'; width: 560 }");
        QVERIFY(w);
        QQuickItem* view = named(w.get(), QStringLiteral("view"));
        const QString text = unbrokenParagraph(500000);
        qsizetype shown = 0;
        int steps = 0;
        bool shrank = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const qsizetype now = shownUnder(view).size();
            if (now < shown) shrank = true;
            if (now > shown) ++steps;
            shown = now;
        });
        watch.start(1);
        view->setProperty("text", text);
        QTRY_VERIFY_WITH_TIMEOUT(view->property("caughtUp").toBool(), nimbra::testing::qtHangGuardMs);
        watch.stop();
        QVERIFY(!shrank);
        QVERIFY(steps > 1);
        QVERIFY(shownUnder(view) == text);
    }

    // A line far longer than a block should be laid out in is drawn in several blocks that
    // read as one line: each starts where one block of the whole line would wrap, at the
    // view's width and again at another, and the line copies as one. Verbatim, with links
    // (mail) and as Markdown, with and without blanks to wrap at.
    void aLongLineReadsAsOneLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("markdown");
        QTest::addColumn<bool>("links");
        QString linked;
        for (int i = 0; linked.size() < 40000; ++i) linked += QStringLiteral("see https://example.com/page/%1 and ").arg(i);
        QTest::newRow("hex") << longLine(40000, false) << false << false;
        QTest::newRow("words") << longLine(40000, true) << false << false;
        QTest::newRow("words and links") << linked << false << true;
        QTest::newRow("two-unit characters") << longLineOfPairs(30000) << false << true;
        QTest::newRow("Markdown") << longLine(40000, true) << true << false;
    }
    void aLongLineReadsAsOneLine() {
        QFETCH(QString, line);
        QFETCH(bool, markdown);
        QFETCH(bool, links);
        std::unique_ptr<QQuickWindow> w = window("StreamedTextView { objectName: 'view'; width: 560 }");
        QVERIFY(w);
        QQuickItem* view = named(w.get(), QStringLiteral("view"));
        view->setProperty("markdown", markdown);
        view->setProperty("links", links);
        const QString text = QStringLiteral("before\n") + line + QStringLiteral("\nafter");
        view->setProperty("text", text);
        QTRY_VERIFY_WITH_TIMEOUT(view->property("caughtUp").toBool(), nimbra::testing::qtHangGuardMs);
        const auto breaks = [&] {
            QStringList found;
            int continued = 0;
            for (QTextDocument* d : documentsUnder(view)) {
                found << nimbra::app::testing::earlyBreaks(*d);
                for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) continued += LineChunks::continuesLine(b) ? 1 : 0;
            }
            if (continued < line.size() / LineChunks::chunkLength - 1) found << QStringLiteral("only %1 blocks continue the line").arg(continued);
            return found.join(QStringLiteral("; "));
        };
        QVERIFY2(breaks().isEmpty(), qPrintable(breaks()));
        auto* feed = view->findChild<StreamedText*>();
        QVERIFY(feed);
        if (!markdown) QVERIFY(feed->shownText() == text);
        view->setProperty("width", 431);
        QTRY_VERIFY2(breaks().isEmpty(), qPrintable(breaks()));

        // Selected whole, a part copies the line without a break of its own.
        QTextDocument* first = documentsUnder(view).front();
        feed->selectRange(0, 0, first->characterCount() - 1);
        QVERIFY(feed->copySelection());
        const QString copied = QGuiApplication::clipboard()->text();
        qsizetype longest = 0;
        for (const QString& copiedLine : copied.split(QLatin1Char('\n'))) longest = std::max(longest, copiedLine.size());
        QVERIFY(longest >= line.trimmed().size());
        if (!markdown) QVERIFY(text.startsWith(copied));
    }

    // The parts select as one text: a drag from one part over the next to a third selects
    // the lines between, each part drawing its slice, and copies them; Select All, wherever
    // the text was pressed, selects every part and copies the whole, byte for byte; a
    // press clears it again. Mail of a thousand 40-byte lines, in parts as the reader cuts
    // it, and in parts of a few lines (between blank lines), so that a drag reaches over three.
    void aSelectionRunsAcrossTheParts_data() {
        QTest::addColumn<int>("partLength");
        QTest::addColumn<QString>("lineEnd");
        QTest::newRow("parts of 16 KB") << 16384 << QStringLiteral("\n");
        QTest::newRow("parts of a few lines") << 200 << QStringLiteral("\n\n");
    }
    void aSelectionRunsAcrossTheParts() {
        QFETCH(int, partLength);
        QFETCH(QString, lineEnd);
        std::unique_ptr<QQuickWindow> w = window("Flickable { objectName: 'scroll'; anchors.fill: parent; contentHeight: view.height\n"
                                                 "  StreamedTextView { id: view; objectName: 'view'; width: 560; markdown: false; links: true } }");
        QVERIFY(w);
        w->resize(600, 700);
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get(), nimbra::testing::qtHangGuardMs));
        QQuickItem* view = named(w.get(), QStringLiteral("view"));
        QQuickItem* scroll = named(w.get(), QStringLiteral("scroll"));
        view->setProperty("partLength", partLength);
        QString text;
        for (int line = 1; line <= 1000; ++line) text += QStringLiteral("line %1 of the forty-byte test mail..").arg(line, 4, 10, QLatin1Char('0')) + lineEnd;
        view->setProperty("text", text);
        QTRY_VERIFY_WITH_TIMEOUT(view->property("caughtUp").toBool(), nimbra::testing::qtHangGuardMs);
        auto* feed = view->findChild<StreamedText*>();
        QVERIFY(feed && feed->parts() >= 3);
        std::vector<QQuickItem*> parts;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (at->objectName() == QStringLiteral("streamedPart")) parts.push_back(at);
            for (QQuickItem* child : itemsUnder(at)) walk(child);
        };
        walk(view);
        std::ranges::sort(parts, {}, [](QQuickItem* part) { return part->property("part").toInt(); });
        QCOMPARE(int(parts.size()), feed->parts());
        // The part that shows a line of the text (numbered from 1), and where the line starts in it.
        const auto lineIn = [&](int line) -> std::pair<int, int> {
            const QString start = QStringLiteral("line %1 ").arg(line, 4, 10, QLatin1Char('0'));
            for (int index = 0; index < int(parts.size()); ++index) {
                auto* document = parts[index]->property("textDocument").value<QQuickTextDocument*>()->textDocument();
                const int at = int(document->toPlainText().indexOf(start));
                if (at >= 0) return {index, at};
            }
            return {-1, -1};
        };
        // Where the window shows the start of a line.
        const auto lineStart = [&](int line) {
            const auto [index, at] = lineIn(line);
            if (index < 0) return QPointF(-1, -1);
            QRectF shown;  // the cursor's rectangle there, as tall as the line
            QMetaObject::invokeMethod(parts[index], "positionToRectangle", Q_RETURN_ARG(QRectF, shown), Q_ARG(int, at));
            return parts[index]->mapToScene(QPointF(shown.x(), shown.y() + shown.height() / 2));
        };
        const auto selectedInParts = [&] {
            QStringList slices;
            for (QQuickItem* part : parts)
                slices << QStringLiteral("%1-%2/%3").arg(part->property("selectionStart").toInt())
                              .arg(part->property("selectionEnd").toInt()).arg(part->property("length").toInt());
            return slices.join(QLatin1Char(' '));
        };

        // Laid out as the window draws it next: the parts are stacked only then, and a
        // person presses what was drawn.
        QMetaObject::invokeMethod(view, "forceLayout");
        // A drag from the start of line 3 to the start of line 14 (in the third part of a few lines).
        scroll->setProperty("contentY", 0);
        QTRY_VERIFY(parts.front()->isVisible());
        const QPointF from = lineStart(3), to = lineStart(14);
        QVERIFY(from.y() > 0 && to.y() > from.y() && to.y() < w->height());
        QTest::mousePress(w.get(), Qt::LeftButton, {}, from.toPoint());
        for (int step = 1; step <= 10; ++step) QTest::mouseMove(w.get(), (from + (to - from) * step / 10).toPoint());
        QTest::mouseRelease(w.get(), Qt::LeftButton, {}, to.toPoint());
        QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier);
        const QString dragged = QGuiApplication::clipboard()->text();
        const qsizetype third = text.indexOf(QStringLiteral("line 0003 ")), fourteenth = text.indexOf(QStringLiteral("line 0014 "));
        QVERIFY2(dragged == text.mid(third, fourteenth - third), qPrintable(QStringLiteral("%1 units copied: \"%2…%3\"")
                                                                  .arg(dragged.size()).arg(dragged.left(12), dragged.right(50))));
        // Each part draws its slice: from line 3 in its part to line 14 in its, whole between.
        const auto [firstPart, firstAt] = lineIn(3);
        const auto [lastPart, lastAt] = lineIn(14);
        QVERIFY(partLength > 1000 || lastPart - firstPart >= 2);
        QVERIFY(firstPart >= 0 && lastPart >= 0);
        for (int index = 0; index < int(parts.size()); ++index) {
            const int length = parts[index]->property("length").toInt();
            const int start = index == firstPart ? firstAt : 0, end = index == lastPart ? lastAt : length;
            const bool in = index >= firstPart && index <= lastPart;
            QVERIFY2(parts[index]->property("selectionStart").toInt() == (in ? start : parts[index]->property("selectionEnd").toInt()) &&
                         (!in || parts[index]->property("selectionEnd").toInt() == end),
                     qPrintable(selectedInParts()));
        }

        // Pressed in a part further down, Select All selects every part and copies the whole.
        scroll->setProperty("contentY", scroll->property("contentHeight").toReal() / 2);
        QMetaObject::invokeMethod(view, "forceLayout");
        QTest::mouseClick(w.get(), Qt::LeftButton, {}, QPoint(200, 350));
        QVERIFY(feed->selectedText().isEmpty());
        QTest::keyClick(w.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied == text, qPrintable(QStringLiteral("%1 of %2 units copied, from \"%3\" to \"%4\"")
                                                .arg(copied.size()).arg(text.size()).arg(copied.left(20), copied.right(20))));
        for (QQuickItem* part : parts)
            QVERIFY2(part->property("selectionStart").toInt() == 0 &&
                         part->property("selectionEnd").toInt() == part->property("length").toInt(),
                     qPrintable(selectedInParts()));
        // A press starts afresh: nothing is selected, nothing is drawn selected.
        QTest::mouseClick(w.get(), Qt::LeftButton, {}, QPoint(200, 350));
        QVERIFY(feed->selectedText().isEmpty());
        for (QQuickItem* part : parts)
            QVERIFY2(part->property("selectionStart").toInt() == part->property("selectionEnd").toInt(), qPrintable(selectedInParts()));
    }

    // In a scroll view only the parts in or near sight are drawn: a frame of the window
    // costs what can be seen, not the whole of a long answer. Scrolling draws the others.
    void partsOutOfSightAreNotDrawn() {
        std::unique_ptr<QQuickWindow> w = window("Flickable { objectName: 'scroll'; anchors.fill: parent; contentHeight: view.height\n"
                                                 "  StreamedTextView { id: view; objectName: 'view'; width: 560 } }");
        QVERIFY(w);
        QQuickItem* view = named(w.get(), QStringLiteral("view"));
        QQuickItem* scroll = named(w.get(), QStringLiteral("scroll"));
        view->setProperty("text", markdownAnswer(200000));
        QTRY_VERIFY_WITH_TIMEOUT(view->property("caughtUp").toBool(), nimbra::testing::qtHangGuardMs);
        // Every part, drawn or not, in the order shown.
        std::vector<QQuickItem*> parts;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (at->objectName() == QStringLiteral("streamedPart")) parts.push_back(at);
            for (QQuickItem* child : itemsUnder(at)) walk(child);
        };
        walk(view);
        std::sort(parts.begin(), parts.end(),
                  [](QQuickItem* a, QQuickItem* b) { return a->property("part").toInt() < b->property("part").toInt(); });
        QVERIFY(parts.size() > 4);
        // Drawn: shown in the window. A part out of sight is not merely hidden (its nodes
        // would still be walked every frame) but out of the window.
        const auto drawn = [](QQuickItem* part) { return part->isVisible() && part->window() != nullptr; };
        const auto undrawn = [](QQuickItem* part) { return !part->isVisible() && part->window() == nullptr; };
        QTRY_VERIFY(drawn(parts.front()) && undrawn(parts.back()));
        scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
        QTRY_VERIFY(undrawn(parts.front()) && drawn(parts.back()));
        QCOMPARE(shownUnder(view), renderedWhole(markdownAnswer(200000)));  // undrawn parts keep their text
        // A view that gives way to another keeps its parts as they were: hiding it puts no
        // part of the long text back into the window, and it comes back as it left.
        scroll->setVisible(false);
        QVERIFY(parts.front()->window() == nullptr && parts.back()->window() != nullptr);
        scroll->setVisible(true);
        QVERIFY(undrawn(parts.front()) && drawn(parts.back()));
    }

    // The summary card appends what arrives: what it showed before is not touched again.
    void theSummaryCardAppendsOnlyWhatIsNew() {
        std::unique_ptr<QQuickWindow> w = window("SummaryCard { objectName: 'card'; width: 560 }");
        QVERIFY(w);
        QObject* card = w->findChild<QObject*>(QStringLiteral("card"));
        QVERIFY(card);
        QQuickItem* shown = named(w.get(), QStringLiteral("summaryText"));
        QVERIFY(shown);
        const QString text = markdownAnswer(12000);
        const qsizetype firstEnd = text.indexOf(QStringLiteral("\n\n")) + 2;
        const int firstShown = static_cast<int>(renderedWhole(text.first(firstEnd - 2)).size());
        int lowest = std::numeric_limits<int>::max();
        bool watching = false;
        QTextDocument* first = nullptr;
        for (qsizetype at = 500; at < text.size() + 500; at += 500) {
            const QString part = text.first(std::min(at, text.size()));
            card->setProperty("text", part);
            const QString expected = renderedWhole(part);
            QTRY_VERIFY(shownUnder(shown) == expected);
            if (!first) {
                first = documentsUnder(shown).front();
                QObject::connect(first, &QTextDocument::contentsChange, first, [&](int position, int, int) {
                    if (watching) lowest = std::min(lowest, position);
                });
            }
            // Once the first paragraph is shown as ended, nothing before its end changes.
            watching = part.size() > firstEnd;
        }
        QVERIFY(lowest >= firstShown);
    }

    // An answer that comes back empty says so where its text would be, rather than keep
    // a placeholder that seems to wait on, or show nothing at all.
    void anEmptyAnswerSaysSo() {
        struct Case {
            QByteArray item;
            QString shown;
        };
        const Case cases[] = {
            {"SummaryCard { width: 560; text: ''; working: false }", QStringLiteral("Claude sent no summary. Try again.")},
            {"SummaryCard { width: 560; text: ''; working: true }", QStringLiteral("Reading the conversation…")},
            {"TranslationCard { width: 560; text: ''; language: 'English'; working: false }",
             QStringLiteral("Claude sent no translation. Try again.")},
            {"TranslationCard { width: 560; text: ''; language: 'English'; working: true }", QStringLiteral("Translating…")},
            {"ExchangeView { width: 560; exchange: ({ id: 'x', question: 'Q', hasAnswer: true, answer: '' }) }",
             QStringLiteral("Claude sent an empty answer. Try asking again.")},
            {"BriefCard { width: 560; appModel: ({ aiConfigured: true, briefWorking: false, brief: { hasAnswer: true, answer: ' ' } }) }",
             QStringLiteral("Claude wrote an empty brief. Try writing it again.")},
        };
        for (const Case& c : cases) {
            std::unique_ptr<QQuickWindow> w = window(c.item);
            QVERIFY2(w, c.item.constData());
            QTRY_VERIFY2(nimbra::app::testing::visibleText(w.get(), c.shown), c.item.constData());
        }
        // An answer that did something says what it did, and is not empty.
        std::unique_ptr<QQuickWindow> w = window(
            "ExchangeView { width: 560; exchange: ({ id: 'x', question: 'Q', hasAnswer: true, answer: '', done: ['Archived 3 threads'] }) }");
        QVERIFY(w);
        QTRY_VERIFY(nimbra::app::testing::visibleText(w.get(), QStringLiteral("Archived 3 threads")));
        QVERIFY(!nimbra::app::testing::visibleText(w.get(), QStringLiteral("Claude sent an empty answer. Try asking again.")));
    }

    // ---- the feed of pieces ----

    // However many pieces arrive before the GUI thread looks, it is woken once, and finds
    // them all; the cap cuts at a character, says so and tells the reader to stop.
    void piecesWakeOnceAndTheCapStopsTheAnswer() {
        AnswerFeed feed(10);
        int wakes = 0;
        for (int i = 0; i < 3; ++i) {
            const auto added = feed.add("ab");
            wakes += added.wake;
            QVERIFY(added.more);
        }
        QCOMPARE(wakes, 1);
        QString delivered;
        QObject context;
        feed.deliver(&context, [&](std::string text) { delivered += QString::fromStdString(text); });
        QTRY_COMPARE(delivered, QStringLiteral("ababab"));
        QVERIFY(feed.add("cd").wake);  // taken: the next piece wakes again
        const auto last = feed.add("\xC3\xA9\xC3\xA9");  // "éé": the cap falls inside the second
        QCOMPARE(std::string(last.kept), std::string("\xC3\xA9"));
        QVERIFY(!last.more);
        QVERIFY(feed.cut());
        QVERIFY(!feed.add("more").more);
        QCOMPARE(feed.finish(), std::string("cd\xC3\xA9"));
        feed.deliver(&context, [&](std::string) { QFAIL("delivered after the end"); });

        // The note is added once, also to an answer cut before.
        const std::string once = answers::shown(std::string(30, 'x'), 20);
        QCOMPARE(once, std::string(20, 'x') + std::string(answers::cutNote));
        QCOMPARE(answers::shown(once, 20), once);
        QCOMPARE(answers::shown("short", 20), std::string("short"));
    }
};

QTEST_MAIN(StreamedTextTest)
#include "streamed_text_test.moc"
