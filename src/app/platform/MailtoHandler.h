#pragma once
// The desktop's default application for mailto links, read and changed with xdg-mime.
#include <QObject>
#include <QString>
#include <functional>

namespace nimbra::app::MailtoHandler {

// The name of the application that opens mailto links, "None" when there is none.
QString defaultAppName();
// Asks xdg-mime to make `desktopID` the handler; `done` gets whether it succeeded, on
// `context`'s thread, once the tool has finished.
void makeDefault(const QString& desktopID, QObject* context, std::function<void(bool)> done);

// The Name of a desktop entry found under the XDG data folders, or the id without
// ".desktop" when the entry cannot be read.
QString applicationName(const QString& desktopID);

}  // namespace nimbra::app::MailtoHandler
