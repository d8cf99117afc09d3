// move --account ID --thread KEY --to ROLE [--from ROLE | --folder ID] [--delay S]: queues
// the move of a conversation and prints its undo group. The next sync carries it out.
#include <iostream>
#include <stdexcept>

#include "ServiceVerbs.h"

namespace nimbra::tool {
namespace {

FolderRole role(const std::string& raw) {
    auto value = fromRawValue<FolderRole>(raw);
    if (!value) throw std::invalid_argument("unknown folder role " + raw);
    return *value;
}

}  // namespace

int moveVerb(Context& context, const Arguments& arguments) {
    const ThreadSummary thread = chooseThread(context, arguments);
    const FolderRole to = role(arguments.required("to"));
    MailboxScope from = MailboxScope::role(role(arguments.option("from").value_or("inbox")));
    if (auto folder = arguments.option("folder")) from = MailboxScope::folder(std::stoll(*folder));
    std::optional<double> delay;
    if (auto d = arguments.option("delay")) delay = std::stod(*d);

    auto service = makeService(context, chooseAccount(context, arguments));
    const std::string group = service->move(thread, to, from, delay);
    std::cout << json::Json{{"group", group}}.dump() << '\n';
    return 0;
}

}  // namespace nimbra::tool
