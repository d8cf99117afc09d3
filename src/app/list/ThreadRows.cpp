/*
 * Presents the app model's thread list to the view with display texts added, each worked out on
 * demand from the row's ThreadSummary. Some of these texts change with time alone, so the class
 * keeps one timer set to the next moment at which any of them can change. When it fires, clockTick
 * compares the last check with the present, refreshes the rows if a text changed between the two,
 * and sets the timer again. Rows that arrive or change can only bring the timer nearer; a model
 * reset works it out anew from all rows.
 */
#include "list/ThreadRows.h"

#include <algorithm>

#include "dates/Dates.h"
#include "dates/NextMidnight.h"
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
    connect(this, &QAbstractItemModel::rowsInserted, this, &ThreadRows::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ThreadRows::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ThreadRows::countChanged);
    // Row dates and date groups move on with the clock, but only at a few known moments,
    // which rows that arrive or change may bring nearer.
    connect(this, &QAbstractItemModel::modelReset, this, &ThreadRows::scheduleClockTick);
    // Only the rows named by the signal are examined, so a small change in a long list does not
    // cost a full scan.
    connect(this, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { rowsTimed(first, last); });
    connect(this, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { rowsTimed(from.row(), to.row()); });
}

QObject* ThreadRows::appModelObject() const { return model_.data(); }

void ThreadRows::setAppModel(QObject* object) {
    auto* model = qobject_cast<AppModel*>(object);
    if (model == model_) return;
    if (model_) {
        // Without this the former model and its preferences would go on refreshing rows they no
        // longer supply.
        disconnect(model_, nullptr, this, nullptr);
        disconnect(&model_->prefs(), nullptr, this, nullptr);
    }
    // Set before the source model, because setSourceModel resets this proxy and the reset runs
    // scheduleClockTick, which reads the clock through model_.
    model_ = model;
    setSourceModel(model ? qobject_cast<QAbstractItemModel*>(model->property("threads").value<QObject*>()) : nullptr);
    if (model) {
        connect(model, &AppModel::mailboxChanged, this, &ThreadRows::refresh);
        connect(&model->prefs(), &Prefs::groupByDateChanged, this, &ThreadRows::refresh);
    }
    // The next clockTick looks for changes from this moment on.
    checkedAt_ = model ? model->clock()->now() : Date::now();
    scheduleClockTick();
    emit appModelChanged();
    emit countChanged();
}

// An identity proxy keeps the source's row numbers, so the row indexes the source's threads
// directly. Gives null for a row out of range or a source of another type. The pointer holds only
// until the source's list changes.
const ThreadSummary* ThreadRows::thread(int row) const {
    const auto* source = qobject_cast<const ThreadListModel*>(sourceModel());
    if (!source || row < 0 || row >= int(source->threads().size())) return nullptr;
    return &source->threads()[std::size_t(row)];
}

Mailbox ThreadRows::mailbox() const { return model_ ? model_->mailbox() : Mailbox{}; }

// The needs-reply mailbox is never grouped, whatever the preference says.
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
    // Needed even after a refresh: the dataChanged it emits reaches rowsTimed, which only ever
    // moves the timer nearer and so cannot set the next, later moment.
    scheduleClockTick();
}

void ThreadRows::scheduleClockTick() {
    if (!model_) {
        nextTick_.reset();
        return;
    }
    // Starts from midnight as the latest possible moment and lets every row bring it nearer. With
    // no rows the range is 0 to -1, and midnight stands.
    const Date now = model_->clock()->now();
    // Dates and date groups change at midnight.
    armClockTick(now, nextClockChange(now, nextMidnight(now, calendar_), 0, rowCount() - 1));
}

