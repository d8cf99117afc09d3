#include "shell/SidebarLists.h"

#include <QCollator>
#include <QString>
#include <algorithm>

namespace nimbra::app {

std::vector<Folder> sidebarFolders(const std::vector<Account>& accounts,
                                   const std::map<std::string, std::vector<Folder>>& folders,
                                   const std::optional<std::string>& accountFilter) {
    std::vector<Folder> list;
    for (const Account& account : accounts) {
        if (accountFilter && account.id != *accountFilter) continue;
        const auto found = folders.find(account.id);
        if (found == folders.end()) continue;
        for (const Folder& folder : found->second)
            if (folder.role == FolderRole::other) list.push_back(folder);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(), [&collator](const Folder& a, const Folder& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    return list;
}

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

CardTexts draftCard(const ComposeDraft& draft) {
    return {"pencil.line", draft.subject.empty() ? "New message" : draft.subject,
            draft.to.empty() ? "Draft" : "To " + draft.to, "Continue this draft", false, false};
}

CardTexts scheduledCard(const ScheduledMessage& item, const DateText& soon, const DateText& full) {
    if (item.error)
        return {"exclamationmark.triangle.fill", subjectOrNone(item.subject), "Not sent \u00B7 click to review",
                *item.error, true, false};
    return {"clock", subjectOrNone(item.subject), "Sends " + soon(item.sendAt),
            "Scheduled to " + firstRecipient(item.to) + " for " + full(item.sendAt) + ". Click to edit.", false, false};
}

CardTexts followUpCard(const FollowUp& item, Date now, const DateText& soon, const DateText& full) {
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
