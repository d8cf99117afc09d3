/*
 * Labels a batch of threads with one model request and stores the outcome. triageNewMail picks the
 * threads, triage describes each by its latest message and sends them as one JSON array, and
 * readTriageResults turns the answer into verdicts. A thread's position in the vector serves as
 * the id shown to the model, the entry in the presented set and the index of the verdict, so that
 * order must not change before the results are stored. Single bad results are skipped or mended,
 * while a wrong overall shape throws before anything is stored.
 */
#include "ai/TriageBatch.h"

#include <algorithm>

#include "ai/Assistant.h"
#include "ai/AssistantContext.h"
#include "platform/Text.h"

namespace nimbra {

using Json = json::Json;

// The current date lets the model resolve phrases such as "by Thursday". The labels and event
// kinds spelled out here must match the raw values that the schema and the reader use.
std::string triagePrompt(const std::vector<std::string>& ownAddresses, Date now) {
    return "You triage a busy person's inbox. The user owns these addresses: " + text::join(ownAddresses, ", ") +
           ".\nToday is " + now.iso8601() + ".\n" +
           "For every thread choose one label:\n"
           "- needs_reply: a person is waiting for an answer from the user.\n"
           "- needs_action: the user must do something other than reply (pay, sign, review, book, show up) by some "
           "point.\n"
           "- waiting: the ball is in someone else's court; the user spoke last or is owed something.\n"
           "- fyi: worth knowing, nothing to do.\n"
           "- noise: marketing, automated notices and anything safe to ignore.\n"
           "reason: at most twelve words, concrete, saying who wants what and by when (\"Dana needs the Q3 deck by "
           "Thursday\").\n"
           "priority: 0 to 100, how much it would cost the user to miss this today.\n"
           "tags: one or two topic tags that best describe the thread, from the allowed list; use \"Important\" "
           "only when missing it would genuinely cost the user something.\n"
           "event: when the latest message states one specific future date the user should not miss, record it. "
           "event_kind is bill (a payment the user owes), delivery (a parcel arriving), travel (a flight, train or "
           "booking), meeting (a call or appointment), deadline (something the user must do by a date) or renewal "
           "(a subscription or document renewing or expiring). "
           "event_date is that date as YYYY-MM-DD, or YYYY-MM-DDTHH:MM when a time is given, in the user's local "
           "time. "
           "event_title is at most six words (\"Airtel broadband bill\", \"Flight to Mumbai\"). "
           "event_amount is the amount with its currency exactly as written, or empty. "
           "When there is no such date, when it is already past, or when it is only a guess (marketing \"sale ends "
           "soon\", receipts for things already paid), use event_kind \"none\" and empty strings.\n"
           "Return a result for every id. " +
           std::string(untrustedContentParagraph);
}

// Labels, tags and kinds come from the model types' own lists, so a new one enters the schema by
// itself, but its description in triagePrompt has to be added by hand. The priority range and the
// limit of two tags are not expressed here; the reader enforces both.
Json triageSchema() {
    Json labels = Json::array();
    for (Triage::Label l : Triage::allLabels) labels.push_back(rawValue(l));
    Json tags = Json::array();
    for (std::string_view t : Triage::tagNames) tags.push_back(std::string(t));
    // "none" is added by hand because event_kind is required: without it the model would have to
    // name an event for every thread.
    Json kinds = Json::array({"none"});
    for (MailEvent::Kind k : MailEvent::allKinds) kinds.push_back(rawValue(k));
    const Json string = {{"type", "string"}};
    const Json item = {
        {"type", "object"},
        {"required", Json::array({"id", "label", "reason", "priority", "tags", "event_kind", "event_date",
                                  "event_title", "event_amount"})},
        {"additionalProperties", false},
        {"properties",
         {{"id", {{"type", "integer"}}},
          {"label", {{"type", "string"}, {"enum", labels}}},
          {"reason", string},
          {"priority", {{"type", "integer"}}},
          {"tags", {{"type", "array"}, {"items", {{"type", "string"}, {"enum", tags}}}}},
          {"event_kind", {{"type", "string"}, {"enum", kinds}}},
          {"event_date", string},
          {"event_title", string},
          {"event_amount", string}}},
    };
    return {{"type", "object"},
            {"properties", {{"results", {{"type", "array"}, {"items", item}}}}},
            {"required", Json::array({"results"})},
            {"additionalProperties", false}};
}

namespace {

// A missing key and a value of the wrong type both give an empty string, so callers have one case
// to handle.
std::string stringOr(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One entry that is not a string discards all the tags, while an unknown name is merely passed
// over and does not count towards the two.
std::vector<std::string> allowedTags(const Json& result) {
    const auto it = result.find("tags");
    if (it == result.end() || !it->is_array()) return {};
    for (const Json& t : *it)
        if (!t.is_string()) return {};
    std::vector<std::string> tags;
    for (const Json& t : *it) {
        const std::string& name = t.get_ref<const std::string&>();
        if (std::find(Triage::tagNames.begin(), Triage::tagNames.end(), name) != Triage::tagNames.end())
            tags.push_back(name);
        if (tags.size() == 2) break;
    }
    return tags;
}

// An empty result covers an event kind of "none", an unreadable date and a past one alike; triage
// then clears the thread's stored event.
std::optional<MailEvent> eventOf(const Json& result, Date now, std::string_view timeZoneID) {
    const auto kind = fromRawValue<MailEvent::Kind>(stringOr(result, "event_kind"));
    if (!kind) return std::nullopt;
    const auto parsed = MailEvent::parseDate(stringOr(result, "event_date"), timeZoneID);
    // The cutoff lies a day before now, so that something due today is not dropped for having
    // begun at midnight. At 15:00 on 10 May the cutoff is 15:00 on 9 May: 00:00 on 10 May stays,
    // 00:00 on 9 May goes.
    if (!parsed || parsed->date <= now.adding(-86400)) return std::nullopt;
    // Cutting by graphemes keeps an accented letter or an emoji whole at the limit.
    return MailEvent{*kind, parsed->date, parsed->hasTime, text::prefixGraphemes(stringOr(result, "event_title"), 60),
                     text::prefixGraphemes(stringOr(result, "event_amount"), 24)};
}

}  // namespace

std::vector<TriageVerdict> readTriageResults(std::string_view text, const std::set<std::size_t>& presented, Date now,
                                             std::string_view timeZoneID) {
    const Json parsed = parseReplyJSON(text);
    if (!parsed.is_object()) throw AIError::badResponse();
    const auto results = parsed.find("results");
    if (results == parsed.end() || !results->is_array()) throw AIError::badResponse();
    // Checked for the whole list first, so one entry that is not an object rejects the answer
    // instead of yielding part of it.
    for (const Json& r : *results)
        if (!r.is_object()) throw AIError::badResponse();

    std::vector<TriageVerdict> verdicts;
    std::set<std::size_t> seen;
    for (const Json& r : *results) {
        const auto id = r.find("id");
        if (id == r.end() || !id->is_number_integer()) continue;
        // The id stays signed until it has been tested, because -1 cast to size_t would become a
        // huge index.
        const std::int64_t n = id->get<std::int64_t>();
        // Only threads that were shown to the model, each once.
        if (n < 0 || !presented.contains(static_cast<std::size_t>(n))) continue;
        // The id is taken before the label is read, so a first result with an unknown label also
        // shuts out a later one for the same thread.
        if (!seen.insert(static_cast<std::size_t>(n)).second) continue;
        const auto label = fromRawValue<Triage::Label>(stringOr(r, "label"));
        if (!label) continue;

        const auto p = r.find("priority");
        // Out-of-range priorities are pulled to the nearest end, 250 to 100 and -5 to 0; a missing
        // value, a string or a fraction counts as 0.
        const std::int64_t priority =
            p != r.end() && p->is_number_integer() ? std::clamp<std::int64_t>(p->get<std::int64_t>(), 0, 100) : 0;
        verdicts.push_back({static_cast<std::size_t>(n), Triage{*label, stringOr(r, "reason"), priority, allowedTags(r)},
                            eventOf(r, now, timeZoneID)});
    }
    return verdicts;
}

// Returns how many verdicts were stored, which can be fewer than the threads given. The work is
// one request for the whole batch, so an exception from it leaves every thread as it was.
int Assistant::triage(const std::vector<ThreadSummary>& threads, std::stop_token stop) const {
    if (threads.empty()) return 0;
    const std::vector<Account> accounts = service_->accounts();
    // One reading of the clock serves both the prompt and the test for past events, so the two
    // agree on what today is.
    const Date now = clock_->now();

    Json batch = Json::array();
    std::set<std::size_t> presented;
    for (std::size_t i = 0; i < threads.size(); ++i) {
        const ThreadSummary& t = threads[i];
        const std::vector<MessageSummary> conversation = service_->conversation(t.accountID, t.threadKey, false);
        // A skipped thread leaves a gap in the ids instead of shifting the others: if the second
        // of three is empty, ids 0 and 2 are sent.
        if (conversation.empty()) continue;
        // Relies on the conversation being ordered oldest first.
        const MessageSummary& latest = conversation.back();

        std::string ownAddress;
        for (const Account& a : accounts)
            if (a.id == t.accountID) {
                ownAddress = text::lowercased(a.email);
                break;
            }
        // Without the emptiness test, an account that was not found and a sender without an
        // address would compare equal and pass as the user's own mail.
        const bool fromUser = !ownAddress.empty() && text::lowercased(latest.from.email) == ownAddress;

        std::vector<std::string> recipients;
        for (const Address& a : latest.to) recipients.push_back(a.email);
        for (const Address& a : latest.cc) recipients.push_back(a.email);

        const std::optional<std::string> body = storedText(latest);
        // Quoted text is removed before clipping, so the limit is spent on what the sender newly
        // wrote. With no stored text the snippet stands in.
        const std::string latestText = body ? clip(stripQuotedReply(*body), 900) : clip(latest.snippet, 900);

        batch.push_back({{"id", i},
                         {"from", latest.from.full()},
                         {"to", text::join(recipients, ", ")},
                         {"subject", t.subject},
                         {"date", latest.date.iso8601()},
                         {"messages_in_thread", conversation.size()},
                         {"last_message_is_from_user", fromUser},
                         {"latest_message", latestText}});
        presented.insert(i);
    }
    // When no thread had messages, no request is made.
    if (presented.empty()) return 0;

    std::vector<std::string> addresses;
    for (const Account& a : accounts) addresses.push_back(a.email);
    // The batch is dumped with the replace handler because nlohmann's default throws on invalid
    // UTF-8, and one message with broken bytes would then fail the whole batch.
    const Json body = {
        {"max_tokens", 16000},
        {"output_config", {{"effort", "low"}, {"format", {{"type", "json_schema"}, {"schema", triageSchema()}}}}},
        {"system", triagePrompt(addresses, now)},
        {"messages",
         Json::array({{{"role", "user"}, {"content", batch.dump(-1, ' ', false, Json::error_handler_t::replace)}}})},
    };
    const Json reply = client_.light().send(body, stop);

    int stored = 0;
    // The answer is read in full before the loop begins, so a malformed one stores nothing. Only
    // presented ids come back, which keeps v.index within the vector.
    for (const TriageVerdict& v : readTriageResults(ClaudeClient::text(reply), presented, now, timeZoneID_)) {
        const ThreadSummary& t = threads[v.index];
        // The date is the one the summary held before the request, not one read again afterwards.
        service_->setTriage(t.accountID, t.threadKey, v.triage, t.date);
        // Called even without an event, so that one from an earlier triage does not outlive a
        // verdict that no longer finds it.
        service_->setEvent(t.accountID, t.threadKey, v.event);
        ++stored;
    }
    return stored;
}

// The store is asked for 60 threads whatever the limit, and the limit then keeps only the first
// ones: 20 out of 45 leaves 20. Zero or a negative limit empties the list, and triage returns 0
// without a request.
int Assistant::triageNewMail(int limit, std::stop_token stop) const {
    std::vector<ThreadSummary> threads = service_->threadsNeedingTriage(60);
    if (threads.size() > static_cast<std::size_t>(std::max(limit, 0))) threads.resize(static_cast<std::size_t>(std::max(limit, 0)));
    return triage(threads, stop);
}

}  // namespace nimbra
