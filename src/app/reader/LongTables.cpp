/*
 * Shows a table with many rows by laying out only some of them: style rules leave out the rows
 * past a set count, and a script then measures those in portions and shows the ones near the
 * visible area. The rules must already hold when the script runs, because it picks the row groups
 * to handle by finding their first row past the count with display none. After the last portion,
 * scrolling and resizing choose the rows, and two spacer rows per group stand in for the height of
 * the rest. A group whose columns cannot be fixed gets all its rows back.
 */
#include "reader/LongTables.h"

#include "reader/MailHTML.h"

namespace nimbra::app::reader::LongTables {

namespace {

// Turns the row rules on and off as a whole. The selectors for the page and for the parts both
// hang on this one name, so without the class on the page neither set matches and the rows show as
// the mail lays them out. The script never asks for the class: it looks at whether a row is really
// hidden, and so finds nothing to do in that case. The name is pasted into the selectors after a
// dot with no escaping, so it has to stay a plain CSS identifier.
constexpr std::string_view pageClass = "tandor-long-tables";

// The rules that leave rows out, for rows below `within`.
std::string rowRules(std::string_view within) {
    // A row the script lays out is only no longer left out: it shows as the mail says.
    const std::string page = std::string(within) + ' ';
    // CSS counts children from 1 and the script counts rows from 0, so firstRows + 1 names the
    // same row as rows[first] there: were firstRows 100, n+101 would leave out the 101st row on,
    // index 100 in the script. The count is among siblings and starts anew in each tbody, thead or
    // tfoot. Rows marked near and spacers are excepted, or they would stay hidden past the count.
    // The second rule reaches the leading rows, which the first never matches: once a group is
    // settled they are put away too when they are far from view.
    return page + "tr:nth-child(n+" + std::to_string(firstRows + 1) +
           "):not(.tandor-near):not(.tandor-spacer) { display: none !important; }\n" + page +
           "tr.tandor-away { display: none !important; }\n";
}

}  // namespace

// The document's own rules hold for tables outside any part.
std::string inParts(std::string_view html) {
    // The class and the rules have to go in together. With the space that rowRules adds, the
    // prefix becomes "html.tandor-long-tables tr...", which matches rows at any depth below an
    // html element that carries the class; rules without the class would match nothing. The script
    // would then see the first row past the count displayed, make no group of it and report itself
    // done at its first step, leaving the whole table laid out. Both the class and the prefix are
    // taken from pageClass, so renaming it there keeps them in agreement.
    return MailHTML::withRules(MailHTML::withPageClass(html, pageClass), rowRules("html." + std::string(pageClass)));
}

// Selectors in the document do not match inside a shadow tree, so a part needs a copy of the rules
// within its own shadow root. There :host-context looks at the host and outward through its
// ancestors, which lets the one class on the page's html element govern the parts as well. Only
// the text of the rules is returned; the caller has to place it in each part before the script
// looks for hidden rows. An engine that does not know :host-context drops these rules, and the
// rows of the parts simply show.
std::string partRules() { return rowRules(":host-context(." + std::string(pageClass) + ")"); }

// Running it only collects the groups and installs window.tandorRows; the measuring happens in
// step(), which returns 'more' while groups remain and 'done' at the end or after a failure. One
// step measures at most 300 rows: a lone group of 650 takes rows 0 to 299, 300 to 599 and 600 to
// 649 in three steps, and the third also settles it. Heights are summed into prefix, which rowAt
// searches by halving. With rows 20 pixels high and 2 apart, ten rows above make 220: the spacer
// is given 218, and its own gap adds the rest.
QString script() {
    // Page scripts are off, so no timer runs in this world: the view calls step() again
    // for each part. A row's height is measured as the distance to the next row's top, so
    // it holds the spacing between rows; the spacer rows take theirs off their height.
    // Columns are fixed first, so that a row is as tall wherever it is laid out.
    return QStringLiteral(R"JS((function () {
  var first = %1, part = 300, margin = 3000;
  var state = window.tandorRows = { pending: false, step: function () { return 'done'; } };
  var groups = [], fixed = [];
  // The page's own tables and each part's, in the shadow root it stands in.
  var parts = window.tandorParts ? window.tandorParts() : [];
  [document].concat(parts).forEach(function (root) {
    var found = root.querySelectorAll('tbody, thead, tfoot');
    for (var i = 0; i < found.length; ++i) {
      var rows = found[i].rows;
      if (rows.length > first && getComputedStyle(rows[first]).display === 'none')
        groups.push({ element: found[i], rows: Array.prototype.slice.call(rows) });
    }
  });
  if (!groups.length) return;
  state.pending = true;
  var current = 0, next = 0;

  function near(row) { row.classList.remove('tandor-away'); row.classList.add('tandor-near'); }
  function away(row) { row.classList.remove('tandor-near'); row.classList.add('tandor-away'); }
  // The group's table with fixed columns as its first rows laid them out; false when its
  // columns cannot be told (no row of single cells as wide as the widest, or columns of its own).
  function fix(group) {
    var table = group.element.parentElement;
    if (!table || table.tagName !== 'TABLE') return false;
    if (!table.tandorColumns) {
      if (table.querySelector(':scope > colgroup, :scope > col')) return false;
      var model = null, widest = 0;
      for (var i = 0; i < first; ++i) {
        var cells = group.rows[i].cells, span = 0, single = cells.length > 0;
        for (var c = 0; c < cells.length; ++c) { span += cells[c].colSpan; single = single && cells[c].colSpan === 1; }
        widest = Math.max(widest, span);
        if (single && (!model || cells.length > model.cells.length)) model = group.rows[i];
      }
      if (!model || model.cells.length < widest) return false;
      // As wide as the first rows and as many more spread over the rest want them.
      var sample = [], step = (group.rows.length - first) / first;
      for (var k = 0; k < first; ++k) sample.push(group.rows[first + Math.floor(k * step)]);
      sample.forEach(near);
      var widths = [];
      for (var c = 0; c < model.cells.length; ++c) widths.push(model.cells[c].getBoundingClientRect().width);
      var width = table.getBoundingClientRect().width;
      sample.forEach(away);
      var columns = document.createElement('colgroup');
      columns.className = 'tandor-columns';
      for (var c = 0; c < widths.length; ++c) {
        var column = document.createElement('col');
        column.style.width = widths[c] + 'px';
        columns.appendChild(column);
      }
      table.insertBefore(columns, table.firstChild);
      fixed.push({ table: table, style: table.getAttribute('style') });
      table.style.setProperty('table-layout', 'fixed', 'important');
      table.style.setProperty('width', width + 'px', 'important');
      table.style.setProperty('max-width', 'none', 'important');
      table.tandorColumns = widths.length;
    }
    var style = getComputedStyle(table);
    group.spacing = style.borderCollapse === 'collapse' ? 0 : parseFloat(style.borderSpacing.split(' ').pop()) || 0;
    group.columns = table.tandorColumns;
    group.heights = new Float64Array(group.rows.length);
    return true;
  }
  function reveal(group) { group.rows.forEach(near); }
  function measure(group, from) {
    var rows = group.rows, to = Math.min(rows.length, from + part);
    for (var i = from; i < to; ++i) near(rows[i]);
    var top = rows[from].getBoundingClientRect().top;
    for (var i = from; i < to; ++i) {
      var end = i + 1 < to ? rows[i + 1].getBoundingClientRect().top : rows[i].getBoundingClientRect().bottom + group.spacing;
      group.heights[i] = end - top;
      top = end;
    }
    if (from >= first) for (var i = from; i < to; ++i) away(rows[i]);
  }
  function spacer(group) {
    var row = document.createElement('tr');
    row.className = 'tandor-spacer';
    var cell = document.createElement('td');
    cell.colSpan = group.columns;
    cell.style.cssText = 'padding: 0 !important; border: 0 !important; height: 0 !important;';
    row.appendChild(cell);
    return row;
  }
  function settle(group) {
    var rows = group.rows, count = rows.length, prefix = group.prefix = new Float64Array(count + 1);
    for (var i = 0; i < count; ++i) prefix[i + 1] = prefix[i] + group.heights[i];
    group.above = spacer(group);
    group.below = spacer(group);
    group.element.insertBefore(group.above, rows[0]);
    group.element.insertBefore(group.below, rows[count - 1].nextSibling);
    rows.forEach(away);
    group.from = 0;
    group.to = -1;
    group.settled = true;
    place(group);
  }
  // The last row that starts at or before `offset` pixels below the group's top.
  function rowAt(group, offset) {
    var low = 0, high = group.rows.length - 1;
    while (low < high) {
      var middle = (low + high + 1) >> 1;
      if (group.prefix[middle] <= offset) low = middle; else high = middle - 1;
    }
    return low;
  }
  function hold(row, height) {
    if (height > 0) {
      row.style.removeProperty('display');
      row.style.setProperty('height', height + 'px', 'important');
    } else {
      row.style.setProperty('display', 'none', 'important');
    }
  }
  function place(group) {
    var top = group.element.getBoundingClientRect().top;
    var from = rowAt(group, -top - margin), to = rowAt(group, -top + window.innerHeight + margin);
    if (from === group.from && to === group.to) return;
    for (var i = group.from; i <= group.to; ++i) if (i < from || i > to) away(group.rows[i]);
    for (var i = from; i <= to; ++i) if (i < group.from || i > group.to) near(group.rows[i]);
    group.from = from;
    group.to = to;
    var count = group.rows.length;
    hold(group.above, from > 0 ? group.prefix[from] - group.spacing : 0);
    hold(group.below, to < count - 1 ? group.prefix[count] - group.prefix[to + 1] - group.spacing : 0);
  }
  function placeAll() {
    for (var i = 0; i < groups.length; ++i) if (groups[i].settled) place(groups[i]);
  }
  function finish() {
    if (state.pending) {
      state.pending = false;
      window.addEventListener('scroll', placeAll, { passive: true });
      window.addEventListener('resize', placeAll);
      placeAll();
      if (window.tandorReport) window.tandorReport();
    }
    return 'done';
  }
  // Should anything here fail, every row is laid out, as the mail would be without this.
  function giveUp() {
    groups.forEach(function (group) {
      if (group.above) { group.above.remove(); group.below.remove(); }
      reveal(group);
    });
    groups = [];
    current = 0;
    return finish();
  }
  // What the selection holds, as ranges in the trees that hold it: the page's own, or one
  // part's, or each part whole after Select All. None when that cannot be told (a selection
  // drawn from one part into another, which the engine shows no script).
  function selectedRanges() {
    var selection = getSelection();
    if (window.tandorSelectedAll && window.tandorSelectedAll())
      return parts.map(function (root) {
        var range = document.createRange(), body = window.tandorPartBody(root);
        range.selectNodeContents(body || root);
        return range;
      });
    var inPart = window.tandorPartSelection ? window.tandorPartSelection() : null;
    if (inPart) return [inPart.range];
    return !parts.length && selection.rangeCount && !selection.isCollapsed ? [selection.getRangeAt(0)] : [];
  }
  // The text a range shows, as the engine copies it: read from a selection of it alone.
  function textOf(range) {
    var selection = getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    return selection.toString();
  }
  // A copy holds every row it selects, the rows away from sight too: those are laid out
  // while the copy is read and put away again before anything is drawn.
  document.addEventListener('copy', function (event) {
    if (!event.clipboardData) return;
    var ranges = selectedRanges(), shown = [], spacers = [];
    if (!ranges.length) return;
    groups.forEach(function (group) {
      ranges.forEach(function (range) {
        if (!group.settled || group.element.getRootNode() !== range.startContainer.getRootNode() ||
            !range.intersectsNode(group.element)) return;
        for (var i = firstIn(group.rows, range), last = lastIn(group.rows, range); i <= last; ++i)
          if (group.rows[i].classList.contains('tandor-away')) shown.push(group.rows[i]);
        // Only their display is saved: a style's text rounds a tall spacer's height.
        [group.above, group.below].forEach(function (row) {
          spacers.push({ row: row, display: row.style.getPropertyValue('display'), priority: row.style.getPropertyPriority('display') });
        });
      });
    });
    if (!shown.length) return;
    var x = window.scrollX, y = window.scrollY, selection = getSelection(), all = window.tandorSelectedAll && window.tandorSelectedAll();
    var text, html;
    try {
      shown.forEach(near);
      spacers.forEach(function (spacer) { spacer.row.style.setProperty('display', 'none', 'important'); });
      if (ranges.length === 1 && !all) {
        text = selection.toString();
      } else {
        // Select All: each part read on its own, and all selected again.
        text = ranges.map(textOf).join('\n');
        window.tandorSelectAll();
      }
      html = ranges.map(markup).join('');
    } finally {
      shown.forEach(away);
      spacers.forEach(function (spacer) {
        if (spacer.display) spacer.row.style.setProperty('display', spacer.display, spacer.priority);
        else spacer.row.style.removeProperty('display');
      });
      if (window.scrollX !== x || window.scrollY !== y) window.scrollTo(x, y);
    }
    event.clipboardData.setData('text/plain', text);
    event.clipboardData.setData('text/html', html);
    event.preventDefault();
  }, true);
  // The rows a range meets run from the first that does not end before it to the last that
  // does not start after it. Each comparison counts a row's siblings, so they are searched
  // for, not asked of every row.
  function search(count, before) {
    var low = 0, high = count;
    while (low < high) {
      var middle = (low + high) >> 1;
      if (before(middle)) low = middle + 1; else high = middle;
    }
    return low;
  }
  function firstIn(rows, range) {
    return search(rows.length, function (i) { return range.comparePoint(rows[i], rows[i].childNodes.length) < 0; });
  }
  function lastIn(rows, range) {
    return search(rows.length, function (i) { return range.comparePoint(rows[i], 0) <= 0; }) - 1;
  }
  // The selection's markup as the mail wrote it: without the spacer rows, the fixed columns
  // and the marks this script gave the rows, and within the table its rows are cut from.
  function markup(range) {
    fixed.forEach(function (entry, index) { entry.table.setAttribute('data-tandor-table', index); });
    var fragment;
    try {
      fragment = range.cloneContents();
      var node = range.commonAncestorContainer;
      if (node.nodeType !== 1) node = node.parentNode;
      var part = node.closest('tr, tbody, thead, tfoot, table');
      for (; part && !node.closest('td, th'); part = part.parentElement) {
        var shell = part.cloneNode(false);
        shell.appendChild(fragment);
        fragment = shell;
        if (part.tagName === 'TABLE') break;
      }
    } finally {
      fixed.forEach(function (entry) { entry.table.removeAttribute('data-tandor-table'); });
    }
    var holder = document.createElement('div');
    holder.appendChild(fragment);
    holder.querySelectorAll('.tandor-spacer, colgroup.tandor-columns').forEach(function (element) { element.remove(); });
    holder.querySelectorAll('.tandor-near, .tandor-away').forEach(function (row) {
      row.classList.remove('tandor-near', 'tandor-away');
      if (!row.classList.length) row.removeAttribute('class');
    });
    holder.querySelectorAll('table[data-tandor-table]').forEach(function (table) {
      var style = fixed[Number(table.getAttribute('data-tandor-table'))].style;
      table.removeAttribute('data-tandor-table');
      if (style === null) table.removeAttribute('style'); else table.setAttribute('style', style);
    });
    return holder.innerHTML;
  }
  state.step = function () {
    try { return advance(); } catch (e) { return giveUp(); }
  };
  function advance() {
    while (current < groups.length) {
      var group = groups[current];
      if (next === 0 && !fix(group)) {
        reveal(group);
        ++current;
        continue;
      }
      measure(group, next);
      next += part;
      if (next >= group.rows.length) {
        settle(group);
        ++current;
        next = 0;
      }
      if (current < groups.length) return 'more';
    }
    return finish();
  }
})();
)JS")
        .arg(firstRows);
}

}  // namespace nimbra::app::reader::LongTables
