/*
 * Looks a conversation up by its id and date, and runs the finder only on a miss.
 */
#include "list/CodeCache.h"

#include <charconv>

#include "mime/LoginCode.h"

namespace nimbra::app {

namespace {
constexpr std::size_t limit = 2000;
}

CodeCache::CodeCache(Finder finder) : finder_(std::move(finder)) {
    if (!finder_) finder_ = [](std::string_view subject, std::string_view text) { return LoginCode::find(subject, text); };
}

std::string CodeCache::key(const ThreadSummary& thread) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, thread.date.secondsSince1970);
    std::string date = error == std::errc() ? std::string(buffer, end) : std::string();
    return thread.id() + "|" + date;
}

std::optional<std::string> CodeCache::code(const ThreadSummary& thread) {
    const std::string k = key(thread);
    // A stored empty result is a hit too, so a conversation without a code is not searched again.
    if (const auto found = found_.find(k); found != found_.end()) return found->second;
    auto result = finder_(thread.subject, thread.snippet);
    // Tested before inserting, so the map can reach 2,001 entries; the next miss then empties it
    // and stores one.
    if (found_.size() > limit) found_.clear();
    found_.emplace(k, result);
    return result;
}

}  // namespace nimbra::app
