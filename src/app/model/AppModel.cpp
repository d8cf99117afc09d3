// The model's creation, its observation rule, the computed properties and the settings
// request.
#include "model/AppModel.h"

#include "ai/Assistant.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <future>
#include <thread>

#include "dates/Dates.h"
#include "keys/KeyRouter.h"
#include "composer/DraftKeeper.h"
#include "model/MessageListModel.h"
#include "composer/SavePacing.h"
#include "platform/SystemWake.h"
#include "model/ThreadListModel.h"
#include "platform/Crypto.h"
#include "platform/NetworkWatch.h"
#include "platform/Text.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {
// A draft is kept in the store half a second after its last change, and while the user
// keeps typing at the latest two seconds after the first change not yet kept: soon enough
// that a crash loses only the last moment of typing, seldom enough that typing writes little.
constexpr SavePacing draftSaving{0.5, 2.0};
}  // namespace

AppModel::AppModel(std::shared_ptr<MailService> service, Prefs& prefs, AppModelEnvironment environment,
                   QObject* parent)
    : QObject(parent),
      service_(std::move(service)),
      prefs_(prefs),
      environment_(std::move(environment)),
      clock_(environment_.clock ? environment_.clock : AppClock::system()),
      calendar_(std::make_unique<LocalCalendar>(environment_.calendar)),
      lifeline_(std::make_shared<Lifeline>(this)),
      threadModel_(std::make_unique<ThreadListModel>()),
      conversationModel_(std::make_unique<MessageListModel>()),
      draftKeeper_(std::make_unique<DraftKeeper>(service_->store())),
      aiModel_(ClaudeClient::defaultModel) {
    // The built-in sign-in clients come from the build configuration (the core's sessions
    // read the same); the model keeps them for signing accounts in again.
    signInClients_ = environment_.signIn.clients ? *environment_.signIn.clients : installSignInClients();
    signIn_ = environment_.signIn.completed(Keychain::system());
    observe();
    if (environment_.installKeyMonitor && !std::getenv("NIMBRA_DEV_SNAPSHOT"))
        keys_ = std::make_unique<KeyRouter>([this](const KeyPress& press) { return handleKey(press); });
    connect(&prefs_, &Prefs::splitInboxChanged, this, [this] { updateDerived(); });
    connect(this, &AppModel::selectedThreadIDChanged, this, &AppModel::selectedThreadChanged);
    connect(this, &AppModel::threadsChanged, this, &AppModel::selectedThreadChanged);
    derived_ = computeDerived();
    // Started here rather than when the event loop first turns: the store reads run on
    // workers while the window is still loading, so the first rows are ready when it is.
    if (environment_.autoStart) start();
}

AppModel::~AppModel() { leave(); }

void AppModel::leave(bool processEnds) {
    if (left_) return;
    left_ = true;
    draftKeeper_->keep(drafts_);  // the last changes
    lifeline_->cut();
    registrations_.clear();
    keys_.reset();
    // The model's workers end: questions to the AI stop, the mail engine stops and closes
    // its connections (a blocked read fails at once), the jobs still running see the stop
    // flag the cut raised and are waited for a moment, so a quit never hangs on one.
    for (auto& [id, stop] : askStops_) stop.request_stop();
    if (processEnds) {
        auto stopped = std::make_shared<std::promise<void>>();
        auto done = stopped->get_future();
        std::thread([service = service_, stopped] {
            service->stop();
            stopped->set_value();
        }).detach();
        done.wait_for(jobWaitLimit);
    } else {
        service_->stop();
    }
    lifeline_->waitIdle(jobWaitLimit);
    draftKeeper_->waitForWrites();
}

std::string AppModel::installID(Prefs& prefs) {
    QSettings& store = prefs.defaults();
    const QString stored = store.value(QStringLiteral("installID")).toString();
    if (!stored.isEmpty()) return stored.toStdString();
    const std::string created = uuid::make();
    store.setValue(QStringLiteral("installID"), QString::fromStdString(created));
    store.sync();
    return created;
}

// ---- observation ---------------------------------------------------------------------

void AppModel::announce(void (AppModel::*changed)()) {
    emit(this->*changed)();
    updateDerived();
}

void AppModel::updateDerived() {
    Derived fresh = computeDerived();
    Derived old = std::exchange(derived_, fresh);
    if (old.detailOpen != fresh.detailOpen) emit detailOpenChanged();
    if (old.isOpeningConversation != fresh.isOpeningConversation) emit isOpeningConversationChanged();
    if (old.isSyncing != fresh.isSyncing) emit isSyncingChanged();
    if (old.totalUnread != fresh.totalUnread) emit totalUnreadChanged();
    if (old.scopedUnread != fresh.scopedUnread) emit scopedUnreadChanged();
    if (old.isSplitInbox != fresh.isSplitInbox) emit isSplitInboxChanged();
    if (old.statusLine != fresh.statusLine) emit statusLineChanged();
    if (old.statusDetail != fresh.statusDetail) emit statusDetailChanged();
}

AppModel::Derived AppModel::computeDerived() const {
    return {detailOpen(), isOpeningConversation(), isSyncing(), totalUnread(), scopedUnread(),
            isSplitInbox(), statusLine(), statusDetail()};
}

