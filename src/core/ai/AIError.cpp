/*
 * Picks the sentence that what() will carry: an api error passes its own message through, the
 * other kinds use fixed text.
 */
#include "ai/AIError.h"

namespace nimbra {

std::string AIError::describe(Kind kind, const std::string& message) {
    switch (kind) {
        case Kind::api: return message;
        case Kind::notConfigured: return "Tandor AI is not set up yet. Open Settings → Tandor AI.";
        case Kind::refused: return "Claude declined this request.";
        case Kind::badResponse: return "Claude sent a reply Tandor could not read.";
    }
    return message;
}

}  // namespace nimbra
