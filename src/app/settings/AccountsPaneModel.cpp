/*
 * Turns sync states into the text and colour of an account card, and carries card edits, removals
 * and the user's sign-in clients to the store. The free functions hold the rules; the model adds
 * threads and signals. It reaches the application through the closures in host_, which setAppModel
 * fills, and skips work whose closure or service is empty. Client settings go through inBackground
 * with line_, while card saves queue on writes_ through reloadAfter and then ask for a reload.
 * loadClients has to succeed before saveClients writes anything.
 */
#include "settings/AccountsPaneModel.h"

#include <QCoreApplication>

#include "model/AppModel.h"
#include "model/Background.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "sync/MailService.h"

namespace nimbra::app {

namespace {

// Moves two indexes inward and copies what lies between: "  Work\t" gives begin 2, end 6 and so
// "Work". Blank text makes the indexes meet and yields an empty string. Line breaks are kept.
std::string trimBlanks(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

// A client that cannot be encoded is stored as an empty object, which savedClient reads back as an
// empty client, so a save never throws from here.
std::string encoded(const OAuthClient& client) {
    try {
        json::Json j = client;
        return text::repairUTF8(j.dump());
    } catch (...) {
        return "{}";
    }
}

}  // namespace

AccountStatus accountStatus(const std::optional<SyncState>& state) {
    // An account that has not reported a sync state yet reads as connected, not as an error.
    if (!state) return {"Connected", "green"};
    switch (state->kind) {
        case SyncState::Kind::idle: return {"Connected", "green"};
        case SyncState::Kind::syncing: return {"Syncing…", "secondary"};
        case SyncState::Kind::offline: return {state->message, "orange"};
        case SyncState::Kind::authFailed: return {state->message, "red"};
        case SyncState::Kind::paused: return {state->message, "orange"};
    }
    // The switch has no default, so a compiler can warn when a kind is added; this line only
    // catches a value outside the enumerators.
    return {"Connected", "green"};
}

std::optional<Account> renamed(const Account& account, const std::string& label, const std::string& displayName) {
    // Compares the texts as typed, before trimming, and takes a missing label as equal to an empty
    // one, so an untouched card without a label causes no write.
    if (label == account.label.value_or("") && displayName == account.displayName) return std::nullopt;
    Account changed = account;
    // A label may be cleared: it then becomes a present but empty string. The sender name below
    // may not.
    changed.label = trimBlanks(label);
    const std::string name = trimBlanks(displayName);
    if (!name.empty()) changed.displayName = name;
    return changed;
}

OAuthClient savedClient(const std::optional<std::string>& text) {
    try {
        // Missing text is parsed as an empty object, so a first run takes the same path as a
        // stored client; bad JSON or a wrong member type ends in the catch.
        return json::Json::parse(text.value_or("{}")).get<OAuthClient>();
    } catch (...) {
        return {};
    }
}

AccountsPaneModel::AccountsPaneModel(QObject* parent)
    : AccountsPaneModel(Host{}, OAuthClients::fromBuildConfig(), parent) {}

AccountsPaneModel::AccountsPaneModel(Host host, OAuthClients builtIn, QObject* parent)
    : QObject(parent), host_(std::move(host)), builtIn_(std::move(builtIn)), line_(std::make_shared<Lifeline>(this)) {
    // One thread makes the pool a queue: writes run in the order they were started.
    writes_.setMaxThreadCount(1);
}

// This body runs before any member is destroyed, so the lifeline is cut while the fields still
// exist. The pool's own destructor then waits for queued writes.
AccountsPaneModel::~AccountsPaneModel() { line_->cut(); }

void AccountsPaneModel::setAppModel(QObject* object) {
    if (appModel_ == object) return;
    appModel_ = object;
    if (auto* model = qobject_cast<AppModel*>(object)) {
        // The closures hold a guarded pointer, because reload is copied into queued work and may
        // be called after the model is gone; they then do nothing or return empty values.
        QPointer<AppModel> m(model);
        host_.service = model->service();
        host_.reload = [m](std::function<void()> done) {
            if (m) m->reload(std::move(done));
        };
        host_.syncStates = [m] { return m ? m->syncStates() : std::map<std::string, SyncState>{}; };
        host_.accounts = [m] { return m ? m->accounts() : std::vector<Account>{}; };
        host_.remove = [m](const std::string& id, std::function<void()> done) {
            if (m) m->removeAccount(id, std::move(done));
        };
        host_.removalNote = [m](const std::string& id) { return m ? m->removalNote(id) : std::string(); };
    }
    // Also emitted for null or an object of another type, in which case host_ keeps what it had.
    emit appModelChanged();
}

bool AccountsPaneModel::needsClients() const {
    return !(builtIn_.builtInClient(AuthKind::oauthGoogle).isConfigured() &&
             builtIn_.builtInClient(AuthKind::oauthMicrosoft).isConfigured());
}

// Ignoring an equal value keeps a field bound in both directions from looping through
// clientsChanged. The setters change memory only; saveClients does the storing.
void AccountsPaneModel::setGoogleClientID(const QString& v) {
    if (google_.clientID == v.toStdString()) return;
    google_.clientID = v.toStdString();
    emit clientsChanged();
}

void AccountsPaneModel::setGoogleClientSecret(const QString& v) {
    if (google_.clientSecret == v.toStdString()) return;
    google_.clientSecret = v.toStdString();
    emit clientsChanged();
}

void AccountsPaneModel::setMicrosoftClientID(const QString& v) {
    if (microsoft_.clientID == v.toStdString()) return;
    microsoft_.clientID = v.toStdString();
    emit clientsChanged();
}

QString AccountsPaneModel::clientsFooter() const {
    // The Microsoft registration must allow the exact loopback redirect that browser
    // sign-in listens on; Google desktop clients allow any loopback port.
    return QStringLiteral(
        "This build doesn't include registrations with Google and Microsoft, which browser sign-in needs. Paste "
        "client IDs from Google Cloud Console (OAuth client, type Desktop app) and Microsoft Entra (public client, "
        "redirect http://localhost). Outlook and Microsoft 365 require this; Gmail also works with an app password.");
}

void AccountsPaneModel::loadClients() {
    if (!host_.service) return;
    auto store = host_.service->store();
    inBackground(
        line_,
        [store] {
            // Braces fix the order of evaluation from left to right, so Google is read first; a
            // call to make_pair would not promise that.
            return std::pair{savedClient(store->setting(OAuthClients::settingsKey(AuthKind::oauthGoogle))),
                             savedClient(store->setting(OAuthClients::settingsKey(AuthKind::oauthMicrosoft)))};
        },
        [this](Outcome<std::pair<OAuthClient, OAuthClient>> outcome) {
            // After a failed read clientsLoaded_ stays false, so saveClients still cannot
            // overwrite the stored clients with empty fields.
            if (!outcome.ok()) return;
            google_ = outcome.value->first;
            microsoft_ = outcome.value->second;
            clientsLoaded_ = true;
            emit clientsChanged();
        });
}

void AccountsPaneModel::saveClients() {
    if (!host_.service || !clientsLoaded_) return;
    auto store = host_.service->store();
    // Copied on the GUI thread, so typing during the save neither races with the worker nor mixes
    // into what it writes.
    const OAuthClient google = google_, microsoft = microsoft_;
    inBackground(
        line_,
        [store, google, microsoft] {
            store->setSetting(OAuthClients::settingsKey(AuthKind::oauthGoogle), encoded(google));
            store->setSetting(OAuthClients::settingsKey(AuthKind::oauthMicrosoft), encoded(microsoft));
        },
        [this](Outcome<std::monostate>) {
            // The flag is not reset by later edits or saves, so the signal goes out once in the
            // life of the pane.
            if (savedClients_) return;
            savedClients_ = true;
            emit savedClientsChanged();
        });
}

void AccountsPaneModel::reloadAfter(std::function<void()> work) {
    // Runs to its end even when the pane goes (the pool waits for it); the reload then goes
    // through the application object, which outlives every pane.
    writes_.start([work = std::move(work), reload = host_.reload] {
        try {
            work();
        } catch (...) {
            // The pane reports nothing: the reload shows what is really stored.
        }
        // Posted only after the work has ended, so the reload sees its result. The queued call
        // moves it from the pool thread to the application object's thread.
        if (reload)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [reload] { reload({}); }, Qt::QueuedConnection);
    });
}

void AccountsPaneModel::remove(const QString& accountID) {
    // The application's own removal goes first, since it also looks after what the user wrote; the
    // plain service removal is the fallback.
    if (host_.remove) {
        host_.remove(accountID.toStdString(), {});
        return;
    }
    if (!host_.service) return;
    // The captured shared pointer keeps the service alive until the queued removal has run.
    reloadAfter([service = host_.service, id = accountID.toStdString()] { service->remove(id); });
}

std::optional<Account> edited(const Account& stored, const AccountCardTexts& shown, const AccountCardTexts& typed) {
    // A field the user left as the card showed it takes the stored value, which may have
    // changed since the card was made: a card never writes back what it was shown.
    const std::string label = typed.label != shown.label ? typed.label : stored.label.value_or("");
    const std::string name = typed.name != shown.name ? typed.name : stored.displayName;
    return renamed(stored, label, name);
}

QString AccountsPaneModel::removalNote(const QString& accountID) const {
    return host_.removalNote ? QString::fromStdString(host_.removalNote(accountID.toStdString())) : QString();
}

void AccountsPaneModel::saveCard(const QString& accountID, const QString& shownLabel, const QString& shownName,
                                 const QString& label, const QString& name) {
    if (!host_.service || !host_.accounts) return;
    // Looks the account up at the time of saving, so edited merges into current values and not
    // into those the card was made with. An unknown id ends the loop without a write.
    for (const auto& account : host_.accounts()) {
        if (account.id != accountID.toStdString()) continue;
        const auto changed = edited(account, {shownLabel.toStdString(), shownName.toStdString()},
                                    {label.toStdString(), name.toStdString()});
        if (!changed) return;
        // Captures a full copy, because the list that account refers to is gone once this method
        // returns.
        reloadAfter([service = host_.service, account = *changed] { service->update(account); });
        return;
    }
}

namespace {

// Both status methods end here, so a card gets the same text and colour whether it asks by id or
// passes an entry.
QVariantMap statusMap(const std::optional<SyncState>& state) {
    const auto s = accountStatus(state);
    return {{"text", QString::fromStdString(s.text)}, {"color", QString::fromStdString(s.color)}};
}

}  // namespace

QVariantMap AccountsPaneModel::status(const QString& accountID) const {
    std::optional<SyncState> state;
    if (host_.syncStates) {
        const auto states = host_.syncStates();
        // An id without an entry leaves the state empty, which accountStatus shows as connected.
        if (const auto it = states.find(accountID.toStdString()); it != states.end()) state = it->second;
    }
    return statusMap(state);
}

QVariantMap AccountsPaneModel::statusOf(const QVariant& entry) const {
    const QVariantMap map = entry.toMap();
    const QString kind = map.value(QStringLiteral("kind")).toString();
    const std::string message = map.value(QStringLiteral("message")).toString().toStdString();
    // Rebuilds a SyncState from the entry so that the colours are decided in accountStatus alone:
    // kind "paused" with a message gives that message in orange. An unknown kind or an invalid
    // entry stays empty and reads as connected.
    std::optional<SyncState> state;
    if (kind == QLatin1String("idle")) state = SyncState::idle();
    else if (kind == QLatin1String("syncing")) state = SyncState::syncing();
    else if (kind == QLatin1String("offline")) state = SyncState::offline(message);
    else if (kind == QLatin1String("authFailed")) state = SyncState::authFailed(message);
    else if (kind == QLatin1String("paused")) state = SyncState::paused(message);
    return statusMap(state);
}

}  // namespace nimbra::app
