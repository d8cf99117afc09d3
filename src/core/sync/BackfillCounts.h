#pragma once
// How many messages each folder has and how many of them the older-mail download has still
// to bring, with the sums kept as they change: the progress is read after every batch, and
// an account may hold tens of thousands of folders.
#include <cstdint>
#include <map>
#include <vector>

#include "model/Folder.h"

namespace nimbra {

struct BackfillCount {
    std::int64_t total = 0;
    std::int64_t remaining = 0;
};

class BackfillCounts {
public:
    void set(std::int64_t folderID, BackfillCount count);
    void erase(std::int64_t folderID);
    // Forgets the folders no longer listed.
    void keepOnly(const std::vector<Folder>& folders);

    std::int64_t total() const { return total_; }
    std::int64_t remaining() const { return remaining_; }

private:
    std::map<std::int64_t, BackfillCount> counts_;
    std::int64_t total_ = 0;
    std::int64_t remaining_ = 0;
};

}  // namespace nimbra
