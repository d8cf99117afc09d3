#pragma once
// Small lookups the main window's views share with the settings window: tag colours and
// the swipe actions the pickers offer.
#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace nimbra::app {

class MailViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The colour of a triage tag; invalid for a tag without one of its own.
    Q_INVOKABLE QColor tagColor(const QString& tag) const;
    // Every swipe action in order: [{action (the raw value), title, icon, color}].
    Q_INVOKABLE QVariantList swipeChoices() const;
    // The name of a mail provider by its raw value ("Gmail", "iCloud", …, "Other").
    Q_INVOKABLE QString providerTitle(const QString& provider) const;
};

}  // namespace nimbra::app
