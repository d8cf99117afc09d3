// Discovery against local peers: dnsmasq for MX records, an HTTPS server for
// autoconfiguration documents, Dovecot and aiosmtpd for the probes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "ChildProcess.h"
#include "accounts/Discovery.h"
#include "accounts/ProviderPresets.h"

using namespace nimbra;
using namespace nimbra::testing;
namespace fs = std::filesystem;

namespace {

// Binding with port 0 lets the kernel choose a free port, and getsockname tells which one it took.
// The socket is then closed so that dnsmasq can bind the port itself.
int freeUDPPort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

std::map<std::string, std::string> keyValues(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
}

// The POP3 server comes first on purpose of the case: the expected result takes the IMAP entry
// after it. Its SMTP entry is the one that uses STARTTLS, with port 587.
const char* corpDocument = R"(<?xml version="1.0"?>
<clientConfig version="1.1"><emailProvider id="corp.test">
  <incomingServer type="pop3"><hostname>pop.corp.test</hostname><port>995</port><socketType>SSL</socketType></incomingServer>
  <incomingServer type="imap"><hostname>imap.corp.test</hostname><port>993</port><socketType>SSL</socketType></incomingServer>
  <outgoingServer type="smtp"><hostname>smtp.corp.test</hostname><port>587</port><socketType>STARTTLS</socketType></outgoingServer>
</emailProvider></clientConfig>)";

// Gives no ports, so the ones the test expects, 993 for IMAP and 465 for SMTP, have to follow from
// the protocol and the SSL socket type.
const char* hosterDocument = R"(<clientConfig><emailProvider id="hoster.test">
  <incomingServer type="imap"><hostname>imap.hoster.test</hostname><socketType>SSL</socketType></incomingServer>
  <outgoingServer type="smtp"><hostname>smtp.hoster.test</hostname><socketType>SSL</socketType></outgoingServer>
</emailProvider></clientConfig>)";

