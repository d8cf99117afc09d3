#pragma once
// The one observable model of the main window: every view reads it, every user action is
// one of its operations.
//
// Everything here runs on the GUI thread. An operation updates the state at once and
// hands core work to a worker; the result comes back by a queued call and is applied only
// while it is still current (selection, generation of the stored task) and sets a value
// only when nothing newer has set it since it was asked for (Freshness). A field announces
// a change only when its new value differs; fields whose values have no equality (bodies,
// drafts, exchanges, the assistant) announce every write.
//
// The implementation is split by purpose over AppModel*.cpp files.
#include <QObject>
#include <QUrl>
#include <QJSValue>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "ai/AIProvider.h"
#include "calendar/Invite.h"
#include "dates/LaterOptions.h"
#include "dates/LocalCalendar.h"
#include "keys/KeyPress.h"
#include "mime/LanguageDetector.h"
#include "mime/SenderCheck.h"
#include "model/Account.h"
#include "model/AppClock.h"
#include "model/AppModelEnvironment.h"
#include "model/AppModelTypes.h"
#include "model/Background.h"
#include "answers/AnswerStreams.h"
#include "composer/DraftEditors.h"
#include "model/Event.h"
#include "model/Folder.h"
#include "shell/FolderList.h"
#include "model/Outbox.h"
#include "model/Thread.h"
#include "platform/NotificationCenter.h"
#include "prefs/PrefsChoices.h"
#include "reader/PreparedBody.h"
#include "sync/MailService.h"
#include "sync/SyncState.h"
#include "sync/UnsubscribeOptions.h"

class QKeyEvent;

namespace nimbra {
class Assistant;
struct ClaudeClient;
}  // namespace nimbra

namespace nimbra::app {

class DraftKeeper;
class KeyRouter;
class MessageListModel;
class Prefs;
class SystemWake;
class NetworkWatch;
class ThreadListModel;

class AppModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app model is created once by the application.")

