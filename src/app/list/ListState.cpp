/*
 * Copies what the views show out of the app model and turns row actions into calls on it. The
 * model's change signals all lead to one recomputation, which derives the values anew through the
 * text helpers and announces a change only when one differs from before. Some row actions select
 * the conversation first, because the model call that follows works on the selection. A reply may
 * then have to wait for the conversation to load, so it stays connected to the model until it is
 * sent or dropped.
 */
#include "list/ListState.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>

#include "dates/LaterOptions.h"
#include "list/ListTexts.h"
#include "model/AppModel.h"
#include "model/QtValues.h"
#include "theme/Names.h"

namespace nimbra::app {

ListState::ListState(QObject* parent) : QObject(parent) {}

QObject* ListState::appModelObject() const { return model_.data(); }

void ListState::setAppModel(QObject* object) {
    auto* model = qobject_cast<AppModel*>(object);
    if (model == model_) return;
    // Removes each connection from the old model to this object, a waiting reply's included, so
    // that only the new model can trigger updates.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model) {
        for (auto signal : {&AppModel::mailboxChanged, &AppModel::foldersChanged, &AppModel::scopedUnreadChanged,
                            &AppModel::threadsChanged, &AppModel::accountsChanged, &AppModel::listFilterChanged,
                            &AppModel::hasLoadedChanged, &AppModel::syncStatesChanged, &AppModel::totalUnreadChanged,
                            &AppModel::sectionChanged, &AppModel::assistantOpenChanged,
                            &AppModel::selectedThreadIDChanged, &AppModel::accountFilterChanged,
                            &AppModel::backfillChanged, &AppModel::isSyncingChanged, &AppModel::listAnsweredChanged})
            connect(model, signal, this, &ListState::update);
    }
    update();
    emit appModelChanged();
}

void ListState::update() {
    if (!model_) return;
    const AppModel& m = *model_;
    // shown() returns references to the fields, so the old values are copied here. Kept as
    // references they would change along with the fields, and the comparison at the end would
    // never find a difference.
    const auto before = std::apply([](const auto&... value) { return std::make_tuple(value...); }, shown());
    title_ = qs(listTitle(m.mailbox(), *m.folderList()));
    count_ = listCount(m.mailbox(), m.scopedUnread(), m.threads());
    isSearch_ = m.mailbox().searchValue() != nullptr;
    isInbox_ = app::isInbox(m.mailbox());
    filterLabel_ = m.listFilter() == ListFilter::all ? QString() : qs(rawValue(m.listFilter()));

    backfillShown_ = !m.isSyncing() && m.backfill().has_value();
    backfillValue_ = 0;
    backfillHelp_.clear();
    if (const auto& b = m.backfill()) {
        // A total of 0 counts as complete, which also avoids dividing by zero. The cap keeps the
        // value within 1: 500 of 2,000 gives 0.25, and 2,100 of 2,000 gives 1.
        backfillValue_ = b->total == 0 ? 1.0 : std::min(1.0, double(b->downloaded) / double(b->total));
        const QLocale locale;
        backfillHelp_ = locale.toString(qint64(b->downloaded)) + QStringLiteral(" of ") +
                        locale.toString(qint64(b->total)) + QStringLiteral(" emails downloaded");
    }

    // The notices are built before the empty state below, which depends on whether there are any.
    notices_.clear();
    for (const AccountNotice& notice :
         accountNotices(accountsInView(m.accounts(), m.accountFilter(), m.mailbox(), *m.folderList()), m.accountTroubles())) {
        const auto account = m.account(notice.accountID);
        notices_.append(QVariantMap{{QStringLiteral("accountID"), qs(notice.accountID)},
                                    {QStringLiteral("email"), account ? qs(account->email) : QString()},
                                    {QStringLiteral("title"), qs(notice.title)},
                                    {QStringLiteral("detail"), qs(notice.detail)},
                                    {QStringLiteral("signIn"), notice.signIn},
                                    {QStringLiteral("password"), account && account->auth == AuthKind::password}});
    }

    bool anySyncing = false;
    for (const auto& [id, state] : m.syncStates()) anySyncing = anySyncing || state.kind == SyncState::Kind::syncing;
    // The last input tells the message that an account in view is in trouble; it is read from the
    // notices just built.
    const EmptyListMessage empty = emptyListMessage({m.accounts().empty(), m.listFilter(), m.hasLoaded(), anySyncing,
                                                     m.totalUnread(), m.mailbox(), m.listAnswered(), !notices_.isEmpty()});
    emptyIcon_ = qs(empty.icon);
    emptyTitle_ = qs(empty.title);
    emptyDetail_ = qs(empty.detail);
    emptyByNotices_ = empty.byNotices;

    placeName_ = qs(app::placeName(m.section(), m.assistantOpen(), m.selectedThreadID().has_value(), m.mailbox(),
                                   *m.folderList()));
    // Reset first, so that having no filter, or one naming an account the model does not find,
    // leaves no old chip behind.
    chipAccountID_.clear();
    chipTitle_.clear();
    chipColorIndex_ = 0;
    if (m.accountFilter())
        if (const auto account = m.account(*m.accountFilter())) {
            chipAccountID_ = qs(account->id);
            chipTitle_ = qs(accountTitle(*account));
            chipColorIndex_ = account->colorIndex;
        }
    // The model signals often (each sync state, each count); the views re-read only news.
    if (before != shown()) emit changed();
}

