/*
 * Translates the app model into what the sidebar's QML binds to. Signals of the model lead to
 * three separate updates, for the folder rows, the open mailbox's key and the cards; the last two
 * signal only when their result differs from what is stored. The cards also depend on the time, so
 * each card update sets one timer for the next moment a text can change. In the other direction,
 * rows name a mailbox by kind and value, which is resolved against the model before it is compared
 * or opened.
 */
#include "shell/SidebarState.h"

#include "dates/Dates.h"
#include "dates/NextMidnight.h"
#include "model/AppModel.h"
#include "model/QtValues.h"
#include "shell/SidebarLists.h"

namespace nimbra::app {

namespace {

// The keys are the names by which QML reads a card. The values are plain strings and booleans, so
// updateCards can compare whole lists of these maps.
QVariantMap cardMap(const std::string& id, const CardTexts& card) {
    return {{QStringLiteral("id"), qs(id)},         {QStringLiteral("icon"), qs(card.icon)},
            {QStringLiteral("title"), qs(card.title)}, {QStringLiteral("detail"), qs(card.detail)},
            {QStringLiteral("help"), qs(card.help)},   {QStringLiteral("warning"), card.warning},
            {QStringLiteral("dimmed"), card.dimmed}};
}

// A stable text for a mailbox, so that a change of mailbox is a change of this text.
QString mailboxKey(const Mailbox& mailbox) {
    // Searches must be handled first, because the last line reads the scope without a check. The
    // prefix keeps a search for "snoozed" ("search:snoozed") apart from the snoozed mailbox
    // ("snoozed").
    if (const auto* search = mailbox.searchValue()) return QStringLiteral("search:") + qs(search->text);
    struct Visitor {
        QString operator()(const MailboxScope::Role& r) const {
            return QStringLiteral("role:") + qs(rawValue(r.role)) + QLatin1Char(':') + qs(r.accountID);
        }
        QString operator()(const MailboxScope::InFolder& f) const { return QStringLiteral("folder:%1").arg(f.folderID); }
        QString operator()(const MailboxScope::Flagged& f) const { return QStringLiteral("flagged:") + qs(f.accountID); }
        QString operator()(const MailboxScope::Snoozed&) const { return QStringLiteral("snoozed"); }
        QString operator()(const MailboxScope::NeedsReply&) const { return QStringLiteral("needsReply"); }
    };
    // The visitor needs an overload for each kind of scope; a kind without one does not compile.
    return std::visit(Visitor{}, mailbox.scopeValue()->value);
}

}  // namespace

// The row model is made once and refilled afterwards, which lets the folderRows property be
// constant.
SidebarState::SidebarState(QObject* parent) : QObject(parent), folderRows_(std::make_unique<FolderRows>()) {}

QObject* SidebarState::appModelObject() const { return model_.data(); }

// An object that is not an AppModel counts as none.
void SidebarState::setAppModel(QObject* object) {
    auto* model = qobject_cast<AppModel*>(object);
    if (model == model_) return;
    // Without this the previous model, if it lives on, would keep triggering updates here.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model) {
        // A change of the account filter alters which rows are in view even when the folders stay
        // the same.
        for (auto signal : {&AppModel::accountsChanged, &AppModel::foldersChanged, &AppModel::accountFilterChanged})
            connect(model, signal, this, &SidebarState::updateFolders);
        connect(model, &AppModel::mailboxChanged, this, &SidebarState::updateCurrent);
        for (auto signal : {&AppModel::draftsChanged, &AppModel::scheduledChanged, &AppModel::followUpsChanged,
                            &AppModel::inlineComposeIDChanged})
            connect(model, signal, this, &SidebarState::updateCards);
    }
    // Everything is brought up to date before appModelChanged, so whoever handles that signal
    // reads the new model's values. Without a model these calls empty the rows, the key and the
    // cards.
    updateFolders();
    updateCurrent();
    updateCards();
    emit appModelChanged();
}

void SidebarState::updateFolders() {
    if (!model_) {
        folderRows_->setRows(nullptr, FolderList::Rows{});
        return;
    }
    const auto& list = model_->folderList();
    // The rows point into the list, so the two are handed over together.
    folderRows_->setRows(list, list->rowsInView(model_->accountFilter()));
}

void SidebarState::updateCurrent() {
    const QString key = model_ ? mailboxKey(model_->mailbox()) : QString();
    // Signals that leave the same mailbox open stop here, so rows do not redraw their selection
    // for nothing.
    if (key == current_) return;
    current_ = key;
    emit currentChanged();
}

