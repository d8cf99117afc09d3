#pragma once
// The calendar section's state: the month shown as a grid of whole weeks, the selected
// day, and the entries of the grid's days gathered from the user's calendars, dates found
// in mail, answered invitations, scheduled sends and follow-up reminders.
//
// The entries are reloaded when the month changes, when access to the calendars changes,
// and when the app model's lists of scheduled sends, follow-ups or upcoming dates change
// in length; a newer load supersedes an older one. The months beside the one on show are
// loaded ahead, so moving to one of them shows its entries at once while they are read
// again (the fresh ones replace them when they differ). The state starts afresh with each
// section, on the current month with today selected.
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/Background.h"
#include "sections/DayItems.h"
#include "sections/MonthGrid.h"

namespace nimbra::app {

class AppModel;
class SystemCalendars;

class CalendarSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY appModelChanged)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY monthChanged)
    Q_PROPERTY(QStringList weekdays READ weekdays NOTIFY monthChanged)
    Q_PROPERTY(QVariantList cells READ cellList NOTIFY cellsChanged)
    Q_PROPERTY(int rows READ rows NOTIFY cellsChanged)
    Q_PROPERTY(QString dayTitle READ dayTitle NOTIFY selectedDayChanged)
    Q_PROPERTY(QVariantList dayItems READ dayItemList NOTIFY dayItemsChanged)
    Q_PROPERTY(bool allowed READ allowed NOTIFY accessChanged)
    Q_PROPERTY(bool denied READ denied NOTIFY accessChanged)
    Q_PROPERTY(QString place READ place NOTIFY accessChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)

public:
    using Opener = std::function<void(const QUrl&)>;
    using Now = std::function<Date()>;

    explicit CalendarSection(QObject* parent = nullptr);
    ~CalendarSection() override;

    // For tests and the application's wiring; each starts the section afresh.
    void setCalendarSettings(const CalendarSettings& settings);
    void setNow(Now now);
    // The application's shared calendars by default.
    void setCalendars(std::shared_ptr<SystemCalendars> calendars);
    // Opens the calendars' place on the desktop; the desktop's opener by default.
    void setOpener(Opener opener) { opener_ = std::move(opener); }

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);

    Date month() const { return month_; }
    Date selectedDay() const { return selectedDay_; }
    std::vector<Date> days() const { return grid_->days(month_); }
    const DayItemMap& items() const { return items_; }
    // The entries of one day (the start of the day), in display order.
    std::vector<DayItem> itemsOn(Date day) const;
    std::string reloadKey() const { return keyFor(month_); }
    // The grid shows the entries of the month on show (its load has landed).
    bool showsMonth() const { return model_ && !shownKey_.empty() && shownKey_ == reloadKey(); }
    std::uint64_t loads() const { return loads_; }
    const MonthGrid& grid() const { return *grid_; }

    QString monthTitle() const;
    QStringList weekdays() const;
    int rows() const;
    QString dayTitle() const;
    bool allowed() const;
    bool denied() const;
    QString place() const;
    const QString& problem() const { return problem_; }

    // A whole number of months, negative for back; the selection stays.
    Q_INVOKABLE void shift(int months);
    // The current month, with today selected.
    Q_INVOKABLE void goToday();
    // Selects the grid's day at that position.
    Q_INVOKABLE void select(int index);
    void selectDay(Date day);
    // Goes to where an entry came from.
    Q_INVOKABLE void open(const QString& id);
    // Asks for access to the user's calendars.
    Q_INVOKABLE void askAccess();

signals:
    void appModelChanged();
    void monthChanged();
    void cellsChanged();
    void selectedDayChanged();
    void dayItemsChanged();
    void accessChanged();
    void problemChanged();
    void loaded();

private:
    QVariantList cellList() const;
    QVariantList makeCells() const;
    // The grid's cells change: made again when next read.
    void cellsAltered();
    QVariantList dayItemList() const;
    // What one load read for a month.
    struct Loaded {
        DayItemMap items;
        QString problem;
    };
    std::string keyFor(Date month) const;
    void reset();
    // Drops what was read: the next reload reads afresh.
    void forget();
    void monthMoved();
    void reloadIfDue();
    void load();
    // Reads the entries of the grid of `month` on a worker; `then` gets nothing when the
    // read failed.
    void gather(Date month, std::function<void(std::optional<Loaded>)> then);
    void loadAhead();
    void keep(const std::string& key, Loaded loaded);
    void show(const Loaded& loaded);
    void setItems(DayItemMap items);
    void setProblem(const QString& problem);

    std::unique_ptr<MonthGrid> grid_;
    Now now_;
    std::shared_ptr<SystemCalendars> calendars_;
    QMetaObject::Connection accessConnection_;
    Opener opener_;
    AppModel* model_ = nullptr;
    std::vector<QMetaObject::Connection> modelConnections_;
    std::shared_ptr<Lifeline> line_;
    Date month_;
    Date selectedDay_;
    DayItemMap items_;
    mutable std::optional<QVariantList> cells_;  // read by every cell of the grid: made once per change
    QString problem_;
    std::string loadedKey_;
    std::string shownKey_;  // the reload key of the entries on the grid
    std::map<std::string, Loaded> kept_;  // by reload key: the month on show and those beside it
    std::set<std::string> loadingAhead_;
    std::uint64_t aheadGeneration_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t loads_ = 0;
};

}  // namespace nimbra::app
