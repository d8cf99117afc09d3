#pragma once
// Mail that could not be written on this computer: a full disk, a database that cannot
// grow, a folder that cannot be written. The failure is the store's, never the message's
// nor the server's: downloads pause, the user is told why, and they go on once there is
// room again (after any other write failure, at the next cycle).
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace nimbra {

struct StoragePause {
    std::string sentence;  // what the user is shown
    bool diskFull = false;

    // Free space a full disk must have again before downloads go on.
    static constexpr std::uintmax_t roomToResume = 16u * 1024 * 1024;

    // A failure of the store to write: the pause it calls for. Every error of a write is
    // one when `writing` (the caller knows the store was writing); otherwise only a full
    // disk (or quota) counts, and other errors are none.
    static std::optional<StoragePause> of(const std::exception& e, bool writing);
    // Whether downloads may go on before the next cycle: a full disk has room again in
    // `folder`. Other failures are tried again by the next cycle.
    bool over(const std::filesystem::path& folder) const;

    friend bool operator==(const StoragePause&, const StoragePause&) = default;
};

}  // namespace nimbra
