#pragma once
// The commands the palette lists in its commands mode, built from the app model as it is
// at that moment: the selected conversation, the inline draft, the assistant and the
// accounts decide which entries appear. Building the list changes nothing.
#include <vector>

#include "palette/PaletteItem.h"

namespace nimbra::app {

class AppModel;

std::vector<PaletteItem> paletteCommands(AppModel& model);

}  // namespace nimbra::app
