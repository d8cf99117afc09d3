/*
 * Keeps the list of inbox senders for the interface and runs archive, unsubscribe and mute on one
 * of them. A reload reads the senders and the muted set in one background job, and the result
 * replaces senders_ and muted_, from which the rows, detail text and top count are computed on
 * demand. The actions look their sender up in senders_ by lowercased address. Archive and
 * unsubscribe hold that key in busy_ while they run, so a second one on the same sender is
 * refused.
 */
#include "sections/CleanupSection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "model/AppModel.h"
#include "model/QtValues.h"
#include "platform/Text.h"
#include "sections/SectionValues.h"
#include "store/Store.h"

namespace nimbra::app {

namespace {
// Caps the senders asked of the store, so detail() adds up only the senders that were read, not
// the whole inbox.
constexpr std::int64_t senderLimit = 150;
constexpr std::int64_t unsubscribeThreadLimit = 8;
constexpr int settleMs = 2000;

// Lowercasing makes addresses that differ only in case one sender. Lookups in muted_ use this key
// too, so they match only muted addresses stored in lower case.
std::string keyOf(const SenderStat& s) { return text::lowercased(s.address.email); }
}  // namespace

// The default wait is a one-shot timer with no context object, so its callback runs even if the
// section is gone by then; unsubscribe() therefore goes back through the lifeline.
CleanupSection::CleanupSection(QObject* parent)
    : QObject(parent),
      line_(std::make_shared<Lifeline>(this)),
      wait_([](int ms, std::function<void()> then) { QTimer::singleShot(ms, std::move(then)); }) {}

CleanupSection::~CleanupSection() { line_->cut(); }

QObject* CleanupSection::appModelObject() const { return model_; }

// An object that is not an AppModel casts to null and clears the model; the senders already read
// then stay, because reload() returns early.
void CleanupSection::setAppModelObject(QObject* model) {
    auto* next = qobject_cast<AppModel*>(model);
    if (next == model_) return;
    // Without this the previous model's filter changes would go on triggering reloads here.
    disconnect(filterConnection_);
    model_ = next;
    if (model_) filterConnection_ = connect(model_, &AppModel::accountFilterChanged, this, [this] { reload(); });
    emit appModelChanged();
    reload();
}

void CleanupSection::setAutomatedOnly(bool value) {
    if (automatedOnly_ == value) return;
    automatedOnly_ = value;
    emit shownChanged();
}

// `done` runs in the other cases too: at once without a model, and after a failed or overtaken
// read.
void CleanupSection::reload(std::function<void()> done) {
    if (!model_) {
        if (done) done();
        return;
    }
    struct Read {
        std::vector<SenderStat> senders;
        std::set<std::string> muted;
    };
    // Reloads 4 and 5 may finish in either order; once the counter is 5, the answer to 4 fails the
    // check below.
    const std::uint64_t generation = ++loadGeneration_;
    inBackground(
        line_,
        [store = model_->service()->store(), account = model_->accountFilter()] {
            return Read{store->inboxSenders(account, senderLimit), store->mutedSenders()};
        },
        [this, generation, done = std::move(done)](Outcome<Read> outcome) {
            if (generation == loadGeneration_) {  // an older account's list never lands over a newer one
                // A failed read counts as an empty one: the earlier senders and muted set are
                // replaced by nothing, and loaded_ still turns true.
                Read read = outcome.value.value_or(Read{});
                senders_ = std::move(read.senders);
                muted_ = std::move(read.muted);
                emit shownChanged();
                if (!loaded_) {
                    loaded_ = true;
                    emit loadedChanged();
                }
            }
            // Outside the generation check, because unsubscribe() clears its busy mark here and
            // the mark would stay set if a newer reload overtook this one.
            if (done) done();
        });
}

std::vector<SenderStat> CleanupSection::shown() const {
    if (!automatedOnly_) return senders_;
    std::vector<SenderStat> out;
    std::copy_if(senders_.begin(), senders_.end(), std::back_inserter(out), [](const SenderStat& s) { return s.automated; });
    return out;
}

QString CleanupSection::detail() const {
    const auto list = shown();
    if (list.empty()) return {};
    std::int64_t total = 0;
    for (const SenderStat& s : list) total += s.count;
    return sections::cleanupDetail(total, std::int64_t(list.size()));
}

// The filter in shown() keeps the order, so the first row still has the largest count. The result
// is at least 1, even for an empty list, so it can serve as a divisor.
qint64 CleanupSection::top() const {
    const auto list = shown();
    return list.empty() || list.front().count < 1 ? 1 : list.front().count;
}

QVariantList CleanupSection::shownList() const {
    QVariantList out;
    for (const SenderStat& s : shown()) out.push_back(sections::senderMap(s, muted_.count(keyOf(s)) > 0, busy_.count(keyOf(s)) > 0));
    return out;
}

QVariant CleanupSection::confirmingValue() const {
    if (!confirming_) return {};
    QVariantMap map = sections::senderMap(*confirming_, false, false);
    map[QStringLiteral("title")] = QStringLiteral("Archive ") + sections::grouped(confirming_->count) +
                                   QStringLiteral(" emails from ") + qs(confirming_->address.display()) + QLatin1Char('?');
    return map;
}

// Searches all senders read, not just the shown ones, so a key still works when the filter hides
// its row. The copy stays valid when a reload replaces senders_.
std::optional<SenderStat> CleanupSection::sender(const QString& key) const {
    for (const SenderStat& s : senders_)
        if (qs(keyOf(s)) == key) return s;
    return std::nullopt;
}

// The set reports whether it really changed, so a repeated call emits nothing.
void CleanupSection::setBusy(const std::string& key, bool on) {
    if (on ? busy_.insert(key).second : busy_.erase(key) > 0) emit shownChanged();
}

// A key that is no longer listed leaves nothing to confirm, and the signal still goes out.
void CleanupSection::confirm(const QString& key) {
    confirming_ = sender(key);
    emit confirmingChanged();
}

void CleanupSection::cancelConfirm() {
    if (!confirming_) return;
    confirming_.reset();
    emit confirmingChanged();
}

void CleanupSection::archiveConfirmed() {
    if (!confirming_) return;
    // Taken before cancelConfirm() clears confirming_. archive() then looks the sender up again,
    // so one that a reload has dropped is not archived.
    const QString key = qs(keyOf(*confirming_));
    cancelConfirm();
    archive(key);
}

void CleanupSection::archive(const QString& qkey) {
    const auto s = sender(qkey);
    if (!model_ || !s || busy_.count(keyOf(*s))) return;
    const std::string key = keyOf(*s);
    setBusy(key, true);
    // The model outlives the sections it shows, so the toast appears even after leaving.
    QPointer<AppModel> model = model_;
    auto line = line_;
    // Tied to the application, not to line_, so the completion can run after the section is
    // destroyed. It must touch the section's members only inside the post below.
    inBackground(
        std::make_shared<Lifeline>(QCoreApplication::instance()),
        [service = model_->service(), email = s->address.email, account = model_->accountFilter()] {
            return service->archiveAll(email, account);
        },
        [model, line, this, key, display = s->address.display()](Outcome<MailService::Archived> outcome) {
            if (!model) {
            } else if (outcome.ok()) {
                model->show("Archived " + sections::grouped(outcome.value->count).toStdString() + " from " + display,
                            outcome.value->groups);
            } else {
                model->show("Could not archive: " + outcome.error, {}, std::nullopt, true);
            }
            line->post([this, key, ok = outcome.ok()] {
                if (ok) std::erase_if(senders_, [&](const SenderStat& x) { return keyOf(x) == key; });
                // Erased directly, not through setBusy(), so that the removed row and the busy
                // mark go out in one signal.
                busy_.erase(key);
                emit shownChanged();
            });
        });
}

// The sender stays busy through the whole chain: reading threads, the model's unsubscribe, the
// pause and the reload.
void CleanupSection::unsubscribe(const QString& qkey) {
    const auto s = sender(qkey);
    if (!model_ || !s || busy_.count(keyOf(*s))) return;
    const std::string key = keyOf(*s);
    setBusy(key, true);
    inBackground(
        line_,
        [store = model_->service()->store(), email = s->address.email] { return store->threads(email, unsubscribeThreadLimit); },
        [this, key](Outcome<std::vector<ThreadSummary>> outcome) {
            const auto threads = outcome.value.value_or(std::vector<ThreadSummary>{});
            // The model may have been set to null while the threads were read. This exit has to
            // clear the busy mark itself, since no reload follows.
            if (threads.empty() || !model_) {
                setBusy(key, false);
                return;
            }
            auto chosen = std::find_if(threads.begin(), threads.end(),
                                       [](const ThreadSummary& t) { return t.category == MailCategory::updates; });
            // With several threads read, the first in the updates category is used; if none is,
            // the first of all. The list is not empty here, so front() is valid.
            model_->unsubscribe(chosen == threads.end() ? threads.front() : *chosen, true);
            // Let the unsubscribe and its archiving settle, then count again.
            wait_(settleMs, [line = line_, this, key] {
                line->post([this, key] { reload([this, key] { setBusy(key, false); }); });
            });
        });
}

void CleanupSection::mute(const QString& qkey, bool on) {
    const auto s = sender(qkey);
    if (!model_ || !s) return;
    QPointer<AppModel> model = model_;
    auto line = line_;
    inBackground(
        std::make_shared<Lifeline>(QCoreApplication::instance()),
        [service = model_->service(), email = s->address.email, on] {
            // The set is read back after the write in the same job, so muted_ takes what the store
            // then holds.
            service->setMuted(on, email);
            return service->store()->mutedSenders();
        },
        [model, line, this, on, display = s->address.display()](Outcome<std::set<std::string>> outcome) {
            line->post([this, muted = outcome.value] {
                if (!muted) return;
                muted_ = *muted;
                emit shownChanged();
            });
            if (model)
                model->show(on ? "New mail from " + display + " will go straight to Archive"
                               : display + " can reach your inbox again");
        });
}

void CleanupSection::showEmails(const QString& key) {
    if (model_) model_->open(Mailbox::search("from:" + ss(key)));
}

}  // namespace nimbra::app
