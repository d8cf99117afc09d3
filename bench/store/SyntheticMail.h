#pragma once
// Deterministic, realistic-looking mail headers: people and automated senders, replies
// in threads, recipients, folders of every role.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "model/Folder.h"
#include "store/Store.h"

namespace nimbra::bench {

struct SyntheticMessage {
    std::uint32_t uid = 0;
    FolderRole role = FolderRole::inbox;
    std::string header;  // the raw header block
    std::string body;    // a short plain-text body, for the Maildir copy
    double date = 0;
    bool seen = false;
};

// The date `t` (seconds since 1970) as a Date header writes it, in UTC.
std::string rfc2822(double t);

// `count` messages over about two years, ending at `end`. The word "rarewordNNN" is
// put in the subjects of a handful of messages; "meeting" in about one in twelve.
std::vector<SyntheticMessage> makeMail(std::size_t count, double end, std::uint32_t seed = 42);

// Account "A" (me@example.com) in the store, with a folder for each role the synthetic mail
// is filed in; returns the folders.
std::vector<Folder> addSyntheticAccount(Store& store);

// Stores the mail's headers in those folders as a sync brings them, 500 at a time. Where
// `alsoArchived` holds for a message's index, the archive gets a copy of it too (under a
// UID of its own).
void storeSyntheticHeaders(Store& store, const std::vector<Folder>& folders, const std::vector<SyntheticMessage>& mail,
                           const std::function<bool(std::size_t)>& alsoArchived = {});

}  // namespace nimbra::bench
