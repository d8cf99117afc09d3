#pragma once
// The HTML a reply or a forward sends: the user's own markup with the quote below it.
#include <string>
#include <string_view>

#include "mime/Quote.h"

namespace nimbra {

// A document in standards mode (it begins with a doctype): in the quirks of a page without
// one, a quoted body's "height:100%" is the window's height, and the quote would be a box of
// that height with a scroll bar of its own.
std::string quotedDocument(std::string_view own, const QuotedOriginal& quote);

}  // namespace nimbra
