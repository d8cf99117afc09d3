#pragma once
// Counts the bytes this program holds on the heap, so a benchmark can report the peak a
// parse reached beside the input's size.
#include <cstddef>

namespace hostile {

// Starts a new peak at the bytes held now.
void resetPeak();
// The most bytes held at once since resetPeak(), less what was held then.
std::size_t peakSinceReset();

}  // namespace hostile
