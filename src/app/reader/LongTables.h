#pragma once
// Very long tables laid out in parts. The web engine holds some tens of kilobytes for each
// row of a table it has laid out: a ledger of 20,000 rows laid out whole held over half a
// gigabyte in the renderer. In a long document only the rows near what is in sight are
// laid out; the rest are kept in the document, left out of its layout, with their place
// held by two spacer rows as tall as the rows left out above and below.
#include <QString>
#include <string>
#include <string_view>

namespace nimbra::app::reader::LongTables {

// The rows of a row group laid out at first, before the page script takes over; groups
// of no more rows are always laid out whole.
constexpr int firstRows = 300;

// A long document (`document` of MailHTML) whose row groups lay out only their first rows
// until the page script has measured the rest. Any other text comes back unchanged.
std::string inParts(std::string_view html);

// The rules each part of a mail's page holds for that (a part's rows are its own): they
// leave rows out only in a document `inParts` made.
std::string partRules();

// The page script, run in the app's own script world once the document is read. When the
// document's style sheet left rows out, each such group gets fixed columns (as its first
// rows laid them out) and `window.tandorRows.pending` is true until `step()`, called again
// while it answers "more", has measured every row a part at a time. From then on the rows
// within a few screens of the viewport are laid out, again whenever the page scrolls.
// Elsewhere it does nothing and `step()` answers "done".
QString script();

}  // namespace nimbra::app::reader::LongTables
