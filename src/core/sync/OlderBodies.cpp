// The bodies the older-mail download brings once every folder's headers are down: newest
// first, folder by folder, at a bounded rate and only while the disk has room. The store's
// rows without a body are the work left, so a restart resumes where the last run ended.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "imap/IMAPConnection.h"
#include "net/MailError.h"
#include "sync/AccountSession.h"
#include "sync/SyncCancelled.h"
#include "sync/SyncLog.h"
#include "sync/SyncRules.h"

namespace nimbra {
namespace {

constexpr double bytesPerSecond = 1'000'000;                    // average rate after the burst
constexpr double burstBytes = 4'000'000;                        // fetched at once before pacing
constexpr std::uintmax_t roomToLeave = 1024ull * 1024 * 1024;  // free disk the download never takes

}  // namespace

bool AccountSession::BodyPace::spend(Clock& clock, std::size_t bytes, std::stop_token stop) {
    const Date now = clock.now();
    double available = tokens.value_or(burstBytes);
    if (last) available = std::min(burstBytes, available + now.timeIntervalSince(*last) * bytesPerSecond);
    last = now;
    available -= static_cast<double>(bytes);
    tokens = std::max(available, 0.0);
    if (available >= 0) return true;
    const bool slept = clock.sleep(-available / bytesPerSecond, stop);
    last = clock.now();
    return slept;
}

std::vector<std::int64_t> AccountSession::olderBodyFolders(const std::set<std::int64_t>& passedOver) const {
    std::error_code ec;
    const auto space = std::filesystem::space(store_->rawDirectory(), ec);
    if (!ec && space.available < roomToLeave) return {};
    if (downloadsPaused()) return {};
    const auto needing = store_->foldersNeedingBody(account_.id, syncrules::bodySizeLimit);
    if (needing.empty()) return {};
    std::vector<OlderCandidate> ranked;
    {
        std::lock_guard guard(mutex_);
        const bool plain = syncrules::syncsPlainFolders(folders_, account_.provider);
        for (const Folder& f : folders_) {
            if (!needing.count(f.id) || passedOver.count(f.id)) continue;
            if (const auto rank = syncrules::olderMailRank(f.role, plain)) ranked.push_back({*rank, f.id});
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.rank < b.rank; });
    std::vector<std::int64_t> ids;
    ids.reserve(ranked.size());
    for (const OlderCandidate& c : ranked) ids.push_back(c.folderID);
    return ids;
}

AccountSession::BodyStep AccountSession::fetchOlderBodies(IMAPConnection& connection, std::int64_t folderID,
                                                          BodyPace& pace, std::stop_token stop) {
    const auto folder = store_->folder(folderID);
    if (!folder) return BodyStep::finished;
    const auto started = std::chrono::steady_clock::now();
    std::optional<BodyPage> fetched;
    {
        std::lock_guard pages(bodyPageMutex_);
        const auto page = store_->messagesNeedingBody(folderID, syncrules::bodyPageSize, syncrules::bodySizeLimit,
                                                      std::nullopt);
        if (page.empty()) return BodyStep::finished;
        fetched = fetchBodyPage(connection, *folder, page, stop);
    }
    if (!fetched) return BodyStep::passedOver;  // the next header sync resets the folder
    if (downloadsPaused()) return BodyStep::paused;  // nothing of the page is the messages' fault
    if (fetched->asked > 0 && fetched->missing.size() == fetched->asked) return BodyStep::passedOver;  // tried in the next run
    // A message missing from an answer that brought others is gone from the server; after
    // a few answers without it, it is no longer asked for.
    for (std::int64_t id : fetched->missing) store_->recordBodyFailure(id, MailError::noLongerOnServer);
    synclog::log([&] {
        return "bodies " + rawValue(folder->role) + " " + std::to_string(fetched->bytes) + " bytes in " +
               synclog::seconds(std::chrono::steady_clock::now() - started);
    });
    if (!pace.spend(*clock_, fetched->bytes, stop)) throw SyncCancelled();
    return BodyStep::fetched;
}

}  // namespace nimbra
