#pragma once
// A mailto link the user activates in a message: handed to the desktop's default mail
// application, or written in this application's own composer when that is the default,
// when the desktop names none (or one that is not installed), or when the hand-off fails.
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

namespace nimbra::app::MailtoHandOff {

enum class Route { ownComposer, desktop };

// Where a link goes. `defaultID`: the desktop entry the desktop names for mailto links,
// empty for none; `installed`: whether that entry is found in an applications folder.
Route route(const QString& defaultID, const QString& ownID, bool installed);

// How long after the hand-off a failure still sends the link to this application's
// composer. The desktop's opener may run the mail application in the foreground and end
// only when the user closes it: a failure then is no longer the link's, and the user has
// been writing in the other application all along.
inline constexpr std::chrono::milliseconds launchWindow = std::chrono::seconds(15);

// Asks the desktop for its mail application and hands `url` on, without waiting. `own`
// gets the link, on `context`'s thread, when it goes to this application's composer
// instead: by the route, or because the opener could not start or failed within `window`.
// `handedOn`, when given, hears that the desktop's opener ended without that. The mail
// application started lives on when this one quits.
void open(const QUrl& url, const QString& ownID, QObject* context, std::function<void(const QUrl&)> own,
          std::function<void()> handedOn = {}, std::chrono::milliseconds window = launchWindow);

}  // namespace nimbra::app::MailtoHandOff
