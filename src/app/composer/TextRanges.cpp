/*
 * Collects the stretches that overlap a range in one pass over its blocks and visits them in a
 * second, so the visitor works on copies and not on live fragments.
 */
#include "composer/TextRanges.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <vector>

namespace nimbra::app {

void forEachFragment(const QTextDocument& document, int start, int end,
                     const std::function<void(int from, int to, const QTextCharFormat&)>& visit) {
    if (start >= end) return;
    // Collected first: the visitor may change the formats, which splits and joins fragments.
    struct Stretch {
        int from, to;
        QTextCharFormat format;
    };
    std::vector<Stretch> stretches;
    // The walk begins in the block that holds `start`. A `start` beyond the document finds no
    // valid block, so nothing is visited.
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            // Clips to the range: for [3, 8), a fragment covering 0 to 5 gives 3 to 5, and one
            // covering 0 to 2 gives a=3, b=2 and is dropped.
            const int a = std::max(start, fragment.position());
            const int b = std::min(end, fragment.position() + fragment.length());
            if (a < b) stretches.push_back({a, b, fragment.charFormat()});
        }
    }
    // The offsets date from before the first visit, so a visitor that changes the text's length
    // would shift the stretches still to come.
    for (const auto& s : stretches) visit(s.from, s.to, s.format);
}

}  // namespace nimbra::app
