#pragma once
// A message being written, as the store keeps it between launches: the application's own
// form of the draft (text it writes and reads back) beside the files attached to it.
#include <string>
#include <vector>

#include "mime/OutgoingMessage.h"

namespace nimbra {

struct SavedDraft {
    // How far the last send of the draft went before it was cut short: begun while it was
    // being sent, reachedServer once the whole message was written to the server (which
    // may then have taken it). A draft whose send is taken by the server is deleted.
    enum class Sending { none, begun, reachedServer };

    std::string id;
    std::string accountID;
    std::string content;  // what the application wrote; the store does not read it
    std::vector<OutgoingAttachment> attachments;
    Sending sending = Sending::none;

    friend bool operator==(const SavedDraft&, const SavedDraft&) = default;
};

}  // namespace nimbra
