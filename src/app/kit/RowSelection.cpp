#include "kit/RowSelection.h"

#include <algorithm>

namespace nimbra::app {

void RowSelection::click(int row, int modifiers) {
    if (row < 0) return;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool control = modifiers & Qt::ControlModifier;
    if (shift && anchor_ >= 0) {
        runTo(row, control);
    } else if (control) {
        if (!rows_.erase(row)) rows_.insert(row);
        anchor_ = row;
    } else {
        rows_ = {row};
        anchor_ = row;
    }
    current_ = row;
    emit rowsChanged();
}

void RowSelection::moveTo(int row, int modifiers) {
    if (row < 0) return;
    if ((modifiers & Qt::ShiftModifier) && anchor_ >= 0) {
        runTo(row, false);
        current_ = row;
        emit rowsChanged();
    } else {
        click(row, Qt::NoModifier);
    }
}

void RowSelection::runTo(int row, bool keep) {
    if (!keep) rows_.clear();
    for (int r = std::min(anchor_, row); r <= std::max(anchor_, row); ++r) rows_.insert(r);
}

void RowSelection::selectAll(int count) {
    rows_.clear();
    for (int r = 0; r < count; ++r) rows_.insert(r);
    if (count > 0 && anchor_ < 0) anchor_ = current_ = 0;
    emit rowsChanged();
}

void RowSelection::clear() {
    if (rows_.empty() && anchor_ < 0 && current_ < 0) return;
    rows_.clear();
    anchor_ = current_ = -1;
    emit rowsChanged();
}

}  // namespace nimbra::app
