/*
 * Splits the raw bytes of a message or a multipart part so that tests can check exact header lines
 * and order without relying on the parser under test. All work happens in the constructor; the
 * methods only read.
 */
#pragma once
// A built message cut into its header fields (continuation lines joined) and body.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"

struct BuiltMessage {
    struct Field {
        std::string name;
        std::string value;  // unfolded: CR LF removed, the blank that followed kept
    };
    std::vector<std::string> headerLines;  // physical lines
    std::vector<Field> fields;
    std::string body;

    explicit BuiltMessage(std::string_view bytes) {
        // Without a blank line everything counts as headers and the body stays empty.
        auto end = bytes.find("\r\n\r\n");
        std::string_view head = bytes.substr(0, end);
        body = end == std::string_view::npos ? std::string() : std::string(bytes.substr(end + 4));
        headerLines = nimbra::text::split(head, "\r\n");
        for (const auto& line : headerLines) {
            if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !fields.empty()) {
                fields.back().value += line;
                continue;
            }
            auto colon = line.find(':');
            Field f;
            f.name = line.substr(0, colon);
            f.value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
            // Drops a single blank, so further leading blanks stay visible to tests.
            if (f.value.starts_with(' ')) f.value.erase(0, 1);
            fields.push_back(std::move(f));
        }
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& f : fields) out.push_back(f.name);
        return out;
    }
    const Field* field(std::string_view name) const {
        // The first match wins; the pointer lasts only as long as this object.
        for (const auto& f : fields)
            if (nimbra::text::equalsIgnoreCaseASCII(f.name, name)) return &f;
        return nullptr;
    }
};
