#pragma once
// One running app per user session: the first launch owns the app's name on the session
// bus; a later launch hands its mailto link (if any) to the running one and ends.
#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace nimbra::app {

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tandor.Tandor")
public:
    SingleInstance(QDBusConnection bus, QString serviceName, QObject* parent = nullptr);

    enum class Role { primary, secondary, alone };
    // primary: this process owns the name; secondary: another does and was told to show
    // itself; alone: no session bus, nothing can reach this process from outside.
    Role claim(const QString& mailtoURL);

public slots:
    // Called over the bus by later launches.
    Q_SCRIPTABLE void Activate(const QString& url);

signals:
    void activated(const QString& url);

private:
    QDBusConnection bus_;
    QString service_;
};

}  // namespace nimbra::app
