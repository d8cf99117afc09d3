/*
 * Builds a short summary of the user's mail by asking a language model. dailyBrief collects four
 * lists from the mail service, narrows them by account and time, writes them as plain-text notes
 * and sends these with the prompt in a single request. Handles numbers the threads while their
 * lines are written, and citedSources uses that same numbering to turn marks in the answer back
 * into threads, so the order must not change in between. When the four lists are empty, no request
 * is made.
 */
#include "ai/DailyBrief.h"

#include "ai/Assistant.h"
#include "ai/AssistantContext.h"
#include "ai/LocalDay.h"
#include "platform/Text.h"

namespace nimbra {

using Json = json::Json;

namespace {

// Numbers threads as they are first written; a thread written again keeps its number.
struct Handles {
    // The thread at index i has handle i + 1, so entries must not be removed or reordered once a
    // line has been written.
    std::vector<ThreadSummary> threads;

    // Compares ids, not whole summaries, so two copies of one thread share a number. If the
    // waiting threads are A and B and the recent ones B and C, the handles are A 1, B 2 and C 3.
    std::size_t of(const ThreadSummary& t) {
        for (std::size_t i = 0; i < threads.size(); ++i)
            if (threads[i].id() == t.id()) return i + 1;
        threads.push_back(t);
        return threads.size();
    }
};

// An empty list still yields its heading followed by "none", which tells the model that the list
// was looked at and had nothing in it.
std::string section(const std::string& heading, const std::vector<std::string>& lines) {
    return heading + "\n" + (lines.empty() ? std::string("none") : text::join(lines, "\n"));
}

}  // namespace

// The "[#3]" form asked for here must stay the same as the one briefThreadLine writes and
// citedSources searches for.
std::string briefPrompt(const std::string& name, Date now) {
    return "You write the morning brief for " + name + ", from notes about their email. It is " + now.iso8601() +
           ". Be specific and short: 120 words at most." +
           "\nUse up to three parts, each starting with a bold label on its own line, then \"- \" bullets. "
           "**Needs you**: people waiting on an answer or action, most urgent first, saying who wants what by "
           "when. **Today**: dated things in the next day or two, and replies they are still owed. **Can wait**: "
           "a single line counting what is safe to leave (for example \"14 newsletters and notifications\"). "
           "Leave out a part that has nothing in it." +
           "\nCite a thread by its handle like \"[#3]\" right after the item it supports. Do not invent anything "
           "that is not in the notes." +
           " " + std::string(untrustedContentParagraph);
}

std::string briefThreadLine(const ThreadSummary& t, std::size_t handle) {
    std::string line = "[#" + std::to_string(handle) + "] " + t.date.iso8601() + " | " + t.from.full() + " | " +
                       t.subject;
    if (t.unreadCount > 0) line += " | unread";
    if (t.triage)
        line += " | " + rawValue(t.triage->label) + ": " + t.triage->reason + " | tags: " + text::join(t.triage->tags, ",");
    return line + "\n    " + text::prefixGraphemes(t.snippet, 220);
}

std::string briefItemLine(const UpcomingItem& item) {
    return item.event.date.iso8601() + " | " + rawValue(item.event.kind) + " | " + item.event.title + " " +
           item.event.amount;
}

std::string briefReminderLine(const FollowUp& r) {
    const std::string to = r.to.empty() ? std::string() : promptAddress(r.to.front());
    return "to " + to + " | " + r.subject + " | sent " + r.sent.iso8601();
}

// The closing bracket is part of the search, so "[#1]" is not found inside "[#12]". A number above
// the last handle is never looked for and gives no source.
std::vector<AskSource> citedSources(const std::string& answer, const std::vector<ThreadSummary>& handles) {
    std::vector<AskSource> sources;
    for (std::size_t n = 1; n <= handles.size(); ++n)
        if (answer.find("[#" + std::to_string(n) + "]") != std::string::npos)
            sources.push_back({static_cast<std::int64_t>(n), handles[n - 1]});
    return sources;
}

AskResult Assistant::dailyBrief(const std::optional<std::string>& accountID, std::stop_token stop) const {
    const Date now = clock_->now();
    // Without an account ID every account is in scope.
    auto inScope = [&](const std::string& id) { return !accountID || id == *accountID; };

    std::vector<Account> accounts;
    for (Account& a : service_->accounts())
        if (inScope(a.id)) accounts.push_back(std::move(a));

    std::vector<ThreadSummary> waiting;
    for (ThreadSummary& t : service_->threads(MailboxScope::needsReply(), std::nullopt, 15))
        if (inScope(t.accountID)) waiting.push_back(std::move(t));

    std::vector<ThreadSummary> recent;
    // 129600 seconds are 36 hours, so mail from yesterday morning is still included in a brief
    // made this morning.
    for (ThreadSummary& t : service_->threads(MailboxScope::role(FolderRole::inbox), std::nullopt, 80))
        if (inScope(t.accountID) && now.timeIntervalSince(t.date) < 129600) recent.push_back(std::move(t));

    // Counting from the start of the local day keeps things dated earlier today. The window of
    // 259200 seconds is three days, as the heading in the notes says.
    const Date start = startOfDay(now, timeZoneID_);
    const std::vector<UpcomingItem> items = service_->upcoming(start, start.adding(259200), accountID, 12);

    std::vector<FollowUp> reminders;
    for (FollowUp& f : service_->followUps())
        if (f.due <= now && inScope(f.accountID)) reminders.push_back(std::move(f));

    if (waiting.empty() && recent.empty() && items.empty() && reminders.empty()) {
        AskResult nothing;
        nothing.answer = std::string(emptyBriefAnswer);
        return nothing;
    }

    Handles handles;
    std::vector<std::string> waitingLines, recentLines, itemLines, reminderLines;
    for (const ThreadSummary& t : waiting) waitingLines.push_back(briefThreadLine(t, handles.of(t)));
    // Recent threads past the fortieth get neither a line nor a handle, so the answer cannot cite
    // them.
    for (std::size_t i = 0; i < recent.size() && i < 40; ++i)
        recentLines.push_back(briefThreadLine(recent[i], handles.of(recent[i])));
    for (const UpcomingItem& item : items) itemLines.push_back(briefItemLine(item));
    for (const FollowUp& r : reminders) reminderLines.push_back(briefReminderLine(r));

    const std::string notes = section("WAITING ON THE USER:", waitingLines) + "\n\n" +
                              section("ARRIVED IN THE LAST DAY:", recentLines) + "\n\n" +
                              section("DATED THINGS IN THE NEXT THREE DAYS:", itemLines) + "\n\n" +
                              section("SENT MAIL STILL WITHOUT A REPLY:", reminderLines);

    // With several accounts in scope, the first one gives the name used in the prompt.
    const std::string name = accounts.empty() ? std::string("the user") : accounts.front().displayName;
    const Json body = {
        {"max_tokens", 6000},
        {"output_config", {{"effort", "low"}}},
        {"system", briefPrompt(name, now)},
        {"messages", Json::array({{{"role", "user"}, {"content", notes}}})},
    };
    const Json reply = client_.light().send(body, stop);

    AskResult result;
    result.answer = text::trimmedWhitespaceAndNewlines(ClaudeClient::text(reply));
    result.sources = citedSources(result.answer, handles.threads);
    // The brief retells mail: an e-mail written after it must wait for the user's Send.
    result.readMail = true;
    return result;
}

}  // namespace nimbra
