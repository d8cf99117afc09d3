// sync: runs the engine until every account is idle after a complete cycle and its
// older-mail download has finished, then prints one summary line per folder. What the
// engine gave up (a move the server refused, say) is told on stderr with the server's words.
#include <chrono>
#include <iostream>
#include <thread>

#include "Verbs.h"
#include "platform/Json.h"
#include "store/Database.h"
#include "sync/AccountSession.h"

namespace nimbra::tool {
namespace {

// A state that needs the user (or a disk with room) before the account can settle.
bool stuck(const SyncState& state) {
    return state.kind == SyncState::Kind::offline || state.kind == SyncState::Kind::authFailed ||
           state.kind == SyncState::Kind::paused;
}

bool settled(const AccountSession& session) {
    const SyncState state = session.state();
    if (stuck(state)) return true;
    return session.completedCycles() > 0 && state == SyncState::idle() && !session.olderMailRunning() &&
           !session.olderMailPending();
}

}  // namespace

int syncVerb(Context& context, const Arguments& arguments) {
    const double timeout = std::stod(arguments.option("timeout").value_or("300"));
    // A start like the service's: what an earlier run left of its sends is settled first.
    context.store->recoverSentCopies();
    std::vector<std::unique_ptr<AccountSession>> sessions;
    for (const Account& account : context.store->accounts()) {
        SessionOptions options;
        options.extraCAFile = context.store->setting(caFileSettingKey(account.id)).value_or("");
        sessions.push_back(
            std::make_unique<AccountSession>(account, context.store, context.keychain, Clock::system(), options));
        sessions.back()->start();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    bool allSettled = false;
    while (!allSettled && std::chrono::steady_clock::now() < deadline) {
        allSettled = true;
        for (const auto& s : sessions) allSettled = allSettled && settled(*s);
        if (!allSettled) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& s : sessions) s->stop();

    Database database((context.dataDir / "nimbra.sqlite").string());
    int status = allSettled ? 0 : 3;
    for (const auto& s : sessions) {
        const SyncState state = s->state();
        if (stuck(state)) {
            std::cerr << "tandor-sync: " << s->account().email << ": " << state.message << '\n';
            status = 1;
        }
        if (auto given = s->lastOperationError()) std::cerr << "tandor-sync: " << s->account().email << ": " << *given << '\n';
        for (const Folder& folder : context.store->folders(s->account().id)) {
            std::int64_t messages = 0, unread = 0;
            database.each("SELECT COUNT(*), COALESCE(SUM(seen = 0), 0) FROM messages WHERE folder_id = ?", {folder.id},
                          [&](const DBRow& row) {
                              messages = row.integer(0);
                              unread = row.integer(1);
                          });
            json::Json line{{"account", s->account().email}, {"folder", folder.path},
                            {"role", rawValue(folder.role)},   {"messages", messages},
                            {"unread", unread},                {"highestUID", folder.highestUID},
                            {"lowestUID", folder.lowestUID}};
            std::cout << line.dump() << '\n';
        }
    }
    if (!allSettled) std::cerr << "tandor-sync: timed out before every account was idle\n";
    return status;
}

}  // namespace nimbra::tool
