// undo GROUP: takes back what of a queued group has not reached the server yet.
#include <iostream>
#include <stdexcept>

#include "ServiceVerbs.h"

namespace nimbra::tool {

int undoVerb(Context& context, const Arguments& arguments) {
    if (arguments.words().size() != 1) throw std::invalid_argument("usage: undo GROUP");
    MailService service(context.store, 5, context.keychain);
    const bool undone = service.undo(arguments.words()[0]);
    std::cout << json::Json{{"undone", undone}}.dump() << '\n';
    return undone ? 0 : 4;
}

}  // namespace nimbra::tool