const std::vector<ThreadSummary>& AppModel::threads() const { return threadModel_->threads(); }

void AppModel::setThreads(std::vector<ThreadSummary> value) {
    if (value == threads()) return;
    // A conversation on show that leaves the list stays until its reload tells why: its
    // messages may be gone from the server, and the reader says so rather than vanish.
    const auto shown = selectedThread();
    const bool listed = shown && std::any_of(value.begin(), value.end(),
                                             [&](const ThreadSummary& t) { return t.id() == shown->id(); });
    if (shown && !listed && conversationKey_ == shown->id()) departedThread_ = shown;
    else if (listed) departedThread_.reset();
    threadModel_->setThreads(value);
    announce(&AppModel::threadsChanged);
}

void AppModel::setConversation(std::vector<MessageSummary> value) {
    if (value == conversation_) return;
    conversation_ = std::move(value);
    conversationModel_->setMessages(conversation_);
    announce(&AppModel::conversationChanged);
    // Leaving a conversation (or closing the reader) is when a heavy one's bodies can go: the
    // next body to be read may be hours away.
    forgetHeavyBodies();
}

void AppModel::setDrafts(std::map<std::string, ComposeDraft> value) {
    drafts_ = std::move(value);
    announce(&AppModel::draftsChanged);
    scheduleDraftSave();
}

void AppModel::editDraft(const std::string& draftID, const std::function<void(ComposeDraft&)>& edit) {
    const auto found = drafts_.find(draftID);
    if (found == drafts_.end()) return;
    edit(found->second);
    announce(&AppModel::draftsChanged);
    scheduleDraftSave();
}

void AppModel::scheduleDraftSave() {
    const Date changed = now();
    if (!unkeptSince_) unkeptSince_ = changed;
    draftSaveTask_.start(*clock_, draftSaving.wait(changed.timeIntervalSince(*unkeptSince_)), [this] {
        unkeptSince_.reset();
        draftKeeper_->keep(drafts_);
    });
}

void AppModel::setPalette(const std::optional<PaletteMode>& mode) { assign(palette_, mode, &AppModel::paletteChanged); }
void AppModel::setShowingAccountSetup(bool value) {
    assign(showingAccountSetup_, value, &AppModel::showingAccountSetupChanged);
}
void AppModel::setShowingOnboarding(bool value) {
    assign(showingOnboarding_, value, &AppModel::showingOnboardingChanged);
}
void AppModel::setShowingShortcuts(bool value) {
    assign(showingShortcuts_, value, &AppModel::showingShortcutsChanged);
}
void AppModel::setPendingComposeID(const std::optional<std::string>& id) {
    assign(pendingComposeID_, id, &AppModel::pendingComposeIDChanged);
}
void AppModel::setSection(AppSection section) { assign(section_, section, &AppModel::sectionChanged); }
void AppModel::setAssistantOpen(bool value) { assign(assistantOpen_, value, &AppModel::assistantOpenChanged); }
void AppModel::setReaderExpanded(bool value) { assign(readerExpanded_, value, &AppModel::readerExpandedChanged); }

std::string AppModel::fullDate(Date date) const { return Dates::full(date, *calendar_); }

// ---- computed ------------------------------------------------------------------------

bool AppModel::detailOpen() const {
    if (selectedThreadID_) return true;
    if (inlineComposeID()) return true;
    return assistantOpen_;
}

bool AppModel::isOpeningConversation() const {
    if (!selectedThreadID_) return false;
    return conversationKey_ != selectedThreadID_;
}

bool AppModel::isSyncing() const {
    if (isRefreshing_) return true;
    for (const auto& [id, state] : syncStates_)
        if (state.kind == SyncState::Kind::syncing) return true;
    return false;
}

std::optional<ThreadSummary> AppModel::selectedThread() const {
    if (!selectedThreadID_) return std::nullopt;
    if (auto listed = threadWithID(*selectedThreadID_)) return listed;
    if (departedThread_ && departedThread_->id() == *selectedThreadID_) return departedThread_;
    return std::nullopt;
}

std::optional<ThreadSummary> AppModel::threadWithID(const std::string& id) const {
    for (const auto& thread : threads())
        if (thread.id() == id) return thread;
    return std::nullopt;
}

std::optional<MessageSummary> AppModel::messageWithID(std::int64_t id) const {
    for (const auto& message : conversation_)
        if (message.id == id) return message;
    return std::nullopt;
}

qint64 AppModel::totalUnread() const {
    qint64 total = 0;
    for (const auto& [id, count] : unreadCounts_) total += count;
    return total;
}

qint64 AppModel::scopedUnread() const {
    if (!accountFilter_) return totalUnread();
    const auto found = unreadCounts_.find(*accountFilter_);
    return found == unreadCounts_.end() ? 0 : found->second;
}

std::optional<Account> AppModel::account(const std::string& id) const {
    for (const auto& a : accounts_)
        if (a.id == id) return a;
    return std::nullopt;
}

// ---- settings ------------------------------------------------------------------------

void AppModel::openSettings(const QString& category) {
    if (!category.isEmpty()) {
        prefs_.defaults().setValue(QStringLiteral("settings.category"), category);
        prefs_.defaults().sync();
    }
    ++settingsRequest_;
    announce(&AppModel::settingsRequestChanged);
}

}  // namespace nimbra::app
