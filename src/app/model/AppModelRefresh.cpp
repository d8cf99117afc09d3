// The manual check for mail and the status line of the section rail.
#include <cmath>

#include "dates/Dates.h"
#include "model/AppModel.h"
#include "platform/Text.h"

namespace nimbra::app {

namespace {

// Seconds. The first look comes later than the following ones because a look taken before any
// account has turned to syncing would end the refresh at once.
constexpr double firstPause = 0.9;
constexpr double pollPause = 0.25;
// Counted from the end of syncNow, not from the click.
constexpr double longestRefresh = 90;

std::string accountTitle(const Account& account) {
    const std::string label = account.label ? text::trimmed(*account.label) : std::string();
    return label.empty() ? account.email : label;
}

bool anyState(const std::map<std::string, SyncState>& states, SyncState::Kind kind) {
    for (const auto& [id, state] : states)
        if (state.kind == kind) return true;
    return false;
}

}  // namespace

// A second request during a refresh is dropped. The flag is cleared in refreshWait, so every path
// from here must lead there, and a failed syncNow does too.
void AppModel::refresh() {
    if (isRefreshing_) return;
    assign(isRefreshing_, true, &AppModel::isRefreshingChanged);
    background([service = service_] { service->syncNow(); }, [this](Outcome<std::monostate>) {
        const Date started = now();
        refreshTimer_.start(*clock_, firstPause, [this, started] { refreshWait(started); });
    });
}

void AppModel::refreshWait(Date started) {
    // Each look arms the timer for the next, until no account is syncing or the limit has passed.
    if (anyState(syncStates_, SyncState::Kind::syncing) && now().timeIntervalSince(started) < longestRefresh) {
        refreshTimer_.start(*clock_, pollPause, [this, started] { refreshWait(started); });
        return;
    }
    refreshTimer_.cancel();
    assign(isRefreshing_, false, &AppModel::isRefreshingChanged);
    // An account that is offline, paused or needs a sign-in keeps the old time of update.
    if (!statusDetail()) setLastUpdated(now());
}

// The order is the ranking: one account that needs a sign-in hides another that is syncing.
std::string AppModel::statusLine() const {
    if (accounts_.empty()) return "No accounts";
    if (anyState(syncStates_, SyncState::Kind::authFailed)) return "Sign-in needed";
    if (anyState(syncStates_, SyncState::Kind::offline)) return "Offline";
    if (anyState(syncStates_, SyncState::Kind::paused)) return "Downloads paused";
    if (anyState(syncStates_, SyncState::Kind::syncing) || isRefreshing_) return "Syncing\u2026";
    if (backfill_) {
        const double percent = backfill_->total == 0 ? 100.0
                                                     : static_cast<double>(backfill_->downloaded) /
                                                           static_cast<double>(backfill_->total) * 100.0;
        // Rounds down and stops at 99: 7 of 8 shows 87%, and 8 of 8 shows 99%, as does a total of
        // zero.
        const auto shown = std::min<std::int64_t>(static_cast<std::int64_t>(std::trunc(percent)), 99);
        return "Downloading older mail \u00b7 " + std::to_string(shown) + "%";
    }
    if (!lastUpdated_) return "Up to date";
    return "Updated " + Dates::relative(*lastUpdated_, now(), *calendar_);
}

// Reports only the first troubled account in the order of syncStates_.
std::optional<std::string> AppModel::statusDetail() const {
    for (const auto& [id, state] : syncStates_) {
        if (state.kind != SyncState::Kind::offline && state.kind != SyncState::Kind::authFailed &&
            state.kind != SyncState::Kind::paused)
            continue;
        const auto owner = account(id);
        return (owner ? accountTitle(*owner) : std::string()) + ": " + state.message;
    }
    return std::nullopt;
}

}  // namespace nimbra::app
