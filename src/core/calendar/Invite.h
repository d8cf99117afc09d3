#pragma once
// A meeting invitation carried by a message as an iCalendar part, and the REPLY with
// which the user answers it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/Address.h"
#include "mime/MIMEParser.h"
#include "platform/Date.h"

namespace nimbra {

struct MeetingInvite {
    enum class Answer { accepted, tentative, declined };
    static constexpr std::array<Answer, 3> allAnswers{Answer::accepted, Answer::tentative, Answer::declined};

    std::string uid;
    std::string method = "REQUEST";  // upper-cased
    std::string title;
    Date start;
    std::optional<Date> end;
    bool allDay = false;  // the start named a day, not a time of day
    std::string location;
    std::optional<Address> organizer;
    std::vector<Address> attendees;
    std::int64_t sequence = 0;
    // A REPLY: the answer its attendee gives (the first attendee's PARTSTAT, when known).
    std::optional<Answer> answer;

    bool isCancelled() const;

    // The first calendar attachment of the message that holds a readable event.
    static std::optional<MeetingInvite> find(const ParsedMessage& message);
    // The first event of an iCalendar text; none when it has no complete event with a
    // UID and a readable start.
    static std::optional<MeetingInvite> parse(std::string_view calendar);
    // The METHOD:REPLY calendar with which `from` gives `answer`, stamped `now`.
    std::string reply(Answer answer, const Address& from, Date now) const;

    friend bool operator==(const MeetingInvite&, const MeetingInvite&) = default;
};

// The PARTSTAT written in a reply: "ACCEPTED", "TENTATIVE", "DECLINED".
std::string rawValue(MeetingInvite::Answer answer);
// Exactly one of the three raw values (case-sensitive), else none.
std::optional<MeetingInvite::Answer> meetingAnswerFromRawValue(std::string_view raw);
// Button and status text: "Accepted", "Maybe", "Declined".
std::string title(MeetingInvite::Answer answer);

}  // namespace nimbra
