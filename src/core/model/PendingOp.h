#pragma once
// A change to server state queued for an account's sync loop.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/RawValue.h"

namespace nimbra {

enum class PendingOpKind { setSeen, setUnseen, setFlagged, setUnflagged, move, delete_, append };

std::string rawValue(PendingOpKind k);  // the stored text: "setSeen", …, "delete", "append"
template <>
std::optional<PendingOpKind> fromRawValue<PendingOpKind>(std::string_view raw);

// Identified by id; handed out in increasing id order, the order of queuing.
// Deliberately without equality: two rows are never compared by content.
struct PendingOp {
    std::int64_t id = 0;
    std::string accountID;
    PendingOpKind kind = PendingOpKind::setSeen;
    std::int64_t folderID = 0;  // where the messages are; for append, the receiving folder
    std::vector<std::uint32_t> uids;  // empty for append
    // move: raw value of the target FolderRole; append: path of the stored raw message;
    // empty for the flag changes.
    std::string argument;
    std::int64_t attempts = 0;  // failed attempts so far
    // When an attempt began on the server and was not seen to end (0: none), so its effect
    // may be there already: an append looks for its message before uploading it again.
    double startedAt = 0;
};

}  // namespace nimbra
