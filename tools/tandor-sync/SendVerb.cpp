// send FILE.json [--account ID] [--remind-days N] [--timeout S]: sends the OutgoingMessage
// in the file now, waits until its Sent copy is on the server and prints what happened.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "ServiceVerbs.h"
#include "mime/OutgoingMessage.h"

namespace nimbra::tool {

int sendVerb(Context& context, const Arguments& arguments) {
    if (arguments.words().size() != 1) throw std::invalid_argument("usage: send FILE.json");
    std::ifstream in(arguments.words()[0], std::ios::binary);
    if (!in) throw std::invalid_argument("cannot read " + arguments.words()[0]);
    std::stringstream text;
    text << in.rdbuf();
    OutgoingMessage message;
    try {
        from_json(json::Json::parse(text.str()), message);
    } catch (const std::exception& e) {
        throw std::invalid_argument("not an outgoing message: " + std::string(e.what()));
    }

    const Account account = chooseAccount(context, arguments, message.from.email);
    auto service = makeService(context, account);
    service->start();
    const SendOutcome outcome = service->send(message, account.id, std::stoll(arguments.option("remind-days").value_or("0")));
    const bool copied = waitForQueuedOperations(context, arguments, account.id);
    service->stop();

    json::Json result{{"account", account.id}, {"messageID", message.messageID}, {"sent", true}};
    if (outcome.sentCopyError) result["sentCopyError"] = *outcome.sentCopyError;
    if (!copied) result["sentCopyPending"] = true;
    std::cout << result.dump() << '\n';
    return 0;
}

}  // namespace nimbra::tool
