/*
 * Turns the query, the mode and the app model's state into palette rows and runs the highlighted
 * one. A new query or mode rebuilds the rows at once with the matches already held, then starts a
 * pause; after it a store search runs in the background, and its matches cause another rebuild.
 * The view receives plain strings, while the actions stay behind in the item list under the same
 * indexes, so one selection serves both.
 */
#include "palette/CommandPaletteModel.h"

#include <QVariantMap>

#include "model/AppModel.h"
#include "model/Background.h"
#include "palette/PaletteRows.h"
#include "store/Store.h"

namespace nimbra::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QVariantList rowValues(const std::vector<PaletteItem>& items) {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const PaletteItem& item : items)
        list.push_back(QVariantMap{{QStringLiteral("id"), qs(item.id)},
                                   {QStringLiteral("icon"), qs(item.icon)},
                                   {QStringLiteral("title"), qs(item.title)},
                                   {QStringLiteral("detail"), qs(item.detail)},
                                   {QStringLiteral("key"), qs(item.key)}});
    return list;
}

}  // namespace

CommandPaletteModel::CommandPaletteModel(QObject* parent)
    : QObject(parent), lifeline_(std::make_shared<Lifeline>(this)) {}

// The callback of a running search captures this object, so the lifeline handed to it is cut
// first.
CommandPaletteModel::~CommandPaletteModel() { lifeline_->cut(); }

QObject* CommandPaletteModel::appModelObject() const { return model_.data(); }

// An object of another type casts to null and so clears the model.
void CommandPaletteModel::setAppModelObject(QObject* model) { setAppModel(qobject_cast<AppModel*>(model)); }

void CommandPaletteModel::setAppModel(AppModel* model) {
    if (model_ == model) return;
    // Without this, a former model that lives on would keep triggering rebuilds here.
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    model_ = model;
    if (model) {
        // Everything the rows are built from.
        for (auto signal : {&AppModel::selectedThreadIDChanged, &AppModel::threadsChanged,
                            &AppModel::inlineComposeIDChanged, &AppModel::assistantChanged, &AppModel::accountsChanged,
                            &AppModel::unsubscribeOptionsChanged, &AppModel::unsubscribedSendersChanged})
            connections_.push_back(connect(model, signal, this, &CommandPaletteModel::rebuild));
    }
    emit appModelChanged();
    rebuild();
    search();
}

void CommandPaletteModel::setMode(const QString& mode) {
    if (mode.isEmpty() || mode == mode_) return;  // an empty mode is the palette going away
    mode_ = mode;
    emit modeChanged();
    // The snooze command turns the open palette into the snooze choices: what was typed
    // to find that command would hide every choice, so the field starts empty.
    if (!query_.isEmpty()) {
        setQuery({});
    } else {
        // setQuery() returns early when the query is already empty, so this branch has to rebuild
        // and search itself.
        rebuild();
        search();
    }
}

void CommandPaletteModel::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    emit queryChanged();
    // The old index would point at an unrelated row of the new list.
    setSelection(0);
    rebuild();
    search();
}

// Stores the index unchecked, even outside the rows; run() tests the range before using it.
void CommandPaletteModel::setSelection(int index) {
    if (index == selection_) return;
    selection_ = index;
    emit selectionChanged();
}

void CommandPaletteModel::rebuild() {
    if (!model_) {
        items_.clear();
    } else if (mode_ == QStringLiteral("snooze")) {
        items_ = snoozeRows(*model_, query_.toStdString());
    } else {
        items_ = commandRows(*model_, query_.toStdString(), matches_);
    }
    QVariantList rows = rowValues(items_);
    // Equal rows hold back only the signal: the items above are replaced either way, so their
    // actions are always the latest.
    if (rows == rowList_) return;
    rowList_ = std::move(rows);
    emit rowsChanged();
}

void CommandPaletteModel::search() {
    // Drops the pause of the previous query, so quick typing leads to one store search after the
    // last change.
    searchPause_.reset();
    if (!model_ || mode_ == QStringLiteral("snooze")) return;
    const auto text = searchText(query_.toStdString());
    if (!text) {
        setMatches({});
        return;
    }
    // Numbered before the pause, so numbers follow the order of the queries. If search 5 lands
    // before search 4, landed_ is 5 and the late 4 is dropped; if 4 lands first, it shows until 5
    // replaces it.
    const std::uint64_t number = ++searches_;
    searchPause_ = model_->clock()->after(paletteSearchPause, [this, number, text = *text] {
        if (!model_) return;
        // The store and the text are captured by value, so the work itself touches neither this
        // object nor the model.
        inBackground(
            lifeline_, [store = model_->service()->store(), text] { return store->search(text, paletteSearchLimit); },
            [this, number](Outcome<std::vector<ThreadSummary>> found) {
                // A search that finishes after a later one has landed would bring back older results.
                if (number < landed_ || !model_) return;
                landed_ = number;
                // A failed search counts as no matches. The account filter is read on landing, so
                // a change made during the search is respected.
                setMatches(inAccount(found.ok() ? std::move(*found.value) : std::vector<ThreadSummary>{},
                                     model_->accountFilter()));
            });
    });
}

void CommandPaletteModel::setMatches(std::vector<ThreadSummary> matches) {
    if (matches == matches_) return;
    matches_ = std::move(matches);
    rebuild();
}

void CommandPaletteModel::run() {
    if (!model_ || selection_ < 0 || selection_ >= static_cast<int>(items_.size())) return;
    // Closing the palette may take this object away: keep what the row needs first.
    const std::function<void()> action = items_[static_cast<std::size_t>(selection_)].action;
    const QPointer<AppModel> model = model_;
    model->setPalette(std::nullopt);
    // After the palette closes only the local copies are used, and the model is tested again
    // because it may have gone too.
    if (model && action) action();
}

void CommandPaletteModel::runAt(int index) {
    setSelection(index);
    run();
}

void CommandPaletteModel::moveDown() {
    const int last = items_.empty() ? 0 : static_cast<int>(items_.size()) - 1;
    // With five rows, index 4 stays at 4. If the list has meanwhile shrunk to two rows, the same
    // step brings the selection back to 1.
    setSelection(std::min(selection_ + 1, last));
}

void CommandPaletteModel::moveUp() { setSelection(std::max(selection_ - 1, 0)); }

void CommandPaletteModel::close() {
    if (model_) model_->setPalette(std::nullopt);
}

}  // namespace nimbra::app
