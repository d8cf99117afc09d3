/*
 * Turns the calendar part of a mail into a MeetingInvite and writes the user's answer back as
 * calendar text. The search through a message's attachments hands each candidate to the parser,
 * which unfolds the text, reads the time zones, then walks the lines once with a few flags that
 * mark where the event begins and ends. A reply reuses the UID, sequence and times read there, so
 * the organizer's calendar can match it to its event. The same three PARTSTAT words serve both
 * directions.
 */
#include "calendar/Invite.h"

#include "calendar/ICalendarLines.h"
#include "calendar/ICalendarValues.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

// A value that must stay on its property's line (ids, addresses, names).
std::string oneLine(std::string_view s) { return text::replacingControls(s); }

}  // namespace

std::string rawValue(MeetingInvite::Answer answer) {
    switch (answer) {
        case MeetingInvite::Answer::accepted: return "ACCEPTED";
        case MeetingInvite::Answer::tentative: return "TENTATIVE";
        case MeetingInvite::Answer::declined: return "DECLINED";
    }
    // Reached only if the enum holds a number outside its three names; the switch has no default,
    // so compilers can warn when a new answer is left out.
    return "DECLINED";
}

// Compares with what rawValue writes, so the two directions cannot drift apart. Callers upper-case
// and trim first, as parse does: "accepted" finds nothing here.
std::optional<MeetingInvite::Answer> meetingAnswerFromRawValue(std::string_view raw) {
    for (auto answer : MeetingInvite::allAnswers)
        if (rawValue(answer) == raw) return answer;
    return std::nullopt;
}

std::string title(MeetingInvite::Answer answer) {
    switch (answer) {
        case MeetingInvite::Answer::accepted: return "Accepted";
        case MeetingInvite::Answer::tentative: return "Maybe";
        case MeetingInvite::Answer::declined: return "Declined";
    }
    return "Declined";
}

// Upper-cases again although parse already did, because the field is public and may be set by
// other means.
bool MeetingInvite::isCancelled() const { return text::uppercased(method) == "CANCEL"; }

std::optional<MeetingInvite> MeetingInvite::find(const ParsedMessage& message) {
    for (const Attachment& attachment : message.attachments) {
        // A prefix test, so a type followed by parameters still counts; the file name is the
        // second chance for calendars sent under a general type.
        bool calendar = attachment.mimeType.starts_with("text/calendar") || text::lowercased(attachment.filename).ends_with(".ics");
        if (!calendar) continue;
        // An attachment that fails to parse does not end the search; the next one is tried.
        if (auto invite = parse(text::repairUTF8(attachment.data))) return invite;
    }
    return std::nullopt;
}