void ListState::openInbox() {
    if (model_) model_->open(Mailbox::scope(MailboxScope::role(FolderRole::inbox, model_->accountFilter())));
}

void ListState::copyCode(const QString& code) {
    if (auto* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(code);
    }
    if (model_) model_->show("Copied " + code.toStdString());
}

void ListState::replyToThread(const QString& threadID) {
    if (!model_) return;
    // Only the latest request may wait: an earlier reply that is still waiting is dropped.
    disconnect(pendingReply_);
    const std::string id = threadID.toStdString();
    model_->select(id);
    // The reply answers the last message of this conversation, which the model loads in
    // the background after the selection; give up when the selection moves elsewhere.
    auto tryReply = [this, id]() -> bool {
        // True means there is nothing left to wait for, whether the reply was started or the
        // selection has moved on; false means keep waiting.
        if (!model_ || model_->selectedThreadID() != id) return true;
        const auto& messages = model_->conversation();
        // The model may still hold another conversation at this point. The last message's account
        // and thread key, joined as in a thread id ("a1|k7"), must match the id asked for before
        // it is answered.
        if (messages.empty() || messages.back().accountID + "|" + messages.back().threadKey != id) return false;
        model_->reply(ReplyKind::reply, messages.back());
        return true;
    };
    // A conversation that is already loaded is answered at once, without waiting for a signal.
    if (tryReply()) return;
    pendingReply_ = connect(model_, &AppModel::conversationChanged, this, [this, tryReply] {
        if (tryReply()) disconnect(pendingReply_);
    });
}

void ListState::markSpam(const QString& threadID) {
    if (!model_) return;
    model_->select(threadID.toStdString());
    // The move needs the whole summary, while the row gives only an id, so it is taken from the
    // selection just made. If there is none, nothing is moved.
    if (const auto thread = model_->selectedThread()) model_->move(*thread, FolderRole::junk, "Marked as spam");
}

void ListState::snooze(const QString& threadID, const QString& option) {
    if (!model_) return;
    // Decoded before selecting, so an unknown raw value leaves the selection as it was.
    const auto choice = fromRawValue<SnoozeOption>(option.toStdString());
    if (!choice) return;
    model_->select(threadID.toStdString());
    model_->snoozeSelected(*choice);
}

bool ListState::senderUnsubscribed(const QString& email) const {
    return model_ && model_->unsubscribedSenders().count(email.toLower().toStdString()) > 0;
}

void ListState::perform(const QString& action, const QString& threadID) {
    if (!model_) return;
    const auto choice = fromRawValue<SwipeAction>(action.toStdString());
    const std::string id = threadID.toStdString();
    if (!choice) return;
    // The row gives only an id, so its summary is looked up among the listed conversations; if it
    // has left the list meanwhile, nothing happens.
    for (const ThreadSummary& thread : model_->threads())
        if (thread.id() == id) {
            model_->perform(*choice, thread);
            // Leaves at once, so the loop does not step on through a list the action may have
            // changed.
            return;
        }
}

}  // namespace nimbra::app
