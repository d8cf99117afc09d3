// Renaming an account and signing a browser sign-in account in again: what is stored,
// which checks stop a wrong or failing sign-in before anything is saved, and how long the
// account counts as signing in.
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../support/Eventually.h"
#include "shell/ModalAlert.h"
#include "net/MailError.h"
#include "support/AppModelFixture.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// The outside steps of a sign-in again, recorded; each can be made to fail.
struct SignInScript {
    // The address the returned tokens report. With no value the tokens name nobody, so there is
    // nothing to compare with the account's own address.
    std::optional<std::string> email = "me@example.com";
    // Empty text lets that step succeed. Any other text makes the step throw a MailError carrying
    // it, and the failure tests then look for that text in the alert's detail.
    std::string failSignIn, failVerify, failStore;
    // When true, install() leaves the environment's own verify step in place, so the check makes a
    // real connection attempt and `verifies` stays 0.
    bool realVerify = false;

    // Atomic because the browser step can run on another thread while the test goes on, as the
    // gate test relies on. Each counter goes up before its step may throw, so it counts attempts,
    // not successes.
    std::atomic<int> signIns = 0, verifies = 0, stores = 0;
    OAuthClient client;  // the client the sign-in was given
    std::string hint;
    Credential credential;
    std::vector<std::pair<QString, QString>> alerts;
    // One entry for each alert, in the order of `alerts`. The callbacks are kept and not called,
    // so a test decides when the user dismisses an alert and can look at the model while the alert
    // is still up.
    std::vector<std::function<void()>> dismissals;
    // Set: the browser sign-in waits until `finish` opens it, as a user who never comes back.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, open = false;
        // Called by the sign-in step. It reports that the step has been reached, then blocks until
        // the gate is open. The predicate makes it return at once if finish() came first, and go
        // back to waiting after a spurious wake-up.
        void pass() {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
        }
        // Opens the gate for good. A second call changes nothing, which matters because both the
        // hang guard and the test itself may call it.
        void finish() {
            std::lock_guard lock(mutex);
            open = true;
            changed.notify_all();
        }
    };
    // Null, the default, means that the sign-in step does not wait.
    std::shared_ptr<Gate> gate;

    // Must come before makeModel(), since it only leaves a hook that changes the model's
    // environment. The steps hold `this`, so the script has to stay alive for as long as a sign-in
    // may still run.
    void install(AppModelFixture& f) {
        f.adjust = [this](AppModelEnvironment& e) {
            OAuthClients builtIn;
            builtIn.setBuiltInClient({"built-in-google", "secret"}, AuthKind::oauthGoogle);
            e.signIn.clients = builtIn;
            e.signIn.signIn = [this](AuthKind, const OAuthClient& c, const std::string& h, const AccountSignIn::OpenURL&) {
                // The wait comes before anything is counted or recorded, so `signIns` stays 0 for
                // as long as the gate holds the sign-in back.
                if (gate) gate->pass();
                ++signIns;
                client = c;
                hint = h;
                // Thrown after the client and hint are noted, so a refused sign-in still counts as
                // one that was tried.
                if (!failSignIn.empty()) throw MailError::authFailed(failSignIn);
                return OAuthTokens{"access-2", "refresh-2", Date{AppModelFixture::start + 3600}, email};
            };
            if (!realVerify)
                e.signIn.verify = [this](const Account&, const Credential& c) {
                    ++verifies;
                    credential = c;
                    if (!failVerify.empty()) throw MailError::authFailed(failVerify);
                };
            e.signIn.storeTokens = [this](const OAuthTokens&, const Account&) {
                ++stores;
                // A different kind of error from the two steps above: its text reaches the alert
                // as it is, while an authFailed text is shown after "Sign-in failed: ".
                if (!failStore.empty()) throw MailError::notConfigured(failStore);
            };
            e.signIn.alert = [this](const QString& message, const QString& detail, std::function<void()> dismissed) {
                alerts.emplace_back(message, detail);
                dismissals.push_back(std::move(dismissed));
            };
        };
    }
};

