#pragma once
// When what the user is writing is kept: a short pause after the last change, so a burst
// of keys is kept once, but never later than a longest wait after the first change not yet
// kept, so that steady typing, which never pauses, is kept too.
#include <algorithm>

namespace nimbra::app {

struct SavePacing {
    double pause = 0;    // seconds after the last change
    double longest = 0;  // seconds after the first change not yet kept

    // The wait from now, when the first change not yet kept was `unkeptFor` seconds ago.
    double wait(double unkeptFor) const { return std::clamp(longest - unkeptFor, 0.0, pause); }
};

}  // namespace nimbra::app
