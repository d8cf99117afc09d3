#pragma once
// HTML that may stop anywhere (a mail's HTML part, broken or cut short) made safe to write
// other markup after: what a browser makes of its end stays what it makes of it alone, and
// the markup after it is read as its own, never taken into an unfinished tag, attribute
// value, comment or raw text of it.
#include <string>
#include <string_view>

#include "mime/MarkupTokenizer.h"

namespace nimbra {

// The markup with its end closed:
// - a tag, comment or declaration the input ends inside is left out (a browser makes
//   nothing of such a tag, and shows nothing of a comment or declaration);
// - a "<" or "</" at the very end is written as text ("&lt;");
// - an element whose content is raw text and runs to the end gets its end tag; that content
//   is closed too, read as markup, since inside <svg> or <math> a browser reads it so;
// - a script that runs to the end is left out (scripts never run where this is shown), and
//   the text of a <plaintext> is written as escaped preformatted text.
// Markup that ends whole comes back unchanged. Linear in the input.
std::string withEndClosed(std::string_view html, MarkupTokenizer::Scripting scripting);

}  // namespace nimbra
