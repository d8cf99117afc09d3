#pragma once
// The desktop's default application for mailto links, read and changed with xdg-mime.
#include <QObject>
#include <QString>
#include <functional>

namespace nimbra::app::MailtoHandler {

// Asks the desktop which application opens mailto links and hands `done` its name ("None"
// when there is none or the tool fails), on `context`'s thread, once the tool has answered:
// a busy desktop can take seconds, which no window waits for.
void readDefaultAppName(QObject* context, std::function<void(QString)> done);
// Makes `desktopID` the handler: installs a desktop entry for `executable` in the user's
// applications folder when no applications folder holds one (the desktop ignores a default
// it cannot find there), asks xdg-mime to make it the default and asks again which one is.
// `done` gets whether the desktop now names `desktopID`, on `context`'s thread, once the
// tool has finished.
void makeDefault(const QString& desktopID, const QString& executable, QObject* context,
                 std::function<void(bool)> done);

// Writes the desktop entry `desktopID` that starts `executable` with a mailto link into the
// user's applications folder, unless an applications folder holds one already; false when
// it could not be written.
bool installDesktopEntry(const QString& desktopID, const QString& executable);

// The Name of a desktop entry found under the XDG data folders, or the id without
// ".desktop" when the entry cannot be read.
QString applicationName(const QString& desktopID);

}  // namespace nimbra::app::MailtoHandler
