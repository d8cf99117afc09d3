// add: stores a new account.
#include <iostream>
#include <stdexcept>

#include "Verbs.h"
#include "model/Account.h"
#include "platform/Crypto.h"
#include "platform/Json.h"

namespace nimbra::tool {
namespace {

// A port as typed; whether it is one is the account's own check.
std::int64_t port(const Arguments& arguments, const std::string& name) {
    const std::string raw = arguments.required(name);
    std::size_t used = 0;
    try {
        const std::int64_t value = std::stoll(raw, &used);
        // stoll stops at the first character that is no digit: "993x" gives 993 with used at 3 of
        // 4, and so falls through to the error below. Text without a number, or one too large for
        // stoll, throws and ends at the same error. 70000 passes here.
        if (used == raw.size()) return value;
    } catch (const std::exception&) {
    }
    throw std::invalid_argument("--" + name + " must be a number from 1 to 65535, not " + raw);
}

// The value none is refused just like an unknown word, so this verb cannot add an account without
// transport security.
TransportSecurity security(const std::string& raw) {
    auto value = transportSecurityFromRawValue(raw);
    if (!value || *value == TransportSecurity::none) throw std::invalid_argument("security must be tls or startTLS");
    return *value;
}

}  // namespace

// Every argument is read and checked before the first write to the store, so a throw on a bad one
// leaves no half-made account behind. Keep new checks above save().
int addVerb(Context& context, const Arguments& arguments) {
    Account account;
    account.id = uuid::make();
    account.email = arguments.required("email");
    account.username = arguments.option("user").value_or(account.email);
    account.server.imapHost = arguments.required("imap-host");
    account.server.imapPort = port(arguments, "imap-port");
    account.server.imapSecurity = security(arguments.required("imap-security"));
    account.server.smtpHost = arguments.required("smtp-host");
    account.server.smtpPort = port(arguments, "smtp-port");
    account.server.smtpSecurity = security(arguments.required("smtp-security"));
    if (auto provider = arguments.option("provider")) {
        auto value = fromRawValue<Provider>(*provider);
        if (!value) throw std::invalid_argument("unknown provider " + *provider);
        account.provider = *value;
    }
    if (auto problem = account.server.portProblem()) throw std::invalid_argument(*problem);  // nothing kept
    // Counted before this account is saved: the first gets 0, the third gets 2.
    account.colorIndex = static_cast<std::int64_t>(context.store->accounts().size());
    context.store->save(account);
    // Kept as a setting under a key made from the new id, not in the account itself.
    if (auto ca = arguments.option("ca-file")) context.store->setSetting(caFileSettingKey(account.id), *ca);
    std::cout << json::Json{{"id", account.id}, {"email", account.email}}.dump() << '\n';
    return 0;
}

}  // namespace nimbra::tool
