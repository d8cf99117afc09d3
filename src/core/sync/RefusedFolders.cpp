/*
 * Remembers refused folder creations as one JSON object per account in the store's settings, keyed
 * by folder name. refused() writes an entry with the time, a digest of the folder paths and the
 * reason; refusal() returns that reason only while digest and age still hold, and lastReason()
 * skips both checks. Every read goes back to the store, under the mutex.
 */
#include "sync/RefusedFolders.h"

#include <algorithm>

#include "platform/Crypto.h"
#include "platform/Json.h"
#include "store/Store.h"

namespace nimbra {
namespace {

// A digest of the folder list, so a changed list is noticed without storing it again.
std::string listDigest(std::vector<std::string> paths) {
    // Sorted first, so the same folders listed in another order give the same digest.
    std::sort(paths.begin(), paths.end());
    std::string joined;
    for (const std::string& p : paths) joined += p + '\n';
    return crypto::sha256Hex(joined);
}

// The stored refusals by folder name; a setting that cannot be read counts as none.
json::Json readRefusals(Store& store, const std::string& key) {
    const auto text = store.setting(key);
    if (!text) return json::Json::object();
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and so ends up as an empty one.
    auto parsed = json::Json::parse(*text, nullptr, false);
    return parsed.is_object() ? parsed : json::Json::object();
}

struct Refusal {
    double at = 0;
    std::string folders;
    std::string reason;
};

std::optional<Refusal> entry(const json::Json& refusals, std::string_view name) {
    const auto it = refusals.find(name);
    if (it == refusals.end() || !it->is_object()) return std::nullopt;
    try {
        return Refusal{json::required<double>(*it, "at"), json::required<std::string>(*it, "folders"),
                       json::required<std::string>(*it, "reason")};
    } catch (const json::DecodeError&) {
        // An entry with a missing or mistyped field counts as no refusal, so the server may be
        // asked again.
        return std::nullopt;
    }
}

}  // namespace

RefusedFolders::RefusedFolders(std::shared_ptr<Store> store, std::string accountID, std::shared_ptr<Clock> clock)
    : store_(std::move(store)), accountID_(std::move(accountID)), clock_(std::move(clock)) {}

std::string RefusedFolders::settingKey(const std::string& accountID) { return "refusedFolders." + accountID; }

std::vector<std::string> RefusedFolders::pathsOf(const std::vector<Folder>& folders) {
    std::vector<std::string> paths;
    for (const Folder& f : folders) paths.push_back(f.path);
    return paths;
}

std::optional<std::string> RefusedFolders::refusal(std::string_view name, const std::vector<std::string>& paths) const {
    std::lock_guard guard(mutex_);
    const auto refusal = entry(readRefusals(*store_, settingKey(accountID_)), name);
    if (!refusal || refusal->folders != listDigest(paths)) return std::nullopt;
    const double age = clock_->now().secondsSince1970 - refusal->at;
    // A refusal stored at 1000 holds until 87399 and lapses at 87400. A negative age means the
    // clock was set back; without that check the refusal could hold for longer than a day.
    if (age < 0 || age >= askAgainAfter) return std::nullopt;
    return refusal->reason;
}

std::optional<std::string> RefusedFolders::lastReason(std::string_view name) const {
    std::lock_guard guard(mutex_);
    const auto refusal = entry(readRefusals(*store_, settingKey(accountID_)), name);
    if (!refusal) return std::nullopt;
    return refusal->reason;
}

void RefusedFolders::refused(std::string_view name, const std::vector<std::string>& paths, std::string reason) {
    std::lock_guard guard(mutex_);
    const std::string key = settingKey(accountID_);
    json::Json refusals = readRefusals(*store_, key);
    // Replaces only this name's entry; the refusals of other folders are written back as they were
    // read.
    refusals[std::string(name)] = {
        {"at", clock_->now().secondsSince1970}, {"folders", listDigest(paths)}, {"reason", std::move(reason)}};
    // Invalid UTF-8 in the text is replaced, where the default handler would throw and the refusal
    // would not be stored.
    store_->setSetting(key, refusals.dump(-1, ' ', false, json::Json::error_handler_t::replace));
}

}  // namespace nimbra