// The peers are started once and shared by the suite's tests, since starting them is slow compared
// with a lookup. Their logs therefore grow from test to test: a test either compares a log before
// and after, or searches it for a host name of its own.
class DiscoveryPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = makeTempDir("tandor-discovery");
        const std::string scripts = std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/";

        // HTTPS for autoconfiguration documents.
        fs::create_directories(dir_ / "web/autoconfig");
        // This directory stands for the ISP database. It has an entry for hoster.test but none for
        // hosted.test, so the latter can be resolved only by way of its mail exchanger.
        fs::create_directories(dir_ / "web/ispdb");
        std::ofstream(dir_ / "web/autoconfig/autoconfig.corp.test.xml") << corpDocument;
        std::ofstream(dir_ / "web/ispdb/hoster.test") << hosterDocument;
        // Has to run before the web server starts, which is given the certificate and key found in
        // webca. The names passed are the HTTPS hosts that the tests may ask for.
        runCommand({scripts + "test-ca", (dir_ / "webca").string(), "autoconfig.corp.test", "autoconfig.hosted.test",
                    "autoconfig.probe.test", "autoconfig.silent.test", "autoconfig.nothing.test", "isp.test"});
        web_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", scripts + "fake-web.py", (dir_ / "web").string(), (dir_ / "webca/server.crt").string(),
            (dir_ / "webca/server.key").string()});

        // DNS.
        dnsPort_ = freeUDPPort();
        // Started without waiting for READY=1, a line dnsmasq does not print. With --no-resolv and
        // --local=/test/ an unknown name under test is answered here and not forwarded. For MX
        // records the lower number is preferred, so both.test has its Outlook exchanger (5) ahead
        // of the Google one (10).
        dns_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{
                "dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts", "--user=root", "--bind-interfaces",
                "--listen-address=127.0.0.1", "--port=" + std::to_string(dnsPort_), "--local=/test/",
                "--pid-file=" + (dir_ / "dnsmasq.pid").string(), "--log-queries",
                "--log-facility=" + (dir_ / "dns.log").string(),
                "--mx-host=google-hosted.test,aspmx.l.google.com,10",
                "--mx-host=ms.test,ms-test.mail.protection.outlook.com,10",
                "--mx-host=both.test,alt1.aspmx.l.google.com,10",
                "--mx-host=both.test,both-test.mail.protection.outlook.com,5",
                "--mx-host=zoho-hosted.test,mx.zoho.com,10",
                "--mx-host=compressed.test,mail.compressed.test,10",
                "--mx-host=hosted.test,mx1.hoster.test,10"},
            false);
        // Stands in for the ready line: asks for a record known to exist until an answer comes.
        // The later tests need this, as an unanswered query would look like a domain without
        // exchangers.
        if (!eventually([] { return !MXLookup({"127.0.0.1:" + std::to_string(dnsPort_), 1}).hosts("zoho-hosted.test").empty(); }))
            throw std::runtime_error("dnsmasq did not answer");

        // IMAP and SMTP servers with one CA.
        dovecot_ = keyValues(runCommand({scripts + "dovecot", "start", (dir_ / "dovecot").string()}));
        // Must follow Dovecot, whose certificate and key it borrows. That is why the single
        // extraCAFile set in discovery covers both the IMAP and the SMTP probes.
        smtp_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", scripts + "smtp-server.py", (dir_ / "smtp").string(),
            dovecot_.at("DOVECOT_DIR") + "/server.crt", dovecot_.at("DOVECOT_DIR") + "/server.key"});
    }
    static void TearDownTestSuite() {
        smtp_.reset();
        // The key is absent if the setup ended before Dovecot reported, and at would then throw.
        // The servers are stopped before the directory holding their files is removed.
        if (dovecot_.count("DOVECOT_DIR"))
            runCommand({std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/dovecot", "stop", dovecot_.at("DOVECOT_DIR")});
        dns_.reset();
        web_.reset();
        fs::remove_all(dir_);
    }

    // Guessed host names go to the local peers named in `routes`; everything else to a
    // closed port.
    static Discovery discovery(std::map<std::string, int> routes = {}, double probeTimeout = 5) {
        DiscoveryOptions options;
        options.dns.nameServer = "127.0.0.1:" + std::to_string(dnsPort_);
        // The second option has the form of curl's connect-to, host:port:target:port. With the
        // first two fields empty it matches every request, so all HTTPS traffic reaches the local
        // server while the URL and the certificate check keep the original host name.
        options.http = std::make_shared<HttpClient>(
            HttpClient::Options{(dir_ / "webca/ca.crt").string(), {"::127.0.0.1:" + web_->value("WEB_PORT")}});
        options.ispDatabase = "https://isp.test/v1.1/";
        options.transport.extraCAFile = dovecot_.at("DOVECOT_CA");
        options.probeTimeout = probeTimeout;
        // Holds its own copy of routes, because the Discovery returned outlives this call. The
        // guessed port is ignored and only the connection is redirected: a host missing from the
        // map goes to port 1, and the result still names the guessed host and port.
        options.probeTarget = [routes](const std::string& host, int) -> std::pair<std::string, int> {
            auto it = routes.find(host);
            return {"127.0.0.1", it == routes.end() ? 1 : it->second};
        };
        return Discovery(options);
    }
    static int dovecotTLS() { return std::stoi(dovecot_.at("DOVECOT_TLS_PORT")); }
    static std::string webLog() { return readFile(dir_ / "web/requests.log"); }
    static std::string dnsLog() { return readFile(dir_ / "dns.log"); }

    static inline fs::path dir_;
    static inline int dnsPort_ = 0;
    static inline std::unique_ptr<ChildProcess> web_, dns_, smtp_;
    static inline std::map<std::string, std::string> dovecot_;
};

}  // namespace

TEST_F(DiscoveryPeers, PresetDomainMakesNoNetworkTraffic) {
    // Taken before the lookup, so that equal logs afterwards show that neither server was asked.
    // The address has capitals in its domain, so the preset must also match regardless of case.
    const std::string web = webLog(), dns = dnsLog();
    auto found = discovery().discover("someone@GMail.com");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->provider, Provider::gmail);
    EXPECT_EQ(webLog(), web);
    EXPECT_EQ(dnsLog(), dns);
}

