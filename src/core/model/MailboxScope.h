#pragma once
// Which threads a list shows; the store turns each case into its query.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "model/Folder.h"
#include "model/Hashing.h"

namespace nimbra {

struct MailboxScope {
    // Folders of one role, in one account or (accountID absent) in every account.
    struct Role {
        FolderRole role = FolderRole::inbox;
        std::optional<std::string> accountID;
        friend bool operator==(const Role&, const Role&) = default;
    };
    // The one folder with this row id.
    struct InFolder {
        std::int64_t folderID = 0;
        friend bool operator==(const InFolder&, const InFolder&) = default;
    };
    // Starred threads, in one account or in all.
    struct Flagged {
        std::optional<std::string> accountID;
        friend bool operator==(const Flagged&, const Flagged&) = default;
    };
    struct Snoozed {
        friend bool operator==(const Snoozed&, const Snoozed&) = default;
    };
    // Threads the AI marked as waiting on the user.
    struct NeedsReply {
        friend bool operator==(const NeedsReply&, const NeedsReply&) = default;
    };

    using Value = std::variant<Role, InFolder, Flagged, Snoozed, NeedsReply>;
    Value value = Role{};

    static MailboxScope role(FolderRole r, std::optional<std::string> accountID = std::nullopt) {
        return {Role{r, std::move(accountID)}};
    }
    static MailboxScope folder(std::int64_t folderID) { return {InFolder{folderID}}; }
    static MailboxScope flagged(std::optional<std::string> accountID = std::nullopt) {
        return {Flagged{std::move(accountID)}};
    }
    static MailboxScope snoozed() { return {Snoozed{}}; }
    static MailboxScope needsReply() { return {NeedsReply{}}; }

    friend bool operator==(const MailboxScope&, const MailboxScope&) = default;
};

}  // namespace nimbra

template <>
struct std::hash<nimbra::MailboxScope> {
    std::size_t operator()(const nimbra::MailboxScope& s) const noexcept {
        using nimbra::MailboxScope;
        using nimbra::hashing::hashAll;
        std::size_t payload = std::visit(
            [](const auto& c) -> std::size_t {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, MailboxScope::Role>) return hashAll(c.role, c.accountID);
                else if constexpr (std::is_same_v<C, MailboxScope::InFolder>) return hashAll(c.folderID);
                else if constexpr (std::is_same_v<C, MailboxScope::Flagged>) return hashAll(c.accountID);
                else return 0;
            },
            s.value);
        return hashAll(s.value.index(), payload);
    }
};
