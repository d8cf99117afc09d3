/*
 * Turns an exception into a download pause with a sentence for the user, and tells from a folder's
 * free space when a full-disk pause has ended.
 */
#include "sync/StoragePause.h"

#include <cerrno>

#include "store/Database.h"

namespace nimbra {
namespace {

constexpr const char* fullSentence =
    "The disk is full, so downloading mail is paused. It goes on by itself once there is room again.";

bool isFull(const std::exception& e) {
    if (const auto* db = dynamic_cast<const DBError*>(&e)) return db->diskFull();
    if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&e))
        return fs->code() == std::errc::no_space_on_device ||
               fs->code() == std::error_condition(EDQUOT, std::generic_category());
    return false;
}

}  // namespace

std::optional<StoragePause> StoragePause::of(const std::exception& e, bool writing) {
    // Fullness is tested before `writing`, so a full disk pauses downloads even when the caller
    // does not know that the store was writing.
    if (isFull(e)) return StoragePause{fullSentence, true};
    if (!writing) return std::nullopt;
    return StoragePause{"Mail could not be saved on this computer, so downloading it is paused: " + std::string(e.what()),
                        false};
}

bool StoragePause::over(const std::filesystem::path& folder) const {
    if (!diskFull) return false;
    std::error_code ec;
    const auto space = std::filesystem::space(folder, ec);
    // A failed reading of the free space keeps the pause, since `available` means nothing then.
    return !ec && space.available >= roomToResume;
}

}  // namespace nimbra
