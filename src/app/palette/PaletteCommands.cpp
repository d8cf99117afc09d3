/*
 * Builds the palette's list from the model's state at the time of the call, and leaves all work to
 * the closures stored in the rows. Those closures hold the model by reference, so it must outlive
 * the list. State is read at two moments: the selection, inline draft and accounts decide here
 * which rows exist, while most actions ask the model again when they run. The order of the pushes
 * is the order shown, because commandRows filters the list without sorting it.
 */
#include "palette/PaletteCommands.h"

#include "keys/ShortcutLabel.h"
#include "model/AppModel.h"
#include "platform/Crypto.h"
#include "platform/Text.h"
#include "prefs/Prefs.h"
#include "theme/Names.h"

namespace nimbra::app {

namespace {

// Fills PaletteItem by position, so the values must follow the order of its fields. The empty
// braces are the detail text, which commands leave blank.
PaletteItem item(std::string id, std::string icon, std::string title, std::string key, std::function<void()> action) {
    return {std::move(id), std::move(icon), std::move(title), {}, std::move(key), std::move(action)};
}

// The mailbox of one role in the account the list is filtered to, read when the command runs.
std::function<void()> goToRole(AppModel& model, FolderRole role) {
    return [&model, role] { model.open(Mailbox::scope(MailboxScope::role(role, model.accountFilter()))); };
}

// The selection is looked up when the command runs, not when the list is built, and with nothing
// selected by then the command does nothing. The closure owns its copy of the verb, so the
// caller's string may go away.
std::function<void()> moveSelected(AppModel& model, FolderRole role, std::string verb) {
    return [&model, role, verb = std::move(verb)] {
        if (const auto thread = model.selectedThread()) model.move(*thread, role, verb);
    };
}

}  // namespace

std::vector<PaletteItem> paletteCommands(AppModel& model) {
    std::vector<PaletteItem> list;
    list.push_back(item("compose", "square.and.pencil", "New Message", "C", [&model] { model.compose("", "", ""); }));

    const auto thread = model.selectedThread();
    // Offered only when the model holds an unsubscribe option for this conversation and its sender
    // is not yet in the unsubscribed set. That set is asked with the lowercased address, so the
    // case in which a message writes the address makes no difference.
    if (thread && model.unsubscribeOptions().count(thread->id()) &&
        !model.unsubscribedSenders().count(text::lowercased(thread->from.email))) {
        // The address stands in for a missing name, so the title still says whom the command
        // concerns.
        const std::string sender = thread->from.name.empty() ? thread->from.email : thread->from.name;
        // Both unsubscribe commands keep a copy of the conversation. The title names its sender,
        // so the action must stay with that conversation even if the selection changes before it
        // runs.
        list.push_back(item("unsubscribe", "envelope.badge.minus", "Unsubscribe from " + sender, "",
                            [&model, t = *thread] { model.unsubscribe(t, false); }));
        list.push_back(item("unsubscribe-all", "archivebox", "Unsubscribe and Archive All from " + sender, "",
                            [&model, t = *thread] { model.unsubscribe(t, true); }));
    }

    // Needs both an open inline draft and an assistant. It is inserted at the front, ahead of New
    // Message, while the other commands are appended.
    if (model.inlineComposeID() && model.assistant()) {
        list.insert(list.begin(), item("draft-ai", "wand.and.stars", "Draft This Message with AI", "",
                                       [&model, draftID = *model.inlineComposeID()] {
                                           // The identifier is made inside the action, so running
                                           // the command twice for one draft gives two distinct
                                           // requests. The draft's own ID was copied when the list
                                           // was built.
                                           model.setComposeAIRequest(ComposeAIRequest{uuid::make(), draftID, ""});
                                       }));
    }

    // These rows exist only with a selection, but their actions carry no conversation: they act on
    // whatever the model has selected when they run.
    if (thread) {
        list.push_back(item("reply", "arrowshape.turn.up.left", "Reply", "R", [&model] { model.reply(ReplyKind::reply); }));
        list.push_back(item("replyall", "arrowshape.turn.up.left.2", "Reply All", "A",
                            [&model] { model.reply(ReplyKind::replyAll); }));
        list.push_back(item("forward", "arrowshape.turn.up.right", "Forward", "F", [&model] { model.reply(ReplyKind::forward); }));
        list.push_back(item("archive", "archivebox", "Archive", "E", [&model] { model.archiveSelected(); }));
        // Snoozes nothing by itself: it switches the palette to its snooze mode, where snoozeRows
        // supplies the choices.
        list.push_back(item("snooze", "clock", "Snooze\u2026", "H", [&model] { model.setPalette(PaletteMode::snooze); }));
        list.push_back(item("trash", "trash", "Move to Trash", "#", [&model] { model.trashSelected(); }));
        list.push_back(item("read", "envelope.badge", "Mark as Read or Unread", "U", [&model] { model.toggleReadSelected(); }));
        list.push_back(item("star", "star", "Star or Unstar", "S", [&model] { model.toggleStarSelected(); }));
        // The last argument is the text handed to the model along with the move, worded as a
        // finished action, unlike the row's title.
        list.push_back(item("spam", "xmark.bin", "Mark as Spam", "!", moveSelected(model, FolderRole::junk, "Marked as spam")));
        list.push_back(item("inbox-move", "tray.and.arrow.down", "Move to Inbox", "",
                            moveSelected(model, FolderRole::inbox, "Moved to Inbox")));
        list.push_back(item("summarize", "sparkles", "Summarize Conversation", "T", [&model] { model.summarizeSelected(); }));
    }

    // Opens the assistant without a question. The row of the same title in commandRows sends the
    // typed query instead, and since both can stand in one list their ids differ.
    list.push_back(item("assistant", "sparkles", "Ask Tandor AI", "", [&model] { model.showAssistant(); }));
    // The rows made with goToRole follow the account filter in force when they run. Needs You,
    // Starred and Snoozed are opened without passing that filter.
    list.push_back(item("go-inbox", "tray", "Go to Inbox", "", goToRole(model, FolderRole::inbox)));
    list.push_back(item("go-needs", "sparkles", "Go to Needs You", "",
                        [&model] { model.open(Mailbox::scope(MailboxScope::needsReply())); }));
    list.push_back(item("go-starred", "star", "Go to Starred", "",
                        [&model] { model.open(Mailbox::scope(MailboxScope::flagged(std::nullopt))); }));
    list.push_back(item("go-snoozed", "clock", "Go to Snoozed", "",
                        [&model] { model.open(Mailbox::scope(MailboxScope::snoozed())); }));
    list.push_back(item("go-sent", "paperplane", "Go to Sent", "", goToRole(model, FolderRole::sent)));
    list.push_back(item("go-drafts", "doc", "Go to Drafts", "", goToRole(model, FolderRole::drafts)));
    list.push_back(item("go-archive", "archivebox", "Go to Archive", "", goToRole(model, FolderRole::archive)));
    list.push_back(item("go-spam", "xmark.bin", "Go to Spam", "", goToRole(model, FolderRole::junk)));
    list.push_back(item("go-trash", "trash", "Go to Trash", "", goToRole(model, FolderRole::trash)));
    list.push_back(item("all-accounts", "tray.2", "Show All Accounts", "", [&model] { model.setAccountFilter(std::nullopt); }));

    // One row per account, whose id is prefixed to keep it apart from the fixed rows: an account
    // "7" becomes "account-7". The closure copies the account's ID rather than holding the loop's
    // reference, which must not be used once the accounts change.
    for (const Account& account : model.accounts())
        list.push_back(item("account-" + account.id, "person.crop.circle", "Show Only " + accountTitle(account), "",
                            [&model, id = account.id] { model.setAccountFilter(id); }));

    list.push_back(item("mark-all", "envelope.open", "Mark All as Read", "", [&model] { model.markAllRead(); }));
    list.push_back(item("triage", "wand.and.stars", "Triage Inbox Now", "", [&model] { model.runTriageIfNeeded(true); }));
    list.push_back(item("sync", "arrow.clockwise", "Check for Mail", shortcutLabel("Ctrl+Shift+R"), [&model] { model.refresh(); }));
    // The current visibility is read inside the action, so the command flips the state at that
    // moment and not the one at the time the list was built.
    list.push_back(item("sidebar", "sidebar.left", "Show or Hide Sidebar", "",
                        [&model] { model.prefs().setSidebarVisible(!model.prefs().sidebarVisible()); }));
    list.push_back(item("theme-light", "sun.max", "Use Light Appearance", "", [&model] { model.prefs().setTheme(AppTheme::light); }));
    list.push_back(item("theme-dark", "moon", "Use Dark Appearance", "", [&model] { model.prefs().setTheme(AppTheme::dark); }));
    list.push_back(item("theme-system", "circle.lefthalf.filled", "Match System Appearance", "",
                        [&model] { model.prefs().setTheme(AppTheme::system); }));
    list.push_back(item("shortcuts", "keyboard", "Keyboard Shortcuts", "?", [&model] { model.setShowingShortcuts(true); }));
    list.push_back(item("account", "person.crop.circle.badge.plus", "Add Account\u2026", "",
                        [&model] { model.setShowingAccountSetup(true); }));
    list.push_back(item("settings", "gearshape", "Settings\u2026", shortcutLabel("Ctrl+,"), [&model] { model.openSettings(); }));
    return list;
}

}  // namespace nimbra::app
