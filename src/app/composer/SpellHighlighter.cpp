/*
 * Finds the words of each text block that the checker rejects and no link touches, and marks them
 * with a private property in the block's layout formats. `marked` reads those marks back as
 * document positions for drawing. `misspeltAt` does not rely on the marks: it splits the block and
 * checks the word again. Word and fragment offsets count from the start of the block, and the
 * block's position is added only for results that leave the class.
 */
#include "composer/SpellHighlighter.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <functional>

#include "composer/SpellChecker.h"

namespace nimbra::app {

namespace {

// The layout's mark of a misspelt word: a property no text style uses.
constexpr int misspeltProperty = QTextFormat::UserProperty + 0x5e11;

// Calls `visit` with the start and end (in the block) of each word of the block's text.
void forEachWord(const QString& text, const std::function<void(int, int)>& visit) {
    // `start` is the open word's first offset, or -1 between words. In "it is" the boundary at 2
    // ends a word and gives (0, 2), the one at 3 starts the next, and the one at 5 gives (3, 5).
    // The end is handled before the start, so one boundary can close a word and open another.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    int start = finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem ? 0 : -1;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        const auto reasons = finder.boundaryReasons();
        if (reasons & QTextBoundaryFinder::EndOfItem && start >= 0) visit(start, int(at));
        start = reasons & QTextBoundaryFinder::StartOfItem ? int(at) : -1;
    }
}

// Ranges are half open, so a link that ends where the word starts does not count, while one that
// covers just part of the word does.
bool linked(const QTextBlock& block, int start, int end) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int from = fragment.position() - block.position(), to = from + fragment.length();
        if (from < end && to > start && fragment.charFormat().isAnchor()) return true;
    }
    return false;
}

}  // namespace

SpellHighlighter::SpellHighlighter(const SpellChecker& checker, QObject* parent)
    : QSyntaxHighlighter(parent), checker_(checker) {}

void SpellHighlighter::highlightBlock(const QString& text) {
    // Qt Quick's text item draws every underline straight in the text's colour, just like
    // the Underline style: the word is only marked here, and the view draws its own line.
    QTextCharFormat misspelt;
    misspelt.setProperty(misspeltProperty, true);
    const QTextBlock block = currentBlock();
    forEachWord(text, [&](int start, int end) {
        // The spelling is asked first, so the block's fragments are walked only for rejected
        // words. QSyntaxHighlighter begins each pass over a block with no formats, so a word that
        // has become right loses its mark without further work.
        if (!checker_.isCorrect(text.mid(start, end - start)) && !linked(block, start, end))
            setFormat(start, end - start, misspelt);
    });
}

std::vector<std::pair<int, int>> SpellHighlighter::marked(const QTextDocument& document) {
    return marked(document, 0, document.characterCount());
}

std::vector<std::pair<int, int>> SpellHighlighter::marked(const QTextDocument& document, int from, int to) {
    std::vector<std::pair<int, int>> words;
    // A position past the last character, such as the `characterCount()` passed by the overload
    // above, finds no block, and the loop then runs to the end of the document.
    const QTextBlock last = document.findBlock(to);
    QTextBlock block = document.findBlock(from);
    if (!block.isValid()) block = document.firstBlock();
    for (; block.isValid(); block = block.next()) {
        if (!block.layout()) continue;
        // Whole blocks are read, so marks outside `from` and `to` are returned too when they share
        // a paragraph with them.
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.format.boolProperty(misspeltProperty))
                words.emplace_back(block.position() + range.start, block.position() + range.start + range.length);
        if (last.isValid() && block == last) break;
    }
    return words;
}

std::optional<SpellHighlighter::Word> SpellHighlighter::misspeltAt(const QTextDocument& document, int position) const {
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid()) return std::nullopt;
    const QString text = block.text();
    const int at = position - block.position();
    std::optional<Word> found;
    forEachWord(text, [&](int start, int end) {
        // Both ends count, so a cursor right behind a word still finds it. Where two words meet at
        // the position, the earlier one is taken.
        if (!found && start <= at && at <= end)
            found = Word{block.position() + start, block.position() + end, text.mid(start, end - start)};
    });
    if (!found || checker_.isCorrect(found->text) ||
        linked(block, found->start - block.position(), found->end - block.position()))
        return std::nullopt;
    return found;
}

}  // namespace nimbra::app
