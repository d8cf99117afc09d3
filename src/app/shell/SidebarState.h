#pragma once
// What the sidebar shows beyond the app model's own fields: the folder rows of the accounts
// in view, which row is the open mailbox, and the cards of open drafts, scheduled mail and
// follow-ups with their texts. Opening a row goes through here so that rows name their
// mailbox by kind and value.
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include "dates/LocalCalendar.h"
#include "model/AppClock.h"
#include "platform/Date.h"
#include "shell/FolderRows.h"

namespace nimbra::app {

class AppModel;
struct Mailbox;

class SidebarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModel NOTIFY appModelChanged)
    // The folder rows of the accounts in view (a list model: rows are made as they come in sight).
    Q_PROPERTY(QObject* folderRows READ folderRowsObject CONSTANT)
    // Changes whenever the open mailbox does; rows bind to it to redraw their selection.
    Q_PROPERTY(QString current READ current NOTIFY currentChanged)
    Q_PROPERTY(QVariantList draftCards READ draftCards NOTIFY cardsChanged)
    Q_PROPERTY(QVariantList scheduledCards READ scheduledCards NOTIFY cardsChanged)
    Q_PROPERTY(QVariantList followUpCards READ followUpCards NOTIFY cardsChanged)
    // Drafts, scheduled mail or follow-ups exist (whether or not all have cards).
    Q_PROPERTY(bool hasCards READ hasCards NOTIFY cardsChanged)

public:
    explicit SidebarState(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModel(QObject* model);
    FolderRows& folderRows() const { return *folderRows_; }
    QObject* folderRowsObject() const { return folderRows_.get(); }
    QString current() const { return current_; }
    QVariantList draftCards() const { return draftCards_; }
    QVariantList scheduledCards() const { return scheduledCards_; }
    QVariantList followUpCards() const { return followUpCards_; }
    bool hasCards() const { return hasCards_; }
    // Whether the cards look at the clock again: only while one of them depends on the time.
    bool clockRunning() const { return nextLook_ != nullptr; }

    // A row's mailbox: kind "role" (value the role's raw value, for the filtered account),
    // "folder" (value the folder id), "flagged", "snoozed" or "needsReply".
    Q_INVOKABLE bool isCurrent(const QString& kind, const QString& value = {}) const;
    Q_INVOKABLE void open(const QString& kind, const QString& value = {});

signals:
    void appModelChanged();
    void currentChanged();
    void cardsChanged();

private:
    std::optional<Mailbox> mailboxFor(const QString& kind, const QString& value) const;
    void updateFolders();
    void updateCurrent();
    void updateCards();
    // The next moment a card's text can change (midnight, a reminder falling due, a
    // message's time coming), or none while no card depends on the time.
    std::optional<Date> nextCardChange(Date now) const;

    QPointer<AppModel> model_;
    LocalCalendar calendar_;
    std::unique_ptr<AppTimer> nextLook_;  // one wake at the moment a card changes, none between
    std::unique_ptr<FolderRows> folderRows_;
    QString current_;
    QVariantList draftCards_, scheduledCards_, followUpCards_;
    bool hasCards_ = false;
};

}  // namespace nimbra::app
