.pragma library
// The line drawings of the window's icons, by name: SVG paths in a 24-point box. One table
// for the whole window, rather than one in every icon drawn.

// Names every icon knows.
var icons = {
    "archivebox": "M3 5h18v4H3z M5 9v10h14V9 M10 13h4",
    "trash": "M4 7h16 M9 7V4h6v3 M6 7l1 13h10l1-13 M10 11v6 M14 11v6",
    "star": "M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1L3.2 9.5l6.1-.9z",
    "arrowshape.turn.up.left": "M10 5L4 11l6 6 M4 11h10a6 6 0 0 1 6 6v2",
    "arrowshape.turn.up.left.2": "M8 5L2 11l6 6 M13 5l-6 6 6 6 M7 11h7a6 6 0 0 1 6 6v2",
    "arrowshape.turn.up.right": "M14 5l6 6-6 6 M20 11H10a6 6 0 0 0-6 6v2",
    "envelope": "M3 6h18v12H3z M3 7l9 6 9-6",
    "envelope.open": "M3 10l9-6 9 6v9H3z M3 10l9 6 9-6",
    "magnifyingglass": "M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13 M15.5 15.5L20 20",
    "sidebar.left": "M3 5h18v14H3z M9 5v14",
    "square.and.pencil": "M11 4H5v15h15v-6 M18 3l3 3-8 8h-3v-3z",
    "arrow.up.forward.square": "M11 5H5v14h14v-6 M13 4h7v7 M20 4l-9 9",
    "clock": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 7v5l3 2",
    "paperplane": "M3 11L21 3l-8 18-2-8z M11 13L21 3",
    "sparkles": "M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z M19 15l.8 2.2L22 18l-2.2.8L19 21l-.8-2.2L16 18l2.2-.8z",
    "xmark": "M6 6l12 12 M18 6L6 18",
    "checkmark": "M5 12l5 5 9-10",
    "ellipsis": "M6 12h.01 M12 12h.01 M18 12h.01",
    "gearshape": "M19.0 10.3L21.5 10.7L21.5 13.3L19.0 13.7L18.2 15.7L19.7 17.8L17.8 19.7L15.7 18.2L13.7 19.0L13.3 21.5L10.7 21.5L10.3 19.0L8.3 18.2L6.2 19.7L4.3 17.8L5.8 15.7L5.0 13.7L2.5 13.3L2.5 10.7L5.0 10.3L5.8 8.3L4.3 6.2L6.2 4.3L8.3 5.8L10.3 5.0L10.7 2.5L13.3 2.5L13.7 5.0L15.7 5.8L17.8 4.3L19.7 6.2L18.2 8.3z M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6",
    "cloud": "M7.5 18h9.5a4 4 0 0 0 .6-7.95A6 6 0 0 0 6.3 9.2 4.4 4.4 0 0 0 7.5 18z",
    "at": "M16 12a4 4 0 1 1-8 0a4 4 0 1 1 8 0 M16 12v1.5a2.5 2.5 0 0 0 5 0V12a9 9 0 1 0-4 7.5",
    "bell": "M6 16V11a6 6 0 0 1 12 0v5l2 2H4z M10 20a2 2 0 0 0 4 0",
    "tray": "M3 13l3-8h12l3 8v6H3z M3 13h5l1 3h6l1-3h5",
    "flag": "M5 21V4 M5 4h12l-2 4 2 4H5",
    "paperclip": "M20 11l-8.5 8.5a5 5 0 0 1-7-7L13 4a3.5 3.5 0 0 1 5 5l-8.5 8.5a2 2 0 0 1-3-3L14 7",
    "chevron.down": "M6 9l6 6 6-6",
    "chevron.right": "M9 6l6 6-6 6",
    "chevron.left": "M15 6l-6 6 6 6",
    "plus": "M12 5v14 M5 12h14",
    "arrow.clockwise": "M20 12a8 8 0 1 1-2.3-5.7 M20 4v5h-5",
    "exclamationmark.octagon": "M8 3h8l5 5v8l-5 5H8l-5-5V8z M12 8v5 M12 16h.01",
    "person": "M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8 M4 20a8 8 0 0 1 16 0",
    "questionmark": "M9 9a3 3 0 1 1 4.5 2.6c-.9.5-1.5 1.2-1.5 2.4 M12 18h.01"
};

