#pragma once
// What the sidebar lists: the user's own folders of the accounts in view, the order of the
// follow-up cards, and the texts of the cards for drafts, scheduled mail and follow-ups.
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

// The folders of role "other" of the accounts in view (all, or the filtered one), sorted
// by name without regard to case; equal names keep account order, then stored order.
std::vector<Folder> sidebarFolders(const std::vector<Account>& accounts,
                                   const std::map<std::string, std::vector<Folder>>& folders,
                                   const std::optional<std::string>& accountFilter);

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
// `soon` writes "Sends …"; `full` the date in the tooltip.
CardTexts scheduledCard(const ScheduledMessage& item, const DateText& soon, const DateText& full);
CardTexts followUpCard(const FollowUp& item, Date now, const DateText& soon, const DateText& full);

}  // namespace nimbra::app
