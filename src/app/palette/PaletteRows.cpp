/*
 * Turns the typed text into palette rows whose closures act on the model later, so the model must
 * outlive them. commandRows takes the conversations as handed in: it caps their number but does
 * not narrow them by account, which is the job of inAccount.
 */
#include "palette/PaletteRows.h"

#include "dates/Dates.h"
#include "model/AppModel.h"
#include "palette/PaletteCommands.h"
#include "platform/Text.h"

namespace nimbra::app {

bool isQuestion(const std::string& query) {
    // Looks at the very last character, so "when?" followed by a space fails this test;
    // commandRows passes trimmed text.
    if (!query.empty() && query.back() == '?') return true;
    std::size_t words = 0;
    // Empty pieces from repeated spaces are not words. "who sent the last invoice" has five and is
    // a question, "invoice from march" has three and is not.
    for (const std::string& piece : text::split(query, " "))
        if (!piece.empty()) ++words;
    return words >= 5;
}

std::vector<PaletteItem> snoozeRows(AppModel& model, const std::string& query) {
    std::vector<PaletteItem> rows;
    // One reading of the clock serves all options, so their wake times are worked out from the
    // same moment.
    const Date now = model.clock()->now();
    for (const SnoozeOption option : allSnoozeOptions) {
        const std::string title = rawValue(option);
        // The option's text serves as both id and title, so no two options may share it.
        rows.push_back({title, "clock", title, Dates::full(date(option, now, model.calendar()), model.calendar()), "",
                        [&model, option] { model.snoozeSelected(option); }});
    }
    if (const auto thread = model.selectedThread(); thread && thread->snoozedUntil)
        rows.push_back({"unsnooze", "tray.and.arrow.down", "Return to Inbox Now", "", "", [&model] { model.unsnoozeSelected(); }});

    const std::string q = text::lowercased(text::trimmed(query));
    if (!q.empty())
        std::erase_if(rows, [&](const PaletteItem& row) { return !text::contains(text::lowercased(row.title), q); });
    return rows;
}

std::vector<PaletteItem> commandRows(AppModel& model, const std::string& query,
                                     const std::vector<ThreadSummary>& matches) {
    std::vector<PaletteItem> commands = paletteCommands(model);
    const std::string q = text::trimmed(query);
    if (q.empty()) return commands;

    std::vector<PaletteItem> rows;
    const bool question = isQuestion(q);
    const bool assistant = model.assistant() != nullptr;
    // Placed first for a question and last otherwise. The two pushes have opposite conditions, so
    // the row is never used after it was moved away.
    PaletteItem ask{"ask", "sparkles", "Ask Tandor AI", q, "", [&model, q] { model.askAssistant(q); }};
    if (question && assistant) rows.push_back(ask);
    for (PaletteItem& command : commands)
        if (text::containsIgnoreCase(command.title, q)) rows.push_back(std::move(command));
    // Added for every query that is not blank, so a query matching no command still leaves a row
    // to choose.
    rows.push_back({"search", "magnifyingglass", "Search mail", q, "", [&model, q] { model.open(Mailbox::search(q)); }});

    const Date now = model.clock()->now();
    for (std::size_t i = 0; i < matches.size() && i < paletteThreadRows; ++i) {
        const ThreadSummary& thread = matches[i];
        const std::string sender = thread.from.name.empty() ? thread.from.email : thread.from.name;
        // The action copies the conversation, because the matches belong to the caller and may be
        // gone when the row is chosen.
        rows.push_back({"thread-" + thread.id(), "envelope", thread.subject.empty() ? "(no subject)" : thread.subject,
                        sender + " \u00b7 " + Dates::shortDate(thread.date, now, model.calendar()), "",
                        [&model, thread] { model.openThread(thread); }});
    }
    if (!question && assistant) rows.push_back(std::move(ask));
    return rows;
}

std::optional<std::string> searchText(const std::string& query) {
    std::string q = text::trimmed(query);
    // Counts graphemes rather than bytes: "é" takes two bytes in UTF-8 but is one grapheme, too
    // short to search.
    if (text::graphemeCount(q) < 2) return std::nullopt;
    return q;
}

std::vector<ThreadSummary> inAccount(std::vector<ThreadSummary> threads, const std::optional<std::string>& accountID) {
    if (accountID) std::erase_if(threads, [&](const ThreadSummary& t) { return t.accountID != *accountID; });
    return threads;
}

}  // namespace nimbra::app
