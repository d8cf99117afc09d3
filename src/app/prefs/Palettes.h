#pragma once
// The application palettes behind the appearance setting: the platform's own for
// "system", a fixed light and a fixed dark one otherwise.
#include <QPalette>

#include "prefs/PrefsChoices.h"

namespace nimbra::app {

QPalette palette(AppTheme theme);
// Whether a palette draws light text on a dark window.
bool isDark(const QPalette& palette);

}  // namespace nimbra::app
