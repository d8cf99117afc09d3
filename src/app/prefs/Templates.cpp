/*
 * Fills the name placeholder of mail templates, cuts a trailing signature off a text, and converts
 * template lists to and from JSON. Filling takes its name from the recipients text by way of
 * firstName, whose empty result means that no name was found. Encoding and decoding use the same
 * three keys, so a change to one needs the same change in the other.
 */
#include "prefs/Templates.h"

#include "platform/Crypto.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace nimbra::app {
namespace {

constexpr std::string_view placeholder = "{name}";

std::string_view stripQuotesAndSpaces(std::string_view s) {
    constexpr std::string_view strip = " \"'";
    auto first = s.find_first_not_of(strip);
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(strip);
    return s.substr(first, last - first + 1);
}

std::string firstName(std::string_view recipients) {
    std::string first;
    for (auto& piece : text::split(recipients, ","))
        if (!piece.empty()) {
            first = std::move(piece);
            break;
        }
    // With no '<', find gives npos and the whole piece is kept, so a bare address reaches the '@'
    // test below and yields no name.
    std::string_view display = stripQuotesAndSpaces(std::string_view(first).substr(0, first.find('<')));
    if (display.find('@') != std::string_view::npos) return {};
    for (const auto& word : text::split(display, " "))
        if (!word.empty()) return word;
    return {};
}

}  // namespace

MailTemplate MailTemplate::make(std::string name, std::string body) {
    return MailTemplate{uuid::make(), std::move(name), std::move(body)};
}

std::string MailTemplate::filled(std::string_view recipients) const {
    if (body.find(placeholder) == std::string::npos) return body;
    std::string name = firstName(recipients);
    if (name.empty()) name = "there";
    return text::replaceAll(body, placeholder, name);
}

std::optional<std::string> beforeSignature(std::string_view text, std::string_view signature) {
    const std::string sign = text::trimmedWhitespaceAndNewlines(signature);
    const std::string body = text::trimmedWhitespaceAndNewlines(text);
    // Every string ends with an empty one, so without the first test an empty signature would
    // match any text.
    if (sign.empty() || !body.ends_with(sign)) return std::nullopt;
    // The signature begins a line: "Thanks, Ann" does not end with the signature "Ann".
    const std::string_view before = std::string_view(body).substr(0, body.size() - sign.size());
    // A text that is only the signature passes and gives an empty string, not nullopt.
    if (!before.empty() && !before.ends_with('\n')) return std::nullopt;
    return text::trimmedWhitespaceAndNewlines(before);
}

std::string encodeTemplates(const std::vector<MailTemplate>& templates) {
    // ordered_json keeps the keys in the order written: id, name, body.
    auto array = nlohmann::ordered_json::array();
    for (const auto& t : templates) {
        nlohmann::ordered_json object;
        object["id"] = t.id;
        object["name"] = t.name;
        object["body"] = t.body;
        array.push_back(std::move(object));
    }
    // An indent of -1 writes everything on one line; the replace handler puts U+FFFD for invalid
    // UTF-8, where the default would throw.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<MailTemplate>> decodeTemplates(std::string_view data) {
    try {
        auto array = json::parse(data);
        if (!array.is_array()) return std::nullopt;
        std::vector<MailTemplate> result;
        for (const auto& element : array) {
            auto id = json::required<std::string>(element, "id");
            if (!uuid::isValid(id)) return std::nullopt;
            // Equality compares ids as text, so upper-casing lets an id stored in lower case equal
            // its upper-case form.
            result.push_back(MailTemplate{text::asciiUpper(id), json::required<std::string>(element, "name"),
                                          json::required<std::string>(element, "body")});
        }
        return result;
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

}  // namespace nimbra::app
