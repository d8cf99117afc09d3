#pragma once
// Local calendar days in the user's time zone.
#include <string_view>

#include "platform/Date.h"

namespace nimbra {

// Midnight at the start of the local day that holds `moment` (an ICU/Olson zone id;
// empty means the machine's zone). An unknown zone counts as UTC.
Date startOfDay(Date moment, std::string_view timeZoneID = {});

}  // namespace nimbra
