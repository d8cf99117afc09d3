/*
 * Groundwork for verbs that drive the mail service: settle on an account, find a conversation
 * inside it, build a service over the context's store, and poll that store until the account's
 * queue is empty. A choice that cannot be resolved throws std::invalid_argument, which main prints
 * before returning 1. Waiting does no work itself, so unsubscribe starts its service before the
 * wait and stops it afterwards.
 */
#include <chrono>
#include <stdexcept>
#include <thread>

#include "ServiceVerbs.h"
#include "platform/Text.h"

namespace nimbra::tool {

std::unique_ptr<MailService> makeService(Context& context, const Account& account) {
    MailServiceEnvironment environment;
    environment.session.extraCAFile = context.store->setting(caFileSettingKey(account.id)).value_or("");
    return std::make_unique<MailService>(context.store, 5, context.keychain, environment);
}

Account chooseAccount(Context& context, const Arguments& arguments, const std::string& sender) {
    const auto accounts = context.store->accounts();
    const auto wanted = arguments.option("account");
    for (const Account& a : accounts) {
        if (wanted && (a.id == *wanted || text::equalsIgnoreCaseASCII(a.email, *wanted))) return a;
        if (!wanted && !sender.empty() && text::equalsIgnoreCaseASCII(a.email, sender)) return a;
    }
    // A sender that matches nothing still falls back to a lone account; an unmatched --account
    // never does.
    if (!wanted && accounts.size() == 1) return accounts.front();
    throw std::invalid_argument(wanted ? "no account " + *wanted : "choose the account with --account");
}

ThreadSummary chooseThread(Context& context, const Arguments& arguments) {
    const Account account = chooseAccount(context, arguments);
    const std::string key = arguments.required("thread");
    auto thread = context.store->thread(account.id, key);
    if (!thread) throw std::invalid_argument("no thread " + key);
    return *thread;
}

bool waitForQueuedOperations(Context& context, const Arguments& arguments, const std::string& accountID) {
    const double timeout = std::stod(arguments.option("timeout").value_or("30"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    // Only the presence of a delay counts, not its length. The queue is tested before the
    // deadline, so --timeout 0 still gives true when nothing is queued.
    while (context.store->nextOpDelay(accountID)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace nimbra::tool
