// MailService: search beyond the local index. While an account's older mail or bodies
// are still downloading, its servers are asked too, and their hits join the results.
#include <future>

#include "sync/MailService.h"

namespace nimbra {

bool MailService::searchIsComplete(const std::optional<std::string>& accountID) const {
    for (const auto& s : sessionList())
        if ((!accountID || s->account().id == *accountID) && !s->searchIsComplete()) return false;
    return true;
}

ServerHits MailService::searchServers(const std::string& text, const std::optional<std::string>& accountID) {
    ServerHits all;
    // The accounts' servers answer side by side.
    std::vector<std::future<ServerHits>> answers;
    for (const auto& s : sessionList())
        if (!accountID || s->account().id == *accountID)
            answers.push_back(std::async(std::launch::async, [s, &text] { return s->searchServer(text); }));
    for (auto& answer : answers) {
        const ServerHits hits = answer.get();
        all.messageIDs.insert(all.messageIDs.end(), hits.messageIDs.begin(), hits.messageIDs.end());
        all.complete = all.complete && hits.complete;
    }
    return all;
}

}  // namespace nimbra
