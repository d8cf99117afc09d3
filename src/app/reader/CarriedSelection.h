#pragma once
// What the user selected in a mail's page, carried to the page that replaces it (the whole
// of a long mail after its beginning, the mail with its images, in another appearance):
// the old page is deleted, and with it what it highlighted, while the user may still mean
// to copy it. Select All stays Select All, over the whole of the new document; any other
// selection is found again by where its ends stand in the tree of the mail's part that holds
// it (each part of a mail's page stands in a shadow root of its own), which the new document
// repeats up to where the old one ended. A selection the user drew from one part into
// another is seen from its first part alone (the engine tells a page's scripts no more of
// it): it is carried to that part's edge.
#include <QString>

namespace nimbra::app::reader::CarriedSelection {

// A script that answers the page's selection as text to hand to `apply`, or an empty
// text when nothing is selected (or its place cannot be told).
QString read();

// A script that selects in a page what `read` answered in another.
QString apply(const QString& carried);

}  // namespace nimbra::app::reader::CarriedSelection
