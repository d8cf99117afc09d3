#pragma once
// Marks the misspelt words of a document as it is shown and edited. The mark lives in the
// layout only: the text, its styles and the outgoing HTML are untouched, and marking words
// is no edit of the text. Linked text is not checked. The mark changes nothing of how the
// text is drawn; SpellMarks draws a line under the marked words.
#include <QSyntaxHighlighter>
#include <optional>
#include <utility>
#include <vector>

namespace nimbra::app {

class SpellChecker;

class SpellHighlighter final : public QSyntaxHighlighter {
    Q_OBJECT

public:
    // A word of the text: where it starts and ends in the document (UTF-16 offsets).
    struct Word {
        int start = 0;
        int end = 0;
        QString text;
    };

    explicit SpellHighlighter(const SpellChecker& checker, QObject* parent = nullptr);

    // The marked words of a document as laid out: their start and end positions, in order.
    static std::vector<std::pair<int, int>> marked(const QTextDocument& document);
    // Those of the blocks between the two positions (the part of a long text in sight).
    static std::vector<std::pair<int, int>> marked(const QTextDocument& document, int from, int to);

    // The misspelt word at or just before `position`; none when the word there is right,
    // linked, or there is no word.
    std::optional<Word> misspeltAt(const QTextDocument& document, int position) const;
    // The dictionary the words are checked against.
    const SpellChecker& checker() const { return checker_; }

protected:
    void highlightBlock(const QString& text) override;

private:
    const SpellChecker& checker_;
};

}  // namespace nimbra::app
