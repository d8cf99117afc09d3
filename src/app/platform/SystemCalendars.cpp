#include "platform/SystemCalendars.h"

#include "platform/FolderCalendars.h"

namespace nimbra::app {

const std::shared_ptr<SystemCalendars>& SystemCalendars::shared() {
    // A development data folder keeps the real calendars out of reach, whatever its value.
    static const std::shared_ptr<SystemCalendars> calendars =
        std::make_shared<FolderCalendars>(FolderCalendars::defaultFolder(), qEnvironmentVariableIsSet("NIMBRA_DATA_DIR"));
    return calendars;
}

void SystemCalendars::setAccess(bool allowed, bool denied) {
    const bool changed = allowed_.exchange(allowed) != allowed;
    if ((denied_.exchange(denied) != denied) || changed) emit accessChanged();
}

}  // namespace nimbra::app
