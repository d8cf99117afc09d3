/*
 * Tells time-outs from other failures by rethrowing the stored exception, as an exception_ptr
 * shows its type no other way.
 */
#include "sync/FetchBlame.h"

#include "net/TransportError.h"

namespace nimbra::fetchblame {

bool timedOut(const std::exception_ptr& failure) {
    // Rethrowing null is undefined, so it is ruled out first.
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError& e) {
        return e.kind() == TransportError::Kind::timedOut;
    } catch (...) {
        return false;
    }
}

bool countsAgainstMessage(const std::exception_ptr& failure, std::size_t asked) {
    return asked == 1 || !timedOut(failure);
}

}  // namespace nimbra::fetchblame
