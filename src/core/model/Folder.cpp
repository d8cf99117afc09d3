/*
 * Converts folder roles to and from their raw strings and JSON, and gives their shown titles,
 * through one table. The raw strings are unique, so each reads back to its own role even though
 * archive and all share a title.
 */
#include "model/Folder.h"

#include "model/JsonFields.h"

namespace nimbra {

namespace {

struct RoleInfo {
    const char* raw;
    const char* title;
};

// Indexed by the role's ordinal.
constexpr RoleInfo roles[] = {
    {"inbox", "Inbox"},     {"sent", "Sent"},   {"drafts", "Drafts"}, {"archive", "Archive"},
    {"all", "Archive"},     {"trash", "Trash"}, {"junk", "Spam"},     {"other", "Folder"},
};

}  // namespace

std::string rawValue(FolderRole r) { return roles[static_cast<int>(r)].raw; }
std::string title(FolderRole r) { return roles[static_cast<int>(r)].title; }

template <>
std::optional<FolderRole> fromRawValue<FolderRole>(std::string_view raw) {
    // The match is exact, so "Inbox" does not read as inbox.
    for (auto r : allFolderRoles)
        if (raw == roles[static_cast<int>(r)].raw) return r;
    return std::nullopt;
}

void to_json(json::Json& j, FolderRole r) { j = rawValue(r); }
void from_json(const json::Json& j, FolderRole& r) { r = json::enumValue<FolderRole>(j, "folder role"); }

}  // namespace nimbra
