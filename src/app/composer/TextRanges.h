#pragma once
// Walking a document's runs of equal character format inside a range.
#include <QTextCharFormat>
#include <functional>

class QTextDocument;

namespace nimbra::app {

// Calls `visit` with the start, end and format of every stretch of one format that lies
// in [start, end), in text order, clipped to the range. Paragraph breaks are not visited.
// The stretches are found before the first visit, so `visit` may change the document.
void forEachFragment(const QTextDocument& document, int start, int end,
                     const std::function<void(int from, int to, const QTextCharFormat&)>& visit);

}  // namespace nimbra::app
