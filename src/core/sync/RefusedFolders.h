#pragma once
// The folders a server refused to create. A tagged NO to CREATE is a final answer (a quota,
// a permission): asking again on every listing or every move only delays the user's
// answer, so the account asks again only once its folder list has changed or a day has
// passed. Kept in the store, so a restart does not ask again either. Thread-safe.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Folder.h"
#include "platform/Clock.h"

namespace nimbra {

class Store;

class RefusedFolders {
public:
    RefusedFolders(std::shared_ptr<Store> store, std::string accountID, std::shared_ptr<Clock> clock);

    // The refusal's sentence while the server is not to be asked again for the folder
    // `name`, given the account's current folder paths; none when it may be asked.
    std::optional<std::string> refusal(std::string_view name, const std::vector<std::string>& paths) const;
    // The last refusal's sentence for `name`, however old: what explains a missing folder.
    std::optional<std::string> lastReason(std::string_view name) const;
    void refused(std::string_view name, const std::vector<std::string>& paths, std::string reason);

    static std::vector<std::string> pathsOf(const std::vector<Folder>& folders);
    // The store setting that holds an account's refusals.
    static std::string settingKey(const std::string& accountID);

    static constexpr double askAgainAfter = 86400;

private:
    std::shared_ptr<Store> store_;
    std::string accountID_;
    std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;  // one read-modify-write of the setting at a time
};

}  // namespace nimbra
