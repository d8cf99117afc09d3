#pragma once
// Which failed fetch counts against a message. A time-out says the link was too slow for
// the batch, not which message is at fault: a slow, honest server times out batches of
// healthy mail. So a time-out counts only against a message fetched alone; another failure
// (a cut inside one message) against the first message that did not arrive, as before.
#include <cstddef>
#include <exception>

namespace nimbra::fetchblame {

bool timedOut(const std::exception_ptr& failure);
// Whether the failure of a fetch of `asked` messages may be counted against one of them.
bool countsAgainstMessage(const std::exception_ptr& failure, std::size_t asked);

}  // namespace nimbra::fetchblame
