#pragma once
// Where the user's own folders live on the server (its personal namespace): the name a
// server folder is shown by, and the path of a folder the session creates. Pure functions.
#include <string>
#include <string_view>
#include <vector>

#include "imap/IMAPRecords.h"

namespace nimbra::personalfolders {

// For a server without NAMESPACE: the hierarchy delimiter the listing gives INBOX, and
// "INBOX" plus that delimiter as the prefix when folders exist and all of them live below
// INBOX (the servers that keep personal folders there refuse any other place).
IMAPNamespace fromListing(const std::vector<IMAPMailbox>& mailboxes);

// The name a mailbox is shown by: without the personal prefix, its levels joined by "/"
// whatever the server's delimiter ("INBOX.Projects.2026" under "INBOX." with "." shows as
// "Projects/2026"). INBOX and mailboxes outside the namespace keep their decoded names.
std::string displayName(const IMAPMailbox& mailbox, const IMAPNamespace& personal);

// The server path of a new top-level personal folder with an ASCII name.
std::string path(std::string_view name, const IMAPNamespace& personal);

}  // namespace nimbra::personalfolders
