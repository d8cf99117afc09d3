// LIST, CREATE, SELECT and APPEND.
#include <algorithm>

#include "imap/Decimal.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPFlags.h"
#include "imap/IMAPSlot.h"
#include "imap/IMAPText.h"
#include "imap/MailDate.h"
#include "platform/Text.h"

namespace nimbra {

namespace {

constexpr double shortTimeout = 60;
constexpr double appendTimeout = 300;
// A server may spend a minute or more gathering a list of tens of thousands of folders
// before it sends the first of them.
constexpr double listTimeout = 300;

}  // namespace

std::vector<IMAPMailbox> IMAPConnection::listMailboxes() {
    // Read as they arrive, each kept as a mailbox rather than a token tree: a real account
    // may hold tens of thousands, with names of some hundred bytes (a listing of tens of
    // MiB). Past the bounds it is no longer an account that can be kept in sync here.
    std::vector<IMAPMailbox> mailboxes;
    const auto onList = [&](IMAPResponse& response) {
        if (response.keyword() != "LIST" || response.tokens.size() < 4) return UntaggedUse::ignored;
        auto path = response.tokens[3].stringValue();
        if (!path) return UntaggedUse::ignored;
        if (mailboxes.size() == maxListedMailboxes)
            throw MailError::protocolError("the account has more than " + std::to_string(maxListedMailboxes) +
                                           " folders, more than can be kept in sync");
        IMAPMailbox mailbox;
        mailbox.name = IMAPText::decodeModifiedUTF7(*path);
        mailbox.path = std::move(*path);
        if (const auto* attributes = response.tokens[1].listValue())
            for (const auto& attribute : *attributes)
                if (auto s = attribute.stringValue()) mailbox.attributes.push_back(std::move(*s));
        mailbox.delimiter = response.tokens[2].stringValue();
        mailboxes.push_back(std::move(mailbox));
        return UntaggedUse::taken;
    };
    run(IMAPCommand("LIST \"\" \"*\""), listTimeout, {.onUntagged = onList});
    return mailboxes;
}

std::optional<IMAPNamespace> IMAPConnection::personalNamespace() {
    // "* NAMESPACE (("INBOX." ".")) NIL NIL": personal, other users', shared; the first
    // personal one is where new folders go.
    for (const auto& response : run(IMAPCommand("NAMESPACE"), shortTimeout)) {
        if (response.keyword() != "NAMESPACE" || response.tokens.size() < 2) continue;
        const auto* personal = response.tokens[1].listValue();
        if (!personal || personal->empty()) continue;
        const auto* first = personal->front().listValue();
        if (!first || first->empty()) continue;
        auto prefix = first->front().stringValue();
        if (!prefix) continue;
        IMAPNamespace ns{std::move(*prefix), std::nullopt};
        if (first->size() > 1) ns.delimiter = (*first)[1].stringValue();
        return ns;
    }
    return std::nullopt;
}

void IMAPConnection::createMailbox(const std::string& name) {
    // ASCII names go as given (they may already be in the server's form); a name with other
    // characters is put into modified UTF-7, the only form servers accept without UTF8=ACCEPT.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    run(IMAPCommand("CREATE ").string(ascii ? name : IMAPText::encodeModifiedUTF7(name)), shortTimeout,
        {.onUntagged = ignoreUntagged});
}

IMAPSelectInfo IMAPConnection::select(const std::string& path) {
    IMAPCommand command("SELECT ");
    command.string(path);
    if (has("CONDSTORE")) command.raw(" (CONDSTORE)");
    // Read as they arrive; later reports overwrite earlier ones.
    IMAPSelectInfo info;
    const auto onReport = [&](IMAPResponse& response) {
        if (const auto exists = response.number("EXISTS")) {
            info.exists = *exists;
            return UntaggedUse::taken;
        }
        if (const auto value = codeValue(response.code, "HIGHESTMODSEQ")) {
            info.highestModSeq = decimal::readUInt64(*value).value_or(0);
            return UntaggedUse::taken;
        }
        for (auto [key, field] : {std::pair{"UIDVALIDITY", &IMAPSelectInfo::uidValidity},
                                  std::pair{"UIDNEXT", &IMAPSelectInfo::uidNext}}) {
            const auto value = codeValue(response.code, key);
            if (const auto number = value ? decimal::readUInt32(*value) : std::nullopt) {
                info.*field = *number;
                return UntaggedUse::taken;
            }
        }
        return UntaggedUse::ignored;
    };
    Slot slot(*this);
    reportedFlags_.clear();
    try {
        exchange(command, shortTimeout, {.onUntagged = onReport});
    } catch (...) {
        exists_.reset();
        std::lock_guard lock(stateMutex_);
        selectedMailbox_.reset();
        throw;
    }
    exists_ = info.exists;
    std::lock_guard lock(stateMutex_);
    selectedValidity_ = info.uidValidity;
    selectedMailbox_ = path;
    return info;
}

void IMAPConnection::append(const std::string& path, const std::vector<std::string>& flags, std::string message,
                            std::optional<Date> internalDate) {
    IMAPCommand command("APPEND ");
    command.string(path).raw(" " + imapFlagList(flags) + " ");
    if (internalDate) command.raw("\"" + imapDateTime(*internalDate) + "\" ");
    command.literal(std::move(message));
    run(command, appendTimeout, {.onUntagged = ignoreUntagged});
}

}  // namespace nimbra
