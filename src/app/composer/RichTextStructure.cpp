// The commands that change the structure of the body rather than the style of its
// characters: list markers in front of paragraphs, and links.
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <vector>

#include "composer/RichTextController.h"
#include "composer/TextRanges.h"

namespace nimbra::app {

namespace {

const QString bullet = QStringLiteral("\u2022 ");

// The length of a number marker ("12. ") at the start of `text`, or 0 when there is none.
int numberMarkerLength(const QString& text) {
    int digits = 0;
    while (digits < text.size() && text[digits].isDigit()) ++digits;
    if (digits == 0 || text.mid(digits, 2) != QStringLiteral(". ")) return 0;
    return digits + 2;
}

int markerLength(const QString& text, bool numbered) {
    if (numbered) return numberMarkerLength(text);
    return text.startsWith(bullet) ? static_cast<int>(bullet.size()) : 0;
}

// Spaces and tabs off both ends; line ends stay.
QString trimmedBlanks(const QString& text) {
    qsizetype a = 0, b = text.size();
    while (a < b && (text[a] == QLatin1Char(' ') || text[a] == QLatin1Char('\t'))) ++a;
    while (b > a && (text[b - 1] == QLatin1Char(' ') || text[b - 1] == QLatin1Char('\t'))) --b;
    return text.mid(a, b - a);
}

}  // namespace

void RichTextController::toggleList(bool numbered) {
    QTextDocument* doc = document();
    if (!doc) return;
    const int start = view_->selectionStart(), end = view_->selectionEnd();
    // The paragraphs the selection touches; a selection that ends right after a paragraph
    // break does not reach into the next paragraph.
    const QTextBlock first = doc->findBlock(start);
    const QTextBlock last = doc->findBlock(end > start ? end - 1 : end);
    std::vector<QTextBlock> blocks;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        blocks.push_back(block);
        if (block == last) break;
    }
    bool remove = true;
    for (const auto& block : blocks) remove = remove && markerLength(block.text(), numbered) > 0;
    if (!view_->isEditable()) return;

    {
        OwnChange own(*this);
        QTextCursor cursor(doc);
        cursor.beginEditBlock();  // one undo step for the whole list
        for (std::size_t i = blocks.size(); i-- > 0;) {
            const int at = blocks[i].position();
            cursor.setPosition(at);
            if (remove) {
                cursor.setPosition(at + markerLength(blocks[i].text(), numbered), QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            } else {
                cursor.insertText(numbered ? QString::number(i + 1) + QStringLiteral(". ") : bullet, QTextCharFormat());
            }
        }
        cursor.endEditBlock();
    }
    didEdit();
}

void RichTextController::insertLink() {
    if (!hasView()) return;
    emit linkRequested(view_->selectionStart() != view_->selectionEnd());
}

void RichTextController::addLink(const QString& address) {
    QTextDocument* doc = document();
    if (!doc) return;
    QString completed = trimmedBlanks(address);
    if (completed.isEmpty()) return;
    if (!completed.contains(QStringLiteral("://")) && !completed.startsWith(QStringLiteral("mailto:"))) {
        const bool mail = completed.contains(QLatin1Char('@')) && !completed.contains(QLatin1Char('/'));
        completed.prepend(mail ? QStringLiteral("mailto:") : QStringLiteral("https://"));
    }
    const QUrl url(completed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return;
    const QString href = url.toString(QUrl::FullyEncoded);

    int start = view_->selectionStart(), end = view_->selectionEnd();
    if (!view_->isEditable()) return;
    OwnChange own(*this);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    const bool inserted = start == end;
    if (inserted) {
        const QString visible = QString(completed).remove(QStringLiteral("mailto:"));
        cursor.setPosition(start);
        cursor.insertText(visible, QTextCharFormat());
        end = start + static_cast<int>(visible.size());
    }
    forEachFragment(*doc, start, end, [&](int a, int b, QTextCharFormat format) {
        styles::setLink(format, href, linkColor_);
        cursor.setPosition(a);
        cursor.setPosition(b, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    });
    cursor.endEditBlock();
    if (inserted) view_->select(end, end);
    didEdit();
    view_->focus();
}

}  // namespace nimbra::app
