/*
 * Asks DNS for a domain's MX records and returns the exchanger names sorted by preference. The
 * query goes through a resolver state of its own, set up for a short time budget, and the raw
 * answer is then decoded separately, so decoding needs no network. Failures along the way give an
 * empty list, which looks the same as a domain without MX records.
 */
#include "accounts/MXLookup.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/Text.h"

namespace nimbra {
namespace {

bool parseNameServer(const std::string& text, sockaddr_in& out) {
    std::string address = text;
    int port = NS_DEFAULTPORT;
    if (auto colon = text.rfind(':'); colon != std::string::npos) {
        address = text.substr(0, colon);
        try {
            port = std::stoi(text.substr(colon + 1));
        } catch (const std::exception&) {
            return false;
        }
        if (port <= 0 || port > 65535) return false;
    }
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

}  // namespace

std::vector<MXRecord> MXLookup::parseAnswer(const unsigned char* answer, int length) {
    std::vector<MXRecord> records;
    ns_msg message;
    if (length <= 0 || ns_initparse(answer, length, &message) != 0) return records;
    const int count = ns_msg_count(message, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr rr;
        // A record that cannot be parsed ends the loop, keeping those already found; a record that
        // is merely unsuitable is skipped.
        if (ns_parserr(&message, ns_s_an, i, &rr) != 0) break;
        if (ns_rr_type(rr) != ns_t_mx || ns_rr_class(rr) != ns_c_in) continue;
        const unsigned char* data = ns_rr_rdata(rr);
        // The data is a two-byte preference followed by a name of at least one byte.
        if (ns_rr_rdlen(rr) < 3) continue;
        const int preference = ns_get16(data);
        char name[NS_MAXDNAME];
        // Names may be compressed into pointers to earlier parts of the message, so the expansion
        // needs the bounds of the whole message and not just this record.
        if (dn_expand(ns_msg_base(message), ns_msg_end(message), data + 2, name, sizeof name) < 0) continue;
        std::string host = text::asciiLower(text::repairUTF8(name));
        while (!host.empty() && host.back() == '.') host.pop_back();
        if (host.empty()) continue;  // a null MX: the domain takes no mail
        records.push_back({preference, std::move(host)});
    }
    return records;
}

std::vector<MXRecord> MXLookup::records(const std::string& domain) const {
    auto state = std::make_unique<struct __res_state>();
    *state = {};
    if (res_ninit(state.get()) != 0) return {};
    // Declared after the state, so it is destroyed first and closes the resolver while its memory
    // still exists.
    struct Closer {
        res_state s;
        ~Closer() { res_nclose(s); }
    } closer{state.get()};

    if (options_.nameServer) {
        sockaddr_in server;
        if (!parseNameServer(*options_.nameServer, server)) return {};
        state->nscount = 1;
        state->nsaddr_list[0] = server;
    }
    // The budget is shared among the configured servers: one try each.
    const int servers = std::max(1, state->nscount);
    state->retry = 1;
    // A budget of 5 over two servers gives 2 seconds each; the floor of one second applies to very
    // small budgets.
    state->retrans = std::max(1, static_cast<int>(std::floor(options_.budget / servers)));
    state->options &= ~(RES_DNSRCH | RES_DEFNAMES);  // the domain is taken as a full name

    std::vector<unsigned char> answer(65536);
    const int length = res_nquery(state.get(), domain.c_str(), ns_c_in, ns_t_mx, answer.data(),
                                  static_cast<int>(answer.size()));
    if (length < 0) return {};
    // The resolver can report a length greater than the buffer when the answer was cut, so it is
    // limited to the bytes present.
    return parseAnswer(answer.data(), std::min(length, static_cast<int>(answer.size())));
}

std::vector<std::string> MXLookup::hosts(const std::string& domain) const {
    auto found = records(domain);
    // A stable sort keeps the answer's order among equals: preferences 10 a, 5 b, 10 c become b,
    // a, c.
    std::stable_sort(found.begin(), found.end(),
                     [](const MXRecord& a, const MXRecord& b) { return a.preference < b.preference; });
    std::vector<std::string> names;
    for (auto& r : found) names.push_back(std::move(r.host));
    return names;
}

}  // namespace nimbra
