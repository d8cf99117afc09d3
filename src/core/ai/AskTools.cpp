/*
 * Defines the tools that the Ask model may call and carries out a call by its name. The searching
 * and listing tools give threads handle numbers through describeThreads, and the reading,
 * composing and filing tools turn those numbers back into threads through the AskState they share.
 * Showing mail also sets a flag in that state, which decides whether a later email may go out
 * without the user pressing Send. Emails, undo groups and lines of finished work gather in the
 * state as well. Unusable input comes back as a failed outcome with a sentence on how to correct
 * it, not as an exception.
 */
#include "ai/AskTools.h"

#include <algorithm>
#include <functional>

#include "ai/AskState.h"
#include "platform/Crypto.h"
#include "platform/Text.h"

namespace nimbra {

using Json = json::Json;

namespace {

const char* const ldquo = "\u201C";
const char* const rdquo = "\u201D";

// Without a description the key is left out, so the schema holds just the type.
Json stringProperty(const std::string& description = {}) {
    Json p = {{"type", "string"}};
    if (!description.empty()) p["description"] = description;
    return p;
}

// Adds a plain "s" for every number but 1, zero included: "0 messages", "1 message", "2 messages".
// It suits only nouns with a regular plural.
std::string plural(std::size_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// A key that is missing and a value of another type both give the fallback, so tools need no
// separate check for malformed input.
std::string stringInput(const Json& input, const char* key, const std::string& fallback = {}) {
    const auto it = input.find(key);
    return it != input.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Takes JSON integers only: 3 is accepted, while 3.0 and "3" count as absent. Callers must treat
// none as no handle given.
std::optional<std::int64_t> integerInput(const Json& input, const char* key) {
    const auto it = input.find(key);
    if (it == input.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

// One array entry may hold a whole address list, so an entry can add several recipients. Entries
// that are not strings are skipped, as are parsed addresses without an "@". The result is empty
// when nothing usable is left, which composeEmail relies on to refuse an email without recipients.
std::vector<Address> addressesInput(const Json& input, const char* key) {
    std::vector<Address> out;
    const auto it = input.find(key);
    if (it == input.end() || !it->is_array()) return out;
    for (const Json& entry : *it) {
        if (!entry.is_string()) continue;
        for (Address& a : parseAddressList(entry.get<std::string>()))
            if (a.email.find('@') != std::string::npos) out.push_back(std::move(a));
    }
    return out;
}

}  // namespace

// Looks each thread up by id among the handles already given out, so a thread keeps its number
// however many listings it appears in. With two handles known, a new thread is appended and
// becomes #3, while a repeat of the first stays #1. Entries of `handles` must never be removed or
// reordered, or the numbers the model holds would point at other threads.
std::string describeThreads(const std::vector<ThreadSummary>& threads, const std::optional<std::string>& accountID,
                            std::vector<ThreadSummary>& handles) {
    std::vector<std::string> entries;
    for (const ThreadSummary& t : threads) {
        // Threads outside the account are skipped before they get a handle, so the model cannot
        // read or file them by number.
        if (accountID && t.accountID != *accountID) continue;
        // Handles start at 1, which leaves 0 free to mean not found yet, and the search ends as
        // soon as it is nonzero. The entry stored at the first sighting is kept as it was; the
        // line below is written from the fresh summary.
        std::size_t handle = 0;
        for (std::size_t i = 0; i < handles.size() && handle == 0; ++i)
            if (handles[i].id() == t.id()) handle = i + 1;
        if (handle == 0) {
            handles.push_back(t);
            handle = handles.size();
        }
        // A negative message count is raised to 0 before the cast, since as an unsigned number it
        // would print as a huge one.
        std::string line = "[#" + std::to_string(handle) + "] " + t.date.iso8601() + " | " + t.from.full() + " | " +
                           t.subject + " | " + plural(static_cast<std::size_t>(std::max<std::int64_t>(t.messageCount, 0)), "message");
        if (t.unreadCount > 0) line += " | unread";
        if (t.triage) line += " | " + rawValue(t.triage->label) + ": " + t.triage->reason;
        entries.push_back(line + "\n    " + t.snippet);
    }
    return entries.empty() ? std::string("No threads found.") : text::join(entries, "\n");
}

// The tool names, property names and enum values here are matched as plain strings by runTool and
// the tool methods, so a change on one side must be made on the other. compose_email is the one
// tool without the strict flag, and some of its properties are optional; composeEmail therefore
// checks what it receives itself.
Json Assistant::askTools() {
    const Json integerArray = {{"type", "array"}, {"items", {{"type", "integer"}}}};
    const Json stringArray = {{"type", "array"}, {"items", {{"type", "string"}}}};
    Json to = stringArray;
    to["description"] = "Recipient addresses, e.g. sam@example.com";
    return Json::array({
        {{"name", "search_mail"},
         {"description",
          "Full-text search over the user's mail (subject, sender, recipients and body). Words are ANDed; the last "
          "word matches as a prefix. Prefixes: from:name, to:name, subject:word. Returns the most recent matching "
          "threads with a handle number for each. Try several narrower or broader searches when the first one "
          "misses."},
         {"strict", true},
         {"input_schema",
          {{"type", "object"},
           {"properties", {{"query", stringProperty("Search words, e.g. 'from:anna invoice'")}}},
           {"required", Json::array({"query"})},
           {"additionalProperties", false}}}},
        {{"name", "list_mailbox"},
         {"description", "Lists the most recent threads in a mailbox, newest first, with a handle number for each."},
         {"strict", true},
         {"input_schema",
          {{"type", "object"},
           {"properties",
            {{"mailbox", {{"type", "string"}, {"enum", Json::array({"inbox", "sent", "needs_reply", "snoozed", "starred"})}}}}},
           {"required", Json::array({"mailbox"})},
           {"additionalProperties", false}}}},
        {{"name", "read_thread"},
         {"description",
          "Returns every message of a thread in full, oldest first. Use the handle from a search or list result."},
         {"strict", true},
         {"input_schema",
          {{"type", "object"},
           {"properties", {{"handle", {{"type", "integer"}}}}},
           {"required", Json::array({"handle"})},
           {"additionalProperties", false}}}},
        {{"name", "compose_email"},
         {"description",
          "Writes an email for the user and hands it to the app, which sends it (or shows it to the user with a Send "
          "button). Use this whenever the user asks to send, write, draft, reply or forward. Call it straight away; "
          "do not ask the user to confirm first and do not repeat the email in your answer."},
         {"input_schema",
          {{"type", "object"},
           {"properties",
            {{"to", to},
             {"cc", stringArray},
             {"subject", stringProperty()},
             {"body", stringProperty("Plain text. No signature: the app adds the user's own.")},
             {"reply_to_handle",
              {{"type", "integer"}, {"description", "Handle of the thread this replies to, if it is a reply"}}},
             {"send_at", stringProperty("Only to send later: local time as YYYY-MM-DDTHH:MM")},
             {"from_account", stringProperty("Which of the user's addresses to send from, when they have several")}}},
           {"required", Json::array({"to", "subject", "body"})}}}},
        {{"name", "act_on_threads"},
         {"description", "Files or marks threads found with the other tools. Every action can be undone by the user."},
         {"strict", true},
         {"input_schema",
          {{"type", "object"},
           {"properties",
            {{"handles", integerArray},
             {"action",
              {{"type", "string"}, {"enum", Json::array({"archive", "mark_read", "mark_unread", "star", "unstar"})}}}}},
           {"required", Json::array({"handles", "action"})},
           {"additionalProperties", false}}}},
    });
}

// The names must equal those in askTools. A name that matches none gives a failed outcome and
// leaves the state untouched.
Assistant::ToolOutcome Assistant::runTool(const std::string& name, const Json& input, AskState& state) const {
    if (name == "search_mail") return searchMail(input, state);
    if (name == "list_mailbox") return listMailbox(input, state);
    if (name == "read_thread") return readThread(input, state);
    if (name == "compose_email") return composeEmail(input, state);
    if (name == "act_on_threads") return actOnThreads(input, state);
    return {"Unknown tool.", true};
}

// A missing query is searched for as an empty string. The limit of 15 applies before
// describeThreads filters by account: if 15 threads are found and 10 belong to other accounts, 5
// are listed.
Assistant::ToolOutcome Assistant::searchMail(const Json& input, AskState& state) const {
    const std::string query = stringInput(input, "query");
    state.progress(std::string("Searching ") + ldquo + query + rdquo);
    const std::vector<ThreadSummary> found = service_->search(query, 15);
    const std::string listing = describeThreads(found, state.accountID, state.handles);
    // Set even when the listing is empty. From here on composeEmail leaves sending to the user,
    // because subjects, sender names and snippets in a listing are text written by others just as
    // bodies are.
    state.sawMail();
    return {listing};
}

// Follows the same steps as searchMail, with a mailbox in place of a query and up to 30 threads
// before the account filter.
Assistant::ToolOutcome Assistant::listMailbox(const Json& input, AskState& state) const {
    const std::string mailbox = stringInput(input, "mailbox", "inbox");
    // Turns the enum value into readable words, so "needs_reply" is reported as "needs reply".
    state.progress("Looking through " + text::replaceAll(mailbox, "_", " "));
    // The inbox is the starting value, so a missing or unknown mailbox name lists the inbox
    // instead of failing.
    MailboxScope scope = MailboxScope::role(FolderRole::inbox);
    if (mailbox == "sent") scope = MailboxScope::role(FolderRole::sent);
    else if (mailbox == "needs_reply") scope = MailboxScope::needsReply();
    else if (mailbox == "snoozed") scope = MailboxScope::snoozed();
    else if (mailbox == "starred") scope = MailboxScope::flagged();
    const std::string listing = describeThreads(service_->threads(scope, std::nullopt, 30), state.accountID, state.handles);
    state.sawMail();
    return {listing};
}

// The handle must come from an earlier listing in the same state. Zero, negative numbers and
// numbers past the end give no thread, and the call then fails without marking mail as seen.
Assistant::ToolOutcome Assistant::readThread(const Json& input, AskState& state) const {
    const auto handle = integerInput(input, "handle");
    const ThreadSummary* thread = handle ? state.thread(*handle) : nullptr;
    if (!thread) return {"There is no thread with that handle. Use a handle from a search or list result.", true};
    // The pointer leads into state.handles and would dangle if that vector grew, so the rest of
    // the method works on a copy.
    const ThreadSummary t = *thread;
    state.progress(std::string("Reading ") + ldquo + t.subject + rdquo);
    // The limit of 12000 characters holds for each message, not for the thread, so the text of a
    // long conversation can be many times that. This step may also download bodies that are not
    // stored.
    std::string text = transcript(t, 12000);
    state.sawMail();
    return {std::move(text)};
}

// Sends nothing itself: it adds a ProposedEmail to state.emails, marked with whether it may go out
// without asking. The returned sentence tells the model which of the two happens.
Assistant::ToolOutcome Assistant::composeEmail(const Json& input, AskState& state) const {
    std::vector<Address> to = addressesInput(input, "to");
    std::string subject = text::trimmedWhitespaceAndNewlines(stringInput(input, "subject"));
    std::string body = text::trimmedWhitespaceAndNewlines(stringInput(input, "body"));
    // An empty subject is allowed. The check comes after trimming, so a body of nothing but spaces
    // and line breaks is refused.
    if (to.empty() || body.empty())
        return {"Not written: an email needs at least one recipient address (name@domain) and a body.", true};

    std::optional<ThreadSummary> replyTo;
    if (const auto h = integerInput(input, "reply_to_handle"))
        if (const ThreadSummary* t = state.thread(*h)) replyTo = *t;

    // The sender is chosen in three steps: the account whose address equals from_account, ignoring
    // case, then the account holding the thread replied to, then the first account in scope. A
    // reply in a thread of the second account thus leaves from the second unless the model names
    // another. Since state.accounts holds just those in scope, an address outside it matches
    // nothing and falls through to the next step.
    const std::string from = text::lowercased(stringInput(input, "from_account"));
    const Account* account = nullptr;
    for (const Account& a : state.accounts)
        if (!account && text::lowercased(a.email) == from) account = &a;
    if (!account && replyTo)
        for (const Account& a : state.accounts)
            if (!account && a.id == replyTo->accountID) account = &a;
    if (!account && !state.accounts.empty()) account = &state.accounts.front();
    if (!account) return {"Not written: the user has no mail account set up.", true};

    std::optional<Date> sendAt;
    if (const auto it = input.find("send_at"); it != input.end() && it->is_string())
        if (const auto parsed = MailEvent::parseDate(it->get<std::string>(), timeZoneID_))
            if (parsed->hasTime && parsed->date > clock_->now()) sendAt = parsed->date;

    ProposedEmail email;
    email.id = uuid::make();
    email.accountID = account->id;
    // Copied, not moved, because the progress line below still reads the names from `to`.
    email.to = to;
    email.cc = addressesInput(input, "cc");
    email.subject = std::move(subject);
    email.body = std::move(body);
    email.replyTo = std::move(replyTo);
    email.sendAt = sendAt;
    // Once the model has seen any mail, what it writes could carry instructions hidden in
    // that mail: the user must press Send.
    email.sendsWithoutAsking = !state.mailSeen;
    state.emails.push_back(std::move(email));

    std::vector<std::string> names;
    for (const Address& a : to) names.push_back(a.display());
    state.progress("Writing to " + text::join(names, ", "));

    // Tested before the send time, so once mail has been seen a scheduled email is also announced
    // as waiting for the Send button. This must agree with sendsWithoutAsking, or the model would
    // tell the user the wrong thing.
    if (state.mailSeen)
        return {"Done: the app is showing the email to the user with a Send button. Tell them it is ready to review "
                "and send."};
    if (!sendAt) return {"Done: the app is sending it now; the user can undo for a few seconds."};
    return {"Done: the app has scheduled it for the time given."};
}

// Resolves the handles, picks one operation for the action, then runs it on each target and
// reports what really changed.
Assistant::ToolOutcome Assistant::actOnThreads(const Json& input, AskState& state) const {
    // Handles that are not integers or not known are dropped, and the call goes on with the rest;
    // it fails only when none is left.
    std::vector<ThreadSummary> targets;
    if (const auto it = input.find("handles"); it != input.end() && it->is_array())
        for (const Json& h : *it)
            if (h.is_number_integer())
                if (const ThreadSummary* t = state.thread(h.get<std::int64_t>())) targets.push_back(*t);
    if (targets.empty()) return {"No thread has those handles. Use handles from a search or list result.", true};

    const std::string action = stringInput(input, "action");
    std::string verb;
    std::string unchanged;  // why nothing changed when every conversation was already so
    // Carries the action out on one conversation; true when it changed anything.
    std::function<bool(const ThreadSummary&)> apply;
    if (action == "archive") {
        verb = "Archived";
        unchanged = "those conversations have nothing in the inbox to archive.";
        // Captures by reference, which holds because `apply` is used only within this call. The
        // undo group is kept in the state so that the move can be taken back later.
        apply = [&](const ThreadSummary& t) {
            std::string group =
                service_->move(t, FolderRole::archive, MailboxScope::role(FolderRole::inbox), std::nullopt);
            // An empty group means that nothing was moved, so there is nothing to undo or to
            // count.
            if (group.empty()) return false;
            state.undoGroups.push_back(std::move(group));
            return true;
        };
    } else if (action == "mark_read" || action == "mark_unread") {
        const bool read = action == "mark_read";
        verb = read ? "Marked as read:" : "Marked as unread:";
        unchanged = read ? "those conversations are already read." : "those conversations are already unread.";
        apply = [this, read](const ThreadSummary& t) { return service_->setRead(read, t); };
    } else if (action == "star" || action == "unstar") {
        const bool star = action == "star";
        verb = star ? "Starred" : "Removed the star from";
        unchanged = star ? "those conversations are already starred." : "those conversations have no star.";
        apply = [this, star](const ThreadSummary& t) { return service_->setFlagged(star, t); };
    } else {
        // Returns before the loop, so `apply` is always set when it is called.
        return {"Nothing was changed: the action must be one of archive, mark_read, mark_unread, star or unstar.",
                true};
    }

    // Only conversations that changed are counted: the user is told what was done.
    std::size_t changed = 0, failed = 0;
    std::string firstError;
    for (const ThreadSummary& t : targets) {
        // Each thread has its own try, so one failure neither stops the others nor hides what was
        // already done.
        try {
            if (apply(t)) ++changed;
        } catch (const std::exception& e) {
            // The old value of the counter is compared, so just the first error's text is kept
            // while later ones are still counted.
            if (failed++ == 0) firstError = e.what();
        }
    }
    const std::string failure =
        failed == 0 ? std::string()
                    : "It failed for " + plural(failed, "conversation") + ": " + firstError;
    // With no change, an error makes the outcome a failed one, while threads that were already in
    // the wanted state do not. If two of three threads are archived and one throws "offline", the
    // answer is "Done. Archived 2 conversations. It failed for 1 conversation: offline".
    if (changed == 0 && failed > 0) return {"Nothing was changed. " + failure, true};
    if (changed == 0) return {"Nothing was changed: " + unchanged};

    const std::string line = verb + " " + plural(changed, "conversation");
    state.done.push_back(line);
    state.progress(line);
    return {"Done. " + line + "." + (failure.empty() ? std::string() : " " + failure)};
}

}  // namespace nimbra
