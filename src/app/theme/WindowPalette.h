#pragma once
// Qt Quick Controls draw with the palette of their window, which starts as the style's
// own light palette and does not follow the application palette. These give a window
// the application palette, so fields, buttons and pickers follow the appearance, with the
// user's accent colour as the highlight.
class QColor;
class QQuickWindow;

namespace nimbra::app {

// Copies every colour role of the application palette, active and disabled, into the
// window's palette, and makes `accent` its highlight.
void applyApplicationPalette(QQuickWindow& window, const QColor& accent);
// The same for every top-level Qt Quick window.
void applyApplicationPaletteEverywhere(const QColor& accent);

}  // namespace nimbra::app
