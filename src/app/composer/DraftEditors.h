#pragma once
// Which editor holds each open draft: the inline composer (one draft at most) or a compose
// window of its own. A draft is held by one editor at a time, so two editors never write
// their own copies of one body over each other: a draft already held is shown where it is
// held, however it was asked for.
#include <optional>
#include <set>
#include <string>

namespace nimbra::app {

class DraftEditors {
public:
    enum class Editor { inlined, window };

    std::optional<Editor> editorOf(const std::string& draftID) const;
    const std::optional<std::string>& inlineDraft() const { return inline_; }

    // Shows the draft in `wanted` unless an editor holds it already; returns the editor
    // that holds it now.
    Editor open(const std::string& draftID, Editor wanted);
    // Moves the draft from wherever it is into a window of its own.
    void moveToWindow(const std::string& draftID);
    // The editor holding the draft let it go (closed, sent, discarded); nothing when none did.
    void release(const std::string& draftID);
    // The inline composer lets its draft go.
    void releaseInline() { inline_.reset(); }

private:
    std::optional<std::string> inline_;
    std::set<std::string> windows_;
};

}  // namespace nimbra::app
