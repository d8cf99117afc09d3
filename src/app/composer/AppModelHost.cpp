// The app model as the composer's host.
#include "composer/AppModelHost.h"

#include <QPointer>

#include "model/AppModel.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {

// Passes the composer's calls on to the app model and the model's signals back as its own. The
// model may be destroyed first: from then on actions do nothing and questions get an empty or
// shared default answer.
class AppModelHost final : public ComposeHost {
public:
    // The model must not be null here; appModelHost sees to that.
    explicit AppModelHost(AppModel* model) : model_(model) {
        connect(model, &AppModel::draftsChanged, this, &ComposeHost::draftsChanged);
        connect(model, &AppModel::accountsChanged, this, &ComposeHost::accountsChanged);
        connect(model, &AppModel::assistantChanged, this, &ComposeHost::assistantChanged);
        connect(model, &AppModel::composeAIRequestChanged, this, &ComposeHost::composeAIRequestChanged);
    }

    // The pointer leads into the model's own map, so it must not be kept across a call that
    // changes the drafts.
    const ComposeDraft* draft(const std::string& id) const override {
        if (!model_) return nullptr;
        const auto& drafts = model_->drafts();
        const auto found = drafts.find(id);
        return found == drafts.end() ? nullptr : &found->second;
    }
    void editDraft(const std::string& id, const std::function<void(ComposeDraft&)>& edit) override {
        if (model_) model_->editDraft(id, edit);
    }
    std::vector<Account> accounts() const override { return model_ ? model_->accounts() : std::vector<Account>{}; }
    // A reference cannot be empty, so the shared preferences stand in once the model is gone.
    // ComposerState::setHost still asks an outgoing host for them in order to disconnect.
    Prefs& prefs() const override { return model_ ? model_->prefs() : Prefs::shared(); }
    void send(const ComposeDraft& draft) override {
        if (model_) model_->send(draft);
    }
    bool canSendLater() const override { return true; }
    void sendLater(const ComposeDraft& draft, Date at) override {
        if (model_) model_->sendLater(draft, at);
    }
    void discardDraft(const std::string& id) override {
        if (model_) model_->discardDraft(id);
    }
    void popOutCompose(const std::string& id) override {
        if (model_) model_->popOutCompose(id);
    }
    void closeInlineCompose() override {
        if (model_) model_->closeInlineCompose();
    }
    // None both without a model and without an assistant.
    std::optional<AIWriter> writer() const override {
        if (!model_ || !model_->assistant()) return std::nullopt;
        return AIWriter::of(model_->assistant());
    }
    QString aiName() const override { return model_ ? QString::fromStdString(model_->aiName()) : QString(); }
    // None does not prove that AI can be used: it is also the answer when the model is gone, where
    // writer() is none too.
    std::optional<QString> aiUnavailableReason() const override {
        if (!model_) return std::nullopt;
        const auto reason = model_->aiUnavailableReason();
        return reason ? std::optional<QString>(QString::fromStdString(*reason)) : std::nullopt;
    }
    std::optional<QString> replyLanguage(const ComposeDraft& draft) const override {
        if (!model_) return std::nullopt;
        const auto language = model_->replyLanguage(draft);
        // The optional is spelled out because a plain QString and nullopt have no common type for
        // the conditional.
        return language ? std::optional<QString>(QString::fromStdString(*language)) : std::nullopt;
    }
    void openSettings(const QString& category) override {
        if (model_) model_->openSettings(category);
    }
    std::optional<ComposeAIRequest> composeAIRequest() const override {
        return model_ ? model_->composeAIRequest() : std::nullopt;
    }
    std::shared_ptr<AppClock> clock() const override { return model_ ? model_->clock() : AppClock::system(); }

private:
    // Becomes null by itself when the model is destroyed, which the checks above rely on.
    QPointer<AppModel> model_;
};

}  // namespace

// The cast gives null for a null object as well as for one of another type, and
// ComposerState::setHost accepts the null host that follows.
std::shared_ptr<ComposeHost> appModelHost(QObject* model) {
    auto* appModel = qobject_cast<AppModel*>(model);
    if (!appModel) return nullptr;
    return std::make_shared<AppModelHost>(appModel);
}

}  // namespace nimbra::app