// Names only the main window's symbols draw.
var symbols = {
    "exclamationmark.triangle": "M12 3L2 20h20z M12 9v5 M12 17h.01",
    "person.crop.rectangle.stack": "M4 6h16v14H4z M7 3h10 M12 9a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5 M8 18a4 4 0 0 1 8 0",
    "note.text": "M5 3h14v18H5z M8 8h8 M8 12h8 M8 16h5",
    "text.badge.plus": "M4 6h11 M4 11h11 M4 16h7 M18 13v8 M14 17h8",
    "calendar": "M4 5h16v15H4z M4 10h16 M8 3v4 M16 3v4",
    "chevron.left": "M15 6l-6 6 6 6",
    "person.2": "M9 6a3 3 0 1 0 0 6a3 3 0 1 0 0-6 M3 20a6 6 0 0 1 12 0 M16 7a2.5 2.5 0 1 1 0 5 M17.5 14.5a5 5 0 0 1 3.5 5.5",
    "wand.and.stars": "M4 20L15 9 M13 7l3 3 M18 3v4 M16 5h4 M20 11v3 M18.5 12.5h3",
    "circle.lefthalf.filled": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 3v18 M12 7h-4 M12 11h-6 M12 15h-6 M12 19h-3",
    "sun.max": "M12 8a4 4 0 1 0 0 8a4 4 0 1 0 0-8 M12 2v2 M12 20v2 M2 12h2 M20 12h2 M4.9 4.9l1.4 1.4 M17.7 17.7l1.4 1.4 M4.9 19.1l1.4-1.4 M17.7 6.3l1.4-1.4",
    "moon": "M20 14.5A8 8 0 1 1 9.5 4a6.5 6.5 0 0 0 10.5 10.5z",
    "checkmark.icloud": "M7 19h10a4 4 0 0 0 .5-8A6 6 0 0 0 6 10.5A4.3 4.3 0 0 0 7 19z M9.5 14.5l2 2 3.5-3.5",
    "exclamationmark.icloud": "M7 19h10a4 4 0 0 0 .5-8A6 6 0 0 0 6 10.5A4.3 4.3 0 0 0 7 19z M12 11.5v3 M12 16.8h.01",
    "keyboard": "M5 6h14a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2z M7 9.5h.01 M10.3 9.5h.01 M13.7 9.5h.01 M17 9.5h.01 M8.5 12.3h.01 M12 12.3h.01 M15.5 12.3h.01 M8.5 15h7",
    "line.3.horizontal.decrease": "M4 7h16 M7 12h10 M10 17h4",
    "envelope.badge": "M3 6h12 M3 6v12h18v-7 M3 7l9 6 4-2.7 M19 2.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5",
    "arrow.triangle.2.circlepath": "M4 12a8 8 0 0 1 14-5.3 M18 3v4h-4 M20 12a8 8 0 0 1-14 5.3 M6 21v-4h4",
    "checkmark.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M8 12l3 3 5-6",
    "exclamationmark.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 7.5v5.5 M12 16.5h.01",
    "star.slash": "M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1L3.2 9.5l6.1-.9z M4 4l16 16",
    "xmark.bin": "M4 7h16 M6 7l1 13h10l1-13 M10 11l4 4 M14 11l-4 4",
    "tag": "M3 12V4h8l10 10-8 8z M7.5 7.5h.01",
    "doc.on.doc": "M8 8h11v13H8z M5 16V3h11",
    "pencil.line": "M4 20h4L19 9l-4-4L4 16z M13 7l4 4 M12 20h8",
    "bell.badge": "M6 16v-5a6 6 0 0 1 9-5.2 M18 11v5l2 2H4l2-2 M10 20a2 2 0 0 0 4 0 M19 2.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5",
    "plus.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 8v8 M8 12h8",
    "circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18",
    "envelope.open": "M3 10l9-6 9 6v9H3z M3 10l9 6 9-6",
    "clock": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 7v5l3 2",
    "archivebox": "M3 5h18v4H3z M5 9v10h14V9 M10 13h4",
    "trash": "M4 7h16 M9 7V4h6v3 M6 7l1 13h10l1-13 M10 11v6 M14 11v6"
};

