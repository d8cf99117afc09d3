#pragma once
// What a composer needs of the app model: its drafts, edited in place by id, the
// accounts and preferences, sending, scheduling and discarding, the inline composer, and
// the assistant. The app model is one host; tests use a small one of their own.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/Assistant.h"
#include "model/Account.h"
#include "model/AppClock.h"
#include "model/AppModelTypes.h"
#include "platform/Date.h"

namespace nimbra::app {

class Prefs;

// The assistant's two writing requests, callable from a worker thread. `draft` streams
// the body's pieces to the sink and throws the user's sentence when it fails; `subject`
// returns a subject line or throws.
struct AIWriter {
    std::function<void(const std::string& accountID, const std::optional<ThreadSummary>& replyingTo,
                       const std::string& instruction, const std::string& current, const TextSink& onPiece,
                       std::stop_token stop)>
        draft;
    std::function<std::string(const std::string& body, std::stop_token stop)> subject;

    static AIWriter of(std::shared_ptr<const Assistant> assistant);
};

class ComposeHost : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The draft in the host's own storage, valid until the next change of the drafts;
    // none when it is gone.
    virtual const ComposeDraft* draft(const std::string& id) const = 0;
    // Changes the draft in place; nothing when it is gone.
    virtual void editDraft(const std::string& id, const std::function<void(ComposeDraft&)>& edit) = 0;
    virtual std::vector<Account> accounts() const = 0;
    virtual Prefs& prefs() const = 0;

    virtual void send(const ComposeDraft& draft) = 0;
    // False while this host cannot schedule a send; the composer then offers no later send.
    virtual bool canSendLater() const = 0;
    virtual void sendLater(const ComposeDraft& draft, Date at) = 0;
    virtual void discardDraft(const std::string& id) = 0;
    virtual void popOutCompose(const std::string& id) = 0;
    virtual void closeInlineCompose() = 0;

    // None while AI is not set up.
    virtual std::optional<AIWriter> writer() const = 0;
    virtual QString aiName() const = 0;
    virtual std::optional<QString> aiUnavailableReason() const = 0;
    // The language to answer the draft's conversation in, when it is not the user's.
    virtual std::optional<QString> replyLanguage(const ComposeDraft& draft) const = 0;
    virtual void openSettings(const QString& category) = 0;
    virtual std::optional<ComposeAIRequest> composeAIRequest() const = 0;
    // The time the composer's pauses are measured in.
    virtual std::shared_ptr<AppClock> clock() const { return AppClock::system(); }

signals:
    void draftsChanged();
    void accountsChanged();
    void assistantChanged();
    void composeAIRequestChanged();
};

}  // namespace nimbra::app
