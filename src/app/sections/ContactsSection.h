#pragma once
// The contacts section's state: the people who wrote to the user, drawn from the stored
// mail, the one chosen, and that person's recent conversations.
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

#include "model/Background.h"
#include "model/Contact.h"
#include "model/Thread.h"

namespace nimbra::app {

class AppModel;

class ContactsSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY appModelChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool peopleOnly READ peopleOnly WRITE setPeopleOnly NOTIFY peopleOnlyChanged)
    Q_PROPERTY(QVariantList contacts READ contactList NOTIFY contactsChanged)
    Q_PROPERTY(QVariant selected READ selectedValue NOTIFY selectedChanged)
    Q_PROPERTY(QVariantList threads READ threadList NOTIFY threadsChanged)

public:
    explicit ContactsSection(QObject* parent = nullptr);
    ~ContactsSection() override;

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    const QString& search() const { return search_; }
    void setSearch(const QString& text);
    bool peopleOnly() const { return peopleOnly_; }
    void setPeopleOnly(bool value);
    const std::vector<Contact>& contacts() const { return contacts_; }
    const std::optional<Contact>& selected() const { return selected_; }
    const std::vector<ThreadSummary>& threads() const { return threads_; }

    Q_INVOKABLE void select(const QString& id);
    // A new message to the chosen person from the default account.
    Q_INVOKABLE void writeTo();
    // Puts the chosen person's bare address on the clipboard.
    Q_INVOKABLE void copyAddress();
    Q_INVOKABLE void openThread(const QString& threadID);

signals:
    void appModelChanged();
    void searchChanged();
    void peopleOnlyChanged();
    void contactsChanged();
    void selectedChanged();
    void threadsChanged();

private:
    QVariantList contactList() const;
    QVariant selectedValue() const;
    QVariantList threadList() const;
    // Restarts the list load: at once for an empty search, after a pause while typing.
    void scheduleLoad();
    void load();
    void loadThreads();
    void setSelected(std::optional<Contact> contact);

    AppModel* model_ = nullptr;
    std::shared_ptr<Lifeline> line_;
    QTimer pause_;
    QString search_;
    bool peopleOnly_ = true;
    std::vector<Contact> contacts_;
    std::optional<Contact> selected_;
    std::vector<ThreadSummary> threads_;
    std::uint64_t loadGeneration_ = 0;
    std::uint64_t threadsGeneration_ = 0;
};

}  // namespace nimbra::app
