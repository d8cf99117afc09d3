#include "model/Note.h"

#include <vector>

#include "platform/Text.h"

namespace nimbra {

namespace {

// The body's lines without the empty ones. A CR before the LF belongs to the line end, so
// notes written with CR LF read the same as notes written with LF.
std::vector<std::string_view> nonEmptyLines(std::string_view body) {
    std::vector<std::string_view> lines;
    while (!body.empty()) {
        auto lf = body.find('\n');
        auto line = body.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
        if (lf == std::string_view::npos) break;
        body.remove_prefix(lf + 1);
    }
    return lines;
}

}  // namespace

std::string Note::title() const {
    auto lines = nonEmptyLines(body);
    std::string first = lines.empty() ? std::string() : text::trimmed(lines.front());
    return first.empty() ? "New note" : first;
}

std::string Note::preview() const {
    auto lines = nonEmptyLines(body);
    return lines.size() >= 2 ? std::string(lines[1]) : std::string();
}

}  // namespace nimbra
