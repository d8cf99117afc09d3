// unsubscribe --account ID --thread KEY [--timeout S]: unsubscribes from the sender of a
// conversation (one-click POST or e-mail) or prints the page the user would open.
#include <iostream>

#include "ServiceVerbs.h"

namespace nimbra::tool {

int unsubscribeVerb(Context& context, const Arguments& arguments) {
    const ThreadSummary thread = chooseThread(context, arguments);
    auto service = makeService(context, chooseAccount(context, arguments));
    service->start();
    const UnsubscribeResult result = service->unsubscribe(thread);
    waitForQueuedOperations(context, arguments, thread.accountID);
    service->stop();
    json::Json out{{"result", result.kind == UnsubscribeResult::Kind::done ? "done" : "openPage"}};
    if (result.kind == UnsubscribeResult::Kind::openPage) out["url"] = result.url;
    std::cout << out.dump() << '\n';
    return 0;
}

}  // namespace nimbra::tool
