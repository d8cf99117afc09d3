#pragma once
// Script expressions a window test evaluates in the app's own world of a mail's page, over
// the page and the shadow roots its parts stand in (each part of a mail is one).
#include <QString>

namespace nimbra::app::testing {

// The elements that match `selector`, in the page and in its parts, as an array.
inline QString pageAll(const QString& selector) {
    return QStringLiteral("[document, ...(window.tandorParts ? window.tandorParts() : [])]"
                          ".flatMap((root) => [...root.querySelectorAll('%1')])")
        .arg(selector);
}

// The element with the id `id`, in the page or in one of its parts.
inline QString pageElement(const QString& id) { return pageAll(QLatin1Char('#') + id) + QStringLiteral("[0]"); }

}  // namespace nimbra::app::testing
