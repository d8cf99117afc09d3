/*
 * Feeds the interface a list of contacts, the chosen person and that person's conversations. A
 * change of search, people filter or model goes through scheduleLoad() to load(), whose result
 * replaces contacts_ and may move the selection; a new person in turn makes loadThreads() read the
 * conversations. Both reads run in the background with a counter each, and only the answer to the
 * latest request is kept. The selection changes only in setSelected(), which keeps threads_ in
 * step with it.
 */
#include "sections/ContactsSection.h"

#include <QClipboard>
#include <QGuiApplication>

#include "model/AppModel.h"
#include "model/QtValues.h"
#include "sections/SectionValues.h"
#include "store/Store.h"

namespace nimbra::app {

namespace {
// Three keystrokes 100 ms apart cause one query, 220 ms after the last of them.
constexpr int searchPauseMs = 220;
constexpr std::int64_t contactLimit = 400;
constexpr std::int64_t threadLimit = 25;
}  // namespace

ContactsSection::ContactsSection(QObject* parent) : QObject(parent), line_(std::make_shared<Lifeline>(this)) {
    pause_.setSingleShot(true);
    pause_.setInterval(searchPauseMs);
    connect(&pause_, &QTimer::timeout, this, &ContactsSection::load);
}

ContactsSection::~ContactsSection() { line_->cut(); }

QObject* ContactsSection::appModelObject() const { return model_; }

// With a null model nothing is loaded, and the contacts already read stay.
void ContactsSection::setAppModelObject(QObject* model) {
    auto* next = qobject_cast<AppModel*>(model);
    if (next == model_) return;
    model_ = next;
    emit appModelChanged();
    scheduleLoad();
}

void ContactsSection::setSearch(const QString& text) {
    if (search_ == text) return;
    search_ = text;
    emit searchChanged();
    scheduleLoad();
}

void ContactsSection::setPeopleOnly(bool value) {
    if (peopleOnly_ == value) return;
    peopleOnly_ = value;
    emit peopleOnlyChanged();
    scheduleLoad();
}

void ContactsSection::scheduleLoad() {
    if (!model_) return;
    if (search_.isEmpty()) {
        // A pause left over from typing would otherwise load the list a second time.
        pause_.stop();
        load();
    } else {
        pause_.start();  // each keystroke restarts the pause
    }
}

void ContactsSection::load() {
    // Tested again here because the timer can fire after the model was cleared.
    if (!model_) return;
    auto store = model_->service()->store();
    const std::uint64_t generation = ++loadGeneration_;
    inBackground(
        line_,
        [store, search = ss(search_), peopleOnly = peopleOnly_] { return store->contacts(search, peopleOnly, contactLimit); },
        [this, generation](Outcome<std::vector<Contact>> outcome) {
            // Queries run side by side on the pool: an older search that answers late
            // never replaces the list of a newer one.
            if (generation != loadGeneration_) return;
            // A failed read shows as an empty list, which also clears the selection below.
            contacts_ = outcome.value.value_or(std::vector<Contact>{});
            emit contactsChanged();
            const bool stillListed = selected_ && std::any_of(contacts_.begin(), contacts_.end(), [&](const Contact& c) {
                                         return c.id() == selected_->id();
                                     });
            // A person still listed keeps the values they were chosen with.
            if (!stillListed)
                setSelected(contacts_.empty() ? std::nullopt : std::optional<Contact>(contacts_.front()));
        });
}

// The signal goes out even for the same person, whose values may differ; the conversations are
// read again only for another one. Two empty selections count as the same, while going from
// someone to nobody does not, so loadThreads() then clears the list.
void ContactsSection::setSelected(std::optional<Contact> contact) {
    // Must come before the move, which overwrites the old selection it compares with.
    const bool samePerson = (contact && selected_) ? contact->id() == selected_->id() : !contact && !selected_;
    selected_ = std::move(contact);
    emit selectedChanged();
    if (!samePerson) loadThreads();
}

void ContactsSection::loadThreads() {
    // Raised before the early return, so that an answer still on its way for the previous person
    // cannot refill the cleared list.
    const std::uint64_t generation = ++threadsGeneration_;
    if (!selected_ || !model_) {
        threads_.clear();
        emit threadsChanged();
        return;
    }
    // The previous person's conversations stay until these arrive.
    auto store = model_->service()->store();
    inBackground(line_, [store, email = selected_->address.email] { return store->threads(email, threadLimit); },
                 [this, generation](Outcome<std::vector<ThreadSummary>> outcome) {
                     if (generation != threadsGeneration_) return;  // another person was chosen meanwhile
                     threads_ = outcome.value.value_or(std::vector<ThreadSummary>{});
                     emit threadsChanged();
                 });
}

// An id that is not in the current list leaves the selection as it is.
void ContactsSection::select(const QString& id) {
    for (const Contact& c : contacts_)
        if (qs(c.id()) == id) {
            setSelected(c);
            return;
        }
}

void ContactsSection::writeTo() {
    if (model_ && selected_) model_->compose(selected_->address.full(), "", "");
}

void ContactsSection::copyAddress() {
    if (!model_ || !selected_) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(qs(selected_->address.email));
    }
    model_->show("Address copied");
}

// Only a conversation in the current list can be opened; an id from a list replaced meanwhile does
// nothing.
void ContactsSection::openThread(const QString& threadID) {
    if (!model_) return;
    for (const ThreadSummary& t : threads_)
        if (qs(t.id()) == threadID) {
            sections::openConversation(*model_, t);
            return;
        }
}

QVariantList ContactsSection::contactList() const {
    QVariantList out;
    for (const Contact& c : contacts_) out.push_back(sections::contactMap(c));
    return out;
}

QVariant ContactsSection::selectedValue() const {
    return selected_ ? QVariant(sections::contactMap(*selected_)) : QVariant();
}

QVariantList ContactsSection::threadList() const {
    QVariantList out;
    for (const ThreadSummary& t : threads_) out.push_back(sections::threadMap(t));
    return out;
}

}  // namespace nimbra::app