// The settings', the add-account sheet's and the guide's own drawings.
var glyphs = {
    "paintpalette": "M12 3a9 9 0 1 0 0 18c1.5 0 2-1 2-2s-1-1.5-1-2.5 1-1.5 2-1.5h2a4 4 0 0 0 4-4c0-4.4-4-8-9-8z M7.5 11h.01 M10 7h.01 M15 7h.01",
    "person.crop.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 7a3 3 0 1 0 0 6a3 3 0 1 0 0-6 M6.5 18a6.5 6.5 0 0 1 11 0",
    "book": "M4 5a2 2 0 0 1 2-2h5v17H6a2 2 0 0 0-2 1z M20 5a2 2 0 0 0-2-2h-5v17h5a2 2 0 0 1 2 1z",
    "hand.raised": "M8 12V6a1.5 1.5 0 0 1 3 0v5 M11 11V4.5a1.5 1.5 0 0 1 3 0V11 M14 11V6a1.5 1.5 0 0 1 3 0v7a7 7 0 0 1-7 7 6 6 0 0 1-5-3l-2.5-4a1.5 1.5 0 0 1 2.5-1.5L8 14",
    "key": "M8 9a4 4 0 1 0 0 8a4 4 0 1 0 0-8 M11 12l9-9 M17 6l3 3 M15 8l2 2",
    "lock.shield": "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z M9.5 12h5v4h-5z M10.5 12v-1.5a1.5 1.5 0 0 1 3 0V12",
    "eye": "M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6",
    "eye.slash": "M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6 M4 4l16 16",
    "safari": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M15.5 8.5l-2 5-5 2 2-5z",
    "checkmark.seal": "M12 2l2.4 1.8 3-.2.9 2.9 2.5 1.7-1 2.8 1 2.8-2.5 1.7-.9 2.9-3-.2L12 22l-2.4-1.8-3 .2-.9-2.9-2.5-1.7 1-2.8-1-2.8 2.5-1.7.9-2.9 3 .2z M8.5 12l2.5 2.5 4.5-5",
    "arrow.up.forward.square": "M4 4h16v16H4z M9 15l6-6 M10 9h5v5",
    "icloud": "M7 19h10a4 4 0 0 0 .5-8A6 6 0 0 0 6 10.5A4.3 4.3 0 0 0 7 19z",
    "rectangle.topthird.inset.filled": "M3 5h18v14H3z M6 8h12v3H6z",
    "tray.full": "M3 13l3-8h12l3 8v6H3z M3 13h5l1 2h6l1-2h5 M8 8h8 M7.5 10.5h9",
    "lock": "M6 11h12v9H6z M8.5 11V8a3.5 3.5 0 0 1 7 0v3"
};

// The palette's and the notch card's own drawings.
var palette = {
    "tray.2": "M3 13h5l1.5 2.5h5L16 13h5 M3 13l2.5-7h13L21 13v6H3z M6 9h12",
    "tray.and.arrow.down": "M3 14h5l1.5 2.5h5L16 14h5v6H3z M12 3v9 M8.5 8.5L12 12l3.5-3.5",
    "person.crop.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 7a3 3 0 1 0 0 6a3 3 0 1 0 0-6 M6.5 18a6.5 6.5 0 0 1 11 0",
    "person.crop.circle.badge.plus": "M11 4a8 8 0 1 0 8 8 M11 8a2.7 2.7 0 1 0 0 5.4a2.7 2.7 0 1 0 0-5.4 M6 17.5a6 6 0 0 1 10 0 M19 2v6 M16 5h6",
    "envelope.badge.minus": "M3 6h11 M3 6v12h18v-6 M3 7l9 6 4-2.7 M16 5h6",
    "doc": "M6 3h8l4 4v14H6z M14 3v4h4",
    "arrow.up.forward.app": "M4 8v12h12 M4 8h4 M16 20v-4 M10 14L20 4 M13 4h7v7",
    "sparkle": "M12 3l2 7 7 2-7 2-2 7-2-7-7-2 7-2z",
    "arrow.up": "M12 20V5 M6 11l6-6 6 6",
    "checkmark.circle.fill": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M8 12l3 3 5-6"
};

