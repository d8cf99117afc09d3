/*
 * Decides whether a mailbox can be selected: one matching attribute rules it out, and an empty
 * list leaves it selectable.
 */
#include "imap/IMAPRecords.h"

#include "platform/Text.h"

namespace nimbra {

bool IMAPMailbox::isSelectable() const {
    for (const auto& attribute : attributes) {
        if (text::equalsIgnoreCaseASCII(attribute, "\\Noselect") ||
            text::equalsIgnoreCaseASCII(attribute, "\\NonExistent"))
            return false;
    }
    return true;
}

}  // namespace nimbra
