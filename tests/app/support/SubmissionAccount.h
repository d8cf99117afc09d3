#pragma once
// The fixture's account "A" sending through a local submission server, with a mail service
// of its own started on the fixture's clock.
#include <string>

#include "AppModelFixture.h"
#include "SubmissionServer.h"

namespace nimbra::app::testing {

// Its IMAP port is closed and its provider files its own Sent copy, so sending needs SMTP
// only; smtpPort is the server's port, or a closed one for a send that fails.
inline void sendThroughSubmission(AppModelFixture& f, const SubmissionServer& smtp, int smtpPort,
                                  const std::string& displayName = "") {
    Account a;
    a.id = "A";
    a.email = "tester@example.com";
    a.displayName = displayName;
    a.username = "tester";
    a.provider = Provider::gmail;
    a.server = ServerConfig{"127.0.0.1", 1, TransportSecurity::tls, "127.0.0.1", smtpPort, TransportSecurity::tls};
    f.store->save(a);
    f.store->syncFolders("A", {{"INBOX", "Inbox", FolderRole::inbox}, {"Sent", "Sent", FolderRole::sent}});
    const Keychain keychain = Keychain::inMemory();
    keychain.set("tester-password", a.passwordKey());
    MailServiceEnvironment environment;
    environment.clock = f.time->coreClock();
    environment.session.extraCAFile = smtp.caFile();
    f.service = std::make_shared<MailService>(f.store, 5.0, keychain, environment);
    f.service->start();
}

}  // namespace nimbra::app::testing
