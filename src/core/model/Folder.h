#pragma once
// The server folders of an account, as the store keeps them, and their roles.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/Hashing.h"
#include "model/RawValue.h"
#include "platform/Json.h"

namespace nimbra {

// What a server folder is for. The order is significant (ordinals 0 to 7).
enum class FolderRole { inbox, sent, drafts, archive, all, trash, junk, other };

inline constexpr std::array<FolderRole, 8> allFolderRoles{
    FolderRole::inbox,   FolderRole::sent,  FolderRole::drafts, FolderRole::archive,
    FolderRole::all,     FolderRole::trash, FolderRole::junk,   FolderRole::other};

std::string rawValue(FolderRole r);
std::string title(FolderRole r);  // "Inbox", … ; archive and all both show as "Archive"
template <>
std::optional<FolderRole> fromRawValue<FolderRole>(std::string_view raw);

void to_json(json::Json& j, FolderRole r);
void from_json(const json::Json& j, FolderRole& r);  // throws json::DecodeError

struct Folder {
    std::int64_t id = 0;  // the store's row id; the folder's identity
    std::string accountID;
    std::string path;  // full mailbox name on the server
    std::string name;  // shown name
    FolderRole role = FolderRole::other;
    std::uint32_t uidValidity = 0;  // 0 before the first sync and after a reset
    std::uint32_t highestUID = 0;
    std::uint32_t lowestUID = 0;
    // With CONDSTORE: every change up to this mod-sequence is in the store (0: none known).
    std::uint64_t highestModSeq = 0;

    friend bool operator==(const Folder&, const Folder&) = default;
};

}  // namespace nimbra

template <>
struct std::hash<nimbra::Folder> {
    std::size_t operator()(const nimbra::Folder& f) const noexcept {
        return nimbra::hashing::hashAll(f.id, f.accountID, f.path, f.name, f.role, f.uidValidity,
                                        f.highestUID, f.lowestUID, f.highestModSeq);
    }
};
