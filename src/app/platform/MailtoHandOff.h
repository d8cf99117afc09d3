#pragma once
// A mailto link the user activates in a message: handed to the desktop's default mail
// application, or written in this application's own composer when that is the default,
// when the desktop names none (or one that is not installed), or when the hand-off fails.
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

namespace nimbra::app::MailtoHandOff {

enum class Route { ownComposer, desktop };

// Where a link goes. `defaultID`: the desktop entry the desktop names for mailto links,
// empty for none; `installed`: whether that entry is found in an applications folder.
Route route(const QString& defaultID, const QString& ownID, bool installed);

// Asks the desktop for its mail application and hands `url` on; `own` gets the link,
// on `context`'s thread, when it goes to this application's composer instead.
void open(const QUrl& url, const QString& ownID, QObject* context, std::function<void(const QUrl&)> own);

}  // namespace nimbra::app::MailtoHandOff