    // ---- accounts, sync and the lists ----
    Q_PROPERTY(QVariantList accounts READ accountList NOTIFY accountsChanged)
    Q_PROPERTY(QVariantMap folders READ folderMap NOTIFY foldersChanged)
    Q_PROPERTY(QString accountFilter READ accountFilterText NOTIFY accountFilterChanged)
    Q_PROPERTY(QVariantMap mailbox READ mailboxMap NOTIFY mailboxChanged)
    Q_PROPERTY(QString tab READ tabText NOTIFY tabChanged)
    Q_PROPERTY(QString listFilter READ listFilterText NOTIFY listFilterChanged)
    Q_PROPERTY(QObject* threads READ threadModel CONSTANT)
    Q_PROPERTY(QString selectedThreadID READ selectedThreadText NOTIFY selectedThreadIDChanged)
    // The selected row of the list, as the reader shows it; null without one.
    Q_PROPERTY(QVariant selectedThread READ selectedThreadValue NOTIFY selectedThreadChanged)
    Q_PROPERTY(QObject* conversation READ conversationModel CONSTANT)
    Q_PROPERTY(QVariantMap unreadCounts READ unreadCountMap NOTIFY unreadCountsChanged)
    Q_PROPERTY(qint64 needsReplyCount READ needsReplyCount NOTIFY needsReplyCountChanged)
    Q_PROPERTY(qint64 starredCount READ starredCount NOTIFY starredCountChanged)
    Q_PROPERTY(qint64 snoozedCount READ snoozedCount NOTIFY snoozedCountChanged)
    Q_PROPERTY(qint64 otherTabCount READ otherTabCount NOTIFY otherTabCountChanged)
    Q_PROPERTY(QVariantMap syncStates READ syncStateMap NOTIFY syncStatesChanged)
    Q_PROPERTY(QVariantList upcoming READ upcomingList NOTIFY upcomingChanged)
    Q_PROPERTY(QVariantList scheduled READ scheduledList NOTIFY scheduledChanged)
    Q_PROPERTY(QVariantList followUps READ followUpList NOTIFY followUpsChanged)
    Q_PROPERTY(QVariant backfill READ backfillValue NOTIFY backfillChanged)
    Q_PROPERTY(QVariant lastUpdated READ lastUpdatedValue NOTIFY lastUpdatedChanged)
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged)
    // The start is still reading what the sidebar shows: its cards (kept drafts, scheduled
    // messages, reminders) and whether AI is set up (its "Needs You" row).
    Q_PROPERTY(bool loadingSidebar READ loadingSidebar NOTIFY loadingSidebarChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(QStringList signingInAgain READ signingInAgainList NOTIFY signingInAgainChanged)
    // ---- the reader ----
    Q_PROPERTY(QString conversationKey READ conversationKeyText NOTIFY conversationKeyChanged)
    Q_PROPERTY(QVariantList loadingBodies READ loadingBodyList NOTIFY loadingBodiesChanged)
    Q_PROPERTY(QVariantMap unsubscribeOptions READ unsubscribeOptionMap NOTIFY unsubscribeOptionsChanged)
    Q_PROPERTY(QStringList unsubscribedSenders READ unsubscribedSenderList NOTIFY unsubscribedSendersChanged)
    // ---- window chrome ----
    Q_PROPERTY(QVariant toast READ toastValue NOTIFY toastChanged)
    // Above search results while some mail is not downloaded yet; empty otherwise.
    Q_PROPERTY(QString searchNote READ searchNote NOTIFY searchNoteChanged)
    Q_PROPERTY(QString palette READ paletteText WRITE setPaletteText NOTIFY paletteChanged)
    Q_PROPERTY(bool showingAccountSetup READ showingAccountSetup WRITE setShowingAccountSetup NOTIFY showingAccountSetupChanged)
    Q_PROPERTY(bool showingOnboarding READ showingOnboarding WRITE setShowingOnboarding NOTIFY showingOnboardingChanged)
    Q_PROPERTY(bool showingShortcuts READ showingShortcuts WRITE setShowingShortcuts NOTIFY showingShortcutsChanged)
    Q_PROPERTY(bool devShowsFloatingCompose READ devShowsFloatingCompose CONSTANT)
    Q_PROPERTY(QString pendingComposeID READ pendingComposeText WRITE setPendingComposeText NOTIFY pendingComposeIDChanged)
    Q_PROPERTY(QString inlineComposeID READ inlineComposeText NOTIFY inlineComposeIDChanged)
    Q_PROPERTY(QVariantList openDrafts READ openDraftList NOTIFY draftsChanged)
    Q_PROPERTY(qint64 askFocusTick READ askFocusTick NOTIFY askFocusTickChanged)
    Q_PROPERTY(QString section READ sectionText WRITE setSectionText NOTIFY sectionChanged)
    Q_PROPERTY(bool assistantOpen READ assistantOpen WRITE setAssistantOpen NOTIFY assistantOpenChanged)
    Q_PROPERTY(qint64 settingsRequest READ settingsRequest NOTIFY settingsRequestChanged)
    Q_PROPERTY(bool readerExpanded READ readerExpanded WRITE setReaderExpanded NOTIFY readerExpandedChanged)
    // ---- AI ----
    Q_PROPERTY(bool aiConfigured READ aiConfigured NOTIFY assistantChanged)
    Q_PROPERTY(QVariant brief READ briefValue NOTIFY briefChanged)
    Q_PROPERTY(bool briefWorking READ briefWorking NOTIFY briefWorkingChanged)
    Q_PROPERTY(bool autoTriage READ autoTriage NOTIFY autoTriageChanged)
    Q_PROPERTY(QString aiModel READ aiModelText NOTIFY aiModelChanged)
    Q_PROPERTY(QString aiProvider READ aiProviderText NOTIFY aiProviderChanged)
    Q_PROPERTY(bool triageRunning READ triageRunning NOTIFY triageRunningChanged)
    Q_PROPERTY(QString aiName READ aiNameText NOTIFY aiNameChanged)
    Q_PROPERTY(QString aiUnavailableReason READ aiUnavailableReasonText NOTIFY aiNameChanged)
    Q_PROPERTY(QVariantList asks READ askList NOTIFY asksChanged)
    Q_PROPERTY(QVariantMap summaries READ summaryMap NOTIFY summariesChanged)
    // ---- derived ----
    Q_PROPERTY(bool detailOpen READ detailOpen NOTIFY detailOpenChanged)
    Q_PROPERTY(bool isOpeningConversation READ isOpeningConversation NOTIFY isOpeningConversationChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(qint64 totalUnread READ totalUnread NOTIFY totalUnreadChanged)
    Q_PROPERTY(qint64 scopedUnread READ scopedUnread NOTIFY scopedUnreadChanged)
    Q_PROPERTY(bool isSplitInbox READ isSplitInbox NOTIFY isSplitInboxChanged)
    Q_PROPERTY(QString statusLine READ statusLineText NOTIFY statusLineChanged)
    Q_PROPERTY(QString statusDetail READ statusDetailText NOTIFY statusDetailChanged)

public:
    // A model over a running service. The start-up load starts at once on workers (unless
    // the environment says otherwise); its results land as the event loop turns.
    AppModel(std::shared_ptr<MailService> service, Prefs& prefs, AppModelEnvironment environment = {},
             QObject* parent = nullptr);
    // Leaves, as below.
    ~AppModel() override;
    // Keeps the open drafts, stops the mail service and waits for the model's workers to end,
    // up to `jobWaitLimit`: a job still running then (a sign-in waiting for the browser, say)
    // holds its own references and runs on to its end, its result dropped. Returns once the
    // drafts are written; the model changes nothing after it. Once only. When the process
    // ends right after (`processEnds`), the service's stop is waited for only up to
    // `jobWaitLimit` too: a session held where no closing reaches it (the name lookup of a
    // silent DNS server, say) ends with the process.
    void leave(bool processEnds = false);
    static constexpr std::chrono::milliseconds jobWaitLimit{1000};
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // The application's model: opens the store in $NIMBRA_DATA_DIR (else the default
    // folder), creates the mail service with its 5-second undo window and the model over
    // them. When the store cannot be opened it shows the alert and ends the process with
    // status 1. `environment` carries the desktop's hooks.
    static std::unique_ptr<AppModel> create(AppModelEnvironment environment = {}, QObject* parent = nullptr);
    // The relay's installation id: kept in the preferences store, created on first use.
    static std::string installID(Prefs& prefs);

    // ---- fields (read) ----
    const std::shared_ptr<MailService>& service() const { return service_; }
    Prefs& prefs() const { return prefs_; }
    const std::vector<Account>& accounts() const { return accounts_; }
    const std::map<std::string, std::vector<Folder>>& folders() const { return folders_->byAccount; }
    // The same, with the sidebar's order of the folders of role "other"; shared so that a
    // view may keep the list it shows alive.
    const std::shared_ptr<const FolderList>& folderList() const { return folders_; }
    const std::optional<std::string>& accountFilter() const { return accountFilter_; }
    const Mailbox& mailbox() const { return mailbox_; }
    InboxTab tab() const { return tab_; }
    ListFilter listFilter() const { return listFilter_; }
    // The list on show; held once, by the list model the views read.
    const std::vector<ThreadSummary>& threads() const;
    const std::optional<std::string>& selectedThreadID() const { return selectedThreadID_; }
    const std::vector<MessageSummary>& conversation() const { return conversation_; }
    const std::set<std::int64_t>& expanded() const { return expanded_; }
    const std::map<std::int64_t, std::shared_ptr<const ParsedMessage>>& bodies() const { return bodies_; }
    const std::map<std::int64_t, std::string>& bodyErrors() const { return bodyErrors_; }
    const std::set<std::int64_t>& imagesAllowed() const { return imagesAllowed_; }
    const std::map<std::string, std::int64_t>& unreadCounts() const { return unreadCounts_; }
    qint64 needsReplyCount() const { return needsReplyCount_; }
    qint64 starredCount() const { return starredCount_; }
    qint64 snoozedCount() const { return snoozedCount_; }
    qint64 otherTabCount() const { return otherTabCount_; }
    const std::map<std::string, SyncState>& syncStates() const { return syncStates_; }
    // The accounts that could not be reached or signed in to at their last try, with that
    // state (offline or authFailed): kept while they try again, until one succeeds.
    const std::map<std::string, SyncState>& accountTroubles() const { return troubles_; }
    const std::vector<UpcomingItem>& upcoming() const { return upcoming_; }
    const std::vector<ScheduledMessage>& scheduled() const { return scheduled_; }
    const std::vector<FollowUp>& followUps() const { return followUps_; }
    const std::optional<BackfillProgress>& backfill() const { return backfill_; }
    const std::optional<Date>& lastUpdated() const { return lastUpdated_; }
    bool hasLoaded() const { return hasLoaded_; }
    // The rows on show are the answer to the mailbox on show: false from opening another
    // until its first read lands.
    bool listAnswered() const { return listAnswered_; }
    bool loadingSidebar() const { return loadingSidebar_; }
    const std::optional<Toast>& toast() const { return toast_; }
    const std::optional<PaletteMode>& palette() const { return palette_; }
    bool showingAccountSetup() const { return showingAccountSetup_; }
    bool showingOnboarding() const { return showingOnboarding_; }
    bool showingShortcuts() const { return showingShortcuts_; }
    bool devShowsFloatingCompose() const { return devShowsFloatingCompose_; }
    const std::optional<std::string>& pendingComposeID() const { return pendingComposeID_; }
    const std::optional<std::string>& inlineComposeID() const { return editors_.inlineDraft(); }
    // Which editor holds the draft: the inline composer, a window of its own, or none.
    std::optional<DraftEditors::Editor> editorOf(const std::string& draftID) const { return editors_.editorOf(draftID); }
    const std::map<std::string, ComposeDraft>& drafts() const { return drafts_; }
    const std::optional<ComposeAIRequest>& composeAIRequest() const { return composeAIRequest_; }
    qint64 askFocusTick() const { return askFocusTick_; }
    AppSection section() const { return section_; }
    bool assistantOpen() const { return assistantOpen_; }
    qint64 settingsRequest() const { return settingsRequest_; }
    const std::shared_ptr<const Assistant>& assistant() const { return assistant_; }
    const std::vector<AskExchange>& asks() const { return asks_; }
    const std::map<std::int64_t, MeetingInvite>& invites() const { return invites_; }
    const std::map<std::string, MeetingInvite::Answer>& inviteAnswers() const { return inviteAnswers_; }
    const std::map<std::int64_t, std::string>& foreignLanguages() const { return foreignLanguages_; }
    const std::map<std::int64_t, std::string>& translations() const { return translations_; }
    const std::set<std::int64_t>& translating() const { return translating_; }
    const std::set<std::string>& answeringInvite() const { return answeringInvite_; }
    const std::map<std::int64_t, SenderWarning>& senderWarnings() const { return senderWarnings_; }
    const std::optional<AskExchange>& brief() const { return brief_; }
    bool briefWorking() const { return briefWorking_; }
    const std::map<std::string, std::vector<std::string>>& quickReplies() const { return quickReplies_; }
    const std::set<std::string>& loadingReplies() const { return loadingReplies_; }
    const std::map<std::string, std::string>& summaries() const { return summaries_; }
    const std::set<std::string>& summarizing() const { return summarizing_; }
    bool autoTriage() const { return autoTriage_; }
    const std::string& aiModel() const { return aiModel_; }
    AIProvider aiProvider() const { return aiProvider_; }
    bool triageRunning() const { return triageRunning_; }
    const std::optional<std::string>& conversationKey() const { return conversationKey_; }
    const std::map<std::int64_t, reader::PreparedBody>& prepared() const { return prepared_; }
    const std::set<std::int64_t>& loadingBodies() const { return loadingBodies_; }
    bool readerExpanded() const { return readerExpanded_; }
    bool isRefreshing() const { return isRefreshing_; }
    const std::map<std::string, UnsubscribeOptions>& unsubscribeOptions() const { return unsubscribeOptions_; }
    const std::set<std::string>& unsubscribing() const { return unsubscribing_; }
    const std::set<std::string>& unsubscribedSenders() const { return unsubscribedSenders_; }
    Date lastAutoArchive() const { return lastAutoArchive_; }
    // Whether a delayed send of the draft is still waiting out the undo time.
    bool hasPendingSend(const std::string& draftID) const { return pendingSends_.count(draftID) > 0; }
    bool hasPendingSends() const { return !pendingSends_.empty(); }
    // Whether the draft's message is with the core, on its way to the server or the outbox.
    bool isDelivering(const std::string& draftID) const { return delivering_.count(draftID) > 0; }
    // The accounts whose sign-in again is in progress.
    const std::set<std::string>& signingInAgain() const { return signingInAgain_; }
    // The built-in browser sign-in registrations, installed when the model was made.
    const OAuthClients& signInClients() const { return signInClients_; }
    // Whether the model holds a pending timer of that kind (for tests and diagnostics).
    bool followUpTimerRunning() const { return followUpTimer_.isRunning(); }
    bool snoozeTimerRunning() const { return snoozeTimer_.isRunning(); }
    // The model's time and calendar, shared with the palette and the notch panel.
    const std::shared_ptr<AppClock>& clock() const { return clock_; }
    const LocalCalendar& calendar() const { return *calendar_; }

    // ---- computed ----
    bool detailOpen() const;
    bool isOpeningConversation() const;
    bool isSyncing() const;
    std::optional<ThreadSummary> selectedThread() const;
    qint64 totalUnread() const;
    qint64 scopedUnread() const;
    std::optional<Account> account(const std::string& id) const;
    bool isSplitInbox() const;
    std::string statusLine() const;
    std::optional<std::string> statusDetail() const;
    bool aiConfigured() const { return assistant_ != nullptr; }
    // The drafts the sidebar lists: not inline, no send pending, with content; by id.
    // Pointers into the model's drafts, valid until the drafts next change: a body can be
    // long, and the sidebar asks at every change.
    std::vector<const ComposeDraft*> openDrafts() const;

    // ---- settings window ----
    // Remembers the pane to show (when given) and asks the window to open.
    Q_INVOKABLE void openSettings(const QString& category = {});

    // ---- accounts ----
    // Saves a new label and sender name (trimmed; an empty name keeps the old one), then
    // reloads; `done` runs after the reload.
    void rename(Account account, const std::string& label, const std::string& displayName,
                std::function<void()> done = {});
    // The built-in browser sign-in registrations of this build.
    static OAuthClients installSignInClients();
    // Signs a browser sign-in account in again; nothing for a password account or while
    // one runs for it.
    void signInAgain(Account account);
    Q_INVOKABLE void rename(const QString& accountID, const QString& label, const QString& displayName);
    Q_INVOKABLE void signInAgain(const QString& accountID);
    // Removes the account and its downloaded mail, then reloads; `done` runs after the
    // reload, also when the removal failed. Nothing the user wrote goes with it: its
    // scheduled messages are taken back as drafts (not sent at their time), and its drafts
    // stay, sent from the account that takes them over (heirAccount).
    void removeAccount(const std::string& accountID, std::function<void()> done = {});
    // The account that takes over the drafts of the one going: the default account when it
    // stays, else the first other one; none when it is the last.
    std::optional<Account> heirAccount(const std::string& leaving) const;
    // What becomes of what the account holds that the user wrote, for the question before
    // it goes; empty when it holds none.
    std::string removalNote(const std::string& accountID) const;

    // ---- reload and list state ----
    // Re-reads the lists and counts; `done` runs on the GUI thread when it has finished.
    void reload(std::function<void()> done = {});
    // The list on show reaches its end: its next page loads (the same number of
    // conversations as the first, in the same order). Nothing when the list ended.
    Q_INVOKABLE void loadNextPage();
    // How many pages of the list on show are loaded, and whether another may follow.
    int listPages() const { return listPages_; }
    bool listMayGoOn() const { return listMayGoOn_; }

    // ---- outbox ----
    void refreshOutbox(std::function<void()> done = {});

    // ---- scheduled sending ----
    // Hands the draft's message to the outbox for that time; no undo time, no Undo.
    void sendLater(ComposeDraft draft, Date at);
    // Takes the message back from the outbox into a new draft, unless it is being sent.
    void editScheduled(ScheduledMessage entry);
    void sendScheduledNow(ScheduledMessage entry);
    void reschedule(ScheduledMessage entry, Date at);
    void deleteScheduled(ScheduledMessage entry);
    Q_INVOKABLE void editScheduled(const QString& id);
    Q_INVOKABLE void sendScheduledNow(const QString& id);
    Q_INVOKABLE void reschedule(const QString& id, const QDateTime& at);
    Q_INVOKABLE void deleteScheduled(const QString& id);

    // ---- follow-up reminders ----
    // A reminder on the user's newest message in the thread, due `days` × 24 h from now.
    void remindIfNoReply(ThreadSummary thread, std::int64_t days);
    void openFollowUp(FollowUp reminder);
    void dismissFollowUp(FollowUp reminder);
    void snoozeFollowUp(FollowUp reminder, std::int64_t days);
    Q_INVOKABLE void remindIfNoReply(const QString& threadID, int days);
    Q_INVOKABLE void openFollowUp(const QString& id);
    Q_INVOKABLE void dismissFollowUp(const QString& id);
    Q_INVOKABLE void snoozeFollowUp(const QString& id, int days);

    // ---- daily brief ----
    void loadSavedBrief(std::function<void()> done = {});
    Q_INVOKABLE void prepareBrief(bool force);

    // ---- selection and navigation ----
    void select(const std::optional<std::string>& threadID);
    void open(const Mailbox& mailbox);
    void setAccountFilter(const std::optional<std::string>& accountID);
    void setTab(InboxTab tab);
    void setListFilter(ListFilter filter);
    Q_INVOKABLE void moveSelection(int step);
    Q_INVOKABLE void closeInlineCompose();
    Q_INVOKABLE void showAssistant();

    // ---- opening threads and upcoming items ----
    void openUpcoming(UpcomingItem item);
    void markUpcomingDone(UpcomingItem item);
    // By thread id: a thread the window lists or cites, else the stored one.
    Q_INVOKABLE void openThread(const QString& threadID);
    Q_INVOKABLE void openUpcoming(const QString& itemID);
    Q_INVOKABLE void markUpcomingDone(const QString& itemID);
    // Shows one conversation as the only row of a search for its subject, selected and loading.
    void openThread(ThreadSummary thread);
    QString searchNote() const;

    // ---- conversation ----
    void loadBody(const MessageSummary& message);
    void toggleExpanded(const MessageSummary& message);

    // ---- refresh ----
    Q_INVOKABLE void refresh();

    // ---- toasts and undo ----
    void show(const std::string& text, std::vector<std::string> undoGroups = {},
              std::optional<std::string> undoSendID = std::nullopt, bool isError = false);
    Q_INVOKABLE void undo();
    void resume(const std::string& draftID);

    // ---- mail actions ----
    Q_INVOKABLE void archiveSelected();
    Q_INVOKABLE void trashSelected();
    Q_INVOKABLE void toggleReadSelected();
    Q_INVOKABLE void toggleStarSelected();
    Q_INVOKABLE void unsnoozeSelected();
    void snoozeSelected(SnoozeOption option);
    Q_INVOKABLE void markAllRead();
    // Threads and drafts are taken by value: callers often pass an element of the lists
    // these operations replace.
    void perform(SwipeAction action, ThreadSummary thread);
    void move(ThreadSummary thread, FolderRole role, const std::string& verb);
    // Moves the thread to the Trash; in the Trash, deletes it from the server for good.
    void trash(ThreadSummary thread);
    void autoArchiveIfDue();

    // ---- drafts and composing ----
    void compose(const std::string& to, const std::string& subject, const std::string& body);
    Q_INVOKABLE void compose(const QUrl& mailto);
    // A reply or forward of the message (else the conversation's last); a quoted draft
    // opens once its quote has been made on a worker.
    void reply(ReplyKind kind, const std::optional<MessageSummary>& message = std::nullopt,
               const std::optional<std::string>& prefill = std::nullopt);
    void popOutCompose(const std::string& draftID);
    void discardDraft(const std::string& draftID);
    // Edits a draft in place, as the composer does; always announced.
    void editDraft(const std::string& draftID, const std::function<void(ComposeDraft&)>& edit);
    // Sends every draft still held for undo-send, one after another; for quitting.
    void flushPendingSends(std::function<void()> done = {});
    // Brings back the drafts that were being written when the app last ended (listed
    // in the sidebar, no composer opened). Part of start().
    void restoreDrafts(std::function<void()> done = {});
    // Sends a draft after the undo time.
    void send(ComposeDraft draft);
    // Sends a short reply to the message, without the composer, after the undo time.
    void quickReply(const MessageSummary& message, const std::string& text);
    OutgoingMessage outgoing(const ComposeDraft& draft, const Account& from) const;

    // ---- unsubscribing ----
    void unsubscribe(ThreadSummary thread, bool archiveAll);

    // ---- AI ----
    Q_INVOKABLE void runTriageIfNeeded(bool force);
    Q_INVOKABLE void summarizeSelected();
    void summarize(const ThreadSummary& thread, bool quietly);
    void suggestReplies(const ThreadSummary& thread, bool quietly);
    // Rebuilds the assistant from the provider and the keys last read from the keyring.
    void configureAssistant();
    // Reads the AI keys from the keyring on a worker, then rebuilds the assistant and runs
    // `done`: a keyring that is locked, asks for its password or does not answer never
    // holds the window, and what it answers at last is what counts.
    void readAIKeys(std::function<void()> done = {});
    // Runs `then` with whether there is an assistant for what the user asks of it now. When
    // the keyring could not be read as it was last built (none running yet, or locked), it
    // is asked again first: one started or unlocked since is used without a restart.
    void withAssistant(std::function<void(bool ready)> then);
    // The Messages API client for a provider, or none when the AI cannot be reached. It
    // never asks the keyring: the keys are those it gave last.
    std::optional<ClaudeClient> makeClient(AIProvider provider) const;
    // Where the AI keys are kept.
    Keychain aiKeychain() const { return environment_.keychain.value_or(Keychain::system()); }
    // The name under which the window shows the AI (by provider and model), and the
    // sentence shown where AI would be while no assistant exists.
    std::string aiName() const;
    std::optional<std::string> aiUnavailableReason() const;
    // Switches automatic triage and stores the setting; switching it on runs triage.
    Q_INVOKABLE void setAutoTriage(bool on);
    // Stores the own key (trimmed; deleted when blank) and the settings on a worker, then
    // rebuilds the assistant and hands `saved` the user's sentence of what could not be
    // saved (a keyring that refused the key keeps the old one), or nothing.
    void saveAssistantSettings(AIProvider provider, const std::string& key, const std::string& model, bool autoTriage,
                               std::function<void(std::optional<std::string> problem)> saved = {});
    // Keeps the own key (trimmed; deleted when blank) in the keychain: the user's sentence
    // when the keyring refused, which keeps the old item; the key is kept nowhere else.
    static std::optional<std::string> keepOwnKey(const Keychain& keychain, const std::string& key);

    // ---- translation and reply language ----
    // Translates the message's loaded body into the reading language, piece by piece.
    void translate(const MessageSummary& message);
    // The language to reply in: that of the newest message of the open conversation not
    // sent by the draft's account; none for a new message or the user's own language.
    std::optional<std::string> replyLanguage(const ComposeDraft& draft) const;

    // ---- meeting invitations ----
    // Mails the answer to the organiser (when there is one), stores it and, for accepted
    // or tentative, adds the event to the calendar.
    void respond(MeetingInvite::Answer answer, const MeetingInvite& invite, const MessageSummary& message);

    // ---- Ask ----
    void askAssistant(const std::string& question);
    // Sends (or schedules, at its time) a proposed e-mail; opens one in the composer.
    void sendProposed(const ProposedEmail& email, const std::string& exchangeID);
    void editProposed(const ProposedEmail& email, const std::string& exchangeID);
    void setEmailState(AskExchange::EmailState state, const std::string& emailID, const std::string& exchangeID);
    // Empties the Ask pane; questions still running are stopped and their results dropped.
    Q_INVOKABLE void clearAsks();

    // ---- start-up ----
    // The start-up load; `done` runs when it has finished.
    void start(std::function<void()> done = {});

    // ---- keys ----
    // The single-key shortcuts of the main window, for a press that no focused item and
    // no menu shortcut used; true when the key was consumed.
    bool handleKey(const KeyPress& press);

    // ---- QML-facing forms ----
    Q_INVOKABLE void selectThread(const QString& threadID);
    Q_INVOKABLE void openRole(const QString& role, const QString& accountID = {});
    Q_INVOKABLE void openFolder(qint64 folderID);
    Q_INVOKABLE void openStarred();
    Q_INVOKABLE void openSnoozed();
    Q_INVOKABLE void openNeedsReply();
    Q_INVOKABLE void openSearch(const QString& text);
    Q_INVOKABLE void setAccountFilterText(const QString& accountID);
    Q_INVOKABLE void setTabText(const QString& tab);
    Q_INVOKABLE void setListFilterText(const QString& filter);
    Q_INVOKABLE void toggleExpandedMessage(qint64 messageID);
    Q_INVOKABLE void loadBodyOf(qint64 messageID);
    Q_INVOKABLE bool isExpanded(qint64 messageID) const { return expanded_.count(messageID) > 0; }
    Q_INVOKABLE QString bodyText(qint64 messageID) const;
    Q_INVOKABLE QString bodyError(qint64 messageID) const;
    Q_INVOKABLE bool isLoadingBody(qint64 messageID) const { return loadingBodies_.count(messageID) > 0; }
    Q_INVOKABLE QVariant senderWarning(qint64 messageID) const;
    Q_INVOKABLE QString foreignLanguage(qint64 messageID) const;
    Q_INVOKABLE QString summary(const QString& threadID) const;
    Q_INVOKABLE bool hasSummary(const QString& threadID) const;
    Q_INVOKABLE bool isSummarizing(const QString& threadID) const;
    // A running summary that has sent nothing for a while; a line about how a summary
    // ended short of its end (stopped, broken off), else empty.
    Q_INVOKABLE bool isSummaryWaiting(const QString& threadID) const;
    Q_INVOKABLE QString summaryNote(const QString& threadID) const;
    // Stops a running summary; what came of it stays, saying it was stopped.
    Q_INVOKABLE void stopSummary(const QString& threadID);
    Q_INVOKABLE bool isUnsubscribing(const QString& threadID) const;
    Q_INVOKABLE bool isUnsubscribed(const QString& address) const;
    Q_INVOKABLE void snoozeSelectedText(const QString& option);
    Q_INVOKABLE void performOn(const QString& action, const QString& threadID);
    Q_INVOKABLE void composeNew(const QString& to = {}, const QString& subject = {}, const QString& body = {});
    Q_INVOKABLE void replyTo(const QString& kind);
    Q_INVOKABLE void unsubscribeThread(const QString& threadID, bool archiveAll);
    Q_INVOKABLE void discardDraftText(const QString& draftID) { discardDraft(draftID.toStdString()); }
    Q_INVOKABLE void popOutComposeText(const QString& draftID) { popOutCompose(draftID.toStdString()); }
    Q_INVOKABLE void resumeText(const QString& draftID) { resume(draftID.toStdString()); }
    // A draft's compose window closed: the draft opens in an editor again when asked for.
    Q_INVOKABLE void composeWindowClosed(const QString& draftID) { editors_.release(draftID.toStdString()); }
    // AI, translation, invitations and Ask.
    Q_INVOKABLE QVariant translation(qint64 messageID) const;
    Q_INVOKABLE bool isTranslating(qint64 messageID) const { return translating_.count(messageID) > 0; }
    Q_INVOKABLE void translateMessage(qint64 messageID);
    Q_INVOKABLE void closeTranslation(qint64 messageID);
    // As for summaries: waiting, the line about a translation that is not whole, Stop.
    Q_INVOKABLE bool isTranslationWaiting(qint64 messageID) const;
    Q_INVOKABLE QString translationNote(qint64 messageID) const;
    Q_INVOKABLE void stopTranslation(qint64 messageID);
    Q_INVOKABLE QVariant invite(qint64 messageID) const;
    Q_INVOKABLE QString inviteAnswer(const QString& uid) const;
    Q_INVOKABLE bool isAnsweringInvite(const QString& uid) const { return answeringInvite_.count(uid.toStdString()) > 0; }
    Q_INVOKABLE void respondToInvite(const QString& answer, qint64 messageID);
    Q_INVOKABLE QVariant quickRepliesFor(const QString& threadID) const;
    Q_INVOKABLE bool isLoadingReplies(const QString& threadID) const {
        return loadingReplies_.count(threadID.toStdString()) > 0;
    }
    Q_INVOKABLE void suggestRepliesForSelected();
    Q_INVOKABLE void replyWithPrefill(const QString& text);
    Q_INVOKABLE void askAssistant(const QString& question) { askAssistant(question.toStdString()); }
    Q_INVOKABLE void sendProposed(const QString& emailID, const QString& exchangeID);
    Q_INVOKABLE void editProposed(const QString& emailID, const QString& exchangeID);
    Q_INVOKABLE void discardProposed(const QString& emailID, const QString& exchangeID);
    // The reader: prepared bodies ({blocked, allowed: {html, forcesLight, cut, whole},
    // hasRemoteImages, trackers, textCut}), listed attachments ([{id, filename, mimeType, size}])
    // and their bytes, images, warnings, replies to one message, the sender's inbox count.
    Q_INVOKABLE QVariant preparedBody(qint64 messageID) const;
    // A plain-text body, whole or its beginning, its lines ended by line feeds.
    Q_INVOKABLE QString bodyText(qint64 messageID, bool whole) const;
    Q_INVOKABLE bool hasBody(qint64 messageID) const;
    Q_INVOKABLE QVariantList attachments(qint64 messageID) const;
    Q_INVOKABLE QByteArray attachmentData(qint64 messageID, qint64 attachmentID) const;
    // Keeps a copy of the attachment in the Downloads folder (made when missing) under a
    // free name, then says where it went, or why it could not be kept, and shows it.
    Q_INVOKABLE void saveAttachment(qint64 messageID, qint64 attachmentID);
    Q_INVOKABLE bool areImagesAllowed(qint64 messageID) const { return imagesAllowed_.count(messageID) > 0; }
    Q_INVOKABLE void allowImages(qint64 messageID);
    Q_INVOKABLE void dismissSenderWarning(qint64 messageID);
    Q_INVOKABLE void replyToMessage(const QString& kind, qint64 messageID);
    // Calls `done` with the number of the account's inbox threads from that sender.
    Q_INVOKABLE void inboxThreadCount(const QString& from, const QString& accountID, const QJSValue& done);

    // ---- field writers used by the views and the later operations ----
    void setPalette(const std::optional<PaletteMode>& mode);
    void setShowingAccountSetup(bool value);
    void setShowingOnboarding(bool value);
    void setShowingShortcuts(bool value);
    void setPendingComposeID(const std::optional<std::string>& id);
    // A fresh request (new token) to the open composer of a draft to write with AI.
    void setComposeAIRequest(const std::optional<ComposeAIRequest>& request) {
        assign(composeAIRequest_, request, &AppModel::composeAIRequestChanged);
    }
    void setSection(AppSection section);
    void setAssistantOpen(bool value);
    void setReaderExpanded(bool value);

signals:
    void accountsChanged();
    void foldersChanged();
    void accountFilterChanged();
    void mailboxChanged();
    void tabChanged();
    void listFilterChanged();
    void threadsChanged();
    void selectedThreadIDChanged();
    void selectedThreadChanged();
    void conversationChanged();
    void expandedChanged();
    void bodiesChanged();
    void bodyErrorsChanged();
    void imagesAllowedChanged();
    void unreadCountsChanged();
    void needsReplyCountChanged();
    void starredCountChanged();
    void snoozedCountChanged();
    void otherTabCountChanged();
    void syncStatesChanged();
    void upcomingChanged();
    void scheduledChanged();
    void followUpsChanged();
    void backfillChanged();
    void lastUpdatedChanged();
    void hasLoadedChanged();
    void listAnsweredChanged();
    void loadingSidebarChanged();
    void toastChanged();
    void searchNoteChanged();
    void paletteChanged();
    void showingAccountSetupChanged();
    void showingOnboardingChanged();
    void showingShortcutsChanged();
    void pendingComposeIDChanged();
    void inlineComposeIDChanged();
    void draftsChanged();
    void composeAIRequestChanged();
    void askFocusTickChanged();
    void sectionChanged();
    void assistantOpenChanged();
    void settingsRequestChanged();
    void assistantChanged();
    void asksChanged();
    void invitesChanged();
    void inviteAnswersChanged();
    void foreignLanguagesChanged();
    void senderWarningsChanged();
    void briefChanged();
    void briefWorkingChanged();
    void quickRepliesChanged();
    void loadingRepliesChanged();
    void summariesChanged();
    void summarizingChanged();
    void autoTriageChanged();
    void aiModelChanged();
    void aiProviderChanged();
    void triageRunningChanged();
    void aiNameChanged();
    void translationsChanged();
    void translatingChanged();
    void answeringInviteChanged();
    void conversationKeyChanged();
    void preparedChanged();
    void loadingBodiesChanged();
    void readerExpandedChanged();
    // The open conversation is to scroll: "pageDown", "pageUp", "top" or "bottom".
    void conversationScrollRequested(const QString& to);
    void isRefreshingChanged();
    void unsubscribeOptionsChanged();
    void unsubscribingChanged();
    void unsubscribedSendersChanged();
    void signingInAgainChanged();
    void detailOpenChanged();
    void isOpeningConversationChanged();
    void isSyncingChanged();
    void totalUnreadChanged();
    void scopedUnreadChanged();
    void isSplitInboxChanged();
    void statusLineChanged();
    void statusDetailChanged();

private:
    struct ReloadRequest;
    struct ReloadSnapshot;

    // What the keyring gave for the AI: the keys it holds, or the user's sentence of why it
    // could not be read.
    struct AIKeys {
        std::optional<std::string> own, service;
        std::optional<std::string> problem;
    };
    static AIKeys aiKeysIn(const Keychain& keychain, AIProvider provider);
    struct Derived {
        bool detailOpen = false;
        bool isOpeningConversation = false;
        bool isSyncing = false;
        qint64 totalUnread = 0;
        qint64 scopedUnread = 0;
        bool isSplitInbox = false;
        std::string statusLine;
        std::optional<std::string> statusDetail;
    };

    // Writes a field and announces it when the value changed; true when it did.
    template <typename T>
    bool assign(T& field, T value, void (AppModel::*changed)()) {
        if (field == value) return false;
        field = std::move(value);
        announce(changed);
        return true;
    }
    // Announces a write of a field that is compared by identity only.
    void announce(void (AppModel::*changed)());
    void updateDerived();
    Derived computeDerived() const;

    template <typename Work, typename Then>
    void background(Work work, Then then) {
        inBackground(lifeline_, std::move(work), std::move(then));
    }
    // The model set `value` itself: no result asked for before undoes that.
    void changedHere(Freshness& value) { value.changed(lifeline_->stamp()); }
    Date now() const { return clock_->now(); }
    std::string fullDate(Date date) const;

    // Field writers.
    void setAccounts(std::vector<Account> value) { assign(accounts_, std::move(value), &AppModel::accountsChanged); }
    void setThreads(std::vector<ThreadSummary> value);
    void setSelectedThreadID(const std::optional<std::string>& id) {
        if (id != selectedThreadID_) {
            departedThread_.reset();
            goneCards_.clear();
        }
        assign(selectedThreadID_, id, &AppModel::selectedThreadIDChanged);
    }
    void setConversation(std::vector<MessageSummary> value);
    void setToast(std::optional<Toast> value) { assign(toast_, std::move(value), &AppModel::toastChanged); }
    // Changes which editors hold which drafts, announcing the inline composer's draft when
    // it changed.
    template <typename Change>
    void changeEditors(Change change) {
        const std::optional<std::string> before = editors_.inlineDraft();
        change(editors_);
        if (editors_.inlineDraft() != before) announce(&AppModel::inlineComposeIDChanged);
    }
    // The draft leaves whichever editor holds it.
    void leaveEditor(const std::string& draftID) {
        changeEditors([&](DraftEditors& editors) { editors.release(draftID); });
    }
    void setDrafts(std::map<std::string, ComposeDraft> value);
    void scheduleDraftSave();
    // Sets syncStates_ and the troubles that outlast the retries between failures.
    void setSyncStates(std::map<std::string, SyncState> states);
    void setLastUpdated(Date value) { assign(lastUpdated_, std::optional<Date>(value), &AppModel::lastUpdatedChanged); }
    template <typename T>
    void insertInto(std::set<T>& set, const T& value, void (AppModel::*changed)()) {
        if (set.insert(value).second) announce(changed);
    }
    template <typename T>
    void eraseFrom(std::set<T>& set, const T& value, void (AppModel::*changed)()) {
        if (set.erase(value) > 0) announce(changed);
    }

    // Core notifications (re-posted to the GUI thread).
    void observe();
    void storeChanged();
    void syncStatusChanged();
    // A toast for each message of the new outbox whose first attempt past its time did not go out.
    void announceHeldBack(const std::vector<ScheduledMessage>& outbox);
    void outboxChanged(std::optional<ScheduledMessage> sent, std::optional<ScheduledMessage> failed,
                       std::optional<std::string> sentCopyError);
    void syncProgressChanged();
    void newMail(std::vector<MessageSummary> messages);
    void wokeFromSleep();
    void networkBack();
    void clockChanged();

    // Takes the thread out of the list (selecting its neighbour when it was selected) and
    // runs the server side on a worker; the toast says `verb`, with Undo while held.
    void takeOut(ThreadSummary thread, const std::string& verb,
                 std::function<std::string(MailService&, const ThreadSummary&)> work);

    // Reload internals.
    void scheduleReload();
    void applyReload(ReloadSnapshot snapshot, std::function<void()> done);
    void scheduleSnoozeWake();
    std::vector<ThreadSummary> inScope(std::vector<ThreadSummary> threads,
                                       const std::optional<std::string>& filter) const;

    // The paging keys of the main window.
    bool page(const KeyPress& press);

    // Conversation internals.
    void loadConversation(std::function<void()> done = {});
    // The messages on show that the store no longer has, nor any copy of them: the server
    // no longer has them (one the user moved or deleted stays stored, hidden, until then).
    static std::vector<MessageSummary> goneFromServer(Store& store, const std::vector<MessageSummary>& shown,
                                                      const std::vector<MessageSummary>& now);
    // Puts gone messages back among `messages`, their cards open and saying why.
    void showGone(std::vector<MessageSummary>& messages, const std::vector<MessageSummary>& gone);
    // Reading one body: what it needs is taken on the GUI thread, the body is prepared for
    // the reader on a worker, and what that brings is taken in on the GUI thread.
    struct LoadedBody;
    struct BodyReading {
        MessageSummary message;
        bool checksSender = true;
        std::vector<std::string> ownAddresses;
        std::string language;
    };
    BodyReading bodyReading(const MessageSummary& message) const;
    // Leaves early, by throwing, once `stop` is raised.
    static LoadedBody prepareBody(MailService& service, const BodyReading& reading, ParsedMessage message,
                                  const std::stop_token& stop);
    void acceptBody(const BodyReading& reading, Outcome<LoadedBody> loaded);
    // Past the cache's count or weight, the bodies of messages not on screen go.
    void forgetHeavyBodies();
    void scheduleMarkRead(const ThreadSummary& thread);
    void summarizeIfLong(const MessageSummary& message, const std::string& text);
    // Ends a running summary or translation short: its request stops, what came stays
    // with `note` (nothing came: the card goes).
    void endSummary(const std::string& id, const std::string& note);
    void endTranslation(std::int64_t id, const std::string& note);
    // What came of a translation that ended short stays with `note`; with nothing, it goes.
    void keepTranslationPart(std::int64_t id, const std::string& note);
    // Stops every question still running; each says why instead of an answer.
    void stopAsks(const std::string& why);
    void suggestRepliesIfWaiting(const MessageSummary& message);

    // Drafts internals.
    std::optional<std::string> defaultAccountID() const;
    // Drafts whose account is gone are given the heir's; none while there is no account.
    void adoptOrphanDrafts();
    // A draft whose account is gone: kept and shown again, from the heir when there is one,
    // with a word why it was not sent.
    void senderMissing(ComposeDraft draft);
    // Takes the account's scheduled messages back from the outbox as drafts (listed, none
    // opened) and keeps them in the store at once; then `then` on the GUI thread.
    void takeBackScheduled(const std::string& accountID, std::function<void()> then);
    // The draft answering `source` in `thread`; `parsed` is its body, or `missing` says why
    // there is none.
    void composeReply(ReplyKind kind, const ThreadSummary& thread, const MessageSummary& source,
                      const std::shared_ptr<const ParsedMessage>& parsed, const std::optional<std::string>& prefill,
                      const std::optional<std::string>& missing = std::nullopt);
    // The same once the source's body is read from the store or downloaded.
    void replyWithBody(ReplyKind kind, const ThreadSummary& thread, const MessageSummary& source,
                       const std::optional<std::string>& prefill);
    std::string signatureBlock(const std::string& accountID) const;
    void present(ComposeDraft draft);
    void flushNext(std::vector<std::string> ids, std::function<void()> done);
    // What came of handing a draft's message to the core.
    struct Delivery {
        std::optional<SendOutcome> sent;  // none when it did not go, or may have
        std::string error;                // why not
        bool mayHaveGone = false;         // the server had the whole message when its answer was lost
    };
    // Sends the draft's message now. While it goes the store keeps the draft as being sent;
    // it notes when the whole message is on the server and drops the draft the moment the
    // server takes it, so a draft whose message went never comes back unsent, whenever the
    // process ends. On the GUI thread afterwards: a sent draft is gone from `drafts_`; one
    // that did not go is kept again, saying so when it may have gone; then `then`.
    void deliver(const std::string& draftID, std::shared_ptr<const OutgoingMessage> message,
                 const std::string& accountID, std::int64_t remindDays, std::optional<ThreadSummary> replyThread,
                 std::function<void(const Delivery&)> then);

    // Refresh internals.
    void refreshWait(Date started);

    // Brief internals.
    void runBrief(bool force, std::shared_ptr<const Assistant> assistant, std::optional<std::string> accountFilter);
    void writeBrief(bool force, std::shared_ptr<const Assistant> assistant, std::optional<std::string> accountID);
    std::string dayKey(Date date) const;

    // Ask internals.
    void draftFrom(const ProposedEmail& email, std::function<void(ComposeDraft)> done);
    const ProposedEmail* proposedEmail(const std::string& emailID, const std::string& exchangeID) const;
    // The draft of a proposed e-mail came back to the composer instead of going out.
    void proposedSendBack(const std::string& draftID);
    // Says the Ask exchanges changed: this one, or all of them when none is named.
    void asksUpdated(const std::string& exchangeID = {});
    AskExchange* exchangeWithID(const std::string& id);


    // QML conversions.
    QVariantList accountList() const;
    QVariantMap folderMap() const;
    QString accountFilterText() const;
    QVariantMap mailboxMap() const;
    QString tabText() const;
    QString listFilterText() const;
    QObject* threadModel() const;
    QString selectedThreadText() const;
    QVariant selectedThreadValue() const;
    QObject* conversationModel() const;
    QVariantMap unreadCountMap() const;
    QVariantMap syncStateMap() const;
    QVariantList upcomingList() const;
    QVariantList scheduledList() const;
    QVariantList followUpList() const;
    QVariant backfillValue() const;
    QVariant lastUpdatedValue() const;
    QVariant toastValue() const;
    QString paletteText() const;
    void setPaletteText(const QString& mode);
    QString pendingComposeText() const;
    void setPendingComposeText(const QString& id);
    QString inlineComposeText() const;
    QVariantList openDraftList() const;
    QString sectionText() const;
    void setSectionText(const QString& section);
    QVariant briefValue() const;
    QString aiModelText() const;
    QString aiProviderText() const;
    QString aiNameText() const { return QString::fromStdString(aiName()); }
    QString aiUnavailableReasonText() const;
    QVariantList askList() const;
    QVariantMap summaryMap() const;
    QString statusLineText() const;
    QString statusDetailText() const;
    QStringList signingInAgainList() const;
    std::optional<ThreadSummary> knownThread(const std::string& id) const;
    QString conversationKeyText() const;
    QVariantList loadingBodyList() const;
    QVariantMap unsubscribeOptionMap() const;
    QStringList unsubscribedSenderList() const;
    std::optional<ThreadSummary> threadWithID(const std::string& id) const;
    std::optional<MessageSummary> messageWithID(std::int64_t id) const;
    std::string inviteStatement(const MeetingInvite& invite, std::int64_t messageID) const;

    // ---- the core and the environment ----
    const std::shared_ptr<MailService> service_;
    Prefs& prefs_;
    AppModelEnvironment environment_;
    std::shared_ptr<AppClock> clock_;
    std::unique_ptr<LocalCalendar> calendar_;
    std::shared_ptr<Lifeline> lifeline_;
    std::vector<ObserverRegistration> registrations_;
    bool left_ = false;
    std::unique_ptr<SystemWake> wake_;
    std::unique_ptr<NetworkWatch> network_;
    std::unique_ptr<ThreadListModel> threadModel_;
    std::unique_ptr<MessageListModel> conversationModel_;
    Derived derived_;

    // ---- accounts and sync ----
    std::vector<Account> accounts_;
    std::shared_ptr<const FolderList> folders_ = std::make_shared<const FolderList>();
    std::optional<std::string> accountFilter_;
    std::map<std::string, std::int64_t> unreadCounts_;
    std::map<std::string, SyncState> syncStates_;
    std::map<std::string, SyncState> troubles_;
    std::optional<BackfillProgress> backfill_;
    std::optional<Date> lastUpdated_;
    bool isRefreshing_ = false;
    TaskSlot refreshTimer_;  // the waits of a manual refresh
    std::set<std::string> signingInAgain_;
    OAuthClients signInClients_;
    AccountSignIn signIn_;  // the steps, the real ones where the environment gives none
    // ---- the thread list ----
    Mailbox mailbox_;
    InboxTab tab_ = InboxTab::important;
    ListFilter listFilter_ = ListFilter::all;
    int listPages_ = 1;          // pages of the list on show that are loaded
    bool listMayGoOn_ = false;   // the last read filled every page: more may follow
    qint64 needsReplyCount_ = 0;
    qint64 starredCount_ = 0;
    qint64 snoozedCount_ = 0;
    qint64 otherTabCount_ = 0;
    std::vector<UpcomingItem> upcoming_;
    bool hasLoaded_ = false;
    bool listAnswered_ = true;
    bool loadingSidebar_ = false;
    TaskSlot reloadTask_;
    // The latest reload asked for: an older one's result never lands after it, and the
    // completions of superseded reloads run once the latest has landed.
    std::uint64_t reloadGeneration_ = 0;
    std::vector<std::function<void()>> reloadWaiters_;
    TaskSlot snoozeTimer_;
    Date lastAutoArchive_ = Date::distantPast();
    // ---- the reader ----
    std::optional<std::string> selectedThreadID_;
    // The thread on show when it left the list: kept while the reader finds out whether
    // the server no longer has its messages, and then while their cards say so.
    std::optional<ThreadSummary> departedThread_;
    // Cards of messages the server no longer has, shown with that sentence.
    std::set<std::int64_t> goneCards_;
    std::vector<MessageSummary> conversation_;
    std::set<std::int64_t> expanded_;
    std::map<std::int64_t, std::shared_ptr<const ParsedMessage>> bodies_;
    std::map<std::int64_t, std::string> bodyErrors_;
    std::set<std::int64_t> imagesAllowed_;
    std::map<std::int64_t, MeetingInvite> invites_;
    std::map<std::string, MeetingInvite::Answer> inviteAnswers_;
    std::set<std::string> answeringInvite_;
    std::map<std::int64_t, std::string> foreignLanguages_;
    std::map<std::int64_t, std::string> translations_;
    std::set<std::int64_t> translating_;
    // The translations on their way, and what a card says about one that is not the
    // whole message.
    AnswerStreams<std::int64_t> translationStreams_;
    std::map<std::int64_t, SenderWarning> senderWarnings_;
    TaskSlot markReadTask_;
    std::optional<std::string> conversationKey_;
    std::map<std::int64_t, reader::PreparedBody> prepared_;
    std::set<std::int64_t> loadingBodies_;
    bool readerExpanded_ = false;
    std::map<std::string, UnsubscribeOptions> unsubscribeOptions_;
    std::set<std::string> unsubscribing_;
    std::set<std::string> unsubscribedSenders_;
    // ---- outgoing mail ----
    std::vector<ScheduledMessage> scheduled_;
    std::vector<FollowUp> followUps_;
    TaskSlot followUpTimer_;
    std::optional<std::string> pendingComposeID_;
    DraftEditors editors_;  // which editor holds each open draft
    std::map<std::string, ComposeDraft> drafts_;
    std::unique_ptr<DraftKeeper> draftKeeper_;
    TaskSlot draftSaveTask_;  // the short pause after a change before drafts are kept
    std::optional<Date> unkeptSince_;  // the first change of the drafts not yet kept
    std::optional<ComposeAIRequest> composeAIRequest_;
    std::map<std::string, std::unique_ptr<TaskSlot>> pendingSends_;
    std::set<std::string> delivering_;  // drafts whose message is with the core
    // ---- AI ----
    std::vector<AskExchange> asks_;
    // Each exchange as the window reads it, made once per change: the window reads the list
    // many times per change, and a proposed e-mail's body can run to a megabyte.
    mutable std::map<std::string, QVariantMap> askMaps_;
    std::optional<AskExchange> brief_;
    bool briefWorking_ = false;
    bool briefChecking_ = false;  // an automatic brief is checking the saved day
    std::map<std::string, std::vector<std::string>> quickReplies_;
    std::set<std::string> loadingReplies_;
    std::map<std::string, std::string> summaries_;
    std::set<std::string> summarizing_;
    AnswerStreams<std::string> summaryStreams_;  // the summaries on their way, and how one ended short
    // The work of the current assistant's client: it stops when the AI settings change
    // the client (a removed key is no longer used, not even by an answer on its way).
    std::shared_ptr<LinkedStop> aiWork_;
    bool autoTriage_ = true;
    std::string aiModel_;  // the default model until the settings are read
    AIProvider aiProvider_ = AIProvider::nimbra;
    bool triageRunning_ = false;
    std::shared_ptr<const Assistant> assistant_;
    std::optional<std::string> keyringProblem_;  // why the keyring could not give the AI key, when it could not
    AIKeys aiKeys_;                // as the keyring last gave them
    std::map<std::string, std::stop_source> askStops_;  // the questions still running, by exchange
    std::set<std::string> sendingProposed_;  // proposed e-mails whose draft is being made
    // Proposed e-mails handed over for sending or scheduling, by their draft's id, until
    // they are on their way: one that comes back to the composer (Undo, a failure) no
    // longer reads "Sent" on its card.
    struct ProposedSend {
        std::string exchangeID, emailID;
    };
    std::map<std::string, ProposedSend> proposedSends_;
    // ---- search beyond the local index ----
    // While some of the accounts' mail is not downloaded yet, the servers are asked too:
    // their hits join the list of the search on show, and the list says it may lack mail.
    struct ServerSearch {
        std::string text;                      // the search these belong to
        std::vector<std::int64_t> messageIDs;  // rows the servers found
        bool complete = true;                  // every mail in scope is searchable here
        std::uint64_t generation = 0;
    };
    ServerSearch serverSearch_;
    // Every message is in the store's current search index: false while one an earlier
    // version made is being carried over after an upgrade.
    bool searchIndexWhole_ = true;
    void searchServers(const std::string& text);
    void setSearchComplete(bool complete);
    void setSearchIndexWhole(bool whole);
    // ---- window chrome ----
    std::optional<Toast> toast_;
    TaskSlot toastTask_;
    std::optional<PaletteMode> palette_;
    bool showingAccountSetup_ = false;
    bool showingOnboarding_ = false;
    bool showingShortcuts_ = false;
    bool devShowsFloatingCompose_ = false;
    qint64 askFocusTick_ = 0;
    AppSection section_ = AppSection::mail;
    bool assistantOpen_ = false;
    qint64 settingsRequest_ = 0;
    std::unique_ptr<KeyRouter> keys_;  // routes every key press of the app's windows
    // ---- when the values that workers' results set were last set ----
    // Each result goes through its value's Freshness: one asked for before a newer result
    // or a change here never overwrites it. The reload's own values (accounts, folders,
    // counts) are set by reloads only, and only the latest reload asked for lands.
    struct Fresh {
        Freshness states;          // the accounts' sync states and their troubles
        Freshness backfill;        // the older-mail progress
        Freshness list;            // the rows of the list on show
        Freshness searchComplete;  // whether every mail the search on show looks at is here
        Freshness upcoming, followUps, scheduled;
        Freshness conversation;  // the messages of the conversation on show
        Freshness place;         // what is on show: a lookup's answer opens nothing once the user moved on
        Freshness aiKeys, aiSettings;
    };
    Fresh fresh_;
};

}  // namespace nimbra::app
