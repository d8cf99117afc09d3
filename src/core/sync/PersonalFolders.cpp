/*
 * Works out which prefix and delimiter the user's folders have on the server, and converts between
 * server paths and shown names with them. The namespace that fromListing derives is in the form
 * displayName and path take: one cuts its prefix off, the other puts it in front.
 */
#include "sync/PersonalFolders.h"

#include <algorithm>

#include "imap/IMAPText.h"
#include "platform/Text.h"

namespace nimbra::personalfolders {
namespace {

bool isInbox(std::string_view path) { return text::equalsIgnoreCaseASCII(path, "INBOX"); }

// Whether `path` lies inside the namespace; "INBOX" in a prefix matches in any letter case,
// as INBOX itself does.
std::size_t prefixLength(std::string_view path, const std::string& prefix) {
    // A path no longer than the prefix counts as outside, so cutting never leaves an empty name.
    if (prefix.empty() || path.size() <= prefix.size()) return 0;
    const std::string_view head = path.substr(0, prefix.size());
    if (head == prefix) return prefix.size();
    // With prefix "INBOX." the path "Inbox.Work" gives the head "Inbox.": its first five letters
    // match in any case, the rest "." exactly, and 6 is returned.
    if (text::startsWithIgnoreCaseASCII(prefix, "INBOX") && isInbox(head.substr(0, 5)) &&
        head.substr(5) == std::string_view(prefix).substr(5))
        return prefix.size();
    return 0;
}

}  // namespace

IMAPNamespace fromListing(const std::vector<IMAPMailbox>& mailboxes) {
    IMAPNamespace personal;
    for (const IMAPMailbox& m : mailboxes)
        if (isInbox(m.path)) personal.delimiter = m.delimiter;
    if (!personal.delimiter || personal.delimiter->empty()) return personal;
    const std::string below = "INBOX" + *personal.delimiter;
    // With INBOX alone in the listing, allBelow stays true without having been tested, so a prefix
    // also needs another folder.
    bool others = false;
    bool allBelow = true;
    for (const IMAPMailbox& m : mailboxes) {
        if (isInbox(m.path)) continue;
        others = true;
        if (prefixLength(m.path, below) == 0) allBelow = false;
    }
    if (others && allBelow) personal.prefix = below;
    return personal;
}

std::string displayName(const IMAPMailbox& mailbox, const IMAPNamespace& personal) {
    if (isInbox(mailbox.path)) return mailbox.name;
    const std::size_t cut = prefixLength(mailbox.path, personal.prefix);
    // The cut is made on the raw server path, so what remains still has to be decoded from
    // modified UTF-7.
    std::string name = cut == 0 ? mailbox.name : IMAPText::decodeModifiedUTF7(std::string_view(mailbox.path).substr(cut));
    const std::string delimiter = mailbox.delimiter.value_or(personal.delimiter.value_or(""));
    if (!delimiter.empty() && delimiter != "/") name = text::replaceAll(name, delimiter, "/");
    return name;
}

std::string path(std::string_view name, const IMAPNamespace& personal) { return personal.prefix + std::string(name); }

}  // namespace nimbra::personalfolders
