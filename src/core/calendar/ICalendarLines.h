#pragma once
// iCalendar content lines: unfolding, splitting into name, parameters and value, and
// folding lines for writing.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::ICalendar {

struct ContentLine {
    std::string name;                              // upper-cased; empty when the line names nothing
    std::map<std::string, std::string> parameters; // upper-cased keys; values as written, quotes kept
    std::string value;                             // everything after the name's colon, untrimmed

    friend bool operator==(const ContentLine&, const ContentLine&) = default;
};

// The logical lines of a calendar text: any line end accepted, folded lines joined.
std::vector<std::string> unfoldedLines(std::string_view text);

// One logical line read as a property; none when it holds no colon.
std::optional<ContentLine> contentLine(std::string_view line);

// A property's value without the spaces and tabs around it: the only blanks the format
// lets a writer put there.
std::string trimmedValue(std::string_view value);

// A line to write, folded so that no physical line exceeds 75 octets and no UTF-8
// sequence is split; physical lines are joined by CR LF and a space.
std::string folded(std::string_view line);

}  // namespace nimbra::ICalendar
