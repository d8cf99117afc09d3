// LIST, CREATE, SELECT and APPEND.
#include <algorithm>

#include "imap/Decimal.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPFlags.h"
#include "imap/IMAPText.h"
#include "platform/Text.h"

namespace nimbra {

namespace {

constexpr double shortTimeout = 60;
constexpr double appendTimeout = 300;

}  // namespace

std::vector<IMAPMailbox> IMAPConnection::listMailboxes() {
    std::vector<IMAPMailbox> mailboxes;
    for (const auto& response : run(IMAPCommand("LIST \"\" \"*\""), shortTimeout)) {
        if (response.keyword() != "LIST" || response.tokens.size() < 4) continue;
        auto path = response.tokens[3].stringValue();
        if (!path) continue;
        IMAPMailbox mailbox;
        mailbox.name = IMAPText::decodeModifiedUTF7(*path);
        mailbox.path = std::move(*path);
        if (const auto* attributes = response.tokens[1].listValue())
            for (const auto& attribute : *attributes)
                if (auto s = attribute.stringValue()) mailbox.attributes.push_back(std::move(*s));
        mailbox.delimiter = response.tokens[2].stringValue();
        mailboxes.push_back(std::move(mailbox));
    }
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
    run(IMAPCommand("CREATE ").string(ascii ? name : IMAPText::encodeModifiedUTF7(name)), shortTimeout);
}

IMAPSelectInfo IMAPConnection::select(const std::string& path) {
    IMAPCommand command("SELECT ");
    command.string(path);
    if (has("CONDSTORE")) command.raw(" (CONDSTORE)");
    std::vector<IMAPResponse> responses;
    try {
        responses = run(command, shortTimeout);
    } catch (...) {
        std::lock_guard lock(stateMutex_);
        selectedMailbox_.reset();
        throw;
    }
    {
        std::lock_guard lock(stateMutex_);
        selectedMailbox_ = path;
    }

    IMAPSelectInfo info;
    for (const auto& response : responses) {
        if (const auto exists = response.number("EXISTS")) info.exists = *exists;
        if (!response.code) continue;
        const auto words = text::split(*response.code, " ");
        std::vector<std::string> nonEmpty;
        for (const auto& w : words)
            if (!w.empty()) nonEmpty.push_back(w);
        if (nonEmpty.size() != 2) continue;
        const std::string key = text::asciiUpper(nonEmpty[0]);
        if (key == "HIGHESTMODSEQ") {
            info.highestModSeq = decimal::readUInt64(nonEmpty[1]).value_or(0);
        } else if (const auto value = decimal::readUInt32(nonEmpty[1])) {
            if (key == "UIDVALIDITY") info.uidValidity = *value;
            else if (key == "UIDNEXT") info.uidNext = *value;
        }
    }
    return info;
}

void IMAPConnection::append(const std::string& path, const std::vector<std::string>& flags, std::string message) {
    IMAPCommand command("APPEND ");
    command.string(path).raw(" " + imapFlagList(flags) + " ").literal(std::move(message));
    run(command, appendTimeout);
}

}  // namespace nimbra
