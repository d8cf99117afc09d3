/*
 * Tracks which editor holds a draft by its id, in one inline slot and a set of windows. open asks
 * editorOf first and moveToWindow empties the slot before inserting, so no id sits in both.
 */
#include "composer/DraftEditors.h"

namespace nimbra::app {

std::optional<DraftEditors::Editor> DraftEditors::editorOf(const std::string& draftID) const {
    if (inline_ == draftID) return Editor::inlined;
    if (windows_.count(draftID)) return Editor::window;
    return std::nullopt;
}

DraftEditors::Editor DraftEditors::open(const std::string& draftID, Editor wanted) {
    if (const auto held = editorOf(draftID)) return *held;
    // Opening another draft inline overwrites the id in the slot.
    if (wanted == Editor::window) windows_.insert(draftID);
    else inline_ = draftID;
    return wanted;
}

void DraftEditors::moveToWindow(const std::string& draftID) {
    if (inline_ == draftID) inline_.reset();
    windows_.insert(draftID);
}

void DraftEditors::release(const std::string& draftID) {
    if (inline_ == draftID) inline_.reset();
    windows_.erase(draftID);
}

}  // namespace nimbra::app
