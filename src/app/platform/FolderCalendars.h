#pragma once
// The user's calendars on this desktop: iCalendar files (.ics) in one folder,
// $XDG_DATA_HOME/Tandor/calendars (else ~/.local/share/Tandor/calendars). Every .ics file
// there is a calendar, named by its X-WR-CALNAME or its file name; invitations the user
// accepts go into "Tandor.ics", written aside and renamed into place (0600).
//
// Access is granted when the folder exists and can be read; asking for access creates it
// (0700). A folder that is not a readable folder means access is refused. As with a
// system permission, the state is read once, when the object is made, and again only
// when the user asks.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/SystemCalendars.h"

namespace nimbra::app {

class FolderCalendars final : public SystemCalendars {
    Q_OBJECT

public:
    // The file new events go to.
    static constexpr const char* defaultFileName = "Tandor.ics";
    // Calendar files read from the folder, in name order.
    static constexpr std::size_t maxFiles = 200;

    FolderCalendars(std::filesystem::path folder, bool disabled, QObject* parent = nullptr);

    // $XDG_DATA_HOME/Tandor/calendars, else ~/.local/share/Tandor/calendars.
    static std::filesystem::path defaultFolder();

    bool disabled() const override { return disabled_; }
    QString place() const override;
    QUrl url() const override;
    const std::filesystem::path& folder() const { return folder_; }

    void ask() override;
    CalendarRead events(Date from, Date to) override;
    bool add(const MeetingInvite& invite) override;

private:
    // Reads the access state from the folder as it is now.
    void readAccess();

    // A file read before, kept while its size and time of change stay the same.
    struct Read {
        std::filesystem::file_time_type changed;
        std::uintmax_t size = 0;
        std::shared_ptr<const CalendarFile> calendar;  // none: the file is not a calendar
        std::string problem;
    };
    Read read(const std::filesystem::path& file);

    const std::filesystem::path folder_;
    const bool disabled_;
    std::mutex files_;  // one reader or writer of the folder's files at a time; guards `reads_`
    std::map<std::filesystem::path, Read> reads_;
};

}  // namespace nimbra::app
