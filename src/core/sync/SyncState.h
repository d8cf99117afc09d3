#pragma once
// What the window shows for one account's synchronisation.
#include <string>

namespace nimbra {

struct SyncState {
    // paused: the server is reached, but mail cannot be written here (a full disk).
    enum class Kind { offline, authFailed, idle, syncing, paused };
    Kind kind = Kind::idle;
    std::string message;  // the user-facing text of offline, authFailed and paused

    static SyncState offline(std::string message) { return {Kind::offline, std::move(message)}; }
    static SyncState authFailed(std::string message) { return {Kind::authFailed, std::move(message)}; }
    static SyncState idle() { return {Kind::idle, {}}; }
    static SyncState syncing() { return {Kind::syncing, {}}; }
    static SyncState paused(std::string message) { return {Kind::paused, std::move(message)}; }

    friend bool operator==(const SyncState&, const SyncState&) = default;
};

}  // namespace nimbra
