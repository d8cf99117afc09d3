/*
 * Turns the appearance setting into colours for Qt. palette() hands a few base colours to make(),
 * which derives the remaining roles from them, while isDark() judges a palette by its colours
 * alone, wherever it came from.
 */
#include "prefs/Palettes.h"

namespace nimbra::app {
namespace {

// setColor without a colour group fills the active, inactive and disabled groups alike, so each
// role set here holds in all three until the loop at the end narrows some of them.
QPalette make(QColor window, QColor base, QColor text, QColor mid, QColor button, QColor disabledText) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, mid);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, button.lighter(120));
    p.setColor(QPalette::Midlight, button.lighter(110));
    p.setColor(QPalette::Mid, mid);
    p.setColor(QPalette::Dark, mid.darker(130));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor::fromRgbF(0.0f, 0.45f, 1.0f));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor::fromRgbF(0.0f, 0.45f, 1.0f));
    // Has to follow the calls above, since they write the disabled group too and would put the
    // normal text colour back.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

}  // namespace

QPalette palette(AppTheme theme) {
    switch (theme) {
        case AppTheme::system: return QPalette();  // resolves to the platform's palette
        case AppTheme::light:
            return make(QColor::fromRgbF(0.948f, 0.95f, 0.957f), Qt::white, QColor(0x1d, 0x1d, 0x1f),
                        QColor(0xd9, 0xd9, 0xde), QColor(0xf7, 0xf7, 0xf9), QColor(0x9a, 0x9a, 0xa0));
        case AppTheme::dark:
            return make(QColor::fromRgbF(0.105f, 0.105f, 0.115f), QColor::fromRgbF(0.15f, 0.15f, 0.162f),
                        QColor(0xf2, 0xf2, 0xf5), QColor(0x3a, 0x3a, 0x40), QColor(0x2c, 0x2c, 0x30),
                        QColor(0x76, 0x76, 0x7c));
    }
    // Reached only by a value outside the enumerators, which then acts like system.
    return QPalette();
}

// The light palette has a window lightness near 0.95 against 0.12 for its text, so the answer is
// false; equal lightness also counts as not dark.
bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

}  // namespace nimbra::app
