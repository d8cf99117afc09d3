/*
 * Sorts a verb's command line into named options and plain words for the verbs to look up, and
 * fills a keychain from the environment for the stored accounts.
 */
#include <cstdlib>
#include <stdexcept>

#include "Verbs.h"

namespace nimbra::tool {

Arguments::Arguments(std::vector<std::string> words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        // An option takes the next word whatever it looks like: "--limit --from x" sets limit to
        // "--from" and leaves x a plain word. An option in last place has no value and becomes a
        // plain word itself. Given twice, the later value wins.
        if (words[i].rfind("--", 0) == 0 && i + 1 < words.size()) {
            options_[words[i].substr(2)] = words[i + 1];
            ++i;
        } else {
            words_.push_back(words[i]);
        }
    }
}

std::optional<std::string> Arguments::option(const std::string& name) const {
    auto it = options_.find(name);
    if (it == options_.end()) return std::nullopt;
    return it->second;
}

std::string Arguments::required(const std::string& name) const {
    if (auto value = option(name)) return *value;
    throw std::invalid_argument("missing --" + name);
}

std::string caFileSettingKey(const std::string& accountID) { return "tandor-sync.ca-file." + accountID; }

Keychain keychainFromEnvironment(Store& store) {
    // Held in memory only. All accounts stored by now get the same password; without the variable
    // the keychain stays empty.
    Keychain keychain = Keychain::inMemory();
    if (const char* password = std::getenv("TANDOR_PASSWORD"))
        for (const Account& account : store.accounts()) keychain.set(password, account.passwordKey());
    return keychain;
}

}  // namespace nimbra::tool
