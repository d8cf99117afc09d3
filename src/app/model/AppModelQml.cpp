// The model's state in the forms QML reads, and the QML-facing forms of its operations.
// Mail-derived texts go out as plain strings; the views show them as plain text.
#include <QUrl>

#include "answers/AnswerFeed.h"
#include "model/AppModel.h"
#include "model/MessageListModel.h"
#include "model/QtValues.h"
#include "model/ThreadListModel.h"
#include "platform/Text.h"
#include "theme/Names.h"

namespace nimbra::app {

namespace {

// The title is the trimmed label, or the email when the label is missing or nothing is left of it
// after trimming, so a label of blanks does not leave an account nameless. The label itself goes
// out untrimmed under its own key. accountTitle in AppModelRefresh.cpp follows the same rule for
// the status line, and the two must agree.
QVariantMap accountMap(const Account& a) {
    const std::string label = a.label ? text::trimmed(*a.label) : std::string();
    return {{"id", qs(a.id)},
            {"email", qs(a.email)},
            {"displayName", qs(a.displayName)},
            {"label", qs(a.label)},
            {"title", qs(label.empty() ? a.email : label)},
            {"colorIndex", qint64(a.colorIndex)},
            {"provider", qs(rawValue(a.provider))},
            {"auth", qs(rawValue(a.auth))}};
}

// QML compares these words, so renaming one here breaks the views that test for it. The switch has
// no default case, which lets a compiler that warns about unhandled enumerators point here when a
// kind is added.
QString syncKind(SyncState::Kind kind) {
    switch (kind) {
        case SyncState::Kind::offline: return QStringLiteral("offline");
        case SyncState::Kind::authFailed: return QStringLiteral("authFailed");
        case SyncState::Kind::idle: return QStringLiteral("idle");
        case SyncState::Kind::syncing: return QStringLiteral("syncing");
        case SyncState::Kind::paused: return QStringLiteral("paused");
    }
    // Reached when the value matches none of the cases above; the kind then goes out as an empty
    // string.
    return {};
}

QVariantList addressList(const std::vector<Address>& addresses) {
    QVariantList list;
    for (const auto& a : addresses) list.append(QVariantMap{{"name", qs(a.name)}, {"email", qs(a.email)}});
    return list;
}

// The flat form of a thread that exchangeMap gives for its sources. It is not interchangeable with
// selectedThreadValue, which calls the id "id" instead of "threadID" and nests the sender under
// "from".
QVariantMap threadMap(const ThreadSummary& t) {
    return {{"threadID", qs(t.id())},        {"accountID", qs(t.accountID)}, {"threadKey", qs(t.threadKey)},
            {"subject", qs(t.subject)},      {"fromName", qs(t.from.name)},  {"fromEmail", qs(t.from.email)},
            {"snippet", qs(t.snippet)},      {"date", qDate(t.date)},        {"unreadCount", qint64(t.unreadCount)},
            {"flagged", t.flagged}};
}

QString stateKind(AskExchange::EmailState::Kind kind) {
    switch (kind) {
        case AskExchange::EmailState::Kind::scheduled: return QStringLiteral("scheduled");
        case AskExchange::EmailState::Kind::waiting: return QStringLiteral("waiting");
        case AskExchange::EmailState::Kind::sent: return QStringLiteral("sent");
        case AskExchange::EmailState::Kind::discarded: return QStringLiteral("discarded");
        case AskExchange::EmailState::Kind::edited: return QStringLiteral("edited");
    }
    return {};
}

// Flattens one exchange with all its emails, states and sources on every call. briefValue pays for
// that at each read, while askList keeps the result by exchange id.
QVariantMap exchangeMap(const AskExchange& e) {
    QVariantList emails;
    // The cut note is looked up by email id: an email whose id is in cutEmails carries the note,
    // and the others carry an empty string, so a view can test the text alone.
    for (const auto& m : e.emails)
        emails.append(QVariantMap{{"id", qs(m.id)},           {"accountID", qs(m.accountID)}, {"to", addressList(m.to)},
                                  {"cc", addressList(m.cc)},  {"subject", qs(m.subject)},     {"body", qs(m.body)},
                                  {"sendAt", qDate(m.sendAt)}, {"sendsWithoutAsking", m.sendsWithoutAsking},
                                  {"cutNote", e.cutEmails.count(m.id) ? qs(std::string(answers::proposalCutNote)) : QString()}});
    QVariantMap states;
    // States are keyed by email id, apart from the emails themselves, so an email without a state
    // simply has no key here. Only a scheduled one carries a date; for the other kinds the invalid
    // QVariant reaches QML as undefined.
    for (const auto& [id, state] : e.emailStates)
        states.insert(qs(id), QVariantMap{{"kind", stateKind(state.kind)},
                                          {"date", state.kind == AskExchange::EmailState::Kind::scheduled
                                                       ? QVariant(qDate(state.date))
                                                       : QVariant()}});
    QVariantList sources;
    for (const auto& s : e.sources)
        sources.append(QVariantMap{{"handle", qint64(s.handle)}, {"thread", threadMap(s.thread)}});
    QStringList progress, done;
    for (const auto& line : e.progress) progress << qs(line);
    for (const auto& line : e.done) done << qs(line);
    // "hasAnswer" tells an answer that is present but empty from one that has not come, which the
    // text under "answer" need not show.
    return {{"id", qs(e.id)},          {"question", qs(e.question)}, {"progress", progress},
            {"answer", qs(e.answer)},  {"hasAnswer", e.answer.has_value()}, {"sources", sources},
            {"error", qs(e.error)},    {"done", done},                {"readMail", e.readMail},
            {"emails", emails},        {"emailStates", states}};
}

}  // namespace

QVariantList AppModel::accountList() const {
    QVariantList list;
    for (const auto& a : accounts_) list.append(accountMap(a));
    return list;
}

// Folders keep the order they have in byAccount, but the accounts do not: QVariantMap sorts by
// key, so a view that wants the accounts in their own order must walk accountList and look up each
// id here.
QVariantMap AppModel::folderMap() const {
    QVariantMap map;
    for (const auto& [accountID, folders] : folders_->byAccount) {
        QVariantList list;
        for (const auto& f : folders)
            list.append(QVariantMap{{"id", qint64(f.id)}, {"name", qs(folderTitle(f.name))}, {"path", qs(f.path)},
                                    {"role", qs(rawValue(f.role))}});
        map.insert(qs(accountID), list);
    }
    return map;
}

QString AppModel::accountFilterText() const { return qs(accountFilter_); }

// The search is tested first because the visit below dereferences scopeValue() without a check. It
// relies on a mailbox that is not a search holding a scope.
QVariantMap AppModel::mailboxMap() const {
    if (const auto* search = mailbox_.searchValue()) return {{"kind", "search"}, {"text", qs(search->text)}};
    return std::visit(
        [](const auto& c) -> QVariantMap {
            using C = std::decay_t<decltype(c)>;
            // The last branch takes whatever the earlier ones did not name. A new kind of scope
            // would compile without a word and be reported as "needsReply", so give it a branch of
            // its own before that one.
            if constexpr (std::is_same_v<C, MailboxScope::Role>)
                return {{"kind", "role"}, {"role", qs(rawValue(c.role))}, {"accountID", qs(c.accountID)}};
            else if constexpr (std::is_same_v<C, MailboxScope::InFolder>)
                return {{"kind", "folder"}, {"folderID", qint64(c.folderID)}};
            else if constexpr (std::is_same_v<C, MailboxScope::Flagged>)
                return {{"kind", "flagged"}, {"accountID", qs(c.accountID)}};
            else if constexpr (std::is_same_v<C, MailboxScope::Snoozed>)
                return {{"kind", "snoozed"}};
            else
                return {{"kind", "needsReply"}};
        },
        mailbox_.scopeValue()->value);
}

QString AppModel::tabText() const { return qs(rawValue(tab_)); }
QString AppModel::listFilterText() const { return qs(rawValue(listFilter_)); }
QObject* AppModel::threadModel() const { return threadModel_.get(); }
QString AppModel::selectedThreadText() const { return qs(selectedThreadID_); }

// Without a selection this gives JavaScript null, not undefined: QVariant::fromValue(nullptr)
// becomes null, whereas the empty QVariant that backfillValue and toastValue return becomes
// undefined. A view that compares strictly depends on which one it gets.
QVariant AppModel::selectedThreadValue() const {
    const auto thread = selectedThread();
    if (!thread) return QVariant::fromValue(nullptr);
    // Starts as null so that the "triage" key is present even for a thread without triage; a view
    // can then test thread.triage directly.
    QVariant triage = QVariant::fromValue(nullptr);
    if (thread->triage) {
        QStringList tags;
        for (const std::string& tag : thread->triage->tags) tags.append(qs(tag));
        triage = QVariantMap{{"label", qs(rawValue(thread->triage->label))}, {"reason", qs(thread->triage->reason)},
                             {"tags", tags}};
    }
    return QVariantMap{{"id", qs(thread->id())},
                       {"accountID", qs(thread->accountID)},
                       {"subject", qs(thread->subject)},
                       {"from", QVariantMap{{"name", qs(thread->from.name)}, {"email", qs(thread->from.email)}}},
                       {"date", qDate(thread->date)},
                       {"unreadCount", qint64(thread->unreadCount)},
                       {"flagged", thread->flagged},
                       {"triage", triage}};
}
QObject* AppModel::conversationModel() const { return conversationModel_.get(); }

// An id that unreadCounts_ does not hold gets no key, so QML reads undefined for it and not 0.
QVariantMap AppModel::unreadCountMap() const {
    QVariantMap map;
    for (const auto& [id, count] : unreadCounts_) map.insert(qs(id), qint64(count));
    return map;
}

QVariantMap AppModel::syncStateMap() const {
    QVariantMap map;
    for (const auto& [id, state] : syncStates_)
        map.insert(qs(id), QVariantMap{{"kind", syncKind(state.kind)}, {"message", qs(state.message)}});
    return map;
}

QVariantList AppModel::upcomingList() const {
    QVariantList list;
    for (const auto& item : upcoming_)
        list.append(QVariantMap{{"threadID", qs(item.id())},
                                {"kind", qs(rawValue(item.event.kind))},
                                {"title", qs(item.event.title)},
                                {"amount", qs(item.event.amount)},
                                {"date", qDate(item.event.date)},
                                {"hasTime", item.event.hasTime}});
    return list;
}

QVariantList AppModel::scheduledList() const {
    QVariantList list;
    for (const auto& s : scheduled_)
        list.append(QVariantMap{{"id", qs(s.id)},       {"accountID", qs(s.accountID)}, {"sendAt", qDate(s.sendAt)},
                                {"subject", qs(s.subject)}, {"to", addressList(s.to)}, {"error", qs(s.error)}});
    return list;
}

// refreshOutbox writes the notified mark to the store and not to followUps_. A reminder it has
// just announced can therefore still show "notified" as false here until the list is read again.
QVariantList AppModel::followUpList() const {
    QVariantList list;
    for (const auto& f : followUps_)
        list.append(QVariantMap{{"id", qs(f.id)},       {"subject", qs(f.subject)}, {"to", addressList(f.to)},
                                {"due", qDate(f.due)},  {"notified", f.notified}});
    return list;
}

// Undefined while no backfill is known. The total can be zero, a case statusLine counts as 100
// percent, so a view that divides by it must check first.
QVariant AppModel::backfillValue() const {
    if (!backfill_) return {};
    return QVariantMap{{"downloaded", qint64(backfill_->downloaded)}, {"total", qint64(backfill_->total)}};
}

QVariant AppModel::lastUpdatedValue() const { return qDate(lastUpdated_); }

QVariant AppModel::toastValue() const {
    if (!toast_) return {};
    return QVariantMap{{"id", qs(toast_->id)}, {"text", qs(toast_->text)}, {"canUndo", toast_->canUndo()},
                       {"isError", toast_->isError}};
}

// A closed palette reads as the empty string, since QML gets a plain text here and not an
// optional.
QString AppModel::paletteText() const { return palette_ ? qs(rawValue(*palette_)) : QString(); }
// Text that names no mode turns into no value and closes the palette. This differs from
// setSectionText, setTabText and setListFilterText, which leave the state alone when they do not
// know the word.
void AppModel::setPaletteText(const QString& mode) { setPalette(fromRawValue<PaletteMode>(mode.toStdString())); }
QString AppModel::pendingComposeText() const { return qs(pendingComposeID_); }
void AppModel::setPendingComposeText(const QString& id) { setPendingComposeID(optionalText(id)); }
QString AppModel::inlineComposeText() const { return qs(inlineComposeID()); }

// Here "to" is the draft's recipient field as one text, whereas scheduledList and followUpList
// give a list of name and email pairs. The texts are converted into the list, so nothing in it
// points back at the drafts.
QVariantList AppModel::openDraftList() const {
    QVariantList list;
    for (const ComposeDraft* d : openDrafts())
        list.append(QVariantMap{{"id", qs(d->id)}, {"accountID", qs(d->accountID)}, {"to", qs(d->to)},
                                {"subject", qs(d->subject)}, {"body", qs(d->body)}});
    return list;
}

QString AppModel::sectionText() const { return qs(rawValue(section_)); }
// There is no section to fall back on for an unknown word, so it is ignored and the current
// section stays.
void AppModel::setSectionText(const QString& section) {
    if (const auto value = fromRawValue<AppSection>(section.toStdString())) setSection(*value);
}
QVariant AppModel::briefValue() const { return brief_ ? QVariant(exchangeMap(*brief_)) : QVariant(); }
QVariantList AppModel::askList() const {
    QVariantList list;
    // Each exchange is converted once and its map kept in askMaps_ under the exchange id; later
    // reads take the kept map without looking at the exchange again. Code that changes an exchange
    // in asks_ must therefore drop its entry from askMaps_ before announcing the change, or QML
    // goes on seeing the old answer and progress.
    for (const auto& e : asks_) {
        auto kept = askMaps_.find(e.id);
        if (kept == askMaps_.end()) kept = askMaps_.emplace(e.id, exchangeMap(e)).first;
        list.append(kept->second);
    }
    return list;
}
QVariantMap AppModel::summaryMap() const {
    QVariantMap map;
    for (const auto& [id, text] : summaries_) map.insert(qs(id), qs(text));
    return map;
}
QString AppModel::aiModelText() const { return qs(aiModel_); }
QString AppModel::aiProviderText() const { return qs(rawValue(aiProvider_)); }
// This and the next read the copies kept in derived_ and do not call statusLine() or
// statusDetail(). A change in what those methods look at shows up here only after derived_ has
// been filled again.
QString AppModel::statusLineText() const { return qs(derived_.statusLine); }
QString AppModel::statusDetailText() const { return qs(derived_.statusDetail); }

// ---- lookups -------------------------------------------------------------------------

QString AppModel::bodyText(qint64 messageID) const {
    // An entry in bodies_ can exist without a body in it. That case and a missing entry both read
    // as empty text, and the second test must come before the dereference.
    const auto found = bodies_.find(messageID);
    return found == bodies_.end() || !found->second ? QString() : qs(found->second->plainText());
}

QString AppModel::bodyError(qint64 messageID) const {
    const auto found = bodyErrors_.find(messageID);
    return found == bodyErrors_.end() ? QString() : qs(found->second);
}

// Undefined means there is nothing to warn about, which is also what a view gets once
// dismissSenderWarning has removed the entry. Any level other than danger reads as "danger":
// false.
QVariant AppModel::senderWarning(qint64 messageID) const {
    const auto found = senderWarnings_.find(messageID);
    if (found == senderWarnings_.end()) return {};
    return QVariantMap{{"danger", found->second.level == SenderWarning::Level::danger},
                       {"title", qs(found->second.title)},
                       {"detail", qs(found->second.detail)}};
}

QString AppModel::foreignLanguage(qint64 messageID) const {
    const auto found = foreignLanguages_.find(messageID);
    return found == foreignLanguages_.end() ? QString() : qs(found->second);
}

// Empty both for a thread without a summary and for one whose summary has no text yet; hasSummary
// tells the two apart.
QString AppModel::summary(const QString& threadID) const {
    const auto found = summaries_.find(threadID.toStdString());
    return found == summaries_.end() ? QString() : qs(found->second);
}

bool AppModel::hasSummary(const QString& threadID) const { return summaries_.count(threadID.toStdString()) > 0; }

bool AppModel::isSummarizing(const QString& threadID) const { return summarizing_.count(threadID.toStdString()) > 0; }

bool AppModel::isSummaryWaiting(const QString& threadID) const { return summaryStreams_.waiting(threadID.toStdString()); }

QString AppModel::summaryNote(const QString& threadID) const { return qs(summaryStreams_.note(threadID.toStdString())); }

void AppModel::stopSummary(const QString& threadID) {
    endSummary(threadID.toStdString(), "Stopped before the end of the summary.");
}
bool AppModel::isUnsubscribing(const QString& threadID) const {
    return unsubscribing_.count(threadID.toStdString()) > 0;
}
bool AppModel::isUnsubscribed(const QString& address) const {
    return unsubscribedSenders_.count(text::lowercased(address.toStdString())) > 0;
}

// ---- operations ----------------------------------------------------------------------

void AppModel::selectThread(const QString& threadID) { select(optionalText(threadID)); }

// A role word that is not known opens nothing and leaves the mailbox as it was.
void AppModel::openRole(const QString& role, const QString& accountID) {
    if (const auto value = fromRawValue<FolderRole>(role.toStdString()))
        open(Mailbox::scope(MailboxScope::role(*value, optionalText(accountID))));
}

void AppModel::openFolder(qint64 folderID) { open(Mailbox::scope(MailboxScope::folder(folderID))); }
// The starred list keeps to the account chosen in the filter at the moment of opening. The snoozed
// and needs-reply scopes below take no account.
void AppModel::openStarred() { open(Mailbox::scope(MailboxScope::flagged(accountFilter_))); }
void AppModel::openSnoozed() { open(Mailbox::scope(MailboxScope::snoozed())); }
void AppModel::openNeedsReply() { open(Mailbox::scope(MailboxScope::needsReply())); }
void AppModel::openSearch(const QString& text) { open(Mailbox::search(text.toStdString())); }
void AppModel::setAccountFilterText(const QString& accountID) { setAccountFilter(optionalText(accountID)); }

// A word that names no tab leaves the current one in place, so a wrong string from a view goes
// unnoticed; setListFilterText below does the same.
void AppModel::setTabText(const QString& tab) {
    if (const auto value = fromRawValue<InboxTab>(tab.toStdString())) setTab(*value);
}

void AppModel::setListFilterText(const QString& filter) {
    if (const auto value = fromRawValue<ListFilter>(filter.toStdString())) setListFilter(*value);
}

// QML knows a message by id only, and the id may belong to a message that can no longer be found.
// The call then does nothing; loadBodyOf works alike.
void AppModel::toggleExpandedMessage(qint64 messageID) {
    if (const auto message = messageWithID(messageID)) toggleExpanded(*message);
}

void AppModel::loadBodyOf(qint64 messageID) {
    if (const auto message = messageWithID(messageID)) loadBody(*message);
}

void AppModel::snoozeSelectedText(const QString& option) {
    if (const auto value = fromRawValue<SnoozeOption>(option.toStdString())) snoozeSelected(*value);
}

// Both the action and the thread must be found. An unknown action word, or a row whose thread has
// gone in the meantime, ends without any effect.
void AppModel::performOn(const QString& action, const QString& threadID) {
    const auto value = fromRawValue<SwipeAction>(action.toStdString());
    const auto thread = threadWithID(threadID.toStdString());
    if (value && thread) perform(*value, *thread);
}

void AppModel::composeNew(const QString& to, const QString& subject, const QString& body) {
    compose(to.toStdString(), subject.toStdString(), body.toStdString());
}

// Every word except "replyAll" and "forward" means a plain reply, so a misspelt kind never answers
// everyone. replyToMessage maps the words the same way; change both together.
void AppModel::replyTo(const QString& kind) {
    if (kind == QStringLiteral("replyAll")) reply(ReplyKind::replyAll);
    else if (kind == QStringLiteral("forward")) reply(ReplyKind::forward);
    else reply(ReplyKind::reply);
}

void AppModel::unsubscribeThread(const QString& threadID, bool archiveAll) {
    if (const auto thread = threadWithID(threadID.toStdString())) unsubscribe(*thread, archiveAll);
}

}  // namespace nimbra::app
