// MailService: message bodies for the reader and the assistant, and the one-off indexing
// of what was stored before: bodies stored without their digest, the search index an
// earlier version made, bodies whose text an earlier version indexed, attachments from
// before the attachment index existed.
#include <algorithm>
#include <limits>

#include "net/MailError.h"
#include "sync/MailService.h"

namespace nimbra {
namespace {

constexpr std::int64_t fileIndexBatch = 25;
constexpr double fileIndexPause = 0.15;
// Rows of a search index an earlier version made carried into the current one at a time:
// each batch holds the store for some tens of milliseconds, and the pause lets the
// window's reads and the sync in between.
constexpr std::int64_t searchIndexBatch = 250;
constexpr double searchIndexPause = 0.05;

// Bodies an earlier version stored without their digest get it from their raw files, the
// newest rows first; until then each such row is a message of its own in the lists and
// conversations. Each batch holds the store for a few milliseconds. Holds only the store:
// the service may go away while this runs, and a quit ends it between batches.
constexpr std::int64_t digestBatch = 200;
constexpr double digestPause = 0.05;

void digestBodies(const std::shared_ptr<Store>& store, const std::shared_ptr<Clock>& clock, std::stop_token stop) {
    std::int64_t below = std::numeric_limits<std::int64_t>::max();
    while (!stop.stop_requested()) {
        try {
            const auto next = store->digestStoredBodies(below, digestBatch);
            if (!next) return;
            below = *next;
        } catch (...) {
            return;  // tried again at the next start
        }
        if (!clock->sleep(digestPause, stop)) return;
    }
}

// Holds only the store: the service may go away while this runs, and a quit ends it
// between batches; the next start goes on from there.
void reindexSearch(const std::shared_ptr<Store>& store, const std::shared_ptr<Clock>& clock, std::stop_token stop) {
    while (!stop.stop_requested()) {
        try {
            if (!store->reindexSearch(searchIndexBatch)) return;
        } catch (...) {
            return;  // tried again at the next start; searches read the older index meanwhile
        }
        if (!clock->sleep(searchIndexPause, stop)) return;
    }
}

// Bodies an earlier version indexed get their snippet, search text and files again from
// their raw files, newest rows first. Holds only the store: the service may go away while
// this runs.
void reindexBodies(const std::shared_ptr<Store>& store, const std::shared_ptr<Clock>& clock, std::stop_token stop) {
    std::int64_t below = std::numeric_limits<std::int64_t>::max();
    while (!stop.stop_requested()) {
        const auto batch = store->messagesIndexedBefore(below, fileIndexBatch);
        if (batch.empty()) return;
        std::vector<std::pair<std::int64_t, std::optional<Store::BodyIndex>>> indexes;
        for (const auto& message : batch) {
            below = std::min(below, message.id);
            const auto raw = store->rawMessage(message);
            indexes.emplace_back(message.id, raw ? std::optional(Store::indexInfo(*raw)) : std::nullopt);
        }
        try {
            store->reindexBodies(indexes);
        } catch (...) {
            // Left as they were: the next start tries them again.
        }
        if (!clock->sleep(fileIndexPause, stop)) return;
    }
}

// Holds only the store: the service may go away while this runs.
void indexFiles(const std::shared_ptr<Store>& store, const std::shared_ptr<Clock>& clock, std::stop_token stop) {
    while (!stop.stop_requested()) {
        const auto batch = store->messagesNeedingFileIndex(fileIndexBatch);
        if (batch.empty()) return;
        for (const auto& message : batch) {
            std::vector<Store::AttachmentFile> files;
            // A missing or unreadable file is recorded with no files, so it is not tried again.
            if (const auto raw = store->rawMessage(message)) files = Store::indexInfo(*raw).files;
            try {
                store->recordFiles(message.id, files);
            } catch (...) {
                // Left unmarked: a later batch tries it again.
            }
        }
        if (!clock->sleep(fileIndexPause, stop)) return;
    }
}

}  // namespace

ParsedMessage MailService::body(const MessageSummary& message) {
    auto raw = store_->rawMessage(message);
    if (!raw) raw = download(message);
    return MIMEParser::parse(*raw);
}

std::string MailService::download(const MessageSummary& message) {
    // A copy the store no longer holds was taken away by a sync: its server no longer has
    // it there, connected or not.
    if (!store_->folderOfStoredCopy(message)) throw MailError::unavailable(MailError::noLongerOnServer);
    const auto s = session(message.accountID);
    if (!s) throw MailError::notConfigured(notConnected);
    return s->fetchBody(message);
}

void MailService::indexOlderBodies() {
    std::lock_guard lock(mutex_);
    if (fileIndexStarted_) return;
    fileIndexStarted_ = true;
    fileIndexTask_ = std::jthread([store = store_, clock = clock_](std::stop_token stop) {
        digestBodies(store, clock, stop);
        reindexSearch(store, clock, stop);
        reindexBodies(store, clock, stop);
        indexFiles(store, clock, stop);
    });
}

void MailService::waitForFileIndex() {
    std::jthread task;
    {
        std::lock_guard lock(mutex_);
        task = std::move(fileIndexTask_);
    }
    if (task.joinable()) task.join();
}

}  // namespace nimbra