// The composer's own drawings (formatting, chips, the AI bar).
var composer = {
    "bold": "M7 5h6a3.5 3.5 0 0 1 0 7H7z M7 12h7a3.5 3.5 0 0 1 0 7H7z",
    "italic": "M10 5h8 M6 19h8 M14 5l-4 14",
    "underline": "M7 4v7a5 5 0 0 0 10 0V4 M5 20h14",
    "strikethrough": "M16 7.5a4 3 0 0 0-8 0c0 2 2 3 4 3.5 M4 12h16 M8 16.5a4 3 0 0 0 8 0",
    "list.bullet": "M9 6h11 M9 12h11 M9 18h11 M4.5 6h.01 M4.5 12h.01 M4.5 18h.01",
    "list.number": "M10 6h10 M10 12h10 M10 18h10 M4 5l1.5-1v5 M3.5 13.5a1.5 1.5 0 1 1 2.5 1L3.5 17h3",
    "link": "M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1 M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1",
    "textformat": "M4 19l5-14h2l5 14 M6.5 13.5h7 M17 15l4 4 M21 15l-4 4",
    "doc": "M6 3h8l4 4v14H6z M14 3v4h4",
    "xmark.circle.fill": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M9 9l6 6 M15 9l-6 6",
    "text.badge.plus": "M4 6h10 M4 11h10 M4 16h6 M18 13v6 M15 16h6",
    "wand.and.stars": "M4 20L15 9 M13 7l4 4 M18 3v3 M16.5 4.5h3 M20 9v2 M19 10h2",
    "character.bubble": "M4 5h16v11H9l-4 4v-4H4z M9 13l3-6 3 6 M10 11h4",
    "arrow.up.forward.square": "M11 5H5v14h14v-6 M13 4h7v7 M20 4l-9 9",
    "chevron.up.chevron.down": "M8 9l4-4 4 4 M8 15l4 4 4-4",
    "text.quote": "M5 7h14 M5 12h14 M5 17h9",
    "exclamationmark.triangle": "M12 3l10 18H2z M12 10v5 M12 18h.01",
    "bell.badge": "M6 16V11a6 6 0 0 1 9-5.2 M18 11v5l2 2H4l2-2 M10 20a2 2 0 0 0 4 0 M19 3a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5"
};

// Listed files by type, as small document pictures.
var files = {
    "doc": "M6 3h8l4 4v14H6z M14 3v4h4",
    "doc.richtext": "M6 3h8l4 4v14H6z M14 3v4h4 M9 12h6 M9 15h6 M9 18h4",
    "folder": "M3 6h6l2 2h10v11H3z",
    "doc.zipper": "M6 3h8l4 4v14H6z M14 3v4h4 M11 5h1 M11 8h1 M11 11h1 M10 13h3v3h-3z",
    "photo": "M3 5h18v14H3z M3 16l5-5 4 4 3-3 6 6 M15.5 8.5h.01",
    "tablecells": "M4 4h16v16H4z M4 9h16 M4 14.5h16 M10 4v16 M15 4v16"
};