// The fixture's addAccount takes no sign-in kind, so the account is saved first, then read back,
// changed and saved again under the same id. Call it before reload(), or the model will not know
// the changed kind.
void addOAuthAccount(AppModelFixture& f, const std::string& id, const std::string& email,
                     AuthKind auth = AuthKind::oauthGoogle) {
    f.addAccount(id, email);
    auto accounts = f.store->accounts();
    for (auto& a : accounts)
        if (a.id == id) {
            a.auth = auth;
            f.store->save(a);
        }
}

}  // namespace

class AppModelAccountsTest : public QObject {
    Q_OBJECT
private slots:
    void renameTrimsAndKeepsTheSenderNameWhenLeftEmpty_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("storedLabel");
        QTest::addColumn<QString>("storedName");
        QTest::newRow("both trimmed") << " Work\t" << "  Ann Example " << "Work" << "Ann Example";
        QTest::newRow("blank label") << " \t " << "Ann" << "" << "Ann";
        // The stored name stays "Me", the one the account was added with. An empty label is a
        // valid choice, but an empty sender name is treated as no change.
        QTest::newRow("empty sender name") << "Home" << "" << "Home" << "Me";
        QTest::newRow("blank sender name") << "Home" << " \t" << "Home" << "Me";
    }
    void renameTrimsAndKeepsTheSenderNameWhenLeftEmpty() {
        QFETCH(QString, label);
        QFETCH(QString, name);
        QFETCH(QString, storedLabel);
        QFETCH(QString, storedName);
        AppModelFixture f;
        f.addAccount("A", "me@example.com", "Me");
        AppModel& model = f.makeModel();
        f.reload();
        // The account is passed as the model holds it, and `done` ends the wait, so the store is
        // read only after the rename has finished.
        f.await([&](auto done) { model.rename(*model.account("A"), label.toStdString(), name.toStdString(), done); });
        const Account stored = f.store->accounts().front();
        // A blank label is stored as the empty text, not as none: the window shows the address.
        QCOMPARE(stored.label, std::optional<std::string>(storedLabel.toStdString()));
        QCOMPARE(QString::fromStdString(stored.displayName), storedName);
        QCOMPARE(model.account("A")->label, stored.label);  // reloaded
        const QVariantMap shown = model.property("accounts").toList().front().toMap();
        QCOMPARE(shown["title"].toString(), storedLabel.isEmpty() ? QStringLiteral("me@example.com") : storedLabel);
    }

    void renamingAnAccountThatIsGoneStoresNothing() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        Account gone = *model.account("A");
        // A copy with an id the store does not hold stands for an account removed while its rename
        // was under way. Saving it blindly could bring the account back as a second entry.
        gone.id = "gone";
        f.await([&](auto done) { model.rename(gone, "Work", "Ann", done); });
        QCOMPARE(f.store->accounts().size(), 1u);
        QCOMPARE(f.store->accounts().front().id, std::string("A"));
        // The rename still calls `done`, and the user is told nothing.
        QVERIFY(!model.toast());
    }

    void aPasswordAccountIsNotSignedInAgain() {
        AppModelFixture f;
        SignInScript script;
        script.install(f);
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        model.signInAgain(QStringLiteral("A"));
        // Checked straight after the call: the account is turned away before it is marked as
        // signing in. The drain below gives a wrongly started sign-in time to show up in the
        // counter.
        QVERIFY(model.signingInAgain().empty());
        drain();
        QCOMPARE(script.signIns.load(), 0);
    }

    void aSuccessfulSignInIsCheckedThenStored() {
        AppModelFixture f;
        SignInScript script;
        script.email = "ME@Example.COM";  // the same address, told without regard to case
        script.install(f);
        addOAuthAccount(f, "A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        QSignalSpy changes(&model, &AppModel::signingInAgainChanged);
        model.signInAgain(*model.account("A"));
        // Ignored because the account is already in signingInAgain(), which is filled before the
        // first call returns. Without that, two browser sign-ins would run for one account.
        model.signInAgain(*model.account("A"));  // a second one while the first runs
        QCOMPARE(model.signingInAgain(), (std::set<std::string>{"A"}));
        QCOMPARE(model.property("signingInAgain").toStringList(), QStringList{QStringLiteral("A")});
        drain();
        QCOMPARE(script.signIns.load(), 1);
        QCOMPARE(script.client, (OAuthClient{"built-in-google", "secret"}));
        QCOMPARE(script.hint, std::string("me@example.com"));
        // The check uses the new access token, so what is proved to work is what is about to be
        // stored.
        QCOMPARE(script.credential, Credential::oauthToken("access-2"));
        QCOMPARE(script.stores.load(), 1);
        QVERIFY(script.alerts.empty());
        QVERIFY(model.signingInAgain().empty());
        // One signal when A joins the set and one when it leaves. The ignored second call adds
        // none.
        QCOMPARE(changes.count(), 2);
    }

    void theUsersOwnClientAndTokensWithoutAnAddressAreTaken() {
        AppModelFixture f;
        SignInScript script;
        script.email = std::nullopt;
        script.install(f);
        addOAuthAccount(f, "A", "me@example.com");
        // A client saved in the settings under the key for this sign-in kind wins over the
        // built-in one that the script installs.
        f.store->setSetting(OAuthClients::settingsKey(AuthKind::oauthGoogle),
                            std::string(R"({"clientID":"mine","clientSecret":"s2"})"));
        AppModel& model = f.makeModel();
        f.reload();
        model.signInAgain(*model.account("A"));
        drain();
        QCOMPARE(script.client, (OAuthClient{"mine", "s2"}));
        QCOMPARE(script.stores.load(), 1);
        QVERIFY(script.alerts.empty());
    }

    void failuresEndInTheAlertAndSaveNothing_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("failSignIn");
        QTest::addColumn<QString>("failVerify");
        QTest::addColumn<QString>("failStore");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("verifies");
        // The address is compared before the server is asked, hence 0 checks: a valid token for
        // another mailbox must not be saved under this account.
        QTest::newRow("another mailbox")
            << "boss@example.com" << "" << "" << ""
            << "Sign-in failed: You signed in as boss@example.com. Sign in as me@example.com instead." << 0;
        QTest::newRow("browser sign-in refused") << "me@example.com" << "access_denied" << "" << ""
                                                 << "Sign-in failed: access_denied" << 0;
        QTest::newRow("server refuses the token") << "me@example.com" << "" << "Invalid credentials" << ""
                                                  << "Sign-in failed: Invalid credentials" << 1;
        const QString locked = QStringLiteral("Could not save to your keyring: it is locked. Unlock it and try again.");
        // Storing is the last step, so the server check has already run once when the keyring
        // refuses.
        QTest::newRow("keyring refuses") << "me@example.com" << "" << "" << locked << locked << 1;
    }
    void failuresEndInTheAlertAndSaveNothing() {
        QFETCH(QString, email);
        QFETCH(QString, failSignIn);
        QFETCH(QString, failVerify);
        QFETCH(QString, failStore);
        QFETCH(QString, detail);
        QFETCH(int, verifies);
        AppModelFixture f;
        SignInScript script;
        script.email = email.toStdString();
        script.failSignIn = failSignIn.toStdString();
        script.failVerify = failVerify.toStdString();
        script.failStore = failStore.toStdString();
        script.install(f);
        addOAuthAccount(f, "A", "me@example.com", AuthKind::oauthMicrosoft);
        AppModel& model = f.makeModel();
        f.reload();
        model.signInAgain(*model.account("A"));
        drain();
        QCOMPARE(script.alerts.size(), 1u);
        QCOMPARE(script.alerts[0].first, QStringLiteral("Couldn't sign in to me@example.com"));
        QCOMPARE(script.alerts[0].second, detail);
        QCOMPARE(script.verifies.load(), verifies);
        // Only the keyring row gets as far as storing, and its single attempt throws. In the other
        // rows storing is never tried.
        QCOMPARE(script.stores.load(), failStore.isEmpty() ? 0 : 1);
        // The account counts as signing in until the user has dismissed the alert.
        QCOMPARE(model.signingInAgain(), (std::set<std::string>{"A"}));
        // Asking again while the alert is up is ignored, so the sign-in count below stays at 1.
        model.signInAgain(*model.account("A"));
        drain();
        QCOMPARE(script.signIns.load(), 1);
        // Runs the callback the model handed over with the alert, as closing the alert would. Only
        // this takes the account out of the set.
        script.dismissals.front()();
        drain();
        QVERIFY(model.signingInAgain().empty());
    }

    void aServerThatCannotBeReachedFailsTheTestSignIn() {
        AppModelFixture f;
        SignInScript script;
        script.realVerify = true;  // the account's server is a closed local port
        script.install(f);
        addOAuthAccount(f, "A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        model.signInAgain(*model.account("A"));
        // Polled because the check makes a real connection attempt, which takes its own time to
        // fail.
        QTRY_COMPARE_WITH_TIMEOUT(script.alerts.size(), 1u, qtHangGuardMs);
        // Only some explanation is required here, not its exact words.
        QVERIFY(!script.alerts[0].second.isEmpty());
        QCOMPARE(script.stores.load(), 0);
    }

    // A quit does not wait for a sign-in the user left in the browser: the model goes while
    // the sign-in still waits, and when it ends at last its result lands nowhere.
    void theModelGoesWithoutWaitingForASignInInTheBrowser() {
        AppModelFixture f;
        SignInScript script;
        script.gate = std::make_shared<SignInScript::Gate>();
        script.install(f);
        addOAuthAccount(f, "A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        model.signInAgain(*model.account("A"));
        SignInScript::Gate& gate = *script.gate;
        {
            std::unique_lock lock(gate.mutex);
            // Waits until the sign-in is really inside the gate. Otherwise the model could be gone
            // before the sign-in had begun, and the test would prove nothing.
            QVERIFY(gate.changed.wait_for(lock, std::chrono::minutes(2), [&] { return gate.entered; }));
        }
        // Guards against a hang: opens the gate after minutes if the model waits for the sign-in.
        std::atomic<bool> modelGone = false, openedByGuard = false;
        std::jthread guard([&](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            // The predicate is constantly false, so wait_for returns false both on a stop request
            // and after three minutes, and `modelGone` tells the two apart. Normally it is already
            // true when the stop arrives and the gate is left alone; if reset() hangs it is still
            // false, and the guard opens the gate.
            if (!never.wait_for(lock, stop, std::chrono::minutes(3), [] { return false; }) && !modelGone) {
                openedByGuard = true;
                gate.finish();
            }
        });
        // Destroys the model on this thread. If its destructor waited for the sign-in, this line
        // would block until the guard stepped in.
        f.model.reset();
        // Set before the stop request, or the guard would wake, take the model for stuck and open
        // the gate.
        modelGone = true;
        QVERIFY2(!openedByGuard, "the model waited for the sign-in to end");
        guard.request_stop();
        guard.join();
        // Lets the sign-in go on now that the model is gone. The drain that follows has to come
        // before the script leaves scope, since the steps still write to it.
        gate.finish();
        drain();
        QCOMPARE(script.signIns.load(), 1);
        QCOMPARE(script.stores.load(), 1);  // the sign-in ran to its end on its own references
        QVERIFY(script.alerts.empty());
    }

    void theAccountCardOffersSigningInAgainAndWaitsForIt() {
        AppModelFixture f;
        SignInScript script;
        // A failing check ends in an alert, which keeps the account marked as signing in until the
        // test dismisses it. That gives the button a waiting state that lasts.
        script.failVerify = "Invalid credentials";
        script.install(f);
        addOAuthAccount(f, "A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The pane reports the refused sign-in that makes the card offer it again.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Tandor
            ApplicationWindow {
                property var appModel
                width: 600; height: 400; visible: true
                AccountCard {
                    width: parent.width
                    appModel: parent.Window.window.appModel
                    account: appModel ? appModel.accounts[0] : ({})
                    paneModel: ({ status: function(id) { return { text: "Sign in again", color: "red" } },
                                  saveCard: function() {} })
                }
            })",
                          QUrl("qrc:/test/Card.qml"));
        // The model is given as an initial property so that it is set before the card's bindings
        // are first evaluated; assigning it afterwards would let them run without a model.
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{"appModel", QVariant::fromValue<QObject*>(&model)}}));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
        QQuickItem* button = nullptr;
        std::vector<QQuickItem*> items{window->contentItem()};  // the visual tree, where layouts put items
        // Goes by index because the loop appends children to the vector it walks, which may move
        // its storage and invalidate iterators. The loop ends once no item has children left to
        // add.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i]->objectName() == QStringLiteral("signInAgain")) button = items[i];
            for (QQuickItem* child : items[i]->childItems()) items.push_back(child);
        }
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(button->property("text").toString(), QStringLiteral("Sign In Again"));
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        // Read right after the click, with no waiting: the account is marked as signing in while
        // the click is handled, and the label and enabled state follow by binding.
        QCOMPARE(button->property("text").toString(), QStringLiteral("Waiting for browser\u2026"));
        QVERIFY(!button->isEnabled());
        drain();
        QCOMPARE(script.signIns.load(), 1);
        QCOMPARE(script.alerts.size(), 1u);
        script.dismissals.front()();
        drain();
        // Dismissing the alert frees the account, and the card offers the sign-in again.
        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(button->property("text").toString(), QStringLiteral("Sign In Again"));
    }

    void theAlertWindowReportsItsDismissalOnce() {
        int dismissed = 0;
        // The number of windows before the alert, compared again at the end to show that the
        // alert's window is destroyed and not just hidden.
        const auto before = QGuiApplication::topLevelWindows().size();
        showAlert(QStringLiteral("Couldn't sign in to me@example.com"), QStringLiteral("<b>Sign-in failed</b>"),
                  [&] { ++dismissed; });
        QQuickWindow* alert = nullptr;
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (auto* q = qobject_cast<QQuickWindow*>(w); q && q->title() == QStringLiteral("Tandor")) alert = q;
        QVERIFY(alert);
        QCOMPARE(alert->modality(), Qt::ApplicationModal);
        QVERIFY(QTest::qWaitForWindowExposed(alert, nimbra::testing::qtHangGuardMs));
        QQuickItem* ok = nullptr;
        std::vector<QQuickItem*> items{alert->contentItem()};
        for (std::size_t i = 0; i < items.size(); ++i) {
            // inherits() goes by class name and also matches derived types, so a styled QML button
            // is found without a private Qt header.
            if (items[i]->inherits("QQuickButton") && items[i]->property("text").toString() == QStringLiteral("OK"))
                ok = items[i];
            // The detail holds "<b>" on purpose. Server texts can end up in an alert, so markup in
            // them must appear as characters and not be rendered.
            if (items[i]->property("textFormat").isValid() && items[i]->property("text").toString().contains("<b>"))
                QCOMPARE(items[i]->property("textFormat").toInt(), int(Qt::PlainText));  // shown as typed
            for (QQuickItem* child : items[i]->childItems()) items.push_back(child);
        }
        QVERIFY(ok);
        QTest::mouseClick(alert, Qt::LeftButton, {}, ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
        QTRY_COMPARE(dismissed, 1);
        QTRY_COMPARE(QGuiApplication::topLevelWindows().size(), before);
        // Leaves time for a second report, for instance one from the window closing after the
        // button has already reported, before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(dismissed, 1);
    }
};

QTEST_MAIN(AppModelAccountsTest)
#include "app_model_accounts_test.moc"
