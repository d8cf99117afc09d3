#pragma once
// Saved mail templates: a named text inserted into new mail, with "{name}" standing for
// the first recipient's first name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::app {

struct MailTemplate {
    std::string id;  // UUID, upper-case 8-4-4-4-12
    std::string name;
    std::string body;

    // A template with a fresh random id.
    static MailTemplate make(std::string name, std::string body);

    // The body with every "{name}" replaced by the first name of the first recipient
    // of `recipients` (text as typed: comma-separated, maybe with display names), or
    // "there" when no first name can be found.
    std::string filled(std::string_view recipients) const;

    friend bool operator==(const MailTemplate&, const MailTemplate&) = default;
};

// The text before the signature it ends with, trimmed; none when the text (trimmed) does
// not end with `signature` (trimmed) on lines of its own, or the signature is empty. A
// template saved from a message holds the signature that the composer places anyway.
std::optional<std::string> beforeSignature(std::string_view text, std::string_view signature);

// The stored form: one compact JSON array of {"id","name","body"} objects.
std::string encodeTemplates(const std::vector<MailTemplate>& templates);
// Nothing when the data is not such an array or any element lacks a key, has a value of
// the wrong type or an id that is not a UUID.
std::optional<std::vector<MailTemplate>> decodeTemplates(std::string_view data);

}  // namespace nimbra::app
