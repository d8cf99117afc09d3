#pragma once
// A parsed message body made ready for the reader: tracking images removed, inline
// images embedded, and for HTML mail two complete documents (remote images blocked and
// allowed); for plain-text mail the text with its links marked.
#include <optional>
#include <string>
#include <vector>

#include "html/TrackerBlocker.h"
#include "mime/MIMEParser.h"
#include "reader/LinkedText.h"

namespace nimbra::app::reader {

struct PreparedBody {
    struct Document {
        std::string html;
        bool forcesLight = false;  // the mail sets its own colours: shown light on white
        // Long mail: the document up to a place between blocks or table rows, shown until
        // the whole is asked for. Empty when the whole is shown at once.
        std::string beginning;
        friend bool operator==(const Document&, const Document&) = default;
    };

    std::optional<Document> blocked;  // HTML mail only
    std::optional<Document> allowed;  // HTML mail only; a copy of `blocked` without remote images
    bool hasRemoteImages = false;
    std::vector<BlockedTracker> trackers;
    std::optional<LinkedText> linkedText;  // plain-text mail only (possibly empty)
    // Plain-text mail: how much of the linked text (bytes) shows until the whole is asked
    // for; all of it unless the text is longer than twice `textBeginningBytes`, when it is
    // about that much, up to a line end.
    std::size_t textBeginning = 0;
    static constexpr std::size_t textBeginningBytes = 64 * 1024;
    // An HTML document longer than twice this shows about this much of itself at first: the
    // web engine lays out megabytes of markup (a table of thousands of rows) for many seconds.
    static constexpr std::size_t htmlBeginningBytes = 128 * 1024;

    bool isHTML() const { return blocked.has_value() && allowed.has_value(); }
    // The document to show: the allowed one when images may load.
    const Document* displayed(bool imagesShown) const { return imagesShown ? ptr(allowed) : ptr(blocked); }

    // Pure: reads only its argument, so it may run on any thread.
    static PreparedBody make(const ParsedMessage& message);

    friend bool operator==(const PreparedBody&, const PreparedBody&) = default;

private:
    static const Document* ptr(const std::optional<Document>& d) { return d ? &*d : nullptr; }
};

}  // namespace nimbra::app::reader
