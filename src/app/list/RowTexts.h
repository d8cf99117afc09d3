#pragma once
// What one row of the thread list shows of its conversation: who it is from (or, in Sent
// and Drafts, whom it went to), the line after the subject, the triage label worth a
// mark, and the colour of a topic tag.
#include <QColor>
#include <optional>
#include <string>

#include "mime/Address.h"
#include "model/AppModelTypes.h"
#include "model/Thread.h"
#include "model/Triage.h"

namespace nimbra::app {

// True in the Sent and Drafts mailboxes (of one account or all), where rows name recipients.
bool showsRecipients(const Mailbox& mailbox);
// The address the row's avatar stands for.
Address rowPerson(const ThreadSummary& thread, bool recipients);
// "To: " and the recipients, or the sender.
std::string rowPersonLine(const ThreadSummary& thread, bool recipients);
// The line after the subject: the snooze end, the triage reason of a thread that waits on
// someone, or the snippet. `fullDate` writes the snooze end.
template <typename FullDate>
std::string rowTrailingText(const ThreadSummary& thread, Date now, FullDate&& fullDate);
// The label worth a mark on the row: needs reply and needs action only.
std::optional<Triage::Label> rowActionLabel(const ThreadSummary& thread);
// The subject, or "(no subject)".
std::string rowSubject(const ThreadSummary& thread);
// The trailing text on one line: every line feed becomes a blank.
std::string oneLine(std::string text);
// The colour of a topic tag; an invalid colour (the secondary text colour) for any other text.
QColor tagColor(const std::string& tag);

template <typename FullDate>
std::string rowTrailingText(const ThreadSummary& thread, Date now, FullDate&& fullDate) {
    if (thread.snoozedUntil && *thread.snoozedUntil > now) return "Back " + fullDate(*thread.snoozedUntil);
    if (thread.triage && !thread.triage->reason.empty()) {
        const auto label = thread.triage->label;
        if (label == Triage::Label::needsReply || label == Triage::Label::needsAction ||
            label == Triage::Label::waiting)
            return thread.triage->reason;
    }
    return thread.snippet;
}

}  // namespace nimbra::app