TEST_F(DiscoveryPeers, MXRecords) {
    Discovery d = discovery();
    // The exchanger's name ends in the name asked for, which lets a DNS reply shorten it to a
    // pointer back into the message; the parser has to follow that pointer to give the full name.
    EXPECT_EQ(d.mxHosts("compressed.test"), std::vector<std::string>{"mail.compressed.test"});
    // Sorted by preference, 5 before 10, which is the reverse of the order in which the records
    // were given to dnsmasq.
    EXPECT_EQ(d.mxHosts("both.test"),
              (std::vector<std::string>{"both-test.mail.protection.outlook.com", "alt1.aspmx.l.google.com"}));
    EXPECT_TRUE(d.mxHosts("nothing.test").empty());
    EXPECT_NE(dnsLog().find("compressed.test"), std::string::npos) << "the name server logs what it is asked";

    struct Case {
        const char* email;
        Provider provider;
        ServerConfig server;
        AuthKind auth;
    } cases[] = {
        {"ann@google-hosted.test", Provider::gmail, Discovery::google(), AuthKind::password},
        {"ann@both.test", Provider::gmail, Discovery::google(), AuthKind::password},  // Google wins whatever the order
        {"ann@ms.test", Provider::outlook, Discovery::microsoft(), AuthKind::oauthMicrosoft},
        {"ann@zoho-hosted.test", Provider::zoho, Discovery::preset("zoho.com")->server, AuthKind::password},
    };
    for (const auto& c : cases) {
        auto found = d.discover(c.email);
        // Ends the test here when nothing is found, since the lines after it dereference the
        // result.
        ASSERT_TRUE(found) << c.email;
        EXPECT_EQ(found->provider, c.provider) << c.email;
        EXPECT_EQ(found->server, c.server) << c.email;
        EXPECT_EQ(found->auth, c.auth) << c.email;
    }
    EXPECT_EQ(d.discover("ann@google-hosted.test")->hint,
              "Google Workspace needs an app password: Google Account → Security → App passwords.");
}

TEST_F(DiscoveryPeers, AutoconfigurationDocuments) {
    Discovery d = discovery();
    // The log line checked below shows how the case is treated: the host asked is the lower-case
    // autoconfig.corp.test, while the address in the query keeps its capitals and has its @
    // written as %40.
    auto corp = d.discover("Ann.Lee@Corp.test");
    ASSERT_TRUE(corp);
    EXPECT_EQ(corp->provider, Provider::other);
    EXPECT_EQ(corp->server, (ServerConfig{"imap.corp.test", 993, TransportSecurity::tls, "smtp.corp.test", 587,
                                          TransportSecurity::startTLS}));
    EXPECT_NE(webLog().find("GET autoconfig.corp.test /mail/config-v1.1.xml?emailaddress=Ann.Lee%40Corp.test"),
              std::string::npos)
        << webLog();

    // Behind the mail exchanger: the ISP database entry of the exchanger's domain.
    auto hosted = d.discover("bob@hosted.test");
    // The path is hosted.test, then its exchanger mx1.hoster.test, then the database entry
    // hoster.test. The log check after it shows that the database was also asked for the address's
    // own domain.
    ASSERT_TRUE(hosted);
    EXPECT_EQ(hosted->server,
              (ServerConfig{"imap.hoster.test", 993, TransportSecurity::tls, "smtp.hoster.test", 465, TransportSecurity::tls}));
    EXPECT_NE(webLog().find("GET isp.test /v1.1/hosted.test"), std::string::npos);
}

TEST_F(DiscoveryPeers, ProbingGuessedHostNames) {
    const int smtpTLS = smtp_->port("SMTP_TLS_PORT"), silent = smtp_->port("SMTP_SILENT_PORT");

    // Both guesses are routed to local ports, yet the expected server has the standard 993 and
    // 465: the result describes the guess, not the place where the probe was sent.
    auto both = discovery({{"imap.probe.test", dovecotTLS()}, {"smtp.probe.test", smtpTLS}}).discover("a@probe.test");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->server, (ServerConfig{"imap.probe.test", 993, TransportSecurity::tls, "smtp.probe.test", 465,
                                          TransportSecurity::tls}));

    // "mail." answers, and the SMTP guess does not greet: both hosts are the IMAP one.
    auto mailOnly = discovery({{"mail.silent.test", dovecotTLS()}, {"smtp.silent.test", silent}}, 1).discover("a@silent.test");
    ASSERT_TRUE(mailOnly);
    EXPECT_EQ(mailOnly->server.imapHost, "mail.silent.test");
    EXPECT_EQ(mailOnly->server.smtpHost, "mail.silent.test");

    // Servers that accept but never answer count as no answer once the probe time is up.
    EXPECT_TRUE(finishes([&] {
        EXPECT_FALSE(discovery({{"imap.nothing.test", silent}, {"mail.nothing.test", silent}}, 1).discover("a@nothing.test"));
    }));
    // No routes are given, so even imap.probe.test, which answered above, leads to the closed port
    // and must be reported as unreachable.
    EXPECT_TRUE(discovery().canConnect("imap.probe.test", 993) == false);
}
