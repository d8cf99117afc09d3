// Background download of recent message bodies on the background connection.
#include <exception>
#include <fstream>
#include <iterator>
#include <map>

#include "imap/IMAPConnection.h"
#include "sync/AccountSession.h"
#include "sync/SyncCancelled.h"
#include "sync/SyncLog.h"

namespace nimbra {
namespace {

constexpr std::int64_t pageSize = 20;
constexpr std::int64_t sizeLimit = 4'000'000;
constexpr std::int64_t recentWindow = 600;

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// The server answers in mailbox order, which is UID order: the failure happened in the
// lowest requested message that did not arrive. It is counted against that message, which
// is left out after a few failures so that the others still come.
void blameFirstMissing(Store& store, const std::vector<const Store::BodyRequest*>& requested,
                       const std::map<std::uint32_t, std::string>& arrived, const std::exception_ptr& failure) {
    const Store::BodyRequest* first = nullptr;
    for (const auto* request : requested)
        if (!arrived.count(request->uid) && (!first || request->uid < first->uid)) first = request;
    if (!first) return;
    const std::string error = describe(failure);
    synclog::log([&] { return "body of uid " + std::to_string(first->uid) + " failed: " + error; });
    store.recordBodyFailure(first->id, error);
}

}  // namespace

void AccountSession::prefetchBodies(IMAPConnection& connection, std::int64_t folderID, std::int64_t budget,
                                    std::stop_token stop) {
    auto folder = store_->folder(folderID);
    if (!folder) return;
    std::int64_t remaining = budget;
    while (remaining > 0 && !kickPending_) {
        throwIfStopped(stop);
        const auto page = store_->messagesNeedingBody(folderID, pageSize, sizeLimit, recentWindow);
        if (page.empty()) return;

        std::vector<const Store::BodyRequest*> toFetch;
        for (const Store::BodyRequest& request : page) {
            if (!request.cachedPath) {
                toFetch.push_back(&request);
                continue;
            }
            // Another copy of the message brought its raw file: index it from disk.
            if (auto bytes = readFile(*request.cachedPath)) store_->applyIndex(request.id, Store::indexInfo(*bytes));
        }
        if (!toFetch.empty()) {
            if (connection.selectedMailbox() != folder->path) {
                // Bodies are asked for by UID: only under the UIDVALIDITY the rows were stored with.
                const IMAPSelectInfo info = connection.select(folder->path);
                if (info.uidValidity == 0 || info.uidValidity != folder->uidValidity) return;
            }
            std::vector<std::uint32_t> uids;
            for (const auto* request : toFetch) uids.push_back(request->uid);
            std::map<std::uint32_t, std::string> bodies;
            std::exception_ptr failure;
            try {
                connection.fetchBodies(uids, [&](std::uint32_t uid, std::string body) { bodies[uid] = std::move(body); });
            } catch (...) {
                failure = std::current_exception();
            }
            // The bodies that came whole are kept even when the page failed after them.
            for (const auto* request : toFetch) {
                auto it = bodies.find(request->uid);
                if (it != bodies.end()) store_->saveBody(request->id, it->second, Store::indexInfo(it->second));
            }
            if (failure) {
                if (!stop.stop_requested()) blameFirstMissing(*store_, toFetch, bodies, failure);
                std::rethrow_exception(failure);
            }
            if (bodies.empty()) return;  // the server gave nothing for this page; tried again later
            runOps(connection, stop);
        }
        remaining -= static_cast<std::int64_t>(page.size());
    }
}

}  // namespace nimbra
