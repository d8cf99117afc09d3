#pragma once
// The AI's verdict on one conversation: a label, a reason, a priority and topic tags.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Hashing.h"
#include "model/RawValue.h"
#include "platform/Json.h"

namespace nimbra {

struct Triage {
    enum class Label { needsReply, needsAction, waiting, fyi, noise };

    static constexpr std::array<Label, 5> allLabels{Label::needsReply, Label::needsAction,
                                                    Label::waiting, Label::fyi, Label::noise};
    // The only topic tags a verdict may carry, stored and compared in exactly this form.
    static constexpr std::array<std::string_view, 15> tagNames{
        "Important", "Finance",  "Receipt",      "Security", "Travel",
        "Work",      "Personal", "Newsletter",   "Promotion", "Social",
        "Notification", "Calendar", "Shipping", "Code",      "Legal"};

    Label label = Label::fyi;
    std::string reason;  // who wants what and by when
    std::int64_t priority = 0;  // 0 to 100: how costly it is to miss the thread today
    std::vector<std::string> tags;  // each one of tagNames

    friend bool operator==(const Triage&, const Triage&) = default;
};

std::string rawValue(Triage::Label l);  // "needs_reply", …
std::string title(Triage::Label l);     // "Needs reply", "To do", …
template <>
std::optional<Triage::Label> fromRawValue<Triage::Label>(std::string_view raw);

void to_json(json::Json& j, Triage::Label l);
void from_json(const json::Json& j, Triage::Label& l);  // throws json::DecodeError
void to_json(json::Json& j, const Triage& t);
void from_json(const json::Json& j, Triage& t);  // throws json::DecodeError

}  // namespace nimbra

template <>
struct std::hash<nimbra::Triage> {
    std::size_t operator()(const nimbra::Triage& t) const noexcept {
        return nimbra::hashing::hashAll(t.label, t.reason, t.priority, t.tags);
    }
};
