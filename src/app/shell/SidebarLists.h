#pragma once
// What the sidebar lists: the order of the follow-up cards, and the texts of the cards for
// drafts, scheduled mail and follow-ups.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/Account.h"
#include "model/AppModelTypes.h"
#include "model/Folder.h"
#include "model/Outbox.h"

namespace nimbra::app {

// The follow-ups that get cards: those due first, then the rest, each in the given order;
// at most four.
std::vector<FollowUp> followUpCards(const std::vector<FollowUp>& followUps, Date now);

struct CardTexts {
    std::string icon;
    std::string title;
    std::string detail;
    std::string help;
    bool warning = false;  // drawn in orange
    bool dimmed = false;
    friend bool operator==(const CardTexts&, const CardTexts&) = default;
};

using DateText = std::function<std::string(Date)>;

CardTexts draftCard(const ComposeDraft& draft);
// `soon` writes "Sends …"; `full` the date in the tooltip. Past its time a message that has
// not gone out says so, and why while it is tried again.
CardTexts scheduledCard(const ScheduledMessage& item, Date now, const DateText& soon, const DateText& full);
CardTexts followUpCard(const FollowUp& item, Date now, const DateText& soon, const DateText& full);

}  // namespace nimbra::app
