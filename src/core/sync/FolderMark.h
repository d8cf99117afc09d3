#pragma once
// What a folder's SELECT reported at its last complete header sync; a folder whose SELECT
// still equals it (with CONDSTORE) has not changed and is skipped.
#include <cstdint>

#include "imap/IMAPRecords.h"

namespace nimbra {

struct FolderMark {
    std::int64_t exists = 0;
    std::uint32_t uidNext = 0;
    std::uint64_t modSeq = 0;

    static FolderMark from(const IMAPSelectInfo& info) { return {info.exists, info.uidNext, info.highestModSeq}; }

    friend bool operator==(const FolderMark&, const FolderMark&) = default;
};

}  // namespace nimbra
