// Account operations of the settings window and the end of the add-account flow: a new
// label and sender name, and signing a browser sign-in account in again when its tokens no
// longer work.
#include <QDesktopServices>
#include <QUrl>
#include <algorithm>

#include "model/AppModel.h"
#include "model/QtValues.h"
#include "net/MailError.h"
#include "platform/Text.h"

namespace nimbra::app {

void AppModel::rename(Account account, const std::string& label, const std::string& displayName,
                      std::function<void()> done) {
    // An empty label is stored as such (the window then shows the address); an empty
    // sender name keeps the old one.
    account.label = text::trimmed(label);
    if (std::string name = text::trimmed(displayName); !name.empty()) account.displayName = std::move(name);
    background([service = service_, account] { service->update(account); },
               [this, done = std::move(done)](Outcome<std::monostate>) mutable { reload(std::move(done)); });
}

void AppModel::removeAccount(const std::string& accountID, std::function<void()> done) {
    // The scheduled messages come back as drafts before the account goes, or the store
    // would drop them with it; the drafts themselves stay in the store, and the reload
    // gives them the heir as sender.
    takeBackScheduled(accountID, [this, accountID, done = std::move(done)]() mutable {
        background([service = service_, accountID] { service->remove(accountID); },
                   [this, done = std::move(done)](Outcome<std::monostate>) mutable { reload(std::move(done)); });
    });
}

namespace {

std::string counted(std::size_t n, const std::string& one, const std::string& many) {
    return n == 1 ? "1 " + one : std::to_string(n) + " " + many;
}

}  // namespace

std::string AppModel::removalNote(const std::string& accountID) const {
    const auto drafts = static_cast<std::size_t>(std::count_if(drafts_.begin(), drafts_.end(), [&](const auto& entry) {
        return entry.second.accountID == accountID && entry.second.hasContent();
    }));
    const auto scheduled = static_cast<std::size_t>(std::count_if(
        scheduled_.begin(), scheduled_.end(), [&](const ScheduledMessage& s) { return s.accountID == accountID; }));
    if (drafts + scheduled == 0) return {};
    std::string what;
    if (drafts > 0) what = counted(drafts, "draft", "drafts");
    if (scheduled > 0)
        what += (what.empty() ? "" : " and ") + counted(scheduled, "scheduled message", "scheduled messages");
    const bool one = drafts + scheduled == 1;
    std::string note = "Its " + what + (one ? " stays" : " stay");
    if (scheduled > 0) note += one ? " as a draft" : " as drafts";
    const auto heir = heirAccount(accountID);
    note += heir ? ", to send from " + heir->email + "." : ", to send once you add an account.";
    if (scheduled == 1) note += " The scheduled message is not sent at its time.";
    else if (scheduled > 1) note += " The scheduled messages are not sent at their times.";
    return note;
}

OAuthClients AppModel::installSignInClients() { return OAuthClients::fromBuildConfig(); }

void AppModel::signInAgain(Account account) {
    if (account.auth == AuthKind::password) return;
    if (signingInAgain_.count(account.id)) return;
    insertInto(signingInAgain_, account.id, &AppModel::signingInAgainChanged);

    // The sign-in page opens in the default browser, from the GUI thread.
    const auto line = lifeline_;
    AccountSignIn::OpenURL openURL = [this, line](const std::string& url) {
        line->post([this, url] {
            if (environment_.openURL) {
                environment_.openURL(url);
                return;
            }
            const QUrl address(qs(url), QUrl::StrictMode);
            const QString scheme = address.scheme().toLower();
            if (address.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
                QDesktopServices::openUrl(address);
        });
    };
    background(
        [service = service_, steps = signIn_, clients = signInClients_, account, openURL] {
            const auto saved = service->store()->setting(OAuthClients::settingsKey(account.auth));
            const OAuthTokens tokens =
                steps.signIn(account.auth, clients.client(account.auth, saved), account.username, openURL);
            // Tokens of another mailbox must never be stored under this account.
            if (tokens.email && text::lowercased(*tokens.email) != text::lowercased(account.username))
                throw MailError::authFailed("You signed in as " + *tokens.email + ". Sign in as " + account.username +
                                            " instead.");
            steps.verify(account, Credential::oauthToken(tokens.accessToken));
            steps.storeTokens(tokens, account);
            try {
                if (const auto session = service->session(account.id)) session->reconnect();
            } catch (const std::exception&) {
                // The new tokens are kept; the sync loop reports its own state.
            }
        },
        [this, line, account](Outcome<std::monostate> signedIn) {
            const std::string id = account.id;
            if (signedIn.ok()) {
                eraseFrom(signingInAgain_, id, &AppModel::signingInAgainChanged);
                return;
            }
            // The account counts as signing in until the user has read why it failed.
            signIn_.alert(qs("Couldn't sign in to " + account.email), qs(signedIn.error), [this, line, id] {
                line->post([this, id] { eraseFrom(signingInAgain_, id, &AppModel::signingInAgainChanged); });
            });
        });
}

// ---- QML-facing forms ----------------------------------------------------------------

void AppModel::rename(const QString& accountID, const QString& label, const QString& displayName) {
    if (auto found = account(accountID.toStdString())) rename(std::move(*found), ss(label), ss(displayName));
}

void AppModel::signInAgain(const QString& accountID) {
    if (auto found = account(accountID.toStdString())) signInAgain(std::move(*found));
}

QStringList AppModel::signingInAgainList() const {
    QStringList ids;
    for (const auto& id : signingInAgain_) ids << qs(id);
    return ids;
}

}  // namespace nimbra::app
