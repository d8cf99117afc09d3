#pragma once
// A process-local keychain for tests and developer tools. Can be told to refuse, to act
// out a locked or missing Secret Service.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "accounts/KeychainBackend.h"

namespace nimbra {

class MemoryKeychainBackend : public KeychainBackend {
public:
    std::optional<KeychainFailure> store(std::string_view service, std::string_view account,
                                         std::string_view value) override;
    KeychainLookup read(std::string_view service, std::string_view account) override;
    void remove(std::string_view service, std::string_view account) override;

    // While set, every write and read fails with this refusal (deletes are ignored).
    void setFailure(std::optional<KeychainFailure> failure);
    std::size_t itemCount() const;
    // Number of store calls so far (tests count keychain writes).
    std::size_t storeCount() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
    std::optional<KeychainFailure> failure_;
    std::size_t stores_ = 0;
};

}  // namespace nimbra
