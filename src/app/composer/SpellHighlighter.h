#pragma once
// Underlines the misspelt words of a document as it is shown and edited. The underline
// lives in the layout only: the text, its styles and the outgoing HTML are untouched,
// and marking words is no edit of the text. Linked text is not checked.
#include <QSyntaxHighlighter>
#include <optional>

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

    // The misspelt word at or just before `position`; none when the word there is right,
    // linked, or there is no word.
    std::optional<Word> misspeltAt(const QTextDocument& document, int position) const;

protected:
    void highlightBlock(const QString& text) override;

private:
    const SpellChecker& checker_;
};

}  // namespace nimbra::app
