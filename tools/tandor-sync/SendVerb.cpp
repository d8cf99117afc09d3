// send FILE.json [--account ID] [--remind-days N] [--timeout S]: sends the OutgoingMessage
// in the file now, waits until its Sent copy is on the server and prints what happened.
#include <iostream>
#include <stdexcept>

#include "ServiceVerbs.h"
#include "mime/OutgoingMessage.h"
#include "store/PrivateFiles.h"

namespace nimbra::tool {

int sendVerb(Context& context, const Arguments& arguments) {
    if (arguments.words().size() != 1) throw std::invalid_argument("usage: send FILE.json");
    // The file's text is gone before the message is sent: its attachments, as JSON, are
    // larger than the message itself.
    OutgoingMessage message;
    {
        const auto text = privatefiles::read(arguments.words()[0]);
        if (!text) throw std::invalid_argument("cannot read " + arguments.words()[0]);
        try {
            from_json(json::Json::parse(*text), message);
        } catch (const std::exception& e) {
            throw std::invalid_argument("not an outgoing message: " + std::string(e.what()));
        }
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
