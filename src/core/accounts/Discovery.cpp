/*
 * Finds mail server settings for an address by trying sources in turn and returning the first that
 * answers. Known domains come first, then the domain's mail exchangers, then published
 * autoconfiguration documents, and last direct connections to likely host names. The exchanger
 * list is looked up once and serves several of these steps. A source that fails counts as having
 * no answer, so the search moves on. The calls block, and each direct probe is cut off by a timer
 * on a second thread.
 */
#include "accounts/Discovery.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "accounts/Autoconfig.h"
#include "accounts/HostName.h"
#include "accounts/ProviderPresets.h"
#include "imap/IMAPConnection.h"
#include "net/QueryString.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

// Runs `attempt` on this thread while a timer calls `cancel` after `seconds`; the answer is
// the attempt's, or false when the timer fired first.
bool raceAgainstTimer(double seconds, const std::function<bool()>& attempt, const std::function<void()>& cancel) {
    std::mutex mutex;
    // The plain condition variable cannot wait on a stop token; this one can.
    std::condition_variable_any wake;
    bool fired = false;
    // Declared after the mutex and the condition it uses, so it is joined before they are
    // destroyed, even when an exception leaves this function.
    std::jthread timer([&](std::stop_token stop) {
        std::unique_lock lock(mutex);
        const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds));
        // The predicate is always false, so stray wakeups are ignored and the wait ends at the
        // limit or at a stop request.
        if (wake.wait_for(lock, stop, limit, [] { return false; }); stop.stop_requested()) return;
        fired = true;
        // The flag is set under the lock, but cancel runs without it, so a slow close does not
        // hold the mutex.
        lock.unlock();
        cancel();  // makes a hanging connect or read fail at once
    });
    bool answer = false;
    try {
        answer = attempt();
    } catch (const std::exception&) {
        answer = false;
    }
    timer.request_stop();
    // After the join no cancel can still be running, so the caller may close and destroy its
    // connection.
    timer.join();
    std::lock_guard lock(mutex);
    // An attempt that succeeds just as the timer fires still counts as failed, because its
    // connection has been closed.
    return answer && !fired;
}

}  // namespace

// The HTTP client is taken from the stored options because the parameter has been moved from; this
// needs options_ to be declared before http_.
Discovery::Discovery(DiscoveryOptions options)
    : options_(std::move(options)), http_(options_.http ? options_.http : std::make_shared<HttpClient>()) {}

const ServerConfig& Discovery::google() { return presets::google(); }
const ServerConfig& Discovery::microsoft() { return presets::microsoft(); }

std::optional<DiscoveredAccount> Discovery::preset(std::string_view domain) { return presets::forDomain(domain); }

std::optional<std::string> Discovery::domainOf(const std::string& email) {
    std::vector<std::string> pieces;
    for (auto& piece : text::split(email, "@"))
        if (!piece.empty()) pieces.push_back(std::move(piece));
    if (pieces.empty()) return std::nullopt;
    const std::string domain = text::lowercased(pieces.back());
    if (domain.find('.') == std::string::npos) return std::nullopt;
    return hostname::normalized(domain);
}

std::vector<std::string> Discovery::mxHosts(const std::string& domain) const {
    return MXLookup(options_.dns).hosts(domain);
}

std::pair<std::string, int> Discovery::target(const std::string& host, int port) const {
    // When set, the option sends a probe to another host and port, while the caller goes on using
    // the original names.
    return options_.probeTarget ? options_.probeTarget(host, port) : std::pair{host, port};
}

// Succeeds when connect returns without throwing; no login is tried.
bool Discovery::canConnect(const std::string& host, int port) const {
    auto [connectHost, connectPort] = target(host, port);
    IMAPConnection connection(connectHost, connectPort, TransportSecurity::tls, options_.transport);
    const bool answer = raceAgainstTimer(
        options_.probeTimeout, [&] { connection.connect(); return true; }, [&] { connection.close(); });
    // May follow the close made by the timer, so closing has to work twice, and from another
    // thread while connect is waiting.
    connection.close();
    return answer;
}

