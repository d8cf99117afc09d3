/*
 * Keeps a month grid's state and fills it with entries read on a worker. Changes of month,
 * calendar access and the model's lists end in reloadIfDue, which compares a text key of month and
 * sources with the last one loaded and starts a load only when they differ. A load goes through
 * gather to the worker and comes back to be shown, kept under its key, and followed by reads of
 * the neighbouring months. Two generation counters discard results that arrive too late, one for
 * the month on show and one for the months read ahead. Cells are made lazily from the entries, the
 * month and the selection, so a change to one of these must drop them through cellsAltered.
 */
#include "sections/CalendarSection.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>

#include "model/AppModel.h"
#include "model/QtValues.h"
#include "platform/SystemCalendars.h"
#include "prefs/Prefs.h"
#include "sections/SectionValues.h"
#include "store/Store.h"

namespace nimbra::app {

namespace {

constexpr std::int64_t mailDateLimit = 500;
// A day with 5 entries gets 3 chips and a "more" count of 2; a day with 3 gets 3 chips and 0.
constexpr int chipsShown = 3;

// Actions a user starts from a row outlive the section: their results come back to the
// application object and reach the model while it exists.
const std::shared_ptr<Lifeline>& actionLine() {
    static const std::shared_ptr<Lifeline> line = [] {
        auto made = std::make_shared<Lifeline>(QCoreApplication::instance());
        // The static lasts until the process exits, so the line is cut by the application object's
        // own end and not by a destructor. The lambda shares ownership of it.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [cut = made] { cut->cut(); });
        return made;
    }();
    return line;
}

template <typename Work, typename Then>
void act(AppModel* model, Work work, Then then) {
    // The QPointer turns null when the model is destroyed, so a result that arrives after that is
    // dropped without calling `then`.
    inBackground(actionLine(), std::move(work), [model = QPointer<AppModel>(model), then = std::move(then)](auto outcome) mutable {
        if (model) then(*model, std::move(outcome));
    });
}

QVariantMap itemMap(const DayItem& item) {
    return {{QStringLiteral("id"), qs(item.id)},
            {QStringLiteral("icon"), qs(item.icon)},
            {QStringLiteral("color"), item.color},
            {QStringLiteral("title"), qs(item.title)},
            {QStringLiteral("detail"), qs(item.detail)}};
}

// A reload key without its month: the state of the sources it was read from.
std::string contextOf(const std::string& key) {
    // The bar stays in the result: a key of a month followed by "|true|2|0|5" gives "|true|2|0|5",
    // equal for two months read from the same sources. An empty key gives an empty context.
    const auto bar = key.find('|');
    return bar == std::string::npos ? std::string() : key.substr(bar);
}

// Travels to the worker and back: the model's lists are put in before it leaves, the calendar and
// store results on the worker.
struct Gathered {
    DayItemSources sources;
    std::vector<std::string> problems;
};

}  // namespace

CalendarSection::CalendarSection(QObject* parent)
    : QObject(parent),
      grid_(std::make_unique<MonthGrid>()),
      now_([] { return Date::now(); }),
      opener_([](const QUrl& url) { QDesktopServices::openUrl(url); }),
      line_(std::make_shared<Lifeline>(this)) {
    // There is no model yet, so the reloadIfDue inside both calls returns at once; the first load
    // waits for setAppModelObject.
    setCalendars(SystemCalendars::shared());
    reset();
}

// The callbacks given to gather hold a bare `this`, so their line is cut here, before the members
// are destroyed.
CalendarSection::~CalendarSection() { line_->cut(); }

void CalendarSection::setCalendarSettings(const CalendarSettings& settings) {
    grid_ = std::make_unique<MonthGrid>(settings);
    // The month and the selected day were worked out with the former grid, so both are derived
    // again.
    reset();
}

void CalendarSection::setNow(Now now) {
    now_ = std::move(now);
    reset();
}

void CalendarSection::setCalendars(std::shared_ptr<SystemCalendars> calendars) {
    disconnect(accessConnection_);
    calendars_ = std::move(calendars);
    accessConnection_ = connect(calendars_.get(), &SystemCalendars::accessChanged, this, [this] {
        emit accessChanged();
        reloadIfDue();
    });
    emit accessChanged();
    // The key says only whether access is allowed, not which calendars were read, so exchanging
    // them could leave it equal and no load would start.
    forget();
    reloadIfDue();
}

void CalendarSection::reset() {
    const Date now = now_();
    month_ = grid_->monthContaining(now);
    selectedDay_ = grid_->local().startOfDay(now);
    emit monthChanged();
    emit selectedDayChanged();
    cellsAltered();
    emit dayItemsChanged();
    // The key may well be the same as before the reset; forgetting it forces the read. The old
    // entries stay on the grid until that load lands.
    forget();
    reloadIfDue();
}

QObject* CalendarSection::appModelObject() const { return model_; }

void CalendarSection::setAppModelObject(QObject* model) {
    // An object of another type casts to null and so detaches the current model, just as passing
    // null does.
    auto* next = qobject_cast<AppModel*>(model);
    if (next == model_) return;
    for (const auto& c : modelConnections_) disconnect(c);
    modelConnections_.clear();
    model_ = next;
    if (model_) {
        for (auto signal : {&AppModel::scheduledChanged, &AppModel::followUpsChanged, &AppModel::upcomingChanged})
            modelConnections_.push_back(connect(model_, signal, this, &CalendarSection::reloadIfDue));
        modelConnections_.push_back(connect(&model_->prefs(), &Prefs::accentIndexChanged, this, [this] {
            // Scheduled sends are drawn in the accent colour.
            forget();
            reloadIfDue();
        }));
    }
    emit appModelChanged();
    forget();
    reloadIfDue();
}

// With access allowed, 2 scheduled sends, no follow-ups and 5 upcoming dates, the month is
// followed by "|true|2|0|5"; a third scheduled send makes it "|true|3|0|5", which is what sets off
// a reload. Without a model the key is empty, a value no real key can have.
std::string CalendarSection::keyFor(Date month) const {
    if (!model_) return {};
    return decimalSeconds(month) + "|" + (allowed() ? "true" : "false") + "|" + std::to_string(model_->scheduled().size()) +
           "|" + std::to_string(model_->followUps().size()) + "|" + std::to_string(model_->upcoming().size());
}

void CalendarSection::forget() {
    // An empty loadedKey_ differs from every key made with a model, so the next reloadIfDue is
    // bound to load.
    loadedKey_.clear();
    kept_.clear();
    loadingAhead_.clear();
    ++aheadGeneration_;  // what is being read ahead is of the old sources
}

void CalendarSection::reloadIfDue() {
    if (!model_) return;
    std::string key = reloadKey();
    if (key == loadedKey_) return;
    // Months kept from before a change of the sources would show what is no longer there.
    if (!loadedKey_.empty() && contextOf(key) != contextOf(loadedKey_)) kept_.clear();
    // Stored before the load starts, so further signals that leave the key alone do not start a
    // second read while this one is under way.
    loadedKey_ = std::move(key);
    load();
}

void CalendarSection::load() {
    // If load 2 starts while load 1 is still reading, load 1 returns with 1 against a generation_
    // of 2 and is dropped, whichever finishes first.
    const std::uint64_t generation = ++generation_;
    // The key is copied because forget can empty loadedKey_ before the result is back.
    gather(month_, [this, generation, key = loadedKey_](std::optional<Loaded> loaded) {
        if (generation != generation_) return;  // a newer load has started
        ++loads_;
        shownKey_ = key;
        if (loaded) {
            // Showing comes before keeping, since keeping moves the contents away. After a failed
            // read neither happens and the former entries stay.
            show(*loaded);
            keep(key, std::move(*loaded));
        }
        // The lambda's parameter hides the signal of the same name, hence `this->`.
        emit this->loaded();
        loadAhead();
    });
}

void CalendarSection::gather(Date month, std::function<void(std::optional<Loaded>)> then) {
    const std::vector<Date> days = grid_->days(month);
    if (days.empty()) return;  // the entries stay as they were
    // The range ends a day after the grid's last day so that day is covered: a grid ending on 5
    // July reads up to 6 July.
    const auto end = grid_->local().addingDays(days.back(), 1);
    if (!end) return;
    const Date from = days.front(), to = *end;
    Gathered gathered;
    // The lists and the accent colour are copied here so that the worker does not touch the model.
    gathered.sources.scheduled = model_->scheduled();
    gathered.sources.followUps = model_->followUps();
    const QColor accent = model_->prefs().accentColor();
    inBackground(
        line_,
        [calendars = calendars_, store = model_->service()->store(), from, to, gathered = std::move(gathered)]() mutable {
            CalendarRead read = calendars->events(from, to);
            gathered.sources.events = std::move(read.events);
            gathered.problems = std::move(read.problems);
            // A failing store shows no mail dates or invitations; the rest still shows.
            try {
                gathered.sources.mail = store->upcoming(from, to, std::nullopt, mailDateLimit);
            } catch (...) {
            }
            // A block of its own, so a failure over the mail dates does not keep the invitations
            // from being read.
            try {
                gathered.sources.invites = store->invites(from, to);
            } catch (...) {
            }
            // A lambda's capture is not moved implicitly on return, so without std::move the lists
            // would be copied.
            return std::move(gathered);
        },
        [this, from, to, accent, then = std::move(then)](Outcome<Gathered> outcome) {
            if (!outcome.ok()) {
                then(std::nullopt);
                return;
            }
            QStringList problems;
            for (const std::string& p : outcome.value->problems) problems << qs(p);
            then(Loaded{dayItems(outcome.value->sources, from, to, grid_->local(), accent),
                        problems.join(QLatin1Char('\n'))});
        });
}

void CalendarSection::loadAhead() {
    if (!model_) return;
    for (const int step : {1, -1}) {
        const auto month = grid_->shifted(month_, step);
        if (!month) continue;
        std::string key = keyFor(*month);
        // The insert runs only for a month not yet kept, and its `second` is false when that month
        // is already being read, so repeated calls do not double the reads.
        if (kept_.count(key) || !loadingAhead_.insert(key).second) continue;
        // Uses aheadGeneration_, not generation_: moving to another month starts a new load but
        // need not waste the neighbours' reads, while forget does invalidate them.
        gather(*month, [this, key, generation = aheadGeneration_](std::optional<Loaded> loaded) {
            // Unmarked even after a failure, so a later loadAhead can try the month again.
            loadingAhead_.erase(key);
            // Kept only while the sources are still those it was read from.
            if (loaded && generation == aheadGeneration_ && contextOf(key) == contextOf(reloadKey()))
                keep(key, std::move(*loaded));
        });
    }
}

void CalendarSection::keep(const std::string& key, Loaded loaded) {
    kept_[key] = std::move(loaded);
    // Only the month on show and those beside it.
    std::set<std::string> near{reloadKey()};
    for (const int step : {1, -1})
        if (const auto month = grid_->shifted(month_, step)) near.insert(keyFor(*month));
    // After a move from May to June the near keys are May, June and July, so April goes. A month
    // stored just above that is no longer near goes at once too, as do keys made from other
    // sources.
    std::erase_if(kept_, [&](const auto& entry) { return !near.count(entry.first); });
}

void CalendarSection::show(const Loaded& loaded) {
    if (loaded.items != items_) setItems(loaded.items);
    setProblem(loaded.problem);
}

void CalendarSection::setItems(DayItemMap items) {
    items_ = std::move(items);
    cellsAltered();
    emit dayItemsChanged();
}

void CalendarSection::setProblem(const QString& problem) {
    if (problem == problem_) return;
    problem_ = problem;
    emit problemChanged();
}

std::vector<DayItem> CalendarSection::itemsOn(Date day) const {
    const auto found = items_.find(day);
    return found == items_.end() ? std::vector<DayItem>{} : found->second;
}

QString CalendarSection::monthTitle() const { return qs(grid_->local().format(month_, "yMMMM")); }

QStringList CalendarSection::weekdays() const {
    QStringList out;
    for (const std::string& name : grid_->weekdaySymbols()) out << qs(name);
    return out;
}

int CalendarSection::rows() const {
    const auto count = days().size();
    // 35 days make 5 rows and 42 make 6; a grid of less than a week still counts as one row, so
    // the result is never 0.
    return count < 7 ? 1 : int(count / 7);
}

QString CalendarSection::dayTitle() const { return qs(grid_->local().format(selectedDay_, "EEEEMMMd")); }

bool CalendarSection::allowed() const { return calendars_ && calendars_->allowed(); }
bool CalendarSection::denied() const { return calendars_ && calendars_->denied(); }
QString CalendarSection::place() const { return calendars_ ? calendars_->place() : QString(); }

void CalendarSection::cellsAltered() {
    // Dropped before the signal, because a listener may read the cells again while it is being
    // emitted.
    cells_.reset();
    emit cellsChanged();
}

QVariantList CalendarSection::cellList() const {
    if (!cells_) cells_ = makeCells();
    return *cells_;
}

QVariantList CalendarSection::makeCells() const {
    const LocalCalendar& local = grid_->local();
    // Taken once, so that the cells agree on which day is today even if midnight passes while they
    // are made.
    const Date now = now_();
    QVariantList out;
    for (const Date day : days()) {
        const auto entries = itemsOn(day);
        QVariantList chips;
        for (std::size_t i = 0; i < entries.size() && i < std::size_t(chipsShown); ++i)
            chips.push_back(QVariantMap{{QStringLiteral("title"), qs(entries[i].title)},
                                        {QStringLiteral("color"), entries[i].color}});
        out.push_back(QVariantMap{{QStringLiteral("day"), grid_->dayOfMonth(day)},
                                  {QStringLiteral("inMonth"), grid_->sameMonth(day, month_)},
                                  {QStringLiteral("today"), local.sameDay(day, now)},
                                  {QStringLiteral("selected"), local.sameDay(day, selectedDay_)},
                                  {QStringLiteral("chips"), chips},
                                  {QStringLiteral("more"), entries.size() > std::size_t(chipsShown)
                                                               ? int(entries.size()) - chipsShown : 0}});
    }
    return out;
}

QVariantList CalendarSection::dayItemList() const {
    QVariantList out;
    for (const DayItem& item : itemsOn(selectedDay_)) out.push_back(itemMap(item));
    return out;
}

void CalendarSection::shift(int months) {
    const auto moved = grid_->shifted(month_, months);
    // A shift of 0, or one the grid cannot make, emits nothing and loads nothing.
    if (!moved || *moved == month_) return;
    month_ = *moved;
    monthMoved();
}

void CalendarSection::monthMoved() {
    emit monthChanged();
    // A month read ahead shows its entries with its grid; they are read again all the same.
    if (const auto found = kept_.find(reloadKey()); found != kept_.end()) {
        // Assigned directly and not through setItems, as cellsAltered follows below for either
        // case. When the month is not kept, the former entries stay until the load lands, and
        // showsMonth is false meanwhile.
        items_ = found->second.items;
        shownKey_ = found->first;
        setProblem(found->second.problem);
        emit dayItemsChanged();
    }
    cellsAltered();
    reloadIfDue();
    // The load started above reads the neighbours only once it has landed; calling this here
    // starts them without that wait.
    loadAhead();
}

void CalendarSection::goToday() {
    const Date now = now_();
    const Date month = grid_->monthContaining(now);
    const Date today = grid_->local().startOfDay(now);
    const bool moved = month != month_;
    // Set before selectDay, whose signals can cause the cells to be read, so that those are
    // already made for the new month.
    month_ = month;
    selectDay(today);
    if (moved) monthMoved();
}

void CalendarSection::select(int index) {
    const auto all = days();
    if (index >= 0 && std::size_t(index) < all.size()) selectDay(all[std::size_t(index)]);
}

void CalendarSection::selectDay(Date day) {
    const Date start = grid_->local().startOfDay(day);
    // Compared as starts of days, so another time on the selected day changes nothing.
    if (start == selectedDay_) return;
    selectedDay_ = start;
    emit selectedDayChanged();
    // Each cell carries its own "selected" flag, so a new selection makes the cells out of date.
    cellsAltered();
    emit dayItemsChanged();
}

void CalendarSection::askAccess() {
    if (calendars_) calendars_->ask();
}

void CalendarSection::open(const QString& qid) {
    if (!model_) return;
    const std::string id = ss(qid);
    const DayItem* found = nullptr;
    // The search runs through to the end, so an id found under several days yields the last of
    // them.
    for (const auto& [day, list] : items_)
        for (const DayItem& item : list)
            if (item.id == id) found = &item;
    if (!found) return;
    std::visit(
        [&](const auto& source) {
            using S = std::decay_t<decltype(source)>;
            if constexpr (std::is_same_v<S, UpcomingItem>) {
                model_->openUpcoming(source);
            } else if constexpr (std::is_same_v<S, FollowUp>) {
                model_->openFollowUp(source);  // or says the message has not synced yet
            } else if constexpr (std::is_same_v<S, AnsweredInvite>) {
                // A conversation no longer stored leads nowhere, silently.
                act(
                    model_, [store = model_->service()->store(), source] { return store->thread(source.accountID, source.threadKey); },
                    [](AppModel& m, Outcome<std::optional<ThreadSummary>> outcome) {
                        // The outcome's value is itself optional: the check needs both a read that
                        // succeeded and a conversation that was found.
                        if (outcome.ok() && *outcome.value) sections::openConversation(m, **outcome.value);
                    });
            } else if constexpr (std::is_same_v<S, DayItem::FromCalendar>) {
                // An empty std::function throws when called, and setOpener accepts one, hence the
                // test.
                if (opener_ && calendars_) opener_(calendars_->url());
            } else {
                model_->setSection(AppSection::mail);
            }
        },
        found->source);
}

}  // namespace nimbra::app
