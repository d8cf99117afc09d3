#pragma once
// Folders whose server gives their messages new numbers (a new UIDVALIDITY) at every look.
// A renumbering now and then is the server's right, and the folder starts over; one at
// every SELECT, or announced in every FETCH, means no UID the server names ever holds, and
// starting over cycle after cycle only fetches the same headers again to throw them away.
// After a few in a row such a folder is left alone, the account says why, and it is looked
// at again after a while. Touched only by the sync loop's thread.
#include <cstdint>
#include <map>
#include <vector>

#include "platform/Date.h"

namespace nimbra {

class RenumberWatch {
public:
    // The folder's SELECT named the UIDVALIDITY its mail is recorded under.
    void steady(std::int64_t folderID);
    // The folder's numbering changed, at its SELECT or during a pass.
    void renumbered(std::int64_t folderID, Date now);
    // Two SELECTs in a row named the same UIDVALIDITY: the folder is synced again, and
    // taken for unstable again at its next change, until a pass finds it steady.
    void heldStill(std::int64_t folderID);

    // Whether the folder is taken for unstable: the account says so.
    bool unstable(std::int64_t folderID) const;
    // Whether a pass leaves the folder alone now: unstable, and its next look not yet due.
    bool leftAlone(std::int64_t folderID, Date now) const;
    std::vector<std::int64_t> unstableFolders() const;

    // Changes in a row that make a folder unstable, and how long it is then left alone.
    static constexpr int changesInARow = 3;
    static constexpr double lookAgainAfter = 3600;

private:
    struct Entry {
        int changes = 0;
        bool unstable = false;
        Date lookAgain;
    };
    std::map<std::int64_t, Entry> folders_;
};

}  // namespace nimbra
