/*
 * Copies the application palette into the palette object of a Qt Quick window, role by role
 * through named properties. The accent replaces the highlight on the way, darkened where white
 * text needs it. The copy is a snapshot, so it has to be made again after the application palette,
 * the accent or the set of windows changes.
 */
#include "theme/WindowPalette.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQuickWindow>
#include <iterator>

#include "theme/Contrast.h"

namespace nimbra::app {
namespace {

// The palette roles by the names a Qt Quick palette gives them.
struct Role {
    QPalette::ColorRole role;
    // Must be spelled exactly as the palette's property: QObject would store an unknown name as a
    // dynamic property, and the colour would go unused.
    const char* name;
};
constexpr Role roles[] = {
    {QPalette::AlternateBase, "alternateBase"}, {QPalette::Base, "base"},
    {QPalette::BrightText, "brightText"},       {QPalette::Button, "button"},
    {QPalette::ButtonText, "buttonText"},       {QPalette::Dark, "dark"},
    {QPalette::Highlight, "highlight"},         {QPalette::HighlightedText, "highlightedText"},
    {QPalette::Light, "light"},                 {QPalette::Link, "link"},
    {QPalette::LinkVisited, "linkVisited"},     {QPalette::Mid, "mid"},
    {QPalette::Midlight, "midlight"},           {QPalette::Shadow, "shadow"},
    {QPalette::Text, "text"},                   {QPalette::ToolTipBase, "toolTipBase"},
    {QPalette::ToolTipText, "toolTipText"},     {QPalette::Window, "window"},
    {QPalette::WindowText, "windowText"},       {QPalette::PlaceholderText, "placeholderText"},
};

void copyGroup(const QPalette& from, QPalette::ColorGroup group, QObject& to) {
    for (const Role& r : roles) to.setProperty(r.name, from.color(group, r.role));
}

}  // namespace

void applyApplicationPalette(QQuickWindow& window, const QColor& accent) {
    auto* palette = window.property("palette").value<QObject*>();
    // Without a palette object there is nothing to write to, and the window keeps its look.
    if (!palette) return;
    QPalette app = QGuiApplication::palette();
    // Changes a local copy, so the application palette keeps its own highlight. The disabled group
    // does not get the accent.
    app.setColor(QPalette::Active, QPalette::Highlight, fillUnderWhiteText(accent));  // under white text
    copyGroup(app, QPalette::Active, *palette);  // the palette's own roles serve every group
    if (auto* disabled = palette->property("disabled").value<QObject*>()) copyGroup(app, QPalette::Disabled, *disabled);
}

void applyApplicationPaletteEverywhere(const QColor& accent) {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) applyApplicationPalette(*quick, accent);
}

}  // namespace nimbra::app