bool Discovery::canGreet(const std::string& host, int port) const {
    auto [connectHost, connectPort] = target(host, port);
    TransportOptions transportOptions = options_.transport;
    // Limits how much a server can send as its greeting line.
    transportOptions.maxLineLength = 4096;
    Transport transport(connectHost, connectPort, transportOptions);
    const bool answer = raceAgainstTimer(
        options_.probeTimeout,
        [&] {
            // A completed TLS connection is not enough: the server must also send a line in time,
            // as an SMTP server does on its own after connecting.
            transport.open(TransportSecurity::tls);
            (void)transport.readLine(options_.probeTimeout);
            return true;
        },
        [&] { transport.close(); });
    transport.close();
    return answer;
}

// Orders the addresses from the domain's own host to the shared database, and last to the database
// entry for the domain behind the first mail exchanger.
std::vector<std::string> Discovery::autoconfigCandidates(const std::string& email, const std::string& domain,
                                                         const std::vector<std::string>& mxHosts) const {
    // The address goes into the query percent-encoded, so it cannot change the request.
    std::vector<std::string> urls{
        "https://autoconfig." + domain + "/mail/config-v1.1.xml?emailaddress=" + query::encodeFormValue(email),
        options_.ispDatabase + domain,
    };
    if (!mxHosts.empty()) {
        auto behind = hostname::normalized(hostname::registrableGuess(mxHosts.front()));
        // Skips the extra entry when the exchanger belongs to the same domain, since that address
        // is already in the list.
        if (behind && *behind != domain) urls.push_back(options_.ispDatabase + *behind);
    }
    return urls;
}

std::optional<ServerConfig> Discovery::fetchAutoconfig(const std::string& url) const {
    HttpRequest request;
    request.url = url;
    request.timeout = options_.autoconfigTimeout;
    request.followRedirects = true;
    // Caps the answer at 1 MiB, as the address may lead to any server.
    request.maxResponseBytes = 1024 * 1024;
    request.headers = {{"User-Agent", "Mozilla/5.0 (Macintosh) mail-autoconfig"}};
    try {
        HttpResponse response = http_->perform(request);
        // A missing page, a network error and an unusable document all end as no result, which
        // sends discover() on to the next address.
        if (response.status != 200) return std::nullopt;
        return AutoconfigParser::parse(response.body);
    } catch (const std::exception&) {
        return std::nullopt;  // a network failure moves on to the next candidate
    }
}

std::optional<DiscoveredAccount> Discovery::discover(const std::string& email) const {
    const auto domain = domainOf(email);
    if (!domain) return std::nullopt;

    // A known domain is answered before any exchanger lookup, document request or probe is made.
    if (auto row = preset(*domain)) return row;

    const auto mx = mxHosts(*domain);
    // All exchangers are checked for Google before any is checked for Microsoft, so the order of
    // the hosts does not decide between the two.
    for (const auto& host : mx)
        if (presets::isGoogleExchanger(host))
            return DiscoveredAccount{Provider::gmail, google(), AuthKind::password,
                                     "Google Workspace needs an app password: Google Account → Security → App passwords."};
    for (const auto& host : mx)
        if (presets::isMicrosoftExchanger(host))
            return DiscoveredAccount{Provider::outlook, microsoft(), AuthKind::oauthMicrosoft, std::nullopt};
    // Covers a custom domain whose mail is run by a provider that has a preset under its own
    // domain.
    for (const auto& host : mx)
        if (auto row = preset(hostname::registrableGuess(host))) return row;

    for (const auto& url : autoconfigCandidates(email, *domain, mx))
        if (auto server = fetchAutoconfig(url))
            return DiscoveredAccount{Provider::other, *server, AuthKind::password, std::nullopt};

    // For example.org this tries imap.example.org, then mail.example.org, each on port 993.
    // Guessing comes last, since a silent host can cost the full probe timeout.
    for (const char* prefix : {"imap", "mail"}) {
        const std::string imapHost = std::string(prefix) + "." + *domain;
        if (!canConnect(imapHost, 993)) continue;
        const std::string smtpCandidate = "smtp." + *domain;
        // The SMTP host is probed only after an IMAP host has answered. When it gives no greeting,
        // the IMAP host is proposed for sending as well, without a probe of its port 465.
        const std::string smtpHost = canGreet(smtpCandidate, 465) ? smtpCandidate : imapHost;
        return DiscoveredAccount{Provider::other,
                                 {imapHost, 993, TransportSecurity::tls, smtpHost, 465, TransportSecurity::tls},
                                 AuthKind::password,
                                 std::nullopt};
    }
    return std::nullopt;
}

}  // namespace nimbra
