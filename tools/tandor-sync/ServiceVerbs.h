#pragma once
// The verbs of tandor-sync that go through the mail service: sending, moving, undoing and
// unsubscribing, so the engine can be driven end to end from a shell.
#include <memory>
#include <string>

#include "Verbs.h"
#include "sync/MailService.h"

namespace nimbra::tool {

// A service over the tool's store and keychain, trusting the CA file the account was
// added with.
std::unique_ptr<MailService> makeService(Context& context, const Account& account);
// The account named by --account (an id or an address), else the one whose address is
// `sender`, else the only stored account. Throws std::invalid_argument when none fits.
Account chooseAccount(Context& context, const Arguments& arguments, const std::string& sender = {});
// The conversation named by --account and --thread (a thread key).
ThreadSummary chooseThread(Context& context, const Arguments& arguments);
// Waits until the account's queued server operations (a Sent copy, say) are done; false
// when --timeout seconds (default 30) passed first.
bool waitForQueuedOperations(Context& context, const Arguments& arguments, const std::string& accountID);

int sendVerb(Context& context, const Arguments& arguments);
int moveVerb(Context& context, const Arguments& arguments);
int undoVerb(Context& context, const Arguments& arguments);
int unsubscribeVerb(Context& context, const Arguments& arguments);

}  // namespace nimbra::tool
