#pragma once
// The application's own alert: a message, a detail below it and an OK button, modal to
// the whole application. Texts are shown as plain text.
#include <QString>
#include <functional>

namespace nimbra::app {

// Shows the alert and returns at once; `dismissed` runs on the GUI thread when the user
// has closed it (at once, after the texts went to the terminal, when there is no window
// system to show it on).
void showAlert(const QString& message, const QString& detail, std::function<void()> dismissed);

}  // namespace nimbra::app
