#pragma once
// How well one colour reads on another, as WCAG measures it, and the accent adjusted so
// the white text drawn on it reads.
#include <QColor>

namespace nimbra::app {

// WCAG relative luminance of an opaque colour, 0 (black) to 1 (white).
double relativeLuminance(const QColor& color);
// WCAG contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// The least a text of normal size needs against its background (WCAG AA).
inline constexpr double readableContrast = 4.5;

// `color` darkened just enough for white text on it to reach `readableContrast`; the
// colour itself when it already does.
QColor fillUnderWhiteText(const QColor& color);

}  // namespace nimbra::app
