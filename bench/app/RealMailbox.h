#pragma once
// The benchmark's real session: a local Dovecot that holds the benchmark mailbox in its
// Maildir folders, and the account that signs in to it. The app then runs as on a user's
// desktop: its session signed in and idling, and every header, body and the search index
// stored by its own sync.
#include <filesystem>
#include <optional>
#include <string>

#include "accounts/Keychain.h"
#include "sync/MailService.h"

namespace nimbra::bench {

// A Dovecot started in `directory` by the project's test-server script (the mail already
// there is kept), stopped by its pid when this goes away.
class RealServer {
public:
    explicit RealServer(std::filesystem::path directory);
    ~RealServer();
    RealServer(const RealServer&) = delete;
    RealServer& operator=(const RealServer&) = delete;

    bool running() const { return running_; }
    // The user's Maildir, where the benchmark writes its mailbox.
    std::filesystem::path maildir() const;

private:
    std::filesystem::path directory_;
    bool running_ = false;
};

// How to reach the server a parent started in `directory`.
struct RealServerAddress {
    int tlsPort = 0;
    std::string caFile;
};
std::optional<RealServerAddress> readRealServer(const std::filesystem::path& directory);

// Writes `count` messages into the Maildir: synthetic mail over two years in the inbox and
// four other folders, and on top of the inbox `opened` plain letters and `opened` HTML
// newsletters, the oldest of each a big one (3,000 lines of plain text; 3 MB of HTML with
// a 20,000-row table). Files belong to the server's mail user.
void writeRealMaildir(const std::filesystem::path& maildir, std::size_t count, std::size_t opened);

// The benchmark account, saved into the store with the server's current port.
void saveRealAccount(const std::filesystem::path& storeDirectory, const RealServerAddress& server);
// The keychain holding the account's password and the sessions' trust in the test CA.
Keychain realKeychain();
// Puts the account's password into `keychain` (the system's, for the app itself).
void keepRealPassword(Keychain& keychain);
MailServiceEnvironment realEnvironment(const RealServerAddress& server);

// A child process: syncs the store from the server as the app's mail engine does until
// every folder's headers and bodies are stored and indexed, then writes the list of the
// conversations the benchmark opens beside the store. Prints "synced SECONDS".
int runRealSync(const std::filesystem::path& work, std::size_t opened);

}  // namespace nimbra::bench
