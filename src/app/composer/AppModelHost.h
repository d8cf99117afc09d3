#pragma once
// The app model as the composer's host.
#include <QObject>
#include <memory>

#include "composer/ComposeHost.h"

namespace nimbra::app {

// A host over `model` when it is the app model; none otherwise.
std::shared_ptr<ComposeHost> appModelHost(QObject* model);

}  // namespace nimbra::app
