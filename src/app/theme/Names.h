#pragma once
// How accounts, senders and folders are named in the windows.
#include <string>
#include <string_view>

#include "mime/Address.h"
#include "model/Account.h"

namespace nimbra::app {

// The label trimmed of spaces and tabs, or the e-mail address when that leaves nothing.
std::string accountTitle(const Account& account);
// One or two upper-cased first characters of the name's (else the address's) first two
// words, words being runs of letters and numbers; "?" when there is none.
std::string initials(const Address& address);
// A folder's name as every view shows it. The server chooses it: direction controls are
// left out (they could make "gpj.exe" read "exe.jpg") and control characters show as
// escapes such as \u001B. The server's own name stays for commands.
std::string folderTitle(std::string_view name);

}  // namespace nimbra::app
