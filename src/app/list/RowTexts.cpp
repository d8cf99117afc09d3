/*
 * Works out what a row in the thread list shows from its summary: the person, the subject, the
 * label and the tag colour. The functions keep no state between calls. Whether a row names
 * recipients or the sender is decided once from the mailbox and passed in as a flag.
 */
#include "list/RowTexts.h"

#include <algorithm>

namespace nimbra::app {

bool showsRecipients(const Mailbox& mailbox) {
    const auto role = mailbox.role();
    return role == FolderRole::sent || role == FolderRole::drafts;
}

// Falls back to the sender when there are no recipients, as in a draft not yet addressed.
Address rowPerson(const ThreadSummary& thread, bool recipients) {
    if (recipients && !thread.to.empty()) return thread.to.front();
    return thread.from;
}

std::string rowPersonLine(const ThreadSummary& thread, bool recipients) {
    if (!recipients || thread.to.empty()) return thread.from.display();
    std::string line = "To: ";
    // Recipients are joined in their order, giving for example "To: Ann, Bob".
    for (std::size_t i = 0; i < thread.to.size(); ++i) {
        if (i > 0) line += ", ";
        line += thread.to[i].display();
    }
    return line;
}

// Only the two labels that ask something of the reader are passed on; other labels, and a thread
// without triage, give nothing.
std::optional<Triage::Label> rowActionLabel(const ThreadSummary& thread) {
    if (!thread.triage) return std::nullopt;
    const auto label = thread.triage->label;
    if (label == Triage::Label::needsReply || label == Triage::Label::needsAction) return label;
    return std::nullopt;
}

std::string rowSubject(const ThreadSummary& thread) {
    return thread.subject.empty() ? "(no subject)" : thread.subject;
}

std::string oneLine(std::string text) {
    // Each line break becomes one space, so "a\nb" turns into "a b" and the length stays the same.
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

QColor tagColor(const std::string& tag) {
    struct Entry {
        const char* tag;
        float r, g, b;
    };
    static constexpr Entry table[] = {
        {"Important", 0.93f, 0.27f, 0.30f}, {"Finance", 0.12f, 0.64f, 0.38f}, {"Receipt", 0.12f, 0.64f, 0.38f},
        {"Security", 0.92f, 0.45f, 0.10f},  {"Travel", 0.10f, 0.60f, 0.80f},  {"Shipping", 0.10f, 0.60f, 0.80f},
        {"Work", 0.36f, 0.42f, 0.95f},      {"Code", 0.36f, 0.42f, 0.95f},    {"Legal", 0.36f, 0.42f, 0.95f},
        {"Calendar", 0.75f, 0.35f, 0.90f},
    };
    // The match is exact, including case: "Finance" has a colour, "finance" gets the invalid one
    // below.
    for (const Entry& e : table)
        if (tag == e.tag) return QColor::fromRgbF(e.r, e.g, e.b);
    return {};
}

}  // namespace nimbra::app
