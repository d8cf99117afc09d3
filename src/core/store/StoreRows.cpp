#include "store/StoreRows.h"

#include <charconv>

#include "platform/Json.h"

namespace nimbra::storerows {

std::string encodeAddresses(const std::vector<Address>& addresses) {
    try {
        json::Json array = json::Json::array();
        for (const Address& a : addresses) array.push_back(a);
        return array.dump(-1, ' ', false, json::Json::error_handler_t::replace);
    } catch (...) {
        return "[]";
    }
}

std::vector<Address> decodeAddresses(std::string_view text) {
    try {
        json::Json array = json::Json::parse(text);
        if (!array.is_array()) return {};
        std::vector<Address> out;
        out.reserve(array.size());
        for (const auto& element : array) out.push_back(element.get<Address>());
        return out;
    } catch (...) {
        return {};
    }
}

std::string joinUIDs(const std::vector<std::uint32_t>& uids) {
    std::string out;
    for (std::uint32_t uid : uids) {
        if (!out.empty()) out += ',';
        out += std::to_string(uid);
    }
    return out;
}

std::vector<std::uint32_t> decodeUIDs(std::string_view text) {
    std::vector<std::uint32_t> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        std::string_view piece = text.substr(start, comma - start);
        std::uint32_t value = 0;
        if (!piece.empty()) {
            auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            if (ec == std::errc() && end == piece.data() + piece.size()) out.push_back(value);
        }
        start = comma + 1;
    }
    return out;
}

std::string jsonArray(const std::vector<std::int64_t>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(ids[i]);
    }
    return out + "]";
}

std::string jsonArray(const std::vector<std::string>& texts) {
    return json::Json(texts).dump(-1, ' ', false, json::Json::error_handler_t::replace);
}

std::string containsPattern(std::string_view text) {
    std::string out = "%";
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out + "%";
}

FolderRole folderRole(std::string_view raw) {
    return fromRawValue<FolderRole>(raw).value_or(FolderRole::other);
}

const char* const messageColumns =
    "m.id, m.account_id, m.folder_id, f.role, m.uid, m.message_id, m.thread_key, m.subject, m.from_name, m.from_addr,\n"
    "m.to_json, m.cc_json, m.date, m.seen, m.flagged, m.answered, m.snippet, m.has_attachments, m.category, m.refs, "
    "m.unsubscribe, m.has_body, m.size, m.raw_digest, m.copy_of";

MessageSummary readMessage(const DBRow& row) {
    MessageSummary m;
    m.id = row.integer(0);
    m.accountID = row.text(1);
    m.folderID = row.integer(2);
    m.folderRole = folderRole(row.text(3));
    m.uid = static_cast<std::uint32_t>(row.integer(4));
    m.messageID = row.text(5);
    m.threadKey = row.text(6);
    m.subject = row.text(7);
    m.from = Address{row.text(8), row.text(9)};
    m.to = decodeAddresses(row.text(10));
    m.cc = decodeAddresses(row.text(11));
    m.date = Date{row.real(12)};
    m.seen = row.boolean(13);
    m.flagged = row.boolean(14);
    m.answered = row.boolean(15);
    m.snippet = row.text(16);
    m.hasAttachments = row.boolean(17);
    m.category = row.text(18) == "updates" ? MailCategory::updates : MailCategory::people;
    std::string refs = row.text(19);
    std::size_t start = 0;
    while (start < refs.size()) {
        std::size_t space = refs.find(' ', start);
        if (space == std::string::npos) space = refs.size();
        if (space > start) m.references.push_back(refs.substr(start, space - start));
        start = space + 1;
    }
    m.unsubscribe = row.optionalText(20);
    m.hasBody = row.boolean(21);
    m.size = row.integer(22);
    m.contentDigest = row.optionalText(23).value_or("");
    m.copyOf = row.integer(24);
    return m;
}

std::string threadQueryHead(std::string_view latestExpression, bool byThread) {
    return "SELECT t.account_id, t.thread_key, t.subject, t.from_name, t.from_addr, t.snippet, t.latest, t.cnt,\n"
           "       t.unread, t.flagged, t.attach, t.category, t.snoozed, g.label, g.reason, g.priority,\n"
           "       t.to_json, g.tags\n"
           "FROM (\n"
           "    SELECT m.account_id, m.thread_key, m.subject, m.from_name, m.from_addr, m.snippet,\n"
           "           " + std::string(latestExpression) + " AS latest,\n"
           // Copies of one message count once: each row names the message it is
           // (MessageSummary::messageKey), decided when its body's digest was written.
           "           COUNT(DISTINCT COALESCE(m.copy_of, m.id)) AS cnt,\n"
           "           SUM(m.seen = 0) AS unread, SUM(m.flagged) AS flagged, SUM(m.has_attachments) AS attach,\n"
           "           m.category, m.snoozed_until AS snoozed, m.to_json\n"
           "    FROM messages m" + std::string(byThread ? " INDEXED BY messages_thread" : "") +
           " JOIN folders f ON f.id = m.folder_id\n"
           "    WHERE ";
}

const char* const threadGroupTail =
    "\n    GROUP BY m.account_id, m.thread_key\n"
    ") t LEFT JOIN triage g ON g.account_id = t.account_id AND g.thread_key = t.thread_key\n";

ThreadSummary readThread(const DBRow& row) {
    ThreadSummary t;
    t.accountID = row.text(0);
    t.threadKey = row.text(1);
    t.subject = row.text(2);
    t.from = Address{row.text(3), row.text(4)};
    t.snippet = row.text(5);
    t.date = Date{row.real(6)};
    t.messageCount = row.integer(7);
    t.unreadCount = row.integer(8);
    t.flagged = row.integer(9) > 0;
    t.hasAttachments = row.integer(10) > 0;
    t.category = row.text(11) == "updates" ? MailCategory::updates : MailCategory::people;
    if (auto snoozed = row.optionalReal(12)) t.snoozedUntil = Date{*snoozed};
    if (auto label = row.optionalText(13)) {
        if (auto parsed = fromRawValue<Triage::Label>(*label)) {
            Triage triage;
            triage.label = *parsed;
            triage.reason = row.text(14);
            triage.priority = row.integer(15);
            std::string tags = row.text(17);
            std::size_t start = 0;
            while (start < tags.size()) {
                std::size_t comma = tags.find(',', start);
                if (comma == std::string::npos) comma = tags.size();
                if (comma > start) triage.tags.push_back(tags.substr(start, comma - start));
                start = comma + 1;
            }
            t.triage = std::move(triage);
        }
    }
    t.to = decodeAddresses(row.text(16));
    return t;
}

}  // namespace nimbra::storerows