std::optional<MeetingInvite> MeetingInvite::parse(std::string_view calendar) {
    MeetingInvite invite;
    std::string method = "REQUEST";
    // startLine and endLine record that the property was met, startSeen that its date could be
    // read.
    bool inEvent = false, eventCompleted = false, startSeen = false, startLine = false, endLine = false;
    std::optional<Answer> given;  // the first attendee's answer

    const std::vector<std::string> lines = ICalendar::unfoldedLines(calendar);
    // Read from all lines before the loop, so a zone defined after the event still applies to its
    // times.
    const ICalendar::Zones zones = ICalendar::Zones::read(lines);
    for (const std::string& raw : lines) {
        auto line = ICalendar::contentLine(raw);
        if (!line) continue;
        const std::string& name = line->name;
        // Tested before the inEvent check, since METHOD belongs to the calendar around the event.
        // It is kept apart and stored at the end, so it may also follow the event.
        if (name == "METHOD") {
            method = text::uppercased(ICalendar::trimmedValue(line->value));
            continue;
        }
        if (name == "BEGIN" && text::uppercased(line->value) == "VEVENT") {
            // Only the first event is read; later ones (other occurrences) are ignored.
            if (!eventCompleted) inEvent = true;
            continue;
        }
        if (name == "END" && text::uppercased(line->value) == "VEVENT") {
            if (inEvent) eventCompleted = true;
            inEvent = false;
            continue;
        }
        if (!inEvent) continue;

        if (name == "UID") {
            invite.uid = ICalendar::trimmedValue(line->value);
        } else if (name == "SUMMARY") {
            invite.title = text::trimmedWhitespaceAndNewlines(ICalendar::unescape(line->value));
        } else if (name == "LOCATION") {
            invite.location = text::trimmedWhitespaceAndNewlines(ICalendar::unescape(line->value));
        } else if (name == "SEQUENCE") {
            invite.sequence = ICalendar::integer(line->value).value_or(0);
        } else if (name == "DTSTART" && !startLine) {
            // A start or end written twice counts where it first stands, as in the calendar.
            startLine = true;
            if (auto start = ICalendar::date(line->value, line->parameters, zones)) {
                invite.start = start->instant;
                invite.allDay = start->allDay;
                startSeen = true;
            }
        } else if (name == "DTEND" && !endLine) {
            endLine = true;
            auto end = ICalendar::date(line->value, line->parameters, zones);
            // An unreadable end only leaves the end empty; unlike the start it does not reject the
            // event.
            invite.end = end ? std::optional<Date>(end->instant) : std::nullopt;
        } else if (name == "ORGANIZER") {
            invite.organizer = ICalendar::person(line->value, line->parameters);
        } else if (name == "ATTENDEE") {
            if (auto attendee = ICalendar::person(line->value, line->parameters)) invite.attendees.push_back(std::move(*attendee));
            // The answer stays empty until a PARTSTAT matches one of the three words. With
            // NEEDS-ACTION on one line and ACCEPTED on the next, the result is accepted.
            if (const auto status = line->parameters.find("PARTSTAT"); status != line->parameters.end() && !given) {
                std::string raw = status->second;
                std::erase(raw, '"');
                given = meetingAnswerFromRawValue(text::uppercased(ICalendar::trimmedValue(raw)));
            }
        }
    }

    // Text cut off before END:VEVENT leaves eventCompleted false, so a half-read event is never
    // returned.
    if (!eventCompleted || !startSeen || invite.uid.empty()) return std::nullopt;
    invite.method = method;
    // In other methods PARTSTAT is only the attendee's recorded status, so it is dropped.
    if (method == "REPLY") invite.answer = given;
    if (invite.title.empty()) invite.title = "Meeting";
    return invite;
}

std::string MeetingInvite::reply(Answer answer, const Address& from, Date now) const {
    std::vector<std::string> lines{
        "BEGIN:VCALENDAR",
        "PRODID:-//Tandor//Mail//EN",
        "VERSION:2.0",
        "METHOD:REPLY",
        "BEGIN:VEVENT",
        "UID:" + oneLine(uid),
        "SEQUENCE:" + std::to_string(sequence),
        "DTSTAMP:" + ICalendar::stamp(now),
    };
    if (allDay) {
        // A whole-day start is written as a bare date; a stamp would turn it into a time of day.
        lines.push_back("DTSTART;VALUE=DATE:" + ICalendar::dayStamp(start));
    } else {
        lines.push_back("DTSTART:" + ICalendar::stamp(start));
        if (end) lines.push_back("DTEND:" + ICalendar::stamp(*end));
    }
    lines.push_back("SUMMARY:" + ICalendar::escape(title));
    if (organizer) lines.push_back("ORGANIZER:mailto:" + oneLine(organizer->email));
    std::string attendee = "ATTENDEE;PARTSTAT=" + rawValue(answer);
    // A quoted parameter value cannot contain a double quote, so quotes are removed from the name.
    // A tentative answer from Ann gives ATTENDEE;PARTSTAT=TENTATIVE;CN="Ann" before the address.
    if (!from.name.empty()) attendee += ";CN=\"" + oneLine(text::replaceAll(from.name, "\"", "")) + "\"";
    attendee += ":mailto:" + oneLine(from.email);
    lines.push_back(std::move(attendee));
    lines.push_back("END:VEVENT");
    lines.push_back("END:VCALENDAR");

    std::string out;
    for (const std::string& line : lines) {
        // Each property is folded by itself before its line end is added, as iCalendar ends lines
        // with CR LF.
        out += ICalendar::folded(line);
        out += "\r\n";
    }
    return out;
}

}  // namespace nimbra
