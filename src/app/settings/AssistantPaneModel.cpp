/*
 * Reads, tests and saves the settings of the AI provider without blocking the GUI thread on the
 * keychain or the network. Work gets copies of what it needs from host_, and its result comes back
 * through line_ to update the fields and emit their signals. With an app model, save hands
 * everything to it; without one, it writes through the keychain and setSetting of host_. A test
 * uses only the values passed in and stores nothing.
 */
#include "settings/AssistantPaneModel.h"

#include "model/AppModel.h"
#include "model/Background.h"
#include "platform/Text.h"
#include "sync/MailService.h"

namespace nimbra::app {

AssistantPaneModel::AssistantPaneModel(QObject* parent) : AssistantPaneModel(Host{}, parent) {}

AssistantPaneModel::AssistantPaneModel(Host host, QObject* parent)
    : QObject(parent), host_(std::move(host)), line_(std::make_shared<Lifeline>(this)) {}

AssistantPaneModel::~AssistantPaneModel() { line_->cut(); }

void AssistantPaneModel::setAppModel(QObject* object) {
    if (appModel_ == object) return;
    appModel_ = object;
    if (auto* model = qobject_cast<AppModel*>(object)) {
        QPointer<AppModel> m(model);
        host_.keychain = model->aiKeychain();
        // Makes a client at each call instead of keeping one, so availability and tests follow the
        // model's present state, and a destroyed model gives none.
        host_.nimbraClient = [m]() -> std::optional<ClaudeClient> {
            return m ? m->makeClient(AIProvider::nimbra) : std::nullopt;
        };
        host_.setSetting = [store = model->service()->store()](const std::string& key, const std::string& value) {
            store->setSetting(key, value);
        };
    }
    // Comes after host_ is filled, because nimbraAvailable is announced by this signal and calls
    // host_.nimbraClient.
    emit appModelChanged();
}

QVariantList AssistantPaneModel::models() const {
    QVariantList list;
    for (const auto& m : ClaudeClient::models)
        list.append(QVariantMap{{"title", QString::fromUtf8(m.title.data(), qsizetype(m.title.size()))},
                                {"value", QString::fromUtf8(m.id.data(), qsizetype(m.id.size()))}});
    return list;
}

void AssistantPaneModel::loadKey() {
    // The pane asks for the AI: a keyring started or unlocked since the window's start is read now.
    if (auto* model = qobject_cast<AppModel*>(appModel_.data())) model->withAssistant({});
    // A missing key is not a failure: it becomes an empty string. A failed read also leaves the
    // key empty, but its error is shown as the key problem.
    inBackground(
        line_, [keychain = host_.keychain] { return keychain.lookup(ClaudeClient::keychainKey).value_or(""); },
        [this](Outcome<std::string> outcome) {
            storedKey_ = QString::fromStdString(outcome.value.value_or(""));
            setKeyProblem(QString::fromStdString(outcome.error));
            // Emitted even when the key is the same as before, since the pane refills its field on
            // this signal.
            emit storedKeyChanged();
        });
}

void AssistantPaneModel::setResult(bool ok, const QString& text) {
    testResult_ = std::pair{ok, text};
    emit testResultChanged();
}

void AssistantPaneModel::clearTestResult() {
    if (!testResult_) return;
    testResult_.reset();
    emit testResultChanged();
}

void AssistantPaneModel::test(const QString& provider, const QString& key, const QString& model) {
    // Drops the old result first, so it is not shown beside a test that is still running.
    clearTestResult();
    std::optional<ClaudeClient> client;
    const bool own = provider == QLatin1String("ownKey");
    if (own) {
        const std::string trimmed = text::trimmedWhitespaceAndNewlines(key.toStdString());
        // A key of nothing but whitespace leaves client empty and leads to the message below. The
        // model on screen matters only for an own key; the other client comes ready made.
        if (!trimmed.empty()) client = ClaudeClient(trimmed, model.toStdString());
    } else if (host_.nimbraClient) {
        client = host_.nimbraClient();
    }
    if (!client) {
        setResult(false, own ? QStringLiteral("Enter a key first.") : QStringLiteral("Tandor AI is not available in this build."));
        return;
    }
    // Set only once there is a client, so the early return above has no flag to undo.
    testing_ = true;
    emit testingChanged();
    inBackground(line_, [ping = host_.ping, client = *client] { ping(client); }, [this](Outcome<std::monostate> outcome) {
        testing_ = false;
        emit testingChanged();
        // The ping returns no value, so success is simply that the work ended without an error;
        // otherwise the error text is shown as it is.
        setResult(outcome.ok(), outcome.ok() ? QStringLiteral("Connected") : QString::fromStdString(outcome.error));
    });
}

void AssistantPaneModel::setSaved(bool saved) {
    if (saved_ == saved) return;
    saved_ = saved;
    emit savedChanged();
}

void AssistantPaneModel::setKeyProblem(const QString& problem) {
    if (keyProblem_ == problem) return;
    keyProblem_ = problem;
    emit keyProblemChanged();
}

void AssistantPaneModel::save(const QString& provider, const QString& key, const QString& model, bool autoTriage) {
    // Goes back to false first because setSaved ignores an equal value: without this, a second
    // successful save would emit nothing.
    setSaved(false);
    // Shared by both routes below. An empty optional means success; a text becomes the key problem
    // and leaves saved_ false.
    const auto saved = [this](std::optional<std::string> problem) {
        setKeyProblem(QString::fromStdString(problem.value_or("")));
        setSaved(!problem);
    };
    if (auto* app = qobject_cast<AppModel*>(appModel_.data())) {
        const auto value = fromRawValue<AIProvider>(provider.toStdString()).value_or(AIProvider::nimbra);
        app->saveAssistantSettings(value, key.toStdString(), model.toStdString(), autoTriage,
                                   [saved, pane = QPointer<AssistantPaneModel>(this)](std::optional<std::string> problem) {
                                       if (pane) saved(std::move(problem));
                                   });
        return;
    }
    inBackground(
        line_,
        [keychain = host_.keychain, set = host_.setSetting, key = key.toStdString(), provider = provider.toStdString(),
         model = model.toStdString(), autoTriage] {
            // A key problem does not stop the settings from being written; it is returned
            // afterwards and keeps the save from counting as complete.
            auto problem = AppModel::keepOwnKey(keychain, key);
            if (set) {
                set("ai.provider", provider);
                set("ai.model", model);
                set("ai.autoTriage", autoTriage ? "on" : "off");
            }
            return problem;
        },
        [saved](Outcome<std::optional<std::string>> outcome) {
            // Two kinds of failure meet here: a problem the work returned, and an error that ended
            // the work early.
            saved(outcome.ok() ? *outcome.value : std::optional<std::string>(outcome.error));
        });
}

}  // namespace nimbra::app