void SidebarState::updateCards() {
    // "Sends …" and "Reminds …", whether a reminder is due and whether a message's time has
    // come move on with the clock: a look when one of them changes, none while there is no
    // scheduled message or reminder.
    const Date now = model_ ? model_->clock()->now() : Date::now();
    // A moment is returned only when there is a model, so the clock can be used here. The timer is
    // set before the comparison further down, whose early return would otherwise leave unchanged
    // cards without a next look.
    if (const auto next = nextCardChange(now))
        nextLook_ = model_->clock()->after(next->timeIntervalSince(now), [this] { updateCards(); });
    else
        nextLook_.reset();
    QVariantList drafts, scheduled, followUps;
    bool hasCards = false;
    if (model_) {
        const DateText soon = [this, now](Date d) { return Dates::soon(d, now, calendar_); };
        const DateText full = [this](Date d) { return Dates::full(d, calendar_); };
        const auto open = model_->openDrafts();
        for (const ComposeDraft* draft : open) drafts.append(cardMap(draft->id, draftCard(*draft)));
        // At most four scheduled messages get cards, in the model's order; open drafts have no
        // such limit.
        for (std::size_t i = 0; i < model_->scheduled().size() && i < 4; ++i) {
            const ScheduledMessage& item = model_->scheduled()[i];
            scheduled.append(cardMap(item.id, scheduledCard(item, now, soon, full)));
        }
        // The namespace is needed: inside this class the plain name finds the member that returns
        // the stored cards.
        for (const FollowUp& item : app::followUpCards(model_->followUps(), now))
            followUps.append(cardMap(item.id, followUpCard(item, now, soon, full)));
        // Counts what exists, not what is shown: a fifth scheduled message has no card of its own.
        hasCards = !open.empty() || !model_->scheduled().empty() || !model_->followUps().empty();
    }
    if (drafts == draftCards_ && scheduled == scheduledCards_ && followUps == followUpCards_ && hasCards == hasCards_)
        return;
    draftCards_ = drafts;
    scheduledCards_ = scheduled;
    followUpCards_ = followUps;
    hasCards_ = hasCards;
    emit cardsChanged();
}

// Starts from midnight and moves to the earliest later event before it. At 14:00, with a reminder
// due at 16:30 and a message to be sent at 15:10, the result is 15:10. Moments equal to now or
// past are skipped, as the cards made for now already reflect them; this also keeps the timer from
// being set for no wait at all.
std::optional<Date> SidebarState::nextCardChange(Date now) const {
    if (!model_ || (model_->scheduled().empty() && model_->followUps().empty())) return std::nullopt;
    // The day words ("today", "tomorrow", a weekday) change at midnight.
    Date next = nextMidnight(now, calendar_);
    for (const FollowUp& item : model_->followUps())
        if (now < item.due && item.due < next) next = item.due;
    // A scheduled message's card says "Sending…" once its time has come.
    for (const ScheduledMessage& item : model_->scheduled())
        if (now < item.sendAt && item.sendAt < next) next = item.sendAt;
    return next;
}

// Gives nothing without a model, for an unknown kind, for an unknown role or for a folder id that
// is not wholly a number, such as "12a". The value is ignored for the last three kinds.
std::optional<Mailbox> SidebarState::mailboxFor(const QString& kind, const QString& value) const {
    if (!model_) return std::nullopt;
    if (kind == QStringLiteral("role")) {
        const auto role = fromRawValue<FolderRole>(value.toStdString());
        if (!role) return std::nullopt;
        // The account filter is part of the mailbox, so the same role row stands for another
        // mailbox once the filter changes.
        return Mailbox::scope(MailboxScope::role(*role, model_->accountFilter()));
    }
    if (kind == QStringLiteral("folder")) {
        bool ok = false;
        const qint64 id = value.toLongLong(&ok);
        if (!ok) return std::nullopt;
        return Mailbox::scope(MailboxScope::folder(id));
    }
    if (kind == QStringLiteral("flagged")) return Mailbox::scope(MailboxScope::flagged());
    if (kind == QStringLiteral("snoozed")) return Mailbox::scope(MailboxScope::snoozed());
    if (kind == QStringLiteral("needsReply")) return Mailbox::scope(MailboxScope::needsReply());
    return std::nullopt;
}

bool SidebarState::isCurrent(const QString& kind, const QString& value) const {
    const auto mailbox = mailboxFor(kind, value);
    return mailbox && model_ && *mailbox == model_->mailbox();
}

void SidebarState::open(const QString& kind, const QString& value) {
    // A mailbox is returned only when a model is set, so the model needs no check of its own; a
    // row that names no mailbox does nothing.
    if (const auto mailbox = mailboxFor(kind, value)) model_->open(*mailbox);
}

}  // namespace nimbra::app
