#pragma once
// A message being written, as the store keeps it between launches: the application's own
// form of the draft (text it writes and reads back) beside the files attached to it.
#include <string>
#include <vector>

#include "mime/OutgoingMessage.h"

namespace nimbra {

struct SavedDraft {
    std::string id;
    std::string accountID;
    std::string content;  // what the application wrote; the store does not read it
    std::vector<OutgoingAttachment> attachments;

    friend bool operator==(const SavedDraft&, const SavedDraft&) = default;
};

}  // namespace nimbra
