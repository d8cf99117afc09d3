/*
 * Turns flags into the parenthesised list a command carries. Each flag passes isFlag() before it
 * is appended, so one bad flag throws and no partial list is returned; no flags at all give "()".
 */
#include "imap/IMAPFlags.h"

#include "net/MailError.h"

namespace nimbra {

namespace {

bool isFlag(std::string_view flag) {
    // Only one leading backslash is dropped: "\Seen" passes, while "\" alone and "\*" are refused.
    if (!flag.empty() && flag.front() == '\\') flag.remove_prefix(1);
    if (flag.empty()) return false;
    for (unsigned char c : flag) {
        if (c <= 0x20 || c >= 0x7f) return false;
        if (c == '(' || c == ')' || c == '{' || c == '%' || c == '*' || c == '"' || c == '\\' || c == ']') return false;
    }
    return true;
}

}  // namespace

std::string imapFlagList(const std::vector<std::string>& flags) {
    std::string list = "(";
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (!isFlag(flags[i])) throw MailError::notConfigured("The flag “" + flags[i] + "” cannot be stored on the mail server.");
        if (i > 0) list += ' ';
        list += flags[i];
    }
    list += ')';
    return list;
}

}  // namespace nimbra
