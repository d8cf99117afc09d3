/*
 * Assembles a complete mail message from an OutgoingMessage, and converts messages and attachments
 * to and from JSON. build() first refuses unusable addresses, ids and media types, since these are
 * written as they are, then makes the headers, encodes both bodies and appends the parts to one
 * string. The parts nest by need: text and HTML as alternatives, a related part around the HTML
 * and its pictures, and a mixed part around it all when there are ordinary files. The helpers rely
 * on the checks having passed.
 */
#include "mime/OutgoingMessage.h"

#include <algorithm>

#include "mime/MessageBuilder.h"
#include "net/MailError.h"
#include "platform/Base64.h"
#include "platform/Crypto.h"
#include "platform/Text.h"

namespace nimbra {

namespace {

constexpr std::size_t longestToken = 900;  // keeps its header line under 998 octets

// The domain a new message id is made at: the last non-empty piece between "@"s.
std::string messageIDDomain(std::string_view email) {
    // The last non-empty piece wins: "a@b" gives b, "a@" gives a, and an empty string gives
    // localhost.
    std::string domain;
    for (const auto& piece : text::split(email, "@"))
        if (!piece.empty()) domain = piece;
    return domain.empty() ? "localhost" : domain;
}

bool isControl(char c) {
    // Without the cast, bytes of non-ASCII text would be negative where char is signed, and would
    // count as controls.
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

// Shown inside an error sentence: on one line and of a readable length.
std::string shown(std::string_view value) {
    return text::prefixGraphemes(text::replacingControls(text::repairUTF8(value)), 80);
}

// Addresses and ids are written into headers (and addresses into the SMTP envelope) as
// they are, so anything that could end the header, start another one or add a
// recipient makes the message unbuildable instead.
void checkAddress(const Address& address) {
    const auto& email = address.email;
    bool bad = email.size() > longestToken || std::any_of(email.begin(), email.end(), [](char c) {
                   return isControl(c) || c == ' ' || c == '<' || c == '>' || c == ',' || c == ';';
               });
    if (bad) throw MailError::notConfigured("The address \"" + shown(email) + "\" is not valid.");
}

void checkMessageID(std::string_view id, std::string_view what) {
    bool bad = id.size() > longestToken || std::any_of(id.begin(), id.end(), [](char c) {
                   return isControl(c) || c == ' ' || c == '<' || c == '>';
               });
    if (bad) throw MailError::notConfigured("The " + std::string(what) + " \"" + shown(id) + "\" is not valid.");
}

// The media type is written verbatim. Its parameters ("; method=REPLY; charset=UTF-8")
// may be spaced, but the type itself holds no blank, and nothing holds a control or an
// angle bracket.
void checkMediaType(const OutgoingAttachment& attachment) {
    const auto& type = attachment.mimeType;
    // Without a semicolon this is npos, so a blank is refused anywhere. In "text/plain; charset=x"
    // it is 10 and the blank at 11 passes; in "text /plain" the blank at 4 doesn't.
    const auto semicolon = type.find(';');
    bool bad = type.size() > longestToken;
    for (std::size_t i = 0; i < type.size() && !bad; ++i) {
        char c = type[i];
        bad = isControl(c) || c == '<' || c == '>' || (i < semicolon && c == ' ');
    }
    if (bad)
        throw MailError::notConfigured("The attachment \"" + shown(attachment.filename) +
                                       "\" has an invalid type \"" + shown(type) + "\".");
}

// Throws at the first bad value. Bcc is checked although it is never written, because recipients()
// returns it for the envelope. Subject, display names and file names are not checked, since
// encodeHeader() and format() neutralise them.
void checkBuildable(const OutgoingMessage& m) {
    checkAddress(m.from);
    for (const auto* list : {&m.to, &m.cc, &m.bcc})
        for (const auto& a : *list) checkAddress(a);
    checkMessageID(m.messageID, "message id");
    if (m.inReplyTo) checkMessageID(*m.inReplyTo, "replied-to message id");
    for (const auto& id : m.references) checkMessageID(id, "referenced message id");
    for (const auto& a : m.attachments) {
        checkMediaType(a);
        if (a.contentID) checkMessageID(*a.contentID, "picture id");
    }
}

std::string addressList(const std::vector<Address>& list) {
    std::string out;
    for (const auto& a : list) {
        // Each mailbox starts its own continuation line, so foldHeader() measures them one at a
        // time.
        if (!out.empty()) out += ",\r\n ";
        out += MessageBuilder::format(a);
    }
    return out;
}

// A file name as a quoted parameter value: encoded when it is not ASCII, double quotes
// turned into apostrophes, backslashes escaped.
std::string quotedName(std::string_view filename) {
    // Encoded words contain neither quotes nor backslashes, so both replacements touch only names
    // kept as plain ASCII: a"b\c becomes "a'b\\c".
    std::string name = text::replaceAll(MessageBuilder::encodeHeader(filename), "\"", "'");
    return "\"" + text::replaceAll(name, "\\", "\\\\") + "\"";
}

// A file part's header lines: attached, or inline with its content id.
std::string fileHead(const OutgoingAttachment& a) {
    const std::string name = quotedName(a.filename);
    std::string head = MessageBuilder::foldHeader("Content-Type: " + a.mimeType + "; name=" + name) + "\r\n";
    head += MessageBuilder::foldHeader(std::string(a.contentID ? "Content-Disposition: inline; filename="
                                                               : "Content-Disposition: attachment; filename=") +
                                       name) +
            "\r\n";
    // Needs no folding: checkMessageID() has refused blanks and limited the length.
    if (a.contentID) head += "Content-ID: <" + *a.contentID + ">\r\n";
    head += "Content-Transfer-Encoding: base64\r\n\r\n";
    return head;
}

// A file as a base64 part, encoded straight into the message: an attachment of tens of
// megabytes is never held twice over.
void appendFile(std::string& out, const OutgoingAttachment& a, const std::string& boundary) {
    out += "--" + boundary + "\r\n";
    out += fileHead(a);
    // The width must match the one roomFor() passes to encodedSize(), or the reserved room is
    // wrong.
    base64::appendEncoded(out, a.data, 76);
    out += "\r\n";
}

// The text and HTML bodies, quoted-printable.
struct Bodies {
    std::string text;
    std::string html;
};

// Appends one part and leaves the enclosing multipart open; the caller closes it, after adding any
// pictures.
void appendHTML(std::string& out, const std::string& html, const std::string& boundary) {
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/html; charset=utf-8\r\n";
    out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    out += html;
    out += "\r\n";
}

void appendAlternative(std::string& out, const OutgoingMessage& m, const Bodies& bodies, const std::string& boundary) {
    // Plain text goes first: in multipart/alternative the later parts are the preferred ones, so a
    // client that can show HTML picks it.
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\n";
    out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    out += bodies.text;
    out += "\r\n";
    const bool pictures = std::any_of(m.attachments.begin(), m.attachments.end(),
                                      [](const OutgoingAttachment& a) { return a.contentID.has_value(); });
    if (!pictures) {
        appendHTML(out, bodies.html, boundary);
    } else {
        // The HTML and the pictures it shows, as one whole.
        const std::string related = "rel-" + uuid::make();
        // The related part takes the HTML's place in the alternative and has a boundary of its
        // own. The HTML must come first in it, since the first part is the root by default.
        out += "--" + boundary + "\r\n";
        out += "Content-Type: multipart/related; type=\"text/html\"; boundary=\"" + related + "\"\r\n\r\n";
        appendHTML(out, bodies.html, related);
        for (const auto& a : m.attachments)
            if (a.contentID) appendFile(out, a, related);
        out += "--" + related + "--\r\n";
    }
    out += "--" + boundary + "--\r\n";
}

// Room for the whole message, so that it is built in one allocation rather than grown by
// doubling (which for a large attachment holds the message three times over at once).
std::size_t roomFor(const std::string& head, const Bodies& bodies, const std::vector<OutgoingAttachment>& attachments) {
    constexpr std::size_t framing = 512;  // boundary lines and part headers of the bodies
    // An estimate: four times 512 for the bodies and 512 more for each file. Too low a figure only
    // costs a reallocation, as reserve() doesn't limit the string.
    std::size_t size = head.size() + bodies.text.size() + bodies.html.size() + 4 * framing;
    for (const auto& a : attachments) size += framing + fileHead(a).size() + base64::encodedSize(a.data.size(), 76);
    return size;
}

}  // namespace

OutgoingAttachment::OutgoingAttachment(std::string filename, std::string mimeType, std::string data)
    : id(uuid::make()), filename(std::move(filename)), mimeType(std::move(mimeType)), data(std::move(data)) {}

// Members are set in the order they are declared, so from is filled before the id is made. The
// domain is read from it because sender has been moved from by then.
OutgoingMessage::OutgoingMessage(Address sender)
    : from(std::move(sender)),
      messageID(text::asciiLower(uuid::make()) + "@" + messageIDDomain(from.email)),
      date(Date::now()) {}

std::vector<std::string> OutgoingMessage::recipients() const {
    std::vector<std::string> out;
    out.reserve(to.size() + cc.size() + bcc.size());
    for (const auto* list : {&to, &cc, &bcc})
        for (const auto& a : *list) out.push_back(a.email);
    return out;
}

std::string OutgoingMessage::build() const {
    checkBuildable(*this);
    // Fresh on each call, so two builds of the same message differ in their boundaries. The
    // prefixes keep the nested delimiters apart.
    const std::string alternative = "alt-" + uuid::make();
    const std::string mixed = "mix-" + uuid::make();

    std::string head;
    auto header = [&head](const std::string& field) {
        head += MessageBuilder::foldHeader(field);
        head += "\r\n";
    };
    header("From: " + MessageBuilder::format(from));
    // An empty list gets no line, whereas Subject is written even when empty. A Bcc line here
    // would show the hidden recipients to everyone.
    if (!to.empty()) header("To: " + addressList(to));
    if (!cc.empty()) header("Cc: " + addressList(cc));
    header("Subject: " + MessageBuilder::encodeHeader(subject));
    header("Date: " + MessageBuilder::rfc5322Date(date));
    header("Message-ID: <" + messageID + ">");
    if (inReplyTo) header("In-Reply-To: <" + *inReplyTo + ">");
    if (!references.empty()) {
        std::string field = "References:";
        for (std::size_t i = 0; i < references.size(); ++i) field += (i ? "\r\n <" : " <") + references[i] + ">";
        header(field);
    }
    header("MIME-Version: 1.0");
    // Pictures with a content id don't count: a message with only those stays
    // multipart/alternative, and they travel inside it.
    const bool attached = std::any_of(attachments.begin(), attachments.end(),
                                      [](const OutgoingAttachment& a) { return !a.contentID; });
    if (!attached)
        header("Content-Type: multipart/alternative; boundary=\"" + alternative + "\"");
    else
        header("Content-Type: multipart/mixed; boundary=\"" + mixed + "\"");
    head += "\r\n";

    // Only an absent html falls back to simpleHTML(): one that is set but empty is sent empty.
    const Bodies bodies{MessageBuilder::quotedPrintable(text),
                        MessageBuilder::quotedPrintable(html ? *html : MessageBuilder::simpleHTML(text))};
    std::string out;
    out.reserve(roomFor(head, bodies, attachments));
    out += head;
    if (!attached) {
        appendAlternative(out, *this, bodies, alternative);
        return out;
    }
    // The alternative is now nested, so it carries its own Content-Type, and the files follow as
    // its siblings. Those with a content id are skipped because appendAlternative() has already
    // written them.
    out += "--" + mixed + "\r\n";
    out += MessageBuilder::foldHeader("Content-Type: multipart/alternative; boundary=\"" + alternative + "\"");
    out += "\r\n\r\n";
    appendAlternative(out, *this, bodies, alternative);
    for (const auto& a : attachments)
        if (!a.contentID) appendFile(out, a, mixed);
    out += "--" + mixed + "--\r\n";
    return out;
}

void to_json(json::Json& j, const OutgoingAttachment& a) {
    j = json::Json::object();
    j["id"] = a.id;
    j["filename"] = a.filename;
    j["mimeType"] = a.mimeType;
    j["data"] = json::encodeData(a.data);
    json::putOptional(j, "contentID", a.contentID);
}

void from_json(const json::Json& j, OutgoingAttachment& a) {
    if (!j.is_object()) throw json::DecodeError("an attachment must be an object");
    // Decoded into a local and moved at the end, so a throw leaves the caller's attachment as it
    // was.
    OutgoingAttachment r;
    auto id = json::required<std::string>(j, "id");
    if (!uuid::isValid(id)) throw json::DecodeError("attachment id \"" + id + "\" is not a UUID");
    // Ids are compared as text, so either case in the input must end up in one form.
    r.id = text::asciiUpper(id);
    r.filename = json::required<std::string>(j, "filename");
    r.mimeType = json::required<std::string>(j, "mimeType");
    r.data = json::requiredData(j, "data");
    r.contentID = json::optional<std::string>(j, "contentID");
    a = std::move(r);
}

void to_json(json::Json& j, const OutgoingMessage& m) {
    j = json::Json::object();
    j["from"] = m.from;
    j["to"] = m.to;
    j["cc"] = m.cc;
    // Stored although build() never writes it, as recipients() needs it after loading.
    j["bcc"] = m.bcc;
    j["subject"] = m.subject;
    j["text"] = m.text;
    json::putOptional(j, "html", m.html);
    json::putOptional(j, "inReplyTo", m.inReplyTo);
    j["references"] = m.references;
    j["attachments"] = m.attachments;
    // With id and date stored, a message built again after loading keeps both.
    j["messageID"] = m.messageID;
    j["date"] = json::encodeDate2001(m.date);
}

void from_json(const json::Json& j, OutgoingMessage& m) {
    if (!j.is_object()) throw json::DecodeError("an outgoing message must be an object");
    // Filled aside like an attachment: a missing field or one bad attachment throws before m is
    // touched.
    OutgoingMessage r;
    r.from = json::required<Address>(j, "from");
    r.to = json::required<std::vector<Address>>(j, "to");
    r.cc = json::required<std::vector<Address>>(j, "cc");
    r.bcc = json::required<std::vector<Address>>(j, "bcc");
    r.subject = json::required<std::string>(j, "subject");
    r.text = json::required<std::string>(j, "text");
    r.html = json::optional<std::string>(j, "html");
    r.inReplyTo = json::optional<std::string>(j, "inReplyTo");
    r.references = json::required<std::vector<std::string>>(j, "references");
    r.attachments = json::required<std::vector<OutgoingAttachment>>(j, "attachments");
    r.messageID = json::required<std::string>(j, "messageID");
    // Must stay the counterpart of encodeDate2001() in to_json(), or stored dates would not read
    // back.
    r.date = json::requiredDate2001(j, "date");
    m = std::move(r);
}

}  // namespace nimbra
