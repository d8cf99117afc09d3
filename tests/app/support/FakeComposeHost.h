/*
 * Lets a composer run without the app: a test fills the public fields, the editor reads them
 * through the overrides, and the test then looks at what was recorded. Sending, scheduling and
 * discarding each take the draft out of the map before draftsChanged goes out, so a listener that
 * looks it up finds it gone. Nothing is mailed or timed; a scheduled draft just rests in its list
 * with its moment.
 */
#pragma once
// A compose host that keeps drafts in a map and records what the editor asks of it.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "composer/ComposerState.h"
#include "prefs/Prefs.h"

namespace nimbra::app::testing {

struct FakeHost : ComposeHost {
    std::map<std::string, ComposeDraft> drafts;
    std::vector<Account> accountList;
    std::unique_ptr<Prefs> preferences;
    std::vector<ComposeDraft> sent;
    std::vector<std::pair<ComposeDraft, Date>> scheduled;
    std::vector<std::string> discarded, poppedOut;
    int inlineClosed = 0;
    std::optional<ComposeAIRequest> request;

    // Points into the map itself: adding other drafts leaves the pointer valid, erasing this one
    // does not.
    const ComposeDraft* draft(const std::string& id) const override {
        const auto found = drafts.find(id);
        return found == drafts.end() ? nullptr : &found->second;
    }
    // An unknown id emits nothing; a known one emits even if the edit changed nothing.
    void editDraft(const std::string& id, const std::function<void(ComposeDraft&)>& edit) override {
        const auto found = drafts.find(id);
        if (found == drafts.end()) return;
        edit(found->second);
        emit draftsChanged();
    }
    std::vector<Account> accounts() const override { return accountList; }
    // Null until a test sets preferences, which must come before the first call.
    Prefs& prefs() const override { return *preferences; }
    void send(const ComposeDraft& d) override {
        // Copied before the erase, since d may be the map's own draft.
        sent.push_back(d);
        drafts.erase(d.id);
        emit draftsChanged();
    }
    bool canSendLater() const override { return true; }
    void sendLater(const ComposeDraft& d, Date at) override {
        scheduled.emplace_back(d, at);
        drafts.erase(d.id);
        emit draftsChanged();
    }
    void discardDraft(const std::string& id) override {
        // Recorded even when no draft has this id.
        discarded.push_back(id);
        drafts.erase(id);
        emit draftsChanged();
    }
    void popOutCompose(const std::string& id) override { poppedOut.push_back(id); }
    void closeInlineCompose() override { ++inlineClosed; }
    std::optional<AIWriter> ai;
    std::optional<AIWriter> writer() const override { return ai; }
    QString aiName() const override { return QStringLiteral("Tandor AI"); }
    QString unavailableReason = QStringLiteral("Add your Anthropic API key to turn on AI.");
    // Holds a value even when ai is set or the text is empty.
    std::optional<QString> aiUnavailableReason() const override { return unavailableReason; }
    std::optional<QString> replyLanguage(const ComposeDraft&) const override { return std::nullopt; }
    std::shared_ptr<AppClock> time;  // none: the wall clock
    std::shared_ptr<AppClock> clock() const override { return time ? time : AppClock::system(); }
    void openSettings(const QString&) override {}
    std::optional<ComposeAIRequest> composeAIRequest() const override { return request; }
};

}  // namespace nimbra::app::testing
