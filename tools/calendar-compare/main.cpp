// `calendar-compare FILE FROM TO`: the occurrences the calendar reader finds in an .ics
// file between two instants (seconds since 1970), as JSON on standard output, for
// compare.py to hold against another reader. A timed occurrence is told in UTC, an
// all-day one as the days of the computer's zone (TZ), so that readers anywhere agree.
// `calendar-compare --invite FILE` prints the invitation an e-mail would show instead.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "calendar/ICalendarValues.h"
#include "calendar/Invite.h"
#include "platform/CalendarFile.h"
#include "platform/Json.h"

namespace {

using nimbra::json::Json;

std::optional<std::string> readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string told(nimbra::Date instant, bool allDay) {
    return allDay ? nimbra::ICalendar::dayStamp(instant) : nimbra::ICalendar::stamp(instant);
}

int usage() {
    std::cerr << "usage: calendar-compare FILE FROM TO | calendar-compare --invite FILE\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const bool invite = argc == 3 && std::string(argv[1]) == "--invite";
    if (!invite && argc != 4) return usage();
    const auto text = readAll(argv[invite ? 2 : 1]);
    if (!text) {
        std::cerr << "cannot read " << argv[invite ? 2 : 1] << "\n";
        return 1;
    }
    Json out;
    if (invite) {
        const auto found = nimbra::MeetingInvite::parse(*text);
        if (found) {
            out["uid"] = found->uid;
            out["summary"] = found->title;
            out["allDay"] = found->allDay;
            out["start"] = told(found->start, found->allDay);
            out["end"] = found->end ? Json(told(*found->end, found->allDay)) : Json();
        }
        std::cout << out.dump() << "\n";
        return 0;
    }
    try {
        const auto file = nimbra::app::CalendarFile::read(*text, "file");
        const auto found = file.events(nimbra::Date{std::atof(argv[2])}, nimbra::Date{std::atof(argv[3])});
        out["complete"] = found.complete && file.eventsLeftOut() == 0;
        out["events"] = Json::array();
        for (const auto& e : found.events)
            out["events"].push_back({{"uid", e.identifier()},
                                     {"summary", e.title()},
                                     {"allDay", e.allDay},
                                     {"start", told(e.start, e.allDay)},
                                     {"end", told(e.end, e.allDay)}});
    } catch (const nimbra::app::CalendarFileError& error) {
        out["error"] = error.what();
    }
    std::cout << out.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
    return 0;
}
