/*
 * Measures contrast by turning sRGB channels into linear light, weighing them into a luminance and
 * comparing two luminances as a ratio. The fill for white text comes from repeating that
 * measurement on ever darker copies of a colour.
 */
#include "theme/Contrast.h"

#include <algorithm>
#include <cmath>

namespace nimbra::app {

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // White on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor fillUnderWhiteText(const QColor& color) {
    const QColor white(Qt::white);
    // Scaling the channels keeps the hue; whole steps keep it to what a screen can show.
    const QColor rgb = color.toRgb();
    QColor fill = rgb;
    // Each step scales the original channels, so rounding does not pile up from step to step.
    for (int scale = 99; scale >= 0 && contrastRatio(white, fill) < readableContrast; --scale)
        fill = QColor(rgb.red() * scale / 100, rgb.green() * scale / 100, rgb.blue() * scale / 100, rgb.alpha());
    return fill;
}

}  // namespace nimbra::app
