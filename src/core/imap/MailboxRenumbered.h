#pragma once
// The selected mailbox announced another UIDVALIDITY in the middle of the session (an
// untagged "OK [UIDVALIDITY n]" after its SELECT): its UIDs no longer name the messages
// they named. The command's data from the announcement on was dropped; the connection
// stays usable, and the mailbox must be selected again before any UID is used there.
#include <stdexcept>

namespace nimbra {

struct MailboxRenumbered : std::runtime_error {
    MailboxRenumbered()
        : std::runtime_error("The folder was renumbered on the server; it is read again at the next check.") {}
};

}  // namespace nimbra
