/*
 * Joins an app model fixture to a live mail service, so that a test can act through the model and
 * then look at what the servers hold. Construction empties the mailboxes, stores the password,
 * builds the service on the fixture's store and clock, and adds the account, which leaves the
 * first sync to run by itself. A test therefore waits for synced() before it seeds mail or asks
 * for another sync, and makes the model from the fixture when it needs one. Server mailboxes are
 * read by running doveadm, while sent mail comes from the SMTP peer's records.
 */
#pragma once
// A model over a mail service whose one account signs in to the test Dovecot and submits
// to the test SMTP server; every model starts from empty server mailboxes. The model's and
// the core's time is a manual clock.
#include <QtTest>

#include "../../support/CommandOutput.h"
#include "../../support/Eventually.h"
#include "ServicePeers.h"
#include "support/AppModelFixture.h"

namespace nimbra::app::testing {

using nimbra::testing::commandOutput;

struct PeerModel {
    explicit PeerModel(nimbra::testing::ServicePeers& peers) : peers(peers) {
        // Every test starts from empty server mailboxes.
        commandOutput(nimbra::testing::DovecotServer::script() + " doveadm " + peers.dovecot.dir() +
            " expunge -u tester mailbox '*' all 2>&1");
        // Counts up across the process, giving acct-1, acct-2 and so on. The peers are shared and
        // their delivery records are not cleared here, so tests put the ID in their subjects to
        // tell their own mail apart.
        static int counter = 0;
        account.id = "acct-" + std::to_string(++counter);
        account.email = "tester@example.test";
        account.displayName = "Tess Ter";
        account.username = "tester";
        account.server = {"127.0.0.1", peers.dovecot.tlsPort(), TransportSecurity::tls,
                          "127.0.0.1", peers.smtpPort(),       TransportSecurity::tls};
        Keychain keychain = Keychain::inMemory();
        keychain.set(nimbra::testing::DovecotServer::password(), account.passwordKey());
        MailServiceEnvironment environment;
        environment.clock = f.time->coreClock();
        environment.session.extraCAFile = peers.caFile();
        f.service = std::make_shared<MailService>(f.store, 5.0, keychain, environment);
        f.service->add(account);
    }
    // The model goes first, then the events still pending are drained while the service exists,
    // and only then is the service stopped.
    ~PeerModel() {
        f.model.reset();
        drain();
        f.service->stop();
    }

    // The subjects of the messages in a server mailbox.
    std::vector<std::string> onServer(const std::string& mailbox) const {
        const std::string out = commandOutput(nimbra::testing::DovecotServer::script() + " doveadm " + peers.dovecot.dir() +
                                    " fetch -u tester hdr.subject mailbox " + mailbox + " all 2>&1");
        std::vector<std::string> subjects;
        // The label is 13 characters long. For "hdr.subject: Later" the newline is at 18, so 18 -
        // 0 - 13 takes the 5 characters of "Later". Without a closing newline the length is huge
        // and substr stops at the end of the output.
        for (std::size_t at = out.find("hdr.subject: "); at != std::string::npos; at = out.find("hdr.subject: ", at + 1))
            subjects.push_back(out.substr(at + 13, out.find('\n', at) - at - 13));
        return subjects;
    }
    // Needs a session to exist, which synced() confirms. The count is read before the request, so
    // a cycle that ends quickly is still noticed.
    void syncNow() {
        const auto session = f.service->session(account.id);
        const auto cycles = session->completedCycles();
        f.service->syncNow(account.id);
        QTRY_VERIFY_WITH_TIMEOUT(session->completedCycles() > cycles, nimbra::testing::qtHangGuardMs);
    }

    // False while there is no session yet, so it can be polled right after construction.
    bool synced() {
        const auto session = f.service->session(account.id);
        return session && session->completedCycles() > 0;
    }
    std::vector<std::string> delivered(const std::string& subject) const {
        std::vector<std::string> found;
        for (const auto& record : peers.delivered()) {
            const std::string data = nimbra::testing::ServicePeers::data(record);
            // The line end is part of the match, so "Later acct-1" does not also find "Later
            // acct-10". A subject folded over two lines would not be found.
            if (data.find("Subject: " + subject + "\r\n") != std::string::npos) found.push_back(data);
        }
        return found;
    }

    // The whole messages in a server mailbox, as the server holds them.
    std::vector<std::string> messagesOnServer(const std::string& mailbox) const {
        std::vector<std::string> messages;
        const std::string list = commandOutput(nimbra::testing::DovecotServer::script() + " doveadm " + peers.dovecot.dir() +
                                     " search -u tester mailbox " + mailbox + " all 2>&1");
        // Each line of the search holds a mailbox GUID and a UID, parted by a space. A last line
        // without a newline ends at the output's size, and the next start lies past it, which ends
        // the loop.
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = std::min(list.find('\n', at), list.size());
            const std::string line = list.substr(at, end - at);
            at = end + 1;
            const std::size_t space = line.find(' ');
            if (space == std::string::npos) continue;
            // Printed as "text:" and the message on the lines after it.
            const std::string fetched = commandOutput(nimbra::testing::DovecotServer::script() + " doveadm " + peers.dovecot.dir() +
                                            " fetch -u tester text mailbox-guid " + line.substr(0, space) + " uid " +
                                            line.substr(space + 1) + " 2>&1");
            // Drops the label line. With no newline in the output, npos + 1 wraps to 0 and the
            // whole text is kept.
            messages.push_back(fetched.substr(std::min(fetched.find('\n') + 1, fetched.size())));
        }
        return messages;
    }

    // Not owned: the peers must outlive this object and are used by one model after another.
    nimbra::testing::ServicePeers& peers;
    AppModelFixture f;
    Account account;
};

}  // namespace nimbra::app::testing
