#pragma once
// Flag lists for STORE and APPEND. Flags are atoms (optionally with a leading backslash);
// anything else could change the command, so it is refused.
#include <string>
#include <vector>

namespace nimbra {

// "(\Seen $Label1)"; throws MailError::notConfigured for a flag that is not an atom.
std::string imapFlagList(const std::vector<std::string>& flags);

}  // namespace nimbra
