#pragma once
// A message body made ready for the reader. For now the reader shows plain text only;
// the HTML documents and image blocking of the web view will add their fields here.
#include <string>

#include "mime/MIMEParser.h"

namespace nimbra::app {

struct PreparedBody {
    std::string text;  // the message's plain text, shown as plain text only

    // Pure; runs on a worker thread.
    static PreparedBody make(const ParsedMessage& message) { return {message.plainText()}; }
    friend bool operator==(const PreparedBody&, const PreparedBody&) = default;
};

}  // namespace nimbra::app
