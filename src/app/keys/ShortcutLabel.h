#pragma once
// The one way a key or shortcut is written for the user: the names this desktop prints on
// its keys and in its menus ("Ctrl+Shift+R", "Ctrl+,"), never another desktop's glyphs.
#include <QString>
#include <string>
#include <string_view>

namespace nimbra::app {

// The label of a shortcut given in Qt's portable form ("Ctrl+K", "Shift+3", "Down");
// the arrow keys are drawn as arrows.
QString shortcutLabel(const QString& portable);
std::string shortcutLabel(std::string_view portable);
inline std::string shortcutLabel(const char* portable) { return shortcutLabel(std::string_view(portable)); }

}  // namespace nimbra::app
