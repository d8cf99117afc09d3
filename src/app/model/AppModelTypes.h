#pragma once
// The small value types the app model and its views share: what the thread list shows,
// the inbox tabs and list filters, the window's sections and palette, toasts, drafts,
// composer requests and the exchanges of the Ask pane.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ai/AIRecords.h"
#include "mime/OutgoingMessage.h"
#include "mime/Quote.h"
#include "model/MailboxScope.h"
#include "model/Message.h"
#include "model/RawValue.h"
#include "model/SavedDraft.h"
#include "model/Thread.h"
#include "platform/Date.h"

namespace nimbra::app {

// What the thread list shows: the threads of a scope, or the results of a search.
struct Mailbox {
    struct Search {
        std::string text;
        // A conversation opened from outside the list, shown as a search for its subject:
        // it stays listed (first) whenever the search does not find it, as with an empty
        // subject. Its account id and thread key.
        std::optional<std::pair<std::string, std::string>> opened;
        friend bool operator==(const Search&, const Search&) = default;
    };
    std::variant<MailboxScope, Search> value = MailboxScope::role(FolderRole::inbox);

    static Mailbox scope(MailboxScope scope) { return {std::move(scope)}; }
    static Mailbox search(std::string text) { return {Search{std::move(text), std::nullopt}}; }
    // The search for a conversation's subject that keeps that conversation listed.
    static Mailbox opened(const ThreadSummary& thread) {
        return {Search{thread.subject, std::make_pair(thread.accountID, thread.threadKey)}};
    }

    const MailboxScope* scopeValue() const { return std::get_if<MailboxScope>(&value); }
    const Search* searchValue() const { return std::get_if<Search>(&value); }
    // The role of a role scope, of any account; none for every other mailbox.
    std::optional<FolderRole> role() const;

    friend bool operator==(const Mailbox&, const Mailbox&) = default;
};

enum class InboxTab { important, other };
enum class ListFilter { all, unread, starred, attachments };
enum class AppSection { mail, contacts, notes, templates, calendar, files, cleanup };
enum class PaletteMode { commands, snooze };
// The kind of answer a reply draft is.
enum class ReplyKind { reply, replyAll, forward };

inline constexpr std::array<InboxTab, 2> allInboxTabs{InboxTab::important, InboxTab::other};
inline constexpr std::array<ListFilter, 4> allListFilters{ListFilter::all, ListFilter::unread, ListFilter::starred,
                                                          ListFilter::attachments};
inline constexpr std::array<AppSection, 7> allAppSections{AppSection::mail,     AppSection::contacts,
                                                          AppSection::notes,    AppSection::templates,
                                                          AppSection::calendar, AppSection::files,
                                                          AppSection::cleanup};

std::string rawValue(InboxTab tab);         // "Important", "Other"
std::string rawValue(ListFilter filter);    // "All Mail", "Unread", "Starred", "With Attachments"
std::string rawValue(AppSection section);   // the case name
std::string rawValue(PaletteMode mode);     // the case name; not stored anywhere
// The split-inbox category a tab lists.
MailCategory category(InboxTab tab);

// Why a scheduled message past its time has not gone out, ended as a sentence, and that it
// is tried again.
std::string retryNote(const std::string& reason);

// A transient message of the main window.
struct Toast {
    std::string id;  // fixed when the toast is made
    std::string text;
    std::vector<std::string> undoGroups;  // queued server operations that Undo reverts
    std::optional<std::string> undoSendID;  // the draft whose held send Undo cancels
    bool isError = false;

    bool canUndo() const { return !undoGroups.empty() || undoSendID.has_value(); }
    friend bool operator==(const Toast&, const Toast&) = default;
};

// The document of a composer. Drafts are compared by identity only; the model announces
// every write to them.
struct ComposeDraft {
    std::string id;  // a UUID, fixed for the life of the draft
    std::string accountID;
    std::string to, cc, bcc;  // address lists as the user types them
    std::string subject;
    std::string body;  // the plain text of the body
    std::optional<std::string> inReplyTo;
    std::vector<std::string> references;
    std::optional<ThreadSummary> replyThread;
    std::vector<OutgoingAttachment> attachments;
    std::optional<std::string> rich;  // the editor's styled text, in its own serialised form
    std::optional<std::string> html;
    bool edited = false;
    std::int64_t remindDays = 0;
    std::optional<QuotedOriginal> quoted;
    bool includeQuote = true;
    // How far the draft's last send went before it was cut short (a quit, a crash, an
    // answer from the server that never came): none when it was not.
    SavedDraft::Sending cutShort = SavedDraft::Sending::none;

    // Only spaces and tabs are trimmed: a line break alone counts as content. The body is
    // not looked at, so a draft holding only the signature is empty.
    bool hasContent() const;
    // What the draft says of its last send, cut short; none when there is nothing to say.
    std::optional<std::string> sendNote() const;
};

// A one-shot request to the composer of a draft to write with AI.
struct ComposeAIRequest {
    std::string token;  // fresh for every request, so that repeating it is still a change
    std::string draftID;
    std::string instruction;
    friend bool operator==(const ComposeAIRequest&, const ComposeAIRequest&) = default;
};

// One question and answer of the Ask pane; also the form of the daily brief.
struct AskExchange {
    struct EmailState {
        enum class Kind { scheduled, waiting, sent, discarded, edited };
        Kind kind = Kind::waiting;
        Date date;  // for scheduled
        static EmailState scheduled(Date at) { return {Kind::scheduled, at}; }
        static EmailState waiting() { return {Kind::waiting, {}}; }
        static EmailState sent() { return {Kind::sent, {}}; }
        static EmailState discarded() { return {Kind::discarded, {}}; }
        static EmailState edited() { return {Kind::edited, {}}; }
        friend bool operator==(const EmailState&, const EmailState&) = default;
    };

    std::string id;
    std::string question;
    std::vector<std::string> progress;
    std::optional<std::string> answer;
    std::vector<AskSource> sources;
    std::optional<std::string> error;
    std::vector<ProposedEmail> emails;
    std::map<std::string, EmailState> emailStates;  // by proposed e-mail id
    std::set<std::string> cutEmails;  // the proposed e-mails whose body was cut to what is kept
    std::vector<std::string> done;
    bool readMail = false;

    // The exchange as one turn of the history sent with the next question; none while
    // it has no answer. `fullDate` writes the time of a scheduled send.
    std::optional<AskTurn> turn(const std::function<std::string(Date)>& fullDate) const;
};

}  // namespace nimbra::app

namespace nimbra {
template <>
std::optional<app::InboxTab> fromRawValue<app::InboxTab>(std::string_view raw);
template <>
std::optional<app::ListFilter> fromRawValue<app::ListFilter>(std::string_view raw);
template <>
std::optional<app::AppSection> fromRawValue<app::AppSection>(std::string_view raw);
template <>
std::optional<app::PaletteMode> fromRawValue<app::PaletteMode>(std::string_view raw);
}  // namespace nimbra
