#pragma once
// How accounts and senders are named in the windows.
#include <string>

#include "mime/Address.h"
#include "model/Account.h"

namespace nimbra::app {

// The label trimmed of spaces and tabs, or the e-mail address when that leaves nothing.
std::string accountTitle(const Account& account);
// One or two upper-cased first characters of the name's (else the address's) first two
// words, words being runs of letters and numbers; "?" when there is none.
std::string initials(const Address& address);

}  // namespace nimbra::app
