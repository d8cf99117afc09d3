#pragma once
// The pieces OutgoingMessage::build() assembles a message from: header encoding,
// mailbox formatting, dates, the plain-text-to-HTML body and quoted-printable.
#include <string>
#include <string_view>

#include "mime/Address.h"
#include "platform/Date.h"

namespace nimbra::MessageBuilder {

// "&", "<" and ">" as entities; quotes are left alone.
std::string escapeHTML(std::string_view text);

// Plain text as an HTML body on one line: each line escaped and ended by <br>, runs of
// lines beginning with ">" in one styled blockquote.
std::string simpleHTML(std::string_view text);

// A header value safe to write after "Name: ": controls become spaces; plain ASCII is
// kept as it is, anything else becomes RFC 2047 encoded words (UTF-8, Base64) of at
// most 42 bytes each, joined by CR LF and a space. ASCII text with a run of more than
// 900 characters without white space is encoded too, so it can be folded.
std::string encodeHeader(std::string_view value);

// One mailbox of an address header: the bare address when there is no display name,
// else the name (encoded words, a quoted string, or as it is) and the address in angle
// brackets. The address itself is written unchanged: build() checks it beforehand.
std::string format(const Address& address);

// "Tue, 3 Jun 2025 09:05:07 +0200" in the machine's current time zone, English names.
std::string rfc5322Date(Date date);

// Quoted-printable text with CR LF line ends and lines of at most 76 characters.
std::string quotedPrintable(std::string_view text);

// One header field (possibly already holding CR LF continuation lines) with every
// physical line longer than 78 characters folded before white space, as long as there
// is white space to fold at after the field name.
std::string foldHeader(std::string_view field);

}  // namespace nimbra::MessageBuilder
