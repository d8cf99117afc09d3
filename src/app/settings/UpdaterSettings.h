#pragma once
// The General pane's view of the updater: whether this build updates itself, the time of
// the last check, and the updater's own automatic-check and automatic-install settings.
// The switches are read when the pane is built and written through at every change; the
// updater keeps them.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace nimbra::app {

class Updates;

class UpdaterSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString lastCheckedText READ lastCheckedText NOTIFY checksChanged)
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically WRITE setChecksAutomatically NOTIFY checksChanged)
    Q_PROPERTY(bool installsAutomatically READ installsAutomatically WRITE setInstallsAutomatically NOTIFY checksChanged)

public:
    // Over the process's updater.
    explicit UpdaterSettings(QObject* parent = nullptr);
    // Over another one (tests), with the moment "now" is.
    UpdaterSettings(Updates& updates, std::function<double()> now, QObject* parent = nullptr);

    bool available() const;
    bool canCheck() const;
    QString versionText() const;
    // "Not checked yet", or "Last checked " and the age of the last check.
    QString lastCheckedText() const;
    bool checksAutomatically() const { return checks_; }
    void setChecksAutomatically(bool on);
    bool installsAutomatically() const { return installs_; }
    void setInstallsAutomatically(bool on);

    Q_INVOKABLE void checkNow();

signals:
    void canCheckChanged();
    void checksChanged();

private:
    QPointer<Updates> updates_;
    std::function<double()> now_;
    bool checks_ = false;
    bool installs_ = false;
};

}  // namespace nimbra::app