// The reader's and the assistant home's own drawings.
var reader = {
    "sparkle": "M12 3l2 7 7 2-7 2-2 7-2-7-7-2 7-2z",
    "chevron.right.2": "M6 6l6 6-6 6 M12 6l6 6-6 6",
    "arrow.up.left.and.arrow.down.right": "M4 10V4h6 M4 4l6 6 M20 14v6h-6 M20 20l-6-6",
    "arrow.down.right.and.arrow.up.left": "M10 4v6H4 M10 10L4 4 M14 20v-6h6 M14 14l6 6",
    "envelope.badge.minus": "M3 6h11 M3 6v12h18v-6 M3 7l9 6 4-2.7 M17 5h5",
    "envelope.badge": "M3 6h12 M3 6v12h18v-7 M3 7l9 6 4-2.7 M19 2.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5",
    "checkmark.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M8 12l3 3 5-6",
    "checkmark.circle.fill": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M8 12l3 3 5-6",
    "character.bubble": "M4 5h16v11H10l-5 4v-4H4z M8 13l2.5-6 2.5 6 M9 11h3 M15 8h3 M16.5 8v5",
    "shield.lefthalf.filled": "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z M12 3v18 M12 7H7 M12 11H6 M12 15H7",
    "shield.slash": "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z M4 4l16 16",
    "exclamationmark.shield": "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z M12 8v5 M12 16h.01",
    "exclamationmark.triangle": "M12 3L2 20h20z M12 9v5 M12 17h.01",
    "eye.slash": "M2 12s3.5-6 10-6 10 6 10 6-3.5 6-10 6S2 12 2 12z M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6 M4 4l16 16",
    "photo": "M3 5h18v14H3z M3 16l5-5 4 4 3-3 6 6 M15.5 8.5h.01",
    "doc": "M6 3h8l4 4v14H6z M14 3v4h4",
    "doc.richtext": "M6 3h8l4 4v14H6z M14 3v4h4 M9 12h6 M9 15h6 M9 18h4",
    "doc.zipper": "M6 3h8l4 4v14H6z M14 3v4h4 M11 5h1 M11 8h1 M11 11h1 M10 13h3v3h-3z",
    "calendar": "M4 5h16v15H4z M4 10h16 M8 3v4 M16 3v4",
    "mappin.and.ellipse": "M12 3a5 5 0 0 0-5 5c0 4 5 9 5 9s5-5 5-9a5 5 0 0 0-5-5z M12 7h.01 M5 18c0 1.5 3 3 7 3s7-1.5 7-3",
    "xmark.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M9 9l6 6 M15 9l-6 6",
    "questionmark.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M9.5 9.5a2.5 2.5 0 1 1 3.7 2.2c-.8.4-1.2 1-1.2 1.8 M12 16.5h.01",
    "sun.horizon": "M3 18h18 M7 18a5 5 0 0 1 10 0 M12 5v3 M5 9l2 2 M19 9l-2 2 M6 21h12",
    "creditcard": "M3 6h18v12H3z M3 10h18 M6 15h4",
    "shippingbox": "M4 8l8-4 8 4v9l-8 4-8-4z M4 8l8 4 8-4 M12 12v9 M8 6l8 4",
    "airplane": "M2 13l9-2V5a1.5 1.5 0 0 1 3 0v6l8 2v2l-8-1v4l2 2v1l-3.5-1L9 21v-1l2-2v-4l-9 1z",
    "arrow.triangle.2.circlepath": "M4 12a8 8 0 0 1 14-5.3 M18 3v4h-4 M20 12a8 8 0 0 1-14 5.3 M6 21v-4h4",
    "key": "M8 14a4 4 0 1 0 0-8a4 4 0 1 0 0 8 M11 11l9 9 M17 17l2-2 M15 15l2-2",
    "tray.2": "M3 10l2-5h14l2 5v3H3z M3 10h5l1 2h6l1-2h5 M3 16h18v4H3z",
    "arrow.up": "M12 20V5 M6 11l6-6 6 6",
    "paperplane": "M3 11L21 3l-8 18-2-8z M11 13L21 3",
    "clock": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 7v5l3 2",
    "star": "M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1L3.2 9.5l6.1-.9z",
    "flag": "M5 21V4 M5 4h12l-2 4 2 4H5",
    "chevron.down": "M6 9l6 6 6-6",
    "chevron.right": "M9 6l6 6-6 6",
    "checkmark": "M5 12l5 5 9-10",
    "square.and.pencil": "M11 4H5v15h15v-6 M18 3l3 3-8 8h-3v-3z",
    "paperclip": "M20 11l-8.5 8.5a5 5 0 0 1-7-7L13 4a3.5 3.5 0 0 1 5 5l-8.5 8.5a2 2 0 0 1-3-3L14 7"
};

// The drawing of an icon name; a question mark for a name no icon knows.
function icon(name) {
    return icons[name] || icons["questionmark"];
}

// The drawing of a main window symbol name (without ".fill").
function symbol(baseName) {
    return symbols[baseName] || icon(baseName);
}

// Whether a main window symbol is drawn filled: of the window's own drawings only the star
// and the tag have a filled form.
function symbolFills(name) {
    if (!name.endsWith(".fill")) return false;
    const baseName = name.slice(0, -5);
    return symbols[baseName] === undefined || baseName === "star" || baseName === "tag";
}
