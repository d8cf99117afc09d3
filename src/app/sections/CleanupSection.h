#pragma once
// The inbox clean-up section's state: the senders filling the inbox, biggest first, the
// muted ones, and the archive, unsubscribe and mute actions on one sender.
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/Background.h"
#include "model/Contact.h"

namespace nimbra::app {

class AppModel;

class CleanupSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY appModelChanged)
    Q_PROPERTY(bool automatedOnly READ automatedOnly WRITE setAutomatedOnly NOTIFY shownChanged)
    Q_PROPERTY(QVariantList shown READ shownList NOTIFY shownChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY shownChanged)
    Q_PROPERTY(qint64 top READ top NOTIFY shownChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QVariant confirming READ confirmingValue NOTIFY confirmingChanged)

public:
    // Waits that long, then runs `then` on the GUI thread (the pause before re-reading the
    // list after an unsubscribe).
    using Wait = std::function<void(int milliseconds, std::function<void()> then)>;

    explicit CleanupSection(QObject* parent = nullptr);
    ~CleanupSection() override;

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    bool automatedOnly() const { return automatedOnly_; }
    void setAutomatedOnly(bool value);
    bool loaded() const { return loaded_; }
    const std::vector<SenderStat>& senders() const { return senders_; }
    const std::set<std::string>& muted() const { return muted_; }
    const std::set<std::string>& busy() const { return busy_; }
    std::vector<SenderStat> shown() const;
    QString detail() const;
    qint64 top() const;
    void setWait(Wait wait) { wait_ = std::move(wait); }

    // Reads the senders and the muted set again; `done` runs when both are in.
    void reload(std::function<void()> done = {});
    Q_INVOKABLE void reloadList() { reload(); }
    // "Archive All" on a row only asks; the dialog's button archives.
    Q_INVOKABLE void confirm(const QString& key);
    Q_INVOKABLE void cancelConfirm();
    Q_INVOKABLE void archiveConfirmed();
    Q_INVOKABLE void archive(const QString& key);
    Q_INVOKABLE void unsubscribe(const QString& key);
    Q_INVOKABLE void mute(const QString& key, bool on);
    Q_INVOKABLE void showEmails(const QString& key);

signals:
    void appModelChanged();
    void shownChanged();
    void loadedChanged();
    void confirmingChanged();

private:
    QVariantList shownList() const;
    QVariant confirmingValue() const;
    std::optional<SenderStat> sender(const QString& key) const;
    void setBusy(const std::string& key, bool on);

    AppModel* model_ = nullptr;
    std::shared_ptr<Lifeline> line_;
    QMetaObject::Connection filterConnection_;
    std::vector<SenderStat> senders_;
    std::set<std::string> muted_;
    bool automatedOnly_ = true;
    std::set<std::string> busy_;
    std::optional<SenderStat> confirming_;
    bool loaded_ = false;
    std::uint64_t loadGeneration_ = 0;
    Wait wait_;
};

}  // namespace nimbra::app
