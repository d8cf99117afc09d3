#pragma once
// What the window shows for one account's synchronisation.
#include <string>

namespace nimbra {

struct SyncState {
    enum class Kind { offline, authFailed, idle, syncing };
    Kind kind = Kind::idle;
    std::string message;  // the user-facing text of offline and authFailed

    static SyncState offline(std::string message) { return {Kind::offline, std::move(message)}; }
    static SyncState authFailed(std::string message) { return {Kind::authFailed, std::move(message)}; }
    static SyncState idle() { return {Kind::idle, {}}; }
    static SyncState syncing() { return {Kind::syncing, {}}; }

    friend bool operator==(const SyncState&, const SyncState&) = default;
};

}  // namespace nimbra
