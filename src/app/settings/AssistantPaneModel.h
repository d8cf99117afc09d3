#pragma once
// What the AI pane does beyond binding preferences: the stored own key, the connection
// test with the values on screen, and saving provider, key, model and triage.
//
// GUI thread; the keychain and the test request run on the worker pool. A test is not
// cancelled when the pane goes. A keyring that could not read or save the key is told in
// its own sentence.
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "accounts/Keychain.h"
#include "ai/ClaudeClient.h"

namespace nimbra::app {

class Lifeline;

class AssistantPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Each property announces only its own changes: the pane copies the stored key into its
    // field when that key is read, and nothing else may touch what the user typed there.
    Q_PROPERTY(QObject* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(bool nimbraAvailable READ nimbraAvailable NOTIFY appModelChanged)
    Q_PROPERTY(QString storedKey READ storedKey NOTIFY storedKeyChanged)
    Q_PROPERTY(bool testing READ testing NOTIFY testingChanged)
    Q_PROPERTY(bool hasTestResult READ hasTestResult NOTIFY testResultChanged)
    Q_PROPERTY(bool testOK READ testOK NOTIFY testResultChanged)
    Q_PROPERTY(QString testText READ testText NOTIFY testResultChanged)
    Q_PROPERTY(QVariantList models READ models CONSTANT)
    Q_PROPERTY(bool saved READ saved NOTIFY savedChanged)
    Q_PROPERTY(QString keyProblem READ keyProblem NOTIFY keyProblemChanged)

public:
    struct Host {
        Keychain keychain = Keychain::system();
        // The client of the maker's service, none when this build cannot reach it.
        std::function<std::optional<ClaudeClient>()> nimbraClient;
        std::function<void(const ClaudeClient&)> ping = [](const ClaudeClient& c) { c.ping(); };
        std::function<void(const std::string& key, const std::string& value)> setSetting;
    };

    explicit AssistantPaneModel(QObject* parent = nullptr);
    AssistantPaneModel(Host host, QObject* parent = nullptr);
    ~AssistantPaneModel() override;

    QObject* appModel() const { return appModel_; }
    void setAppModel(QObject* model);
    bool nimbraAvailable() const { return host_.nimbraClient && host_.nimbraClient().has_value(); }
    QString storedKey() const { return storedKey_; }
    bool testing() const { return testing_; }
    bool hasTestResult() const { return testResult_.has_value(); }
    bool testOK() const { return testResult_ && testResult_->first; }
    QString testText() const { return testResult_ ? testResult_->second : QString(); }
    QVariantList models() const;
    // Whether the last Save has ended and kept everything.
    bool saved() const { return saved_; }
    // Why the keyring could not read or save the key, as the last attempt told; else empty.
    QString keyProblem() const { return keyProblem_; }

    // Replaces the connection test's request (for tests).
    void setPing(std::function<void(const ClaudeClient&)> ping) { host_.ping = std::move(ping); }

    // Reads the stored own key (empty when none); storedKeyChanged follows every read. The
    // app model builds its assistant again first when the keyring could not be read before.
    Q_INVOKABLE void loadKey();
    // Tests the provider with the key and model on screen, saved or not.
    Q_INVOKABLE void test(const QString& provider, const QString& key, const QString& model);
    // Clears the shown test result (Save does).
    Q_INVOKABLE void clearTestResult();
    // Saves provider, own key (trimmed; deleted when blank), model and triage: through the
    // app model, which uses them at once, or without one to the keychain and the store's
    // settings, where the app model reads them at start-up.
    Q_INVOKABLE void save(const QString& provider, const QString& key, const QString& model, bool autoTriage);

signals:
    void appModelChanged();
    void storedKeyChanged();
    void testingChanged();
    void testResultChanged();
    void savedChanged();
    void keyProblemChanged();

private:
    void setResult(bool ok, const QString& text);
    void setSaved(bool saved);
    void setKeyProblem(const QString& problem);

    Host host_;
    std::shared_ptr<Lifeline> line_;
    QPointer<QObject> appModel_;
    QString storedKey_;
    bool testing_ = false;
    std::optional<std::pair<bool, QString>> testResult_;
    bool saved_ = false;
    QString keyProblem_;
};

}  // namespace nimbra::app
