#pragma once
// The listing the Ask agent's search and list tools show the model.
#include <optional>
#include <string>
#include <vector>

#include "model/Thread.h"

namespace nimbra {

// One entry per thread of the account scope, numbered by `handles` (extended in place
// with threads not shown before); "No threads found." when none is left.
std::string describeThreads(const std::vector<ThreadSummary>& threads, const std::optional<std::string>& accountID,
                            std::vector<ThreadSummary>& handles);

}  // namespace nimbra
