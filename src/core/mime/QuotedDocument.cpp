/*
 * Puts a doctype before the user's markup and the quote after it.
 */
#include "mime/QuotedDocument.h"

namespace nimbra {

std::string quotedDocument(std::string_view own, const QuotedOriginal& quote) {
    return "<!DOCTYPE html>" + std::string(own) + quote.htmlPart();
}

}  // namespace nimbra
