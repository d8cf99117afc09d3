#pragma once
// What the app model reaches outside itself besides the core: its clock and calendar,
// and the desktop (system notifications, the notch panel, the browser, the badge, the AI
// client). The application wires the real ones; tests record what the model asks for.
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounts/Keychain.h"
#include "ai/AIProvider.h"
#include "calendar/Invite.h"
#include "dates/LocalCalendar.h"
#include "setup/AccountSignIn.h"
#include "model/AppClock.h"
#include "model/Message.h"

namespace nimbra {
struct ClaudeClient;
}

namespace nimbra::app {

struct AppModelEnvironment {
    std::shared_ptr<AppClock> clock = AppClock::system();
    CalendarSettings calendar;  // the user's locale and time zone when empty

    // A system notification with that title, body and identifier.
    std::function<void(const QString& title, const QString& body, const QString& id)> note;
    // System notifications for new mail (the notifier applies its own filters and limit).
    std::function<void(const std::vector<MessageSummary>&)> announce;
    // The notch panel: the ids of the new messages it took; none when it has no panel.
    std::function<std::set<std::int64_t>(const std::vector<MessageSummary>&)> notchShow;
    std::function<void(const std::string& brief)> notchShowBrief;
    // Opens an http or https address in the default browser.
    std::function<void(const std::string& url)> openURL;
    // Shows a file the user kept (an attachment saved into Downloads) in the file manager.
    std::function<void(const std::filesystem::path& file)> showFile;
    // The dock or launcher badge: a count, or none to remove it.
    std::function<void(std::optional<std::int64_t>)> setBadge;
    // The Messages API client for a provider, or none when the AI cannot be reached; the
    // keychain and build-configured client when empty.
    std::function<std::optional<ClaudeClient>(AIProvider provider, const std::string& model)> makeClient;
    // The keychain of the AI keys; the system keychain when none.
    std::optional<Keychain> keychain;
    // The relay's address; the build's when empty.
    std::function<std::optional<std::string>()> relayURL;
    // Puts an accepted or tentative invitation on the user's calendar; true when the event
    // is on it (added now or there already). Without it nothing is added. Called on a
    // worker thread.
    std::function<bool(const MeetingInvite&)> addToCalendar;
    // Signing an account in again: the real steps over the user's keyring for those left empty.
    AccountSignIn signIn;

    // Holds the mail engine's start until the window has drawn the first lists: called with
    // the start once the lists are in, it runs it when they are on screen. Without it the
    // engine starts as soon as the lists are in.
    std::function<void(std::function<void()> start)> afterListsShown;
    // Runs the start-up load as soon as the event loop turns after creation.
    bool autoStart = true;
    // Installs the single-key shortcuts (off for snapshots, as NIMBRA_DEV_SNAPSHOT asks).
    bool installKeyMonitor = true;
    // Observes the system's wake from sleep and its network coming back.
    bool observeWake = true;
};

}  // namespace nimbra::app
