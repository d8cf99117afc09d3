/*
 * Keeps secrets in a map keyed by service and account together, with one mutex guarding the map,
 * the planned failure and the write counter. A failure stays in force until setFailure replaces it
 * or clears it with nullopt; items stored earlier survive it and can be read again afterwards.
 */
#include "accounts/MemoryKeychainBackend.h"

namespace nimbra {

std::optional<KeychainFailure> MemoryKeychainBackend::store(std::string_view service, std::string_view account,
                                                            std::string_view value) {
    std::lock_guard lock(mutex_);
    // Counted before the failure check, so refused writes count too: starting empty, one refused
    // and one accepted store give storeCount 2 but itemCount 1.
    ++stores_;
    if (failure_) return failure_;
    items_[{std::string(service), std::string(account)}] = std::string(value);
    return std::nullopt;
}

KeychainLookup MemoryKeychainBackend::read(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    // Checked before the search, so even an absent item reads as unreadable, not missing.
    if (failure_) return KeychainLookup::unreadable(*failure_);
    auto it = items_.find({std::string(service), std::string(account)});
    if (it == items_.end()) return KeychainLookup::missing();
    return KeychainLookup::found(it->second);
}

void MemoryKeychainBackend::remove(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    if (failure_) return;
    items_.erase({std::string(service), std::string(account)});
}

void MemoryKeychainBackend::setFailure(std::optional<KeychainFailure> failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
}

std::size_t MemoryKeychainBackend::itemCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

std::size_t MemoryKeychainBackend::storeCount() const {
    std::lock_guard lock(mutex_);
    return stores_;
}

}  // namespace nimbra
