#include "mime/MIMEParser.h"

#include <cstring>

#include "mime/EncodedWords.h"
#include "mime/TextScan.h"
#include "platform/Base64.h"
#include "platform/Text.h"

namespace nimbra::MIMEParser {
namespace {

struct Split {
    std::string_view header;
    std::string_view body;
};

// The header block ends at the first empty line (CR LF CR LF or LF LF, whichever comes
// first). An entity that starts with a line break has no header fields at all.
Split splitHeaderAndBody(std::string_view entity) {
    if (entity.starts_with("\r\n")) return {{}, entity.substr(2)};
    if (entity.starts_with('\n')) return {{}, entity.substr(1)};
    const char* data = entity.data();
    const std::size_t n = entity.size();
    std::size_t i = 0;
    while (i < n) {
        const void* found = std::memchr(data + i, '\n', n - i);
        if (!found) break;
        std::size_t lf = static_cast<const char*>(found) - data;
        if (lf > 0 && data[lf - 1] == '\r' && lf + 2 < n && data[lf + 1] == '\r' && data[lf + 2] == '\n')
            return {entity.substr(0, lf - 1), entity.substr(lf + 3)};
        if (lf + 1 < n && data[lf + 1] == '\n') return {entity.substr(0, lf), entity.substr(lf + 2)};
        i = lf + 1;
    }
    return {entity, {}};
}

std::optional<std::string> contentIDOf(const MIMEHeaders& headers) {
    auto raw = headers.raw("Content-ID");
    if (!raw) return std::nullopt;
    std::string_view id = *raw;
    constexpr std::string_view strip = "<> \t";
    auto begin = id.find_first_not_of(strip);
    if (begin == std::string_view::npos) return std::nullopt;  // an empty id refers to nothing
    auto end = id.find_last_not_of(strip);
    return std::string(id.substr(begin, end - begin + 1));
}

std::string decodedBody(const MIMEHeaders& headers, std::string_view body) {
    auto raw = headers.raw("Content-Transfer-Encoding");
    std::string encoding = raw ? text::asciiLower(textscan::trimmed(*raw)) : std::string("7bit");
    if (encoding == "base64") {
        if (auto bytes = base64::decode(body)) return std::move(*bytes);
        return std::string(body);
    }
    if (encoding == "quoted-printable") return decodeQuotedPrintable(body);
    return std::string(body);
}

bool isDelimiterEnd(std::string_view body, std::size_t at) {
    if (at >= body.size()) return true;
    char c = body[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return true;
    return c == '-' && at + 1 < body.size() && body[at + 1] == '-';
}

void collect(MIMEPart& part, ParsedMessage& message) {
    if (part.contentType.starts_with("multipart/")) {
        for (auto& child : part.children) collect(child, message);
        return;
    }
    bool isAttachment = part.disposition == "attachment";
    bool mayBeBody = !isAttachment && (!part.filename || part.disposition == "inline");
    auto charset = part.params.find("charset");
    auto decode = [&] {
        return charset == part.params.end() ? decodeText(part.content) : decodeText(part.content, charset->second);
    };
    if (mayBeBody && part.contentType == "text/plain") {
        if (message.text) {
            *message.text += '\n';
            *message.text += decode();
        } else {
            message.text = decode();
        }
        return;
    }
    if (mayBeBody && part.contentType == "text/html") {
        if (message.html) {
            *message.html += "<br>";
            *message.html += decode();
        } else {
            message.html = decode();
        }
        return;
    }
    if (part.content.empty()) return;

    Attachment attachment;
    attachment.id = static_cast<std::int64_t>(message.attachments.size());
    if (part.filename && !part.filename->empty()) {
        attachment.filename = *part.filename;
    } else {
        std::string extension = "bin";
        if (part.contentType == "message/rfc822") {
            extension = "eml";
        } else {
            for (auto piece : text::split(part.contentType, "/"))
                if (!piece.empty()) extension = piece;
        }
        attachment.filename = "attachment-" + std::to_string(attachment.id + 1) + "." + extension;
    }
    attachment.mimeType = part.contentType;
    attachment.contentID = part.contentID;
    attachment.isInline = !isAttachment && part.contentID && part.contentType.starts_with("image/");
    attachment.data = std::move(part.content);
    message.attachments.push_back(std::move(attachment));
}

}  // namespace

std::vector<std::string_view> splitMultipart(std::string_view body, std::string_view boundary) {
    std::vector<std::string_view> parts;
    std::string delimiter = "--" + std::string(boundary);
    std::optional<std::size_t> partStart;
    std::size_t search = 0;
    while (search < body.size()) {
        const void* hit = memmem(body.data() + search, body.size() - search, delimiter.data(), delimiter.size());
        if (!hit) break;
        std::size_t at = static_cast<const char*>(hit) - body.data();
        std::size_t after = at + delimiter.size();
        bool atLineStart = at == 0 || body[at - 1] == '\n';
        if (!atLineStart || !isDelimiterEnd(body, after)) {
            search = at + 1;
            continue;
        }
        if (partStart) {
            std::size_t end = at;
            if (end > *partStart && body[end - 1] == '\n') --end;
            if (end > *partStart && body[end - 1] == '\r') --end;
            parts.push_back(body.substr(*partStart, end - *partStart));
        }
        if (body.substr(after, 2) == "--") return parts;
        auto lineEnd = body.find('\n', after);
        partStart = lineEnd == std::string_view::npos ? body.size() : lineEnd + 1;
        search = *partStart;
    }
    if (partStart && *partStart < body.size()) parts.push_back(body.substr(*partStart));
    return parts;
}

MIMEPart parsePart(std::string_view entity, int depth) {
    MIMEPart part;
    auto [header, body] = splitHeaderAndBody(entity);
    part.headers = MIMEHeaders(header);

    auto contentType = parseParameterizedHeader(part.headers.raw("Content-Type").value_or("text/plain"));
    if (!contentType.value.empty()) part.contentType = std::move(contentType.value);
    part.params = std::move(contentType.params);

    if (auto raw = part.headers.raw("Content-Disposition")) {
        auto disposition = parseParameterizedHeader(*raw);
        part.disposition = std::move(disposition.value);
        if (auto name = disposition.params.find("filename"); name != disposition.params.end())
            part.filename = std::move(name->second);
    }
    if (!part.filename)
        if (auto name = part.params.find("name"); name != part.params.end()) part.filename = name->second;
    part.contentID = contentIDOf(part.headers);

    auto boundary = part.params.find("boundary");
    if (part.contentType.starts_with("multipart/") && boundary != part.params.end() && !boundary->second.empty() &&
        depth <= maxDepth) {
        for (auto piece : splitMultipart(body, boundary->second)) part.children.push_back(parsePart(piece, depth + 1));
        return part;
    }
    part.content = decodedBody(part.headers, body);
    return part;
}

ParsedMessage parse(std::string_view message) {
    MIMEPart root = parsePart(message, 0);
    ParsedMessage parsed;
    collect(root, parsed);
    parsed.headers = std::move(root.headers);
    return parsed;
}

}  // namespace nimbra::MIMEParser
