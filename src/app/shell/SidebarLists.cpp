/*
 * Picks which follow-ups get cards and turns drafts, scheduled messages and follow-ups into card
 * texts. The functions keep no state: the time and the date formats come from the caller, so the
 * same input gives the same texts and the caller can compare them to see whether a card changed.
 */
#include "shell/SidebarLists.h"

#include <algorithm>

namespace nimbra::app {

// Goes through the list twice, due items first, with one limit for both passes. With A and C due
// among A, B, C, D, E the cards are A, C, B, D.
std::vector<FollowUp> followUpCards(const std::vector<FollowUp>& followUps, Date now) {
    std::vector<FollowUp> cards;
    for (bool due : {true, false})
        for (const FollowUp& f : followUps)
            if (f.isDue(now) == due && cards.size() < 4) cards.push_back(f);
    return cards;
}

namespace {
std::string subjectOrNone(const std::string& subject) { return subject.empty() ? "(no subject)" : subject; }
std::string firstRecipient(const std::vector<Address>& to) { return to.empty() ? std::string() : to.front().display(); }
}  // namespace

// A note about an interrupted sending takes precedence over the ordinary draft texts.
CardTexts draftCard(const ComposeDraft& draft) {
    const std::string title = draft.subject.empty() ? "New message" : draft.subject;
    // A draft whose sending was cut short says so before it is opened, and sent again.
    if (const auto note = draft.sendNote())
        return {"exclamationmark.triangle.fill", title,
                draft.cutShort == SavedDraft::Sending::reachedServer ? "May have been sent" : "Sending was stopped",
                *note, true, false};
    return {"pencil.line", title, draft.to.empty() ? "Draft" : "To " + draft.to, "Continue this draft", false, false};
}

// The order of the checks decides what the card says: an error wins over a retry, and a retry over
// the time. A message past its time that is being retried therefore warns instead of saying
// "Sending…".
CardTexts scheduledCard(const ScheduledMessage& item, Date now, const DateText& soon, const DateText& full) {
    if (item.error)
        return {"exclamationmark.triangle.fill", subjectOrNone(item.subject), "Not sent \u00B7 click to review",
                *item.error, true, false};
    const std::string scheduled = "Scheduled to " + firstRecipient(item.to) + " for " + full(item.sendAt) + ".";
    if (item.retrying)
        return {"exclamationmark.circle", subjectOrNone(item.subject), "Not sent yet \u00B7 trying again",
                scheduled + " Not sent yet: " + retryNote(*item.retrying), true, false};
    // At exactly the send time the card already says "Sending…".
    if (item.sendAt <= now)
        return {"clock", subjectOrNone(item.subject), "Sending\u2026", scheduled + " Click to edit.", false, false};
    return {"clock", subjectOrNone(item.subject), "Sends " + soon(item.sendAt), scheduled + " Click to edit.", false,
            false};
}

CardTexts followUpCard(const FollowUp& item, Date now, const DateText& soon, const DateText& full) {
    // Without recipients the sentences still read well: "No reply from anyone". With several, only
    // the first is named.
    const std::string who = item.to.empty() ? "anyone" : firstRecipient(item.to);
    if (item.isDue(now))
        return {"bell.badge.fill", subjectOrNone(item.subject), "No reply from " + who,
                "Nobody has replied since you sent this on " + full(item.sent) +
                    ". Click to open the conversation and follow up.",
                true, false};
    return {"bell", subjectOrNone(item.subject), "Reminds " + soon(item.due),
            "You'll be reminded if " + who + " hasn't replied by " + full(item.due) + ".", false, true};
}

}  // namespace nimbra::app
