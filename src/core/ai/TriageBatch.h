#pragma once
// Batch triage without the network: the prompt, the schema of the structured answer and
// the repair rules that turn the model's results into verdicts fit to store.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/Event.h"
#include "model/Triage.h"
#include "platform/Date.h"
#include "platform/Json.h"

namespace nimbra {

struct TriageVerdict {
    std::size_t index = 0;  // position of the thread in the batch given to triage
    Triage triage;
    std::optional<MailEvent> event;  // none clears a stored event

    friend bool operator==(const TriageVerdict&, const TriageVerdict&) = default;
};

std::string triagePrompt(const std::vector<std::string>& ownAddresses, Date now);
json::Json triageSchema();

// The verdicts of an answer's text, in the answer's order. Results for ids that were not
// presented, repeated ids and unknown labels are skipped; priorities, reasons, tags and
// events are mended. Throws json::DecodeError for text that is not JSON and
// AIError::badResponse for a wrong shape.
std::vector<TriageVerdict> readTriageResults(std::string_view text, const std::set<std::size_t>& presented, Date now,
                                             std::string_view timeZoneID = {});

}  // namespace nimbra
