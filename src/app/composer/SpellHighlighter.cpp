#include "composer/SpellHighlighter.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <functional>

#include "composer/SpellChecker.h"

namespace nimbra::app {

namespace {

const QColor misspeltColor(0xff, 0x3b, 0x30);

// Calls `visit` with the start and end (in the block) of each word of the block's text.
void forEachWord(const QString& text, const std::function<void(int, int)>& visit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    int start = finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem ? 0 : -1;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        const auto reasons = finder.boundaryReasons();
        if (reasons & QTextBoundaryFinder::EndOfItem && start >= 0) visit(start, int(at));
        start = reasons & QTextBoundaryFinder::StartOfItem ? int(at) : -1;
    }
}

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
    // A plain red underline: Qt Quick draws no wavy or spell-check style.
    QTextCharFormat misspelt;
    misspelt.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    misspelt.setUnderlineColor(misspeltColor);
    const QTextBlock block = currentBlock();
    forEachWord(text, [&](int start, int end) {
        if (!checker_.isCorrect(text.mid(start, end - start)) && !linked(block, start, end))
            setFormat(start, end - start, misspelt);
    });
}

std::optional<SpellHighlighter::Word> SpellHighlighter::misspeltAt(const QTextDocument& document, int position) const {
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid()) return std::nullopt;
    const QString text = block.text();
    const int at = position - block.position();
    std::optional<Word> found;
    forEachWord(text, [&](int start, int end) {
        if (!found && start <= at && at <= end)
            found = Word{block.position() + start, block.position() + end, text.mid(start, end - start)};
    });
    if (!found || checker_.isCorrect(found->text) ||
        linked(block, found->start - block.position(), found->end - block.position()))
        return std::nullopt;
    return found;
}

}  // namespace nimbra::app
