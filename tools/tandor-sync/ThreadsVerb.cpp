// threads: lists conversations of one scope, newest first, one JSON object per line.
#include <iostream>
#include <stdexcept>

#include "Verbs.h"
#include "platform/Json.h"

namespace nimbra::tool {

// The keys are the output format that scripts read, so renaming one here changes it for every verb
// printing conversations through this function.
json::Json threadJson(const ThreadSummary& t) {
    json::Json j{{"account", t.accountID},         {"threadKey", t.threadKey},
                 {"subject", t.subject},           {"from", t.from},
                 {"date", t.date.iso8601()},       {"messages", t.messageCount},
                 {"unread", t.unreadCount},        {"flagged", t.flagged},
                 {"category", rawValue(t.category)}, {"snippet", t.snippet}};
    return j;
}

int threadsVerb(Context& context, const Arguments& arguments) {
    const std::string scopeName = arguments.option("scope").value_or("inbox");
    // std::stoll stops at the first non-digit, so "20x" gives 20; text with no leading number
    // throws, and main turns that into status 1.
    const std::int64_t limit = std::stoll(arguments.option("limit").value_or("50"));
    std::optional<MailboxScope> scope;
    // The three fixed names are tried before folder roles. The default "inbox" matches none of
    // them and is looked up as a role.
    if (scopeName == "flagged") scope = MailboxScope::flagged();
    else if (scopeName == "snoozed") scope = MailboxScope::snoozed();
    else if (scopeName == "needsReply") scope = MailboxScope::needsReply();
    else if (auto role = fromRawValue<FolderRole>(scopeName)) scope = MailboxScope::role(*role);
    if (!scope) throw std::invalid_argument("unknown scope " + scopeName);
    for (const ThreadSummary& t : context.store->threads(*scope, std::nullopt, limit))
        std::cout << threadJson(t).dump() << '\n';
    // A scope without conversations prints nothing and still counts as success.
    return 0;
}

}  // namespace nimbra::tool
