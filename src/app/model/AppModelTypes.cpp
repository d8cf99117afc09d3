/*
 * Turns the model's small values into text and back, and answers questions about drafts, mailboxes
 * and Ask exchanges. Each enum's rawValue is the single source of its text: fromRawValue finds a
 * value by comparing the input with what rawValue returns, so rewording a string there also
 * changes what is accepted back. The other functions build sentences for the user or for the next
 * question's history from the value they are given, and change none of it.
 */
#include "model/AppModelTypes.h"

#include "answers/AnswerFeed.h"
#include "platform/Text.h"

namespace nimbra::app {

// Two steps can end in none: the mailbox holds a search, or its scope is some other kind than a
// role.
std::optional<FolderRole> Mailbox::role() const {
    const auto* scope = scopeValue();
    if (!scope) return std::nullopt;
    const auto* role = std::get_if<MailboxScope::Role>(&scope->value);
    if (!role) return std::nullopt;
    return role->role;
}

std::string rawValue(InboxTab tab) {
    return tab == InboxTab::important ? "Important" : "Other";
}

std::string rawValue(ListFilter filter) {
    switch (filter) {
        case ListFilter::all: return "All Mail";
        case ListFilter::unread: return "Unread";
        case ListFilter::starred: return "Starred";
        case ListFilter::attachments: return "With Attachments";
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // when a new case is left out of the switch.
    return {};
}

std::string rawValue(AppSection section) {
    switch (section) {
        case AppSection::mail: return "mail";
        case AppSection::contacts: return "contacts";
        case AppSection::notes: return "notes";
        case AppSection::templates: return "templates";
        case AppSection::calendar: return "calendar";
        case AppSection::files: return "files";
        case AppSection::cleanup: return "cleanup";
    }
    return {};
}

std::string rawValue(PaletteMode mode) {
    return mode == PaletteMode::commands ? "commands" : "snooze";
}

MailCategory category(InboxTab tab) {
    return tab == InboxTab::important ? MailCategory::people : MailCategory::updates;
}

// An edited draft counts even when its fields were emptied again. Cc and bcc are not looked at
// either.
bool ComposeDraft::hasContent() const {
    return edited || !text::trimmed(to).empty() || !text::trimmed(subject).empty() || !attachments.empty();
}

std::optional<std::string> ComposeDraft::sendNote() const {
    switch (cutShort) {
        case SavedDraft::Sending::none: return std::nullopt;
        case SavedDraft::Sending::begun: return "Sending was stopped before this message went out: it was not sent.";
        case SavedDraft::Sending::reachedServer:
            return "This message may have been sent. Check your Sent folder before sending it again.";
    }
    return std::nullopt;
}

std::optional<AskTurn> AskExchange::turn(const std::function<std::string(Date)>& fullDate) const {
    if (!answer) return std::nullopt;
    std::string text = *answer;
    // The cap works on a copy, so the pane's own answer keeps its full length. Each e-mail body
    // below gets the same limit separately, so the whole turn can be longer than it.
    if (answers::cap(text, answers::historyMaxBytes)) text += answers::historyCutNote;
    for (const auto& email : emails) {
        text += "\n\n[You wrote this email. To: ";
        for (std::size_t i = 0; i < email.to.size(); ++i) {
            if (i > 0) text += ", ";
            text += email.to[i].email;
        }
        std::string body = email.body;
        if (answers::cap(body, answers::historyMaxBytes)) body += answers::historyEmailCutNote;
        text += ". Subject: " + email.subject + ". Body:\n" + body + "\n";
        const auto found = emailStates.find(email.id);
        // An e-mail with no recorded state counts as waiting for Send.
        const EmailState state = found == emailStates.end() ? EmailState::waiting() : found->second;
        switch (state.kind) {
            case EmailState::Kind::scheduled: text += "It is scheduled to send " + fullDate(state.date) + ".]"; break;
            case EmailState::Kind::waiting: text += "It is waiting for the user to press Send.]"; break;
            case EmailState::Kind::sent: text += "It was sent.]"; break;
            case EmailState::Kind::discarded: text += "The user discarded it.]"; break;
            case EmailState::Kind::edited: text += "The user opened it to edit themselves.]"; break;
        }
    }
    return AskTurn{question, text, readMail};
}

std::string retryNote(const std::string& reason) {
    // The empty check must come first, since back() on an empty string is undefined. "Timed out"
    // gains a full stop, while "Timed out!" keeps its own mark.
    const bool ended = !reason.empty() && std::string_view(".!?").find(reason.back()) != std::string_view::npos;
    return reason + (ended ? "" : ".") + " It is tried again every minute.";
}

}  // namespace nimbra::app

namespace nimbra {

namespace {
// The match is exact, case included: "Unread" gives ListFilter::unread, "unread" gives none. A
// value missing from the array is never found.
template <typename E, std::size_t N>
std::optional<E> lookup(std::string_view raw, const std::array<E, N>& all) {
    for (E value : all)
        if (app::rawValue(value) == raw) return value;
    return std::nullopt;
}
}  // namespace

template <>
std::optional<app::InboxTab> fromRawValue<app::InboxTab>(std::string_view raw) {
    return lookup(raw, app::allInboxTabs);
}
template <>
std::optional<app::ListFilter> fromRawValue<app::ListFilter>(std::string_view raw) {
    return lookup(raw, app::allListFilters);
}
template <>
std::optional<app::AppSection> fromRawValue<app::AppSection>(std::string_view raw) {
    return lookup(raw, app::allAppSections);
}
template <>
std::optional<app::PaletteMode> fromRawValue<app::PaletteMode>(std::string_view raw) {
    // A new palette mode must be added to this list, and to rawValue, which calls everything but
    // commands "snooze".
    return lookup(raw, std::array{app::PaletteMode::commands, app::PaletteMode::snooze});
}

}  // namespace nimbra
