#pragma once
// Tells tracking images (tiny or hidden pictures, or pictures loaded from an address made
// to record that the message was opened) by a picture's attributes; the part writer
// (MailMarkup) leaves out each one it finds and lists its host.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

struct BlockedTracker {
    std::optional<std::string> service;  // the tracking service, when the host is a known one
    std::string host;                    // lower-cased host of the image's source

    // "Service · host", or the host alone.
    std::string title() const;

    friend bool operator==(const BlockedTracker&, const BlockedTracker&) = default;
};

namespace TrackerBlocker {

// One picture's attributes as the document tree reads them: a named one's value, none
// when the picture has no such attribute.
using ImageAttributes = std::function<std::optional<std::string>(std::string_view name)>;

// One picture to the tracker it loads, if it is one.
std::optional<BlockedTracker> tracker(const ImageAttributes& attributes);
// The tracking service an address belongs to, from the table of known services.
std::optional<std::string> service(std::string_view source);
// Whether a picture is 0 or 1 pixel wide or high by its width or height attribute.
bool isTinyImage(const ImageAttributes& attributes);

}  // namespace TrackerBlocker
}  // namespace nimbra

template <>
struct std::hash<nimbra::BlockedTracker> {
    std::size_t operator()(const nimbra::BlockedTracker& t) const noexcept {
        return std::hash<std::string>()(t.service.value_or("")) * 31 + std::hash<std::string>()(t.host);
    }
};
