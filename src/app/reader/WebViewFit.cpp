#include "reader/WebViewFit.h"

#include <algorithm>
#include <cmath>

namespace nimbra::app::reader {

WebViewFitStep fitStep(const SizeReport& report, const WebViewFitState& state) {
    WebViewFitStep step;
    step.fittedWidth = state.fittedWidth;
    step.ready = state.ready;
    if (!(report.vw > 0) || std::abs(report.vw * state.zoom - state.width) >= 3) return step;  // stale
    if (std::abs(state.width - state.fittedWidth) > 1) {
        step.fittedWidth = state.width;
        if (state.zoom != 1) {
            step.zoom = 1.0;  // the next report, taken at zoom 1, fits afresh
            return step;
        }
    }
    if (state.zoom == 1 && report.cw > report.vw + 2) {
        step.zoom = std::max(state.width / report.cw, 0.6);
        return step;
    }
    const double height = std::max(report.h * state.zoom, 20.0);
    if (std::abs(height - state.height) > 0.5) step.height = height;
    step.ready = true;
    return step;
}

bool engineFollows(const SizeReport& report, double width, double height, double scale) {
    if (!(report.dpr > 0) || !(scale > 0)) return true;  // nothing to compare with
    const double points = report.dpr / scale;           // the window's points in one CSS pixel
    // The engine rounds its view to whole pixels.
    return std::abs(report.vw * points - width) <= 1.5 && std::abs(report.ih * points - height) <= 1.5;
}

}  // namespace nimbra::app::reader
