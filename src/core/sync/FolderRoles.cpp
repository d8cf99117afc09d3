// The account's folder list: roles from a server listing, the listing step of a cycle,
// and the folder that receives a move.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "imap/IMAPConnection.h"
#include "net/MailError.h"
#include "platform/Text.h"
#include "sync/AccountSession.h"
#include "sync/PersonalFolders.h"
#include "sync/SyncLog.h"

namespace nimbra {
namespace {

// Written in lower case because assignRoles lowers the server's attributes before comparing. The
// order matters for a mailbox with several attributes: one marked both \Archive and \All becomes
// the archive, unless that role is taken, and then it gets all.
const std::array<std::pair<const char*, FolderRole>, 6> specialUse{{{"\\sent", FolderRole::sent},
                                                                   {"\\drafts", FolderRole::drafts},
                                                                   {"\\trash", FolderRole::trash},
                                                                   {"\\junk", FolderRole::junk},
                                                                   {"\\archive", FolderRole::archive},
                                                                   {"\\all", FolderRole::all}}};

struct NameRule {
    FolderRole role;
    std::vector<std::string> names;
};

// Also in lower case, to match what lastComponent returns. No rule leads to FolderRole::all: a
// folder gets that role only by its attribute.
const std::vector<NameRule>& nameRules() {
    static const std::vector<NameRule> rules{
        {FolderRole::sent, {"sent", "sent items", "sent messages", "sent mail"}},
        {FolderRole::drafts, {"drafts", "draft"}},
        {FolderRole::trash, {"trash", "deleted items", "deleted messages", "bin"}},
        {FolderRole::junk, {"junk", "spam", "junk e-mail", "junk email", "bulk mail"}},
        {FolderRole::archive, {"archive", "archives"}},
    };
    return rules;
}

bool isInboxPath(const std::string& path) { return text::asciiUpper(path) == "INBOX"; }

// The folder's own name without its parents: "INBOX.Sent Items" with delimiter "." gives "sent
// items". A missing or empty delimiter is read as "/", and a name that does not contain the
// delimiter is used whole.
std::string lastComponent(const IMAPMailbox& mailbox) {
    const std::string delimiter = mailbox.delimiter && !mailbox.delimiter->empty() ? *mailbox.delimiter : "/";
    const std::string& name = mailbox.name;
    const auto at = name.rfind(delimiter);
    return text::lowercased(at == std::string::npos ? name : name.substr(at + delimiter.size()));
}

// A listing without INBOX is not a real answer: storing it would delete every folder.
std::vector<IMAPMailbox> checkedListing(IMAPConnection& connection) {
    auto mailboxes = connection.listMailboxes();
    if (std::none_of(mailboxes.begin(), mailboxes.end(), [](const IMAPMailbox& m) { return isInboxPath(m.path); }))
        throw MailError::protocolError("the folder list has no INBOX.");
    return mailboxes;
}

}  // namespace

// Gives each role to at most one mailbox, in three passes of falling certainty: INBOX by its path,
// then the server's attributes, then well-known names. `taken` carries the roles already given
// from pass to pass, so a later pass only fills gaps. The result keeps the order of the listing.
std::vector<Store::ListedMailbox> AccountSession::assignRoles(const std::vector<IMAPMailbox>& mailboxes,
                                                            const IMAPNamespace& personal) {
    std::map<std::size_t, FolderRole> roles;  // by position in the listing
    std::set<FolderRole> taken;
    std::vector<std::vector<std::string>> attributes(mailboxes.size());
    for (std::size_t i = 0; i < mailboxes.size(); ++i)
        for (const std::string& a : mailboxes[i].attributes) attributes[i].push_back(text::asciiLower(a));
    auto has = [&](std::size_t i, std::string_view attribute) {
        return std::find(attributes[i].begin(), attributes[i].end(), attribute) != attributes[i].end();
    };

    // INBOX is one mailbox in any letter case: a server that lists it twice ("INBOX" and
    // "Inbox") names the same mail twice. The one spelled INBOX is kept, else the first.
    std::optional<std::size_t> inbox;
    for (std::size_t i = 0; i < mailboxes.size(); ++i) {
        if (!mailboxes[i].isSelectable() || !isInboxPath(mailboxes[i].path)) continue;
        // "Inbox" followed by "INBOX" moves the choice to the second; "Inbox" followed by "inbox"
        // stays with the first.
        if (!inbox || (mailboxes[i].path == "INBOX" && mailboxes[*inbox].path != "INBOX")) inbox = i;
    }
    std::set<std::size_t> skipped;
    for (std::size_t i = 0; i < mailboxes.size(); ++i)
        if (i != inbox && isInboxPath(mailboxes[i].path)) skipped.insert(i);
    if (inbox) {
        roles[*inbox] = FolderRole::inbox;
        taken.insert(FolderRole::inbox);
    }

    // Runs over the whole listing before any name is looked at, so the server's marking wins
    // wherever it stands: with a plain "Sent" listed before a "Gesendet" marked \Sent, the second
    // gets the role and "Sent" ends as other. When two mailboxes carry the same attribute, the
    // first listed gets the role.
    for (std::size_t i = 0; i < mailboxes.size(); ++i) {
        const IMAPMailbox& m = mailboxes[i];
        if (!m.isSelectable() || isInboxPath(m.path)) continue;
        for (const auto& [attribute, role] : specialUse) {
            if (has(i, attribute) && !taken.count(role)) {
                roles[i] = role;
                taken.insert(role);
                break;
            }
        }
    }
    // A folder whose name fits a role already taken stays without one here, and is listed as other
    // below.
    for (std::size_t i = 0; i < mailboxes.size(); ++i) {
        if (!mailboxes[i].isSelectable() || roles.count(i) || skipped.count(i)) continue;
        const std::string component = lastComponent(mailboxes[i]);
        for (const NameRule& rule : nameRules()) {
            if (taken.count(rule.role)) continue;
            if (std::find(rule.names.begin(), rule.names.end(), component) != rule.names.end()) {
                roles[i] = rule.role;
                taken.insert(rule.role);
                break;
            }
        }
    }

    std::vector<Store::ListedMailbox> result;
    for (std::size_t i = 0; i < mailboxes.size(); ++i) {
        const IMAPMailbox& m = mailboxes[i];
        if (!m.isSelectable() || skipped.count(i)) continue;
        const std::string name = personalfolders::displayName(m, personal);
        if (auto it = roles.find(i); it != roles.end()) {
            result.push_back({m.path, name, it->second});
        } else if (!has(i, "\\flagged") && !has(i, "\\important")) {
            // Mailboxes with these attributes are usually views of mail kept in other folders, so
            // they are left out of the list. One that did get a role above is kept in spite of
            // them.
            result.push_back({m.path, name, FolderRole::other});
        }
    }
    return result;
}

// The mutex is taken only once the server has answered, so no other thread waits on the network
// for it. The recorded value spares destinationFolder from asking again.
IMAPNamespace AccountSession::learnPersonalNamespace(IMAPConnection& connection,
                                                    const std::vector<IMAPMailbox>& listing) {
    std::optional<IMAPNamespace> personal;
    if (connection.has("NAMESPACE")) {
        try {
            personal = connection.personalNamespace();
        } catch (const MailError& e) {
            // A server that refuses the command still has a usable connection, and the namespace
            // is worked out from the listing instead. Any other error ends the step.
            if (e.kind() != MailError::Kind::commandFailed) throw;
        }
    }
    if (!personal) personal = personalfolders::fromListing(listing);
    std::lock_guard guard(mutex_);
    personal_ = *personal;
    return *personal;
}

// The store is written once, after a missing Sent folder has been tried, so a new one arrives with
// the rest. An error thrown on the way leaves the stored folders and the time of the last listing
// as they were.
void AccountSession::listFolders(IMAPConnection& connection) {
    auto listing = checkedListing(connection);
    const IMAPNamespace personal = learnPersonalNamespace(connection, listing);
    auto entries = assignRoles(listing, personal);
    const bool hasSent = std::any_of(entries.begin(), entries.end(),
                                     [](const Store::ListedMailbox& m) { return m.role == FolderRole::sent; });
    if (!hasSent) {
        std::vector<std::string> paths;
        for (const Store::ListedMailbox& m : entries) paths.push_back(m.path);
        // Without one a send says it kept no copy, and why.
        if (auto made = createPersonalFolder(connection, "Sent", personal, paths)) entries = assignRoles(*made, personal);
    }
    auto stored = store_->syncFolders(account_.id, entries);
    std::lock_guard guard(mutex_);
    folders_ = std::move(stored);
    backfillCounts_.keepOnly(folders_);
    lastFolderList_ = clock_->now();
}

// Returns the listing read after the attempt, for the caller to assign roles from, or nothing when
// the folder was refused now or earlier. A refusal is kept in refusedFolders_ with its reason, and
// while it holds no command is sent.
std::optional<std::vector<IMAPMailbox>> AccountSession::createPersonalFolder(
    IMAPConnection& connection, std::string_view name, const IMAPNamespace& personal,
    const std::vector<std::string>& folderPaths) {
    if (refusedFolders_.refusal(name, folderPaths)) return std::nullopt;
    // Where the server keeps the user's folders: a top-level "Sent" is refused by the
    // servers that keep them under "INBOX.".
    const std::string path = personalfolders::path(name, personal);
    std::optional<std::string> refusal;
    try {
        connection.createMailbox(path);
    } catch (const MailError& e) {
        // Only commandFailed is the server's own answer. After any other error it is unknown
        // whether the folder was made, so it is not recorded as a refusal.
        if (e.kind() != MailError::Kind::commandFailed) throw;
        refusal = e.payload();
        synclog::log([&] { return "create " + std::string(name) + " failed " + e.what(); });
    }
    auto listing = checkedListing(connection);
    if (!refusal) return listing;
    // A folder the server has already is the folder wanted: another program made it since
    // the account's listing, or an earlier attempt did and its answer was lost with its
    // connection. Servers refuse to make it again ("NO [ALREADYEXISTS]", or a plain NO), so
    // the listing decides.
    if (std::any_of(listing.begin(), listing.end(),
                    [&](const IMAPMailbox& m) { return m.path == path && m.isSelectable(); }))
        return listing;
    refusedFolders_.refused(name, folderPaths,
                            "The mail server refused to create the " + std::string(name) + " folder: " + *refusal);
    return std::nullopt;
}

// Yields the folder, or the reason why it could not be made, or neither when the role is one that
// is not created here. The stored folders are tried first, so the connection is used only when a
// folder has to be made.
AccountSession::Destination AccountSession::destinationFolder(IMAPConnection& connection, FolderRole role) {
    const auto folders = store_->folders(account_.id);
    auto first = [&](FolderRole wanted) -> std::optional<Folder> {
        for (const Folder& f : folders)
            if (f.role == wanted) return f;
        return std::nullopt;
    };
    if (auto found = first(role)) return {found, std::nullopt};
    if (role == FolderRole::archive)
        if (auto all = first(FolderRole::all)) return {all, std::nullopt};
    // A fresh account on a server that makes only INBOX: archiving and deleting still land.
    if (role != FolderRole::archive && role != FolderRole::trash) return {};

    const std::string name = role == FolderRole::archive ? "Archive" : "Trash";
    const auto paths = RefusedFolders::pathsOf(folders);
    if (auto refused = refusedFolders_.refusal(name, paths)) return {std::nullopt, refused};
    std::optional<IMAPNamespace> personal;
    {
        // The lock covers just the copy: learnPersonalNamespace takes the same mutex, and the
        // commands below wait on the server.
        std::lock_guard guard(mutex_);
        personal = personal_;
    }
    if (!personal) personal = learnPersonalNamespace(connection, checkedListing(connection));
    const auto made = createPersonalFolder(connection, name, *personal, paths);
    if (!made) return {std::nullopt, refusedFolders_.lastReason(name)};
    // The whole new listing is stored, not the new folder alone, because syncFolders drops the
    // folders a listing lacks.
    auto stored = store_->syncFolders(account_.id, assignRoles(*made, *personal));
    {
        std::lock_guard guard(mutex_);
        folders_ = stored;
        backfillCounts_.keepOnly(folders_);
    }
    // Looked up by role, not by the path just created: in the fresh listing the role may have gone
    // to another mailbox, such as one the server marks \Trash.
    for (const Folder& f : stored)
        if (f.role == role) return {f, std::nullopt};
    return {};
}

}  // namespace nimbra
