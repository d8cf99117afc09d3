/*
 * Turns the kinds of queued change into their stored text and back. Reading goes through the same
 * switch as writing, so the two spellings cannot differ.
 */
#include "model/PendingOp.h"

namespace nimbra {

std::string rawValue(PendingOpKind k) {
    switch (k) {
        case PendingOpKind::setSeen: return "setSeen";
        case PendingOpKind::setUnseen: return "setUnseen";
        case PendingOpKind::setFlagged: return "setFlagged";
        case PendingOpKind::setUnflagged: return "setUnflagged";
        case PendingOpKind::move: return "move";
        case PendingOpKind::delete_: return "delete";
        case PendingOpKind::append: return "append";
    }
    return {};
}

template <>
std::optional<PendingOpKind> fromRawValue<PendingOpKind>(std::string_view raw) {
    // A kind left out of this list could be written but not read back, so a new one goes here and
    // into rawValue.
    for (auto k : {PendingOpKind::setSeen, PendingOpKind::setUnseen, PendingOpKind::setFlagged,
                   PendingOpKind::setUnflagged, PendingOpKind::move, PendingOpKind::delete_,
                   PendingOpKind::append})
        if (raw == rawValue(k)) return k;
    return std::nullopt;
}

}  // namespace nimbra
