#pragma once
// The earlier message carried below a reply or a forward: its text tidied, its HTML cut
// down to an embeddable fragment, and the pieces appended to the outgoing message.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/MIMEParser.h"
#include "mime/OutgoingMessage.h"

namespace nimbra {

struct QuotedOriginal {
    enum class Kind { reply, forward };

    Kind kind = Kind::reply;
    std::string header;               // the introducing header, line breaks as LF
    std::string text;                 // the earlier plain text, tidied
    std::optional<std::string> html;  // the earlier HTML as a fragment; none when nothing is left
    // The earlier message's pictures that `html` shows by "cid:", to send beside it with
    // their content ids. A picture the HTML names but the message lacks has its <img>
    // taken out of `html`, so the quote never shows a broken picture.
    std::vector<OutgoingAttachment> images;
    std::string sender;               // for display only
    std::string dateText;             // for display only
    // Why the earlier message's text is not here (it could not be downloaded); none when it is.
    std::optional<std::string> missing;

    QuotedOriginal() = default;
    // `original` is the parsed earlier message when its body is at hand (it is not kept);
    // otherwise `fallbackText` is quoted and there is no HTML. The HTML quoted is what a
    // reader shows of the message: each of its HTML parts, read on its own and kept in an
    // element of its own that its style sheets cannot reach out of, and the plain parts
    // beside them.
    QuotedOriginal(Kind kind, std::string header, const ParsedMessage* original, std::string_view fallbackText,
                   std::string sender, std::string dateText);

    // The plain-text piece appended to the outgoing text.
    std::string textPart() const;
    // The HTML piece appended to the outgoing HTML.
    std::string htmlPart() const;
    // `text` with long links shortened to their host, for the composer's quote card.
    std::string preview() const;

    // Trailing white space dropped from every line, leading and trailing empty lines
    // dropped, runs of empty lines shrunk to one; LF line ends.
    static std::string tidy(std::string_view text);
    // What a browser shows of the document, as markup written from its tree (see
    // MailMarkup), as one quoted part: all it places in the body (also what stands outside
    // <body>…</body>), its style sheets scoped to the part, without the head, scripts,
    // comments, tracking pictures and positioning; none when nothing is left.
    static std::optional<std::string> bodyHTML(std::string_view html);

    friend bool operator==(const QuotedOriginal&, const QuotedOriginal&) = default;
};

std::string_view rawValue(QuotedOriginal::Kind kind);
std::optional<QuotedOriginal::Kind> quotedOriginalKindFromRawValue(std::string_view raw);

}  // namespace nimbra
