// Creation of the application's model and its start-up load: the AI settings, the
// assistant, the mail service, the first load of the window and the first-run steps.
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <utility>

#include "model/AppModel.h"

#include "ai/Assistant.h"
#include "shell/ModalAlert.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {

constexpr double undoWindow = 5.0;
// A keyring that answers at all answers well within this.
constexpr std::chrono::milliseconds keyringWaitForSidebar{500};

// A modal message the user dismisses, waited for; on the terminal too, for runs without a
// display.
void showFatalAlert(const QString& message, const QString& detail) {
    std::fprintf(stderr, "%s\n%s\n", message.toUtf8().constData(), detail.toUtf8().constData());
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QEventLoop loop;
    bool dismissed = false;
    showAlert(message, detail, [&] {
        dismissed = true;
        loop.quit();
    });
    if (!dismissed) loop.exec();
}

}  // namespace

std::unique_ptr<AppModel> AppModel::create(AppModelEnvironment environment, QObject* parent) {
    std::shared_ptr<Store> store;
    try {
        store = std::make_shared<Store>(Store::defaultDirectory());
    } catch (const std::exception& error) {
        showFatalAlert(QStringLiteral("Tandor could not open its mail database."), QString::fromUtf8(error.what()));
        std::exit(1);
    }
    auto service = std::make_shared<MailService>(std::move(store), undoWindow, Keychain::system());
    return std::make_unique<AppModel>(std::move(service), Prefs::shared(), std::move(environment), parent);
}

void AppModel::start(std::function<void()> done) {
    prefs_.applyTheme();
    // The start has ended once both the sidebar's cards are read and the engine has started.
    auto remaining = std::make_shared<int>(2);
    auto finished = [this, remaining, done = std::move(done)] {
        if (--*remaining > 0) return;
        refreshOutbox([this, done] {
            loadSavedBrief([this, done] {
                assign(hasLoaded_, true, &AppModel::hasLoadedChanged);
                if (!accounts_.empty() && !prefs_.onboarded()) prefs_.setOnboarded(true);
                if (prefs_.onboarded()) {
                    if (accounts_.empty()) setShowingAccountSetup(true);
                } else {
                    setShowingOnboarding(true);
                }
                if (done) done();
            });
        });
    };
    // The sidebar shows its rows once its cards and the AI settings are in, so no row moves
    // down under the pointer after it first shows.
    assign(loadingSidebar_, true, &AppModel::loadingSidebarChanged);
    auto sidebarParts = std::make_shared<int>(2);
    auto sidebarPartRead = [this, sidebarParts] {
        if (--*sidebarParts == 0) assign(loadingSidebar_, false, &AppModel::loadingSidebarChanged);
    };
    // The mail engine starts once the AI settings are read and the first lists are in (and,
    // where the window says so, drawn): its sign-in and first sync would otherwise take the
    // processor from the window while it loads, and the lists come from the store alone.
    // The reload after the engine has started brings its sync states.
    auto engineWaits = std::make_shared<int>(2);
    auto startEngine = [this, finished, engineWaits] {
        if (--*engineWaits > 0) return;
        // The window may hold the start past this model's end.
        auto start = [this, alive = QPointer<AppModel>(this), finished] {
            if (!alive) return;
            background([service = service_] { service->start(); },
                       [this, finished](Outcome<std::monostate>) { reload(finished); });
        };
        if (environment_.afterListsShown) environment_.afterListsShown(std::move(start));
        else start();
    };
    // The lists are read at once, beside the settings, so the window shows them as soon as
    // it can. The sidebar's cards follow the first lists straight from the store.
    reload([this, finished, sidebarPartRead, startEngine] {
        startEngine();
        refreshOutbox([this, finished, sidebarPartRead] {
            restoreDrafts([finished, sidebarPartRead] {
                sidebarPartRead();
                finished();
            });
        });
    });
    struct AISettings {
        std::optional<std::string> autoTriage, model, provider;
    };
    background(
        [service = service_] {
            Store& store = *service->store();
            return AISettings{store.setting("ai.autoTriage"), store.setting("ai.model"), store.setting("ai.provider")};
        },
        [this, sidebarPartRead, startEngine](Outcome<AISettings> settings) {
            // Settings the user changed meanwhile stay as the user set them.
            if (fresh_.aiSettings.admits(settings.asked)) {
                const AISettings read = settings.ok() ? *settings.value : AISettings{};
                assign(autoTriage_, read.autoTriage != "off", &AppModel::autoTriageChanged);
                assign(aiModel_, read.model.value_or(std::string(ClaudeClient::defaultModel)),
                       &AppModel::aiModelChanged);
                assign(aiProvider_, read.provider == "ownKey" ? AIProvider::ownKey : AIProvider::nimbra,
                       &AppModel::aiProviderChanged);
            }
            // The sidebar's rows wait for the AI ("Needs You" shows with it), but only a moment:
            // a keyring that asks for its password or does not answer leaves the rows usable,
            // and "Needs You" joins them once it has answered. Neither the mail engine nor the
            // lists wait for the keyring.
            auto aiRead = std::make_shared<bool>(false);
            auto aiPartRead = [aiRead, sidebarPartRead] {
                if (std::exchange(*aiRead, true)) return;
                sidebarPartRead();
            };
            QTimer::singleShot(keyringWaitForSidebar, this, aiPartRead);
            readAIKeys(aiPartRead);
            startEngine();
        });
}

}  // namespace nimbra::app
