// The app model as the composer's host. A few members the composer uses may not exist on
// the model yet; they are bound where present and fall back to doing without.
#include "composer/AppModelHost.h"

#include <QPointer>

#include "model/AppModel.h"
#include "model/Prefs.h"

namespace nimbra::app {

namespace {

template <typename M>
QString aiNameOf(const M& model) {
    if constexpr (requires { model.aiName(); })
        return QString::fromStdString(std::string(model.aiName()));
    else
        return QStringLiteral("Tandor AI");
}

template <typename M>
std::optional<QString> aiReasonOf(const M& model) {
    if constexpr (requires { model.aiUnavailableReason(); }) {
        const auto reason = model.aiUnavailableReason();
        if (!reason) return std::nullopt;
        return QString::fromStdString(std::string(*reason));
    } else {
        if (model.assistant()) return std::nullopt;
        return QStringLiteral("Add your Anthropic API key to turn on AI.");
    }
}

template <typename M>
std::optional<QString> replyLanguageOf(const M& model, const ComposeDraft& draft) {
    if constexpr (requires { model.replyLanguage(draft); }) {
        const auto language = model.replyLanguage(draft);
        if (!language) return std::nullopt;
        return QString::fromStdString(std::string(*language));
    } else {
        return std::nullopt;
    }
}

class AppModelHost final : public ComposeHost {
public:
    explicit AppModelHost(AppModel* model) : model_(model) {
        connect(model, &AppModel::draftsChanged, this, &ComposeHost::draftsChanged);
        connect(model, &AppModel::accountsChanged, this, &ComposeHost::accountsChanged);
        connect(model, &AppModel::assistantChanged, this, &ComposeHost::assistantChanged);
        connect(model, &AppModel::composeAIRequestChanged, this, &ComposeHost::composeAIRequestChanged);
    }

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
    std::optional<AIWriter> writer() const override {
        if (!model_ || !model_->assistant()) return std::nullopt;
        return AIWriter::of(model_->assistant());
    }
    QString aiName() const override { return model_ ? aiNameOf(*model_) : QString(); }
    std::optional<QString> aiUnavailableReason() const override {
        return model_ ? aiReasonOf(*model_) : std::nullopt;
    }
    std::optional<QString> replyLanguage(const ComposeDraft& draft) const override {
        return model_ ? replyLanguageOf(*model_, draft) : std::nullopt;
    }
    void openSettings(const QString& category) override {
        if (model_) model_->openSettings(category);
    }
    std::optional<ComposeAIRequest> composeAIRequest() const override {
        return model_ ? model_->composeAIRequest() : std::nullopt;
    }

private:
    QPointer<AppModel> model_;
};

}  // namespace

std::shared_ptr<ComposeHost> appModelHost(QObject* model) {
    auto* appModel = qobject_cast<AppModel*>(model);
    if (!appModel) return nullptr;
    return std::make_shared<AppModelHost>(appModel);
}

}  // namespace nimbra::app
