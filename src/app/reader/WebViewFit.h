#pragma once
// How a message web view answers one size report of its document: narrow mail takes
// its height; mail wider than the view is scaled down by page zoom (never below 0.6,
// the rest scrolls sideways); a report taken under another width or zoom is stale. And
// whether the engine's own view is the size of the page it draws in.
#include <optional>

namespace nimbra::app::reader {

struct SizeReport {
    double h = 0;   // the document element's scroll height (CSS pixels)
    double cw = 0;  // the content width
    double vw = 0;  // the viewport width
    double ih = 0;  // the viewport height
    double dpr = 0; // the device pixels of one CSS pixel (the page zoom times the screen's scale)
};

struct WebViewFitState {
    double width = 0;        // the view's width in points
    double zoom = 1;         // its page zoom
    double fittedWidth = 0;  // the width when the zoom was last reconsidered
    double height = 60;      // the height the card gives the view
    bool ready = false;
};

struct WebViewFitStep {
    std::optional<double> zoom;    // a new page zoom to set
    std::optional<double> height;  // a new height to write back
    double fittedWidth = 0;
    bool ready = false;
    bool operator==(const WebViewFitStep&) const = default;
};

WebViewFitStep fitStep(const SizeReport& report, const WebViewFitState& state);

// Whether the viewport a report gives is the page's own size (in the window's points, each
// `scale` device pixels), to a pixel: the engine lays out and draws only what it takes its
// view to be, so a view smaller than the page leaves the rest of it blank.
bool engineFollows(const SizeReport& report, double width, double height, double scale);

}  // namespace nimbra::app::reader
