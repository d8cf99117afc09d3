// The daily brief: restored from the store on the day it was written, prepared once a day
// from six in the morning when every account is idle, or at once when the user asks.
#include "model/AppModel.h"

#include "ai/Assistant.h"
#include "answers/AnswerFeed.h"
#include "platform/Crypto.h"
#include "platform/Json.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {

// An hour of the day as calendar_ counts it, used by runBrief as the earliest time for an
// automatic brief.
constexpr int briefHour = 6;

// Gives a brief the shape of an Ask exchange. The id is made anew on each call, so a brief
// restored from the store does not keep the id it had when written.
AskExchange briefExchange(std::string answer, std::vector<AskSource> sources) {
    AskExchange exchange;
    exchange.id = uuid::make();
    exchange.question = "Daily brief";
    exchange.answer = std::move(answer);
    exchange.sources = std::move(sources);
    return exchange;
}

// A whole decimal integer: an optional sign, then digits only.
std::optional<std::int64_t> wholeNumber(const std::string& text) {
    // For "-12" the digits start at 1. Empty text and a lone sign both have start equal to the
    // size and are refused.
    std::size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    // Checked by hand because stoll alone would accept leading spaces and ignore trailing text,
    // reading "12abc" as 12.
    for (std::size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return std::nullopt;  // out of range
    }
}

// Each source becomes an array of three strings: handle, account id, thread key. loadSavedBrief
// skips entries of any other shape, so the two must change together. If encoding throws, the brief
// is saved with an empty list of sources.
std::string encodeSources(const std::vector<AskSource>& sources) {
    try {
        json::Json list = json::Json::array();
        for (const auto& source : sources)
            list.push_back({std::to_string(source.handle), source.thread.accountID, source.thread.threadKey});
        return list.dump();
    } catch (const std::exception&) {
        return "[]";
    }
}

}  // namespace

// The first ten characters of the ISO form are the date without the time, so two moments of one
// day give equal keys.
std::string AppModel::dayKey(Date date) const { return date.iso8601().substr(0, 10); }

// Calls done, if given, on every path, whether or not a brief was restored. One already in memory
// is kept and the store is not read.
void AppModel::loadSavedBrief(std::function<void()> done) {
    if (brief_) {
        if (done) done();
        return;
    }
    background(
        [service = service_, today = dayKey(now())]() -> std::optional<AskExchange> {
            Store& store = *service->store();
            if (store.setting("brief.day") != today) return std::nullopt;
            const auto text = store.setting("brief.text");
            if (!text) return std::nullopt;
            std::vector<AskSource> sources;
            if (const auto saved = store.setting("brief.sources")) {
                // Parsing is told not to throw: malformed text yields a value that is not an
                // array, and the brief is restored without sources.
                const auto list = json::Json::parse(*saved, nullptr, false);
                if (list.is_array()) {
                    for (const auto& entry : list) {
                        if (!entry.is_array() || entry.size() != 3) continue;
                        if (!entry[0].is_string() || !entry[1].is_string() || !entry[2].is_string()) continue;
                        const auto handle = wholeNumber(entry[0].get<std::string>());
                        if (!handle) continue;
                        // Only the keys were saved, so the thread is read afresh; a source whose
                        // thread is no longer stored is dropped.
                        if (auto thread = store.thread(entry[1].get<std::string>(), entry[2].get<std::string>()))
                            sources.push_back({*handle, std::move(*thread)});
                    }
                }
            }
            return briefExchange(answers::shown(*text), std::move(sources));
        },
        [this, done = std::move(done)](Outcome<std::optional<AskExchange>> restored) {
            // brief_ is tested again because one may have been written while the store was being
            // read, and the older text must not replace it.
            if (restored.ok() && *restored.value && !brief_) {
                brief_ = std::move(*restored.value);
                announce(&AppModel::briefChanged);
            }
            if (done) done();
        });
}

void AppModel::prepareBrief(bool force) {
    // An automatic brief still reading the saved day gives way to one the user asks for.
    if (assistant_ && !briefWorking_ && (force || !briefChecking_)) runBrief(force, assistant_, accountFilter_);
    // Only a user's request reports the missing assistant; an automatic attempt passes silently.
    if (force && !assistant_) show(AIError::notConfigured().what(), {}, std::nullopt, true);
}

void AppModel::runBrief(bool force, std::shared_ptr<const Assistant> assistant,
                        std::optional<std::string> accountFilter) {
    // A request by the user skips the setting, the hour and the check of the saved day, so it can
    // write a second brief on the same day.
    if (force) {
        writeBrief(true, std::move(assistant), std::move(accountFilter));
        return;
    }
    if (!prefs_.dailyBrief()) return;
    const Date moment = now();
    const auto six = calendar_->settingHour(moment, briefHour);
    // At 5:59 this returns, at 6:00 it goes on. A calendar that cannot give the hour also means no
    // brief.
    if (!six || moment < *six) return;
    // Keeps a second automatic call from starting while the day is being read. The callback clears
    // it before anything else, so a failed read does not block later attempts.
    briefChecking_ = true;
    background([service = service_] { return service->store()->setting("brief.day"); },
               [this, assistant = std::move(assistant), today = dayKey(moment)](
                   Outcome<std::optional<std::string>> day) mutable {
                   briefChecking_ = false;
                   // A failed read counts as not due. briefWorking_ is checked again since the
                   // user may have asked for a brief during the read.
                   if (!day.ok() || *day.value == today || briefWorking_) return;
                   writeBrief(false, std::move(assistant), std::nullopt);
               });
}

void AppModel::writeBrief(bool force, std::shared_ptr<const Assistant> assistant,
                          std::optional<std::string> accountID) {
    // Set before the job starts, as prepareBrief relies on it to keep two briefs from being
    // written at once.
    assign(briefWorking_, true, &AppModel::briefWorkingChanged);
    background(
        [service = service_, assistant, accountID, today = dayKey(now()), stop = lifeline_->stopToken()] {
            // The day is claimed before the brief is written: an automatic brief that
            // fails is not tried again until the day changes.
            service->store()->setSetting("brief.day", today);
            return assistant->dailyBrief(accountID, stop);
        },
        [this, force](Outcome<AskResult> result) {
            if (result.ok()) {
                // The shortened text is used for the screen, the store and the notch, so all three
                // agree.
                const std::string answer = answers::shown(result.value->answer);
                brief_ = briefExchange(answer, result.value->sources);
                announce(&AppModel::briefChanged);
                background(
                    [service = service_, answer, sources = encodeSources(result.value->sources)] {
                        service->store()->setSetting("brief.text", answer);
                        service->store()->setSetting("brief.sources", sources);
                    },
                    [](Outcome<std::monostate>) {});
                // The hook is optional, and only an automatic brief uses it: a user who asked is
                // not notified this way.
                if (!force && environment_.notchShowBrief) environment_.notchShowBrief(answer);
            } else if (force) {
                show(result.error, {}, std::nullopt, true);
            }
            // Reached after success and failure alike; left set, it would block every later brief.
            assign(briefWorking_, false, &AppModel::briefWorkingChanged);
        });
}

}  // namespace nimbra::app
