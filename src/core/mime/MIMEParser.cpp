#include "mime/MIMEParser.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

Split splitHeaderAndBody(std::string_view entity) {
    const HeaderExtent extent = headerExtent(entity);
    return {entity.substr(0, extent.headerEnd), entity.substr(extent.bodyStart)};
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

// Whether the part is, or holds, an HTML part that is not an attachment.
bool holdsInlineHTML(const MIMEPart& part) {
    if (part.contentType == "text/html" && part.disposition != "attachment") return true;
    return std::any_of(part.children.begin(), part.children.end(), holdsInlineHTML);
}

// Appends `addition` to `joined` (after `separator` when there is something to join) and
// returns where it was placed.
ShownPart append(std::optional<std::string>& joined, std::string_view separator, std::string addition, bool isHTML) {
    if (joined) {
        *joined += separator;
    } else {
        joined.emplace();
    }
    ShownPart placed{isHTML, joined->size(), addition.size()};
    *joined += addition;
    return placed;
}

// `inAlternative`: the part is one rendering of a multipart/alternative. `otherRendering`:
// the part renders, in plain text, an alternative whose HTML rendering is shown instead.
void collect(MIMEPart& part, ParsedMessage& message, bool inAlternative = false, bool otherRendering = false) {
    if (part.contentType.starts_with("multipart/")) {
        const bool alternative = part.contentType == "multipart/alternative";
        const bool hasHTMLRendering = alternative && std::any_of(part.children.begin(), part.children.end(), holdsInlineHTML);
        for (auto& child : part.children)
            collect(child, message, alternative, otherRendering || (hasHTMLRendering && !holdsInlineHTML(child)));
        return;
    }
    bool isAttachment = part.disposition == "attachment";
    // A text part with a file name that is not marked as an attachment is the body when
    // no body came before it (mailers name the body itself) or when it renders an
    // alternative; after the body it is a file the sender attached. Other readers show
    // it the same way.
    bool mayBeBody = !isAttachment && (!part.filename || inAlternative || (!message.text && !message.html));
    auto charset = part.params.find("charset");
    auto decode = [&] {
        return charset == part.params.end() ? decodeText(part.content) : decodeText(part.content, charset->second);
    };
    if (mayBeBody && part.contentType == "text/plain") {
        const ShownPart placed = append(message.text, "\n", decode(), false);
        if (!otherRendering) message.shownParts.push_back(placed);
        return;
    }
    if (mayBeBody && part.contentType == "text/html") {
        message.shownParts.push_back(append(message.html, "<br>", decode(), true));
        return;
    }
    if (part.content.empty()) return;

    Attachment attachment;
    attachment.id = static_cast<std::int64_t>(message.attachments.size());
    // Direction controls in a name can disguise its type ("invoice" U+202E "fdp.exe" shows
    // as "invoiceexe.pdf"): like other readers, the name is shown and written without them.
    std::string given = part.filename ? text::withoutBidiControls(*part.filename) : std::string();
    if (!given.empty()) {
        attachment.filename = std::move(given);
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

namespace {

struct MultipartBody {
    std::vector<std::string_view> parts;
    std::string_view rest;  // from the first part past the limit to the end, when there is one
};

MultipartBody splitBounded(std::string_view body, std::string_view boundary, std::size_t limit) {
    MultipartBody split;
    auto& parts = split.parts;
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
        // A delimiter line right after another, without even a line break between them,
        // closes no part: there is nothing there (other readers see no part either).
        if (partStart && at > *partStart) {
            if (parts.size() == limit) {
                split.rest = body.substr(*partStart);
                return split;
            }
            std::size_t end = at;
            if (end > *partStart && body[end - 1] == '\n') --end;
            if (end > *partStart && body[end - 1] == '\r') --end;
            parts.push_back(body.substr(*partStart, end - *partStart));
        }
        if (body.substr(after, 2) == "--") return split;
        auto lineEnd = body.find('\n', after);
        partStart = lineEnd == std::string_view::npos ? body.size() : lineEnd + 1;
        search = *partStart;
    }
    if (partStart && *partStart < body.size()) {
        if (parts.size() == limit) split.rest = body.substr(*partStart);
        else parts.push_back(body.substr(*partStart));
    }
    return split;
}

// Bytes past the parts a message may keep: shown as one attachment, never expanded.
MIMEPart opaquePart(std::string_view bytes) {
    MIMEPart part;
    part.contentType = "application/octet-stream";
    part.content = std::string(bytes);
    return part;
}

// `budget` is the number of parts the message may still keep; every entity takes one.
// `defaultType` is the type of an entity without a Content-Type: a message in the parts
// of a multipart/digest, plain text everywhere else.
MIMEPart parseEntity(std::string_view entity, int depth, std::size_t& budget,
                     std::string_view defaultType = "text/plain") {
    if (budget > 0) --budget;
    MIMEPart part;
    auto [header, body] = splitHeaderAndBody(entity);
    part.headers = MIMEHeaders(header);

    auto contentType = parseParameterizedHeader(part.headers.raw("Content-Type").value_or(std::string(defaultType)));
    // A type without its subtype ("text; charset=us-ascii") is not a valid type: read as
    // text/plain, as RFC 2045 says of invalid types, rather than as an attachment.
    if (std::count(contentType.value.begin(), contentType.value.end(), '/') == 1)
        part.contentType = std::move(contentType.value);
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
        auto split = splitBounded(body, boundary->second, budget);
        for (std::size_t k = 0; k < split.parts.size(); ++k) {
            if (budget == 0) {
                // The earlier parts used up the budget: this part and all after it are the rest.
                split.rest = body.substr(static_cast<std::size_t>(split.parts[k].data() - body.data()));
                break;
            }
            part.children.push_back(parseEntity(split.parts[k], depth + 1, budget,
                                                part.contentType == "multipart/digest" ? "message/rfc822"
                                                                                       : "text/plain"));
        }
        if (!split.rest.empty()) part.children.push_back(opaquePart(split.rest));
        return part;
    }
    part.content = decodedBody(part.headers, body);
    return part;
}

}  // namespace

std::vector<std::string_view> splitMultipart(std::string_view body, std::string_view boundary) {
    return splitBounded(body, boundary, std::numeric_limits<std::size_t>::max()).parts;
}

MIMEPart parsePart(std::string_view entity, int depth) {
    std::size_t budget = maxParts;
    return parseEntity(entity, depth, budget);
}

ParsedMessage parse(std::string_view message) {
    MIMEPart root = parsePart(message, 0);
    ParsedMessage parsed;
    collect(root, parsed);
    parsed.headers = std::move(root.headers);
    return parsed;
}

}  // namespace nimbra::MIMEParser