// With the timer set for midnight, a new thread whose snooze ends at 18:00 moves it to 18:00. A
// row that changes or goes away never moves it later: the early tick then finds nothing to refresh
// and sets the timer again from all rows.
void ThreadRows::rowsTimed(int first, int last) {
    if (!model_ || !nextTick_) return scheduleClockTick();
    const Date now = model_->clock()->now();
    const Date sooner = nextClockChange(now, nextTickAt_, first, last);
    if (sooner < nextTickAt_) armClockTick(now, sooner);
}

// Needs a model, which both callers check first. The time is stored beside the timer because
// rowsTimed compares against it. The callback checks model_ again, as the model may be gone by
// then.
void ThreadRows::armClockTick(Date now, Date at) {
    nextTickAt_ = at;
    nextTick_ = model_->clock()->after(at.timeIntervalSince(now), [this] {
        if (model_) clockTick(model_->clock()->now());
    });
}

Date ThreadRows::nextClockChange(Date now, Date limit, int first, int last) const {
    Date next = limit;
    const auto consider = [&](Date moment) {
        // Strictly after now: a moment already reached needs no further tick, and taking it would
        // set a timer without delay.
        if (now < moment && moment < next) next = moment;
    };
    for (int row = std::max(0, first); row <= last; ++row) {
        const ThreadSummary* t = thread(row);
        // Rows are contiguous, so the first missing one ends the scan.
        if (!t) break;
        consider(t->date.adding(codeWindowSeconds));
        if (t->snoozedUntil) consider(*t->snoozedUntil);
    }
    return next;
}

bool ThreadRows::clockTextsChanged(Date from, Date to) const {
    // Dates and date groups change with the day; a sign-in code hides when its window
    // closes, and the snooze line gives way to the snippet when the snooze ends.
    if (!calendar_.sameDay(from, to)) return true;
    // The start is excluded and the end included, so a moment that falls exactly on a check is
    // counted once, by that check. This fits the texts: at the very moment a snooze ends, the row
    // already shows the snippet.
    const auto passed = [from, to](Date moment) { return from < moment && moment <= to; };
    const auto* source = qobject_cast<const ThreadListModel*>(sourceModel());
    if (!source) return false;
    for (const ThreadSummary& t : source->threads())
        if (passed(t.date.adding(codeWindowSeconds)) || (t.snoozedUntil && passed(*t.snoozedUntil))) return true;
    return false;
}

void ThreadRows::refresh() {
    // With no rows the last index would be row -1, which is invalid.
    if (rowCount() == 0) return;
    // Names the roles to be read again when the clock, the mailbox or the grouping changes. Roles
    // left out, such as the subject and the tags, depend on the thread alone. A new role that
    // depends on the time or the mailbox must be added here, or its rows keep the old text.
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0),
                     {GroupTitleRole, PersonLineRole, PersonNameRole, PersonEmailRole, PreviewRole, LoginCodeRole,
                      ShortDateRole, SnoozedRole});
}

QVariant ThreadRows::data(const QModelIndex& index, int role) const {
    // Roles below GroupTitleRole belong to the source model, so the roles added here must be
    // numbered from it upwards.
    if (role < GroupTitleRole) return QIdentityProxyModel::data(index, role);
    const ThreadSummary* t = index.isValid() ? thread(index.row()) : nullptr;
    if (!t) return {};
    const Date now = Date::now();
    const bool recipients = showsRecipients(mailbox());
    switch (role) {
        // An empty title stands for no grouping.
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
            // At most two tags are shown: of three, the third is dropped.
            if (t->triage)
                for (std::size_t i = 0; i < t->triage->tags.size() && i < 2; ++i) tags.append(qs(t->triage->tags[i]));
            return tags;
        }
        case LoginCodeRole: {
            // The code hides at the exact end of its window, in step with clockTextsChanged: for a
            // thread dated 1000000 the test at 1259200 is 1000000 > 1000000, which fails. Threads
            // past the window return before codes_ is asked.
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
    // Starts from the source's names so that delegates can use its roles beside the added ones. A
    // role answered in data also needs its name here before QML can read it.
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
