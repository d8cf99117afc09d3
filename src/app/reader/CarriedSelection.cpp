/*
 * Builds, as text, the two scripts that move a selection between pages: one describes it as JSON,
 * the other rebuilds it from that JSON. Both splice in the same preamble, so the child indices
 * written in one page are counted by the same rule when they are followed in the other. The JSON
 * passes through C++ in between, where it is parsed and written out again before it becomes the
 * argument of the second script.
 */
#include "reader/CarriedSelection.h"

#include <QJsonDocument>

namespace nimbra::app::reader::CarriedSelection {

namespace {

// A node's place is the part that holds it (none for a page without parts) and the index of
// each of its ancestors below that part's root (or the body) among its siblings; the spacer
// rows that hold the place of a long table's rows laid out elsewhere are not the mail's and
// are not counted.
const char* places = R"JS(
    var body = document.body;
    var parts = window.tandorParts ? window.tandorParts() : [];
    function counted(node) { return !(node.nodeType === 1 && node.classList.contains('tandor-spacer')); }
)JS";

}  // namespace

// The cases are tried in order: the page's own Select All, a selection inside a part, then the
// plain document. A path is built by climbing from the node to the top, so the third counted child
// of the root's first child gives [0, 2]; a node outside that top gives null and the answer is
// empty. Anchor and focus stay apart, which keeps the direction of a backward drag.
QString read() {
    return QStringLiteral(R"JS((function () {%1
    var selection = window.getSelection();
    if (!body || !selection) return '';
    if (window.tandorSelectedAll && window.tandorSelectedAll()) return JSON.stringify({ all: true });
    function path(node, top) {
      var steps = [];
      for (; node && node !== top; node = node.parentNode) {
        var index = 0;
        for (var sibling = node.previousSibling; sibling; sibling = sibling.previousSibling)
          if (counted(sibling)) ++index;
        steps.unshift(index);
      }
      return node === top ? steps : null;
    }
    var inPart = window.tandorPartSelection ? window.tandorPartSelection() : null;
    if (inPart) {
      var held = inPart.selection;
      var from = path(held.anchorNode, inPart.root), to = path(held.focusNode, inPart.root);
      if (!from || !to) return '';
      return JSON.stringify({ part: inPart.part, anchor: from, anchorOffset: held.anchorOffset,
                              focus: to, focusOffset: held.focusOffset });
    }
    if (parts.length || selection.rangeCount === 0 || selection.isCollapsed) return '';
    // A page without parts. Select All: the selection runs from before the first letter
    // shown to after the last.
    var range = selection.getRangeAt(0), walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
    var first = null, last = null;
    for (var text = walker.nextNode(); text; text = walker.nextNode()) {
      if (!/\S/.test(text.data)) continue;
      if (!first) first = text;
      last = text;
    }
    if (first && range.comparePoint(first, first.data.search(/\S/)) === 0 &&
        range.comparePoint(last, last.data.replace(/\s+$/, '').length) === 0)
      return JSON.stringify({ all: true });
    var anchor = path(selection.anchorNode, body), focus = path(selection.focusNode, body);
    if (!anchor || !focus) return '';
    return JSON.stringify({ anchor: anchor, anchorOffset: selection.anchorOffset,
                            focus: focus, focusOffset: selection.focusOffset });
  })())JS")
        .arg(QLatin1String(places));
}

// Follows each path down from the part's root or the body: [0, 2] takes the first counted child,
// then its third. A missing part or child yields false, as does an offset past the end of its
// node, where setBaseAndExtent throws.
QString apply(const QString& carried) {
    // Only what `read` wrote is taken: anything else selects nothing.
    const QJsonDocument json = QJsonDocument::fromJson(carried.toUtf8());
    // The empty text that stands for no selection ends here too, as a script that is just the
    // expression false, matching what the full script returns on failure.
    if (!json.isObject()) return QStringLiteral("false");
    return QStringLiteral(R"JS((function (carried) {%1
    var selection = window.getSelection();
    if (!body || !selection) return false;
    if (carried.all) {
      if (window.tandorSelectAll && window.tandorSelectAll()) return true;
      selection.selectAllChildren(body);
      return true;
    }
    var top = carried.part === undefined ? body : parts[carried.part];
    if (!top) return false;
    function find(path) {
      var node = top;
      for (var i = 0; node && i < path.length; ++i) {
        var index = path[i], child = node.firstChild;
        for (; child; child = child.nextSibling)
          if (counted(child) && index-- === 0) break;
        node = child;
      }
      return node;
    }
    var anchor = find(carried.anchor || []), focus = find(carried.focus || []);
    if (!anchor || !focus) return false;
    try {
      selection.setBaseAndExtent(anchor, carried.anchorOffset, focus, carried.focusOffset);
      return true;
    } catch (e) {
      return false;
    }
  })(%2))JS")
        .arg(QLatin1String(places), QString::fromUtf8(json.toJson(QJsonDocument::Compact)));
}

}  // namespace nimbra::app::reader::CarriedSelection
