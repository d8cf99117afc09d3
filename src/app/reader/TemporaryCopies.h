#pragma once
// The copies of attachments a run writes so another program can show them. They would
// otherwise stay in the shared temporary directory after the app has gone.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace nimbra::app::reader {

// Each copy goes into its own private folder inside the run's folder, "Tandor-" and a UUID
// inside the temporary root. The run holds a lock on its folder while it lives, so a run
// never removes another's copies; at its end its folder goes with everything in it.
class TemporaryCopies {
public:
    explicit TemporaryCopies(std::filesystem::path temporaryRoot);
    ~TemporaryCopies();
    TemporaryCopies(const TemporaryCopies&) = delete;
    TemporaryCopies& operator=(const TemporaryCopies&) = delete;

    // The run's copies, in the system's temporary directory; what earlier runs that ended
    // without cleaning up left there is removed when this is first asked for.
    static std::shared_ptr<TemporaryCopies> shared();

    // Writes the bytes under a cleaned name; the path written, or none when writing failed.
    // Safe to call from any thread.
    std::optional<std::filesystem::path> write(std::string_view filename, std::string_view bytes);

    // Removes every copy written so far; a later write starts a new folder.
    void removeAll();

    // Removes the "Tandor-" folders in `temporaryRoot` owned by this user that no running
    // app holds: those of runs that ended without removing them.
    static void removeLeftovers(const std::filesystem::path& temporaryRoot);

private:
    const std::filesystem::path root_;
    std::mutex mutex_;
    std::filesystem::path folder_;  // empty until the first write
    int lock_ = -1;                 // the open folder the lock is held on
};

}  // namespace nimbra::app::reader
