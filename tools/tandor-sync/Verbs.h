#pragma once
// The verbs of tandor-sync. Each verb lives in a file of its own and is listed once in the
// dispatch table of main.cpp.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/Keychain.h"
#include "platform/Json.h"
#include "store/Store.h"

namespace nimbra::tool {

// The arguments after the verb, as --name value pairs and bare words.
class Arguments {
public:
    explicit Arguments(std::vector<std::string> words);
    std::optional<std::string> option(const std::string& name) const;
    // Throws std::invalid_argument naming the missing option.
    std::string required(const std::string& name) const;
    const std::vector<std::string>& words() const { return words_; }

private:
    std::map<std::string, std::string> options_;
    std::vector<std::string> words_;
};

struct Context {
    std::filesystem::path dataDir;
    std::shared_ptr<Store> store;
    Keychain keychain;
};

// The process-local keychain holding every stored account's password from TANDOR_PASSWORD.
Keychain keychainFromEnvironment(Store& store);
// The extra CA file an account was added with (kept in the store's settings).
std::string caFileSettingKey(const std::string& accountID);

// One conversation as a JSON object (threads and search print these).
json::Json threadJson(const ThreadSummary& thread);

int addVerb(Context& context, const Arguments& arguments);
int syncVerb(Context& context, const Arguments& arguments);
int threadsVerb(Context& context, const Arguments& arguments);
int searchVerb(Context& context, const Arguments& arguments);

}  // namespace nimbra::tool
