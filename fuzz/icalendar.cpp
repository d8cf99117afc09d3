// An invitation's calendar text: unfolded, read into an invite, and answered.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calendar/Invite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view calendar(reinterpret_cast<const char*>(data), size);
    if (auto invite = nimbra::MeetingInvite::parse(calendar)) {
        // The attendee and date are fixed, so the calendar bytes alone decide what reply() works
        // on. Its result is dropped: this finds crashes and escaping exceptions, not wrong reply
        // text.
        for (auto answer : {nimbra::MeetingInvite::Answer::accepted, nimbra::MeetingInvite::Answer::declined})
            (void)invite->reply(answer, nimbra::Address{"Me", "me@example.com"}, nimbra::Date{0});
    }
    return 0;
}
