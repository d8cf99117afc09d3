#include "list/ThreadRows.h"

#include "dates/Dates.h"
#include "list/ListTexts.h"
#include "list/RowTexts.h"
#include "model/AppModel.h"
#include "model/QtValues.h"
#include "model/ThreadListModel.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {
// A code is worth showing only while the sign-in it belongs to can still be going on.
constexpr double codeWindowSeconds = 259200;
}  // namespace

ThreadRows::ThreadRows(QObject* parent) : QIdentityProxyModel(parent) {
    // Row dates and date groups move on with the clock: a look each minute, a redraw only
    // when a text has changed.
    clock_.setInterval(60 * 1000);
    connect(&clock_, &QTimer::timeout, this, [this] { clockTick(Date::now()); });
    clock_.start();
    connect(this, &QAbstractItemModel::rowsInserted, this, &ThreadRows::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ThreadRows::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ThreadRows::countChanged);
}

QObject* ThreadRows::appModelObject() const { return model_.data(); }

void ThreadRows::setAppModel(QObject* object) {
    auto* model = qobject_cast<AppModel*>(object);
    if (model == model_) return;
    if (model_) {
        disconnect(model_, nullptr, this, nullptr);
        disconnect(&model_->prefs(), nullptr, this, nullptr);
    }
    model_ = model;
    setSourceModel(model ? qobject_cast<QAbstractItemModel*>(model->property("threads").value<QObject*>()) : nullptr);
    if (model) {
        connect(model, &AppModel::mailboxChanged, this, &ThreadRows::refresh);
        connect(&model->prefs(), &Prefs::groupByDateChanged, this, &ThreadRows::refresh);
    }
    emit appModelChanged();
    emit countChanged();
}

const ThreadSummary* ThreadRows::thread(int row) const {
    const auto* source = qobject_cast<const ThreadListModel*>(sourceModel());
    if (!source || row < 0 || row >= int(source->threads().size())) return nullptr;
    return &source->threads()[std::size_t(row)];
}

Mailbox ThreadRows::mailbox() const { return model_ ? model_->mailbox() : Mailbox{}; }

bool ThreadRows::groupsByDate() const {
    return model_ && model_->prefs().groupByDate() && !isNeedsReply(model_->mailbox());
}

int ThreadRows::indexOf(const QString& threadID) const {
    const auto* source = qobject_cast<const ThreadListModel*>(sourceModel());
    if (!source) return -1;
    const std::string id = threadID.toStdString();
    const auto& threads = source->threads();
    for (std::size_t i = 0; i < threads.size(); ++i)
        if (threads[i].id() == id) return int(i);
    return -1;
}

void ThreadRows::clockTick(Date now) {
    const Date since = checkedAt_;
    checkedAt_ = now;
    if (clockTextsChanged(since, now)) refresh();
}

bool ThreadRows::clockTextsChanged(Date from, Date to) const {
    // Dates and date groups change with the day; a sign-in code hides when its window
    // closes, and the snooze line gives way to the snippet when the snooze ends.
    if (!calendar_.sameDay(from, to)) return true;
    const auto passed = [from, to](Date moment) { return from < moment && moment <= to; };
    const auto* source = qobject_cast<const ThreadListModel*>(sourceModel());
    if (!source) return false;
    for (const ThreadSummary& t : source->threads())
        if (passed(t.date.adding(codeWindowSeconds)) || (t.snoozedUntil && passed(*t.snoozedUntil))) return true;
    return false;
}

void ThreadRows::refresh() {
    if (rowCount() == 0) return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0),
                     {GroupTitleRole, PersonLineRole, PersonNameRole, PersonEmailRole, PreviewRole, LoginCodeRole,
                      ShortDateRole, SnoozedRole});
}

QVariant ThreadRows::data(const QModelIndex& index, int role) const {
    if (role < GroupTitleRole) return QIdentityProxyModel::data(index, role);
    const ThreadSummary* t = index.isValid() ? thread(index.row()) : nullptr;
    if (!t) return {};
    const Date now = Date::now();
    const bool recipients = showsRecipients(mailbox());
    switch (role) {
        case GroupTitleRole: return groupsByDate() ? qs(Dates::group(t->date, now, calendar_)) : QString();
        case PersonLineRole: return qs(rowPersonLine(*t, recipients));
        case PersonNameRole: return qs(rowPerson(*t, recipients).name);
        case PersonEmailRole: return qs(rowPerson(*t, recipients).email);
        case SubjectShownRole: return qs(rowSubject(*t));
        case PreviewRole:
            return qs(oneLine(rowTrailingText(*t, now, [this](Date d) { return Dates::full(d, calendar_); })));
        case ActionLabelRole: {
            const auto label = rowActionLabel(*t);
            return label ? qs(rawValue(*label)) : QString();
        }
        case ActionTitleRole: {
            const auto label = rowActionLabel(*t);
            return label ? qs(title(*label)) : QString();
        }
        case TagsRole: {
            QStringList tags;
            if (t->triage)
                for (std::size_t i = 0; i < t->triage->tags.size() && i < 2; ++i) tags.append(qs(t->triage->tags[i]));
            return tags;
        }
        case LoginCodeRole: {
            if (!(t->date.secondsSince1970 > now.secondsSince1970 - codeWindowSeconds)) return QString();
            return qs(codes_.code(*t));
        }
        case ShortDateRole: return qs(Dates::shortDate(t->date, now, calendar_));
        case UnreadRole: return t->unreadCount >= 1;
        case SnoozedRole: return t->snoozedUntil.has_value();
        case CategoryRole: return qs(rawValue(t->category));
        default: return {};
    }
}

QHash<int, QByteArray> ThreadRows::roleNames() const {
    QHash<int, QByteArray> names = QIdentityProxyModel::roleNames();
    names.insert({{GroupTitleRole, "groupTitle"},
                  {PersonLineRole, "personLine"},
                  {PersonNameRole, "personName"},
                  {PersonEmailRole, "personEmail"},
                  {SubjectShownRole, "subjectShown"},
                  {PreviewRole, "preview"},
                  {ActionLabelRole, "actionLabel"},
                  {ActionTitleRole, "actionTitle"},
                  {TagsRole, "tags"},
                  {LoginCodeRole, "loginCode"},
                  {ShortDateRole, "shortDate"},
                  {UnreadRole, "unread"},
                  {SnoozedRole, "snoozed"},
                  {CategoryRole, "category"}});
    return names;
}

}  // namespace nimbra::app
