/*
 * Makes addresses that differ only in letter case share one identity.
 */
#include "model/Contact.h"

#include "platform/Text.h"

namespace nimbra {

std::string addressIdentity(const Address& address) { return text::lowercased(address.email); }

}  // namespace nimbra
