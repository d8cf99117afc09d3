/*
 * Holds the stored and displayed texts of the triage labels in one table and moves a verdict to
 * and from JSON. The texts are looked up by the label's position, and the JSON functions for a
 * whole verdict use the same label texts.
 */
#include "model/Triage.h"

#include "model/JsonFields.h"

namespace nimbra {

namespace {

struct LabelInfo {
    const char* raw;
    const char* title;
};

// Indexed by the enumerator's numeric value, so the rows must keep the order of Triage::Label:
// waiting is 2 and finds the third row.
constexpr LabelInfo labels[] = {
    {"needs_reply", "Needs reply"}, {"needs_action", "To do"}, {"waiting", "Waiting"},
    {"fyi", "FYI"},                 {"noise", "Noise"},
};

}  // namespace

std::string rawValue(Triage::Label l) { return labels[static_cast<int>(l)].raw; }
std::string title(Triage::Label l) { return labels[static_cast<int>(l)].title; }

template <>
std::optional<Triage::Label> fromRawValue<Triage::Label>(std::string_view raw) {
    for (auto l : Triage::allLabels)
        if (raw == labels[static_cast<int>(l)].raw) return l;
    return std::nullopt;
}

void to_json(json::Json& j, Triage::Label l) { j = rawValue(l); }
void from_json(const json::Json& j, Triage::Label& l) { l = json::enumValue<Triage::Label>(j, "triage label"); }

void to_json(json::Json& j, const Triage& t) {
    j = json::Json::object();
    j["label"] = rawValue(t.label);
    j["reason"] = t.reason;
    j["priority"] = t.priority;
    j["tags"] = t.tags;
}

void from_json(const json::Json& j, Triage& t) {
    if (!j.is_object()) throw json::DecodeError("a triage verdict must be an object");
    auto label = j.find("label");
    if (label == j.end() || label->is_null()) throw json::DecodeError("missing key \"label\"");
    // Filled apart from t, so a field that throws halfway leaves the caller's verdict as it was.
    Triage r;
    r.label = json::enumValue<Triage::Label>(*label, "triage label");
    r.reason = json::required<std::string>(j, "reason");
    r.priority = json::requiredInteger(j, "priority");
    r.tags = json::required<std::vector<std::string>>(j, "tags");
    t = std::move(r);
}

}  // namespace nimbra
