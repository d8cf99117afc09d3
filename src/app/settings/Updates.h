#pragma once
// Whether this build checks for updates, and the version text shown in the settings.
// Checks are on only when the build names both an update feed and its signing key, and
// an updater exists for this platform; development runs (NIMBRA_DATA_DIR) keep them off
// unless NIMBRA_DEV_UPDATES is "1". This platform ships no updater: the builds leave
// checks off, and the menu and settings offer no update functions.
#include <QDateTime>
#include <QObject>
#include <QProcessEnvironment>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace nimbra::app {

// What the shell needs of an updater.
class Updater {
public:
    virtual ~Updater() = default;
    virtual bool canCheck() const = 0;
    // Calls `changed` with the new can-check state whenever it changes, from any thread.
    virtual void observeCanCheck(std::function<void(bool)> changed) = 0;
    // A check started by the user; the updater tells the outcome itself.
    virtual void checkForUpdates() = 0;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual bool automaticallyDownloads() const = 0;
    virtual void setAutomaticallyDownloads(bool on) = 0;
    virtual std::optional<QDateTime> lastCheckDate() const = 0;
};

class Updates : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
    Q_PROPERTY(QString versionText READ versionTextForQml CONSTANT)

public:
    struct Config {
        QString feed;        // the update feed address
        QString signingKey;  // the key archives are verified against
    };
    using Factory = std::function<std::unique_ptr<Updater>(const Config&)>;

    Updates(Config config, const QProcessEnvironment& environment, const Factory& makeUpdater, QObject* parent = nullptr);

    // The process's one instance over the build's configuration; made at launch.
    static Updates& shared();
    static Updates* create(QQmlEngine*, QJSEngine*);

    // The updater, when checks are on.
    Updater* controller() const { return controller_.get(); }
    bool available() const { return controller_ != nullptr; }
    bool canCheck() const { return canCheck_; }
    Q_INVOKABLE void checkForUpdates();

    // "<version> (<build>)", each part "–" when the build does not give it.
    static QString versionText(const QString& version, const QString& build);
    static QString versionText();
    QString versionTextForQml() const { return versionText(); }

signals:
    void canCheckChanged();

private:
    void setCanCheck(bool value);

    std::unique_ptr<Updater> controller_;
    bool canCheck_ = false;
};

}  // namespace nimbra::app
