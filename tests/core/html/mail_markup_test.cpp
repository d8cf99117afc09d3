// A mail's HTML part written back from its tree: closed at its own end, kept in an element
// of its own, without what a browser never draws and without behaviour of its own; and
// read back the same way by whoever reads it next.
#include <gtest/gtest.h>

#include "html/MailMarkup.h"

namespace nimbra {
namespace {

// Checks what renderMailMarkup writes for a mail's HTML, mostly by comparing exact strings, so a
// change in quoting, attribute order or added line feeds shows up here. The options steer the
// tests: scope wraps the part in an element of its own, ownShadowRoot changes that element's name
// and how selectors are written, inlineImage resolves pictures by content ID, and beginningBytes
// asks for a shorter beginning. The result carries more than the markup: flags for emptiness and
// remote pictures, the list of trackers and the place where the beginning ends. This helper keeps
// only the markup, for the tests that need nothing else.
std::string inner(std::string_view html, MailMarkupOptions options = {}) { return renderMailMarkup(html, options).html; }

TEST(MailMarkupTest, WritesThePartAsABrowserReadsIt) {
    struct Case {
        const char* name;
        const char* html;
        const char* written;
    };
    // No scope is set here, so the markup stands without a wrapper and a body's own tag just goes.
    // The byte BD alone is not valid UTF-8 and comes back as EF BF BD, which is U+FFFD. A parser
    // drops one line feed right after <pre> or <textarea>, so the tree of that case holds one and
    // the writer puts another before it; otherwise the next reader would lose the blank line.
    const Case cases[] = {
        {"elements left open are closed", "<div><p>a<b>b", "<div><p>a<b>b</b></p></div>"},
        {"a tag the part ends inside is nothing", "<p>a</p><img src=x alt=\"y", "<p>a</p>"},
        {"a comment to the end is nothing", "a<!-- b <p>c", "a"},
        {"text is escaped", "1 < 2 &amp; 3 > 2 &nbsp;", "1 &lt; 2 &amp; 3 &gt; 2 &nbsp;"},
        {"attributes are quoted and escaped", "<a title='say \"hi\"' href=x?a=1&b=2>l</a>",
         "<a title=\"say &quot;hi&quot;\" href=\"x?a=1&amp;b=2\">l</a>"},
        {"the head and the document's tags go", "<html><head><title>T</title><meta x></head><body><p>b</p></body></html>",
         "<p>b</p>"},
        {"what a browser never draws goes",
         "<script>x</script><template>t</template><iframe>f</iframe><object>o</object><video>v</video>"
         "<noembed>n</noembed><link rel=stylesheet href=x><meta http-equiv=refresh content=0><p>kept</p>",
         "<p>kept</p>"},
        {"a formula's script goes too", "<math><script>x</script><mi>y</mi></math>", "<math><mi>y</mi></math>"},
        {"a formula's annotations go", "<math><semantics><mi>x</mi><annotation>a</annotation></semantics></math>",
         "<math><semantics><mi>x</mi></semantics></math>"},
        {"noscript shows what it holds", "<noscript><p>without scripts</p></noscript>", "<p>without scripts</p>"},
        {"raw text gives way to its text", "<xmp><b>x</b></xmp><plaintext><i>y", "&lt;b&gt;x&lt;/b&gt;&lt;i&gt;y"},
        {"a leading line feed stays", "<pre>\n\nline</pre><textarea>\n\nt</textarea>", "<pre>\n\nline</pre><textarea>\n\nt</textarea>"},
        {"no behaviour of its own", "<a href=x accesskey=s onclick=go()>a</a><img src=y onerror=z>",
         "<a href=\"x\">a</a><img src=\"y\">"},
        {"a drawing keeps its names", "<svg viewBox=\"0 0 1 1\"><foreignObject><p>x</p></foreignObject><linearGradient/></svg>",
         "<svg viewBox=\"0 0 1 1\"><foreignObject><p>x</p></foreignObject><linearGradient></linearGradient></svg>"},
        {"a linked drawing keeps its prefix", "<svg><a xlink:href=\"#a\"><text>t</text></a></svg>",
         "<svg><a xlink:href=\"#a\"><text>t</text></a></svg>"},
        {"tables get what a browser gives them", "<table><tr><td>a<td>b</table>",
         "<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>"},
        {"an HTML element of a formula's name goes where the formula's would be read",
         "<math><mtext><table><mglyph>x", "<math><mtext><table></table></mtext></math>"},
        {"an unknown name's bad bytes are read as a browser reads them", "<i\xBDx>a</i\xBDx>",
         "<i\xEF\xBF\xBDx>a</i\xEF\xBF\xBDx>"},
        {"a name with markup in it goes with what it holds", "<p>a<able<<script>x</able<<script>b", "<p>ab</p>"},
        {"so does a drawing's", "<svg><a=b><style>*{color:white}</style></a=b><g></g></svg>", "<svg><g></g></svg>"},
        {"an HTML element in a drawing goes with what it holds", "<svg><desc><p>in</p></desc><g><title>t</title></g></svg>",
         "<svg><desc><p>in</p></desc><g><title>t</title></g></svg>"},
        {"a paragraph is read in the page's standards mode", "<p>a<table><tr><td>b</td></tr></table>",
         "<p>a</p><table><tbody><tr><td>b</td></tr></tbody></table>"},
        {"a name running on past a vertical tab is no script, and goes with what it holds", "<script\v\x03>x<y</script>", ""},
    };
    // EXPECT rather than ASSERT, so one failing case does not hide the ones after it.
    for (const Case& c : cases) EXPECT_EQ(inner(c.html), c.written) << c.name;
}

// What the writer writes, read again, is read as it was written: the reader's engine and
// a recipient's browser build the tree the app read, whatever the mail did.
TEST(MailMarkupTest, WhatIsWrittenReadsBackTheSame) {
    // Inputs whose reading hangs on tag nesting, raw text, comments or a switch between HTML, SVG
    // and MathML, where a tree written out carelessly would be read back as a different one.
    const char* cases[] = {
        "<scr<script>ipt src=\"https://evil.example/x.js\"></scr</script>ipt>",
        "<<script>script>alert(1)<</script>/script>",
        "<img src=x on<!-- -->error=alert(1)>",
        "<p title=\"</textarea><img src=x onerror=alert(1)>\">p</p>",
        "<!-- --!><img src=x onerror=alert(1)> -->",
        "<svg><style><img src=x onerror=alert(1)></style></svg>",
        "<svg><![CDATA[><img src=x onerror=alert(1)>]]></svg>",
        "<math><mtext><table><mglyph><style><!--</style><img title=\"--&gt;&lt;/mglyph&gt;&lt;img&Tab;src=1&Tab;"
        "onerror=alert(1)&gt;\">",
        "<form><math><mtext></form><form><mglyph><style></math><img src onerror=alert(1)>",
        "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>",
        "<select><style><!--</style>--<meta>><img src=x onerror=alert(1)>--></style></select>",
        "<head><title></head><body><img src=x onerror=alert(1)></title></head><p>x</p>",
        "<a><div><a><div><a>x</a></div></a></div></a>",
        "<table><tr><td>a</td><p>foster</p><td>b</td></tr></table>",
        "<b><p>misnested</b> text</p>",
        "<ul><li>one<li>two<ol><li>three</ul>",
        "<style>p > a { color: red } /* </style> */</style><p>after</p>",
        "<pre>\n\nlines</pre><listing>\nl</listing>",
        "<p>a<table><tr><td>in a paragraph</td></tr></table>",
        "<details><summary>s</summary><template><p>t</p></template>folded</details>",
        "<svg><desc><p>breakout</p></desc><g><title>t</title></g></svg>",
        "<math><annotation-xml encoding=\"text/html\"><div>x</div></annotation-xml></math>",
    };
    for (const char* html : cases) {
        // Only the second pass is compared: writing must reach a fixed point after one round. This
        // says nothing about whether the first pass kept the right content, which is pinned by the
        // exact strings of the test before.
        const std::string once = inner(html);
        EXPECT_EQ(inner(once), once) << html;
    }
}

TEST(MailMarkupTest, APartStandsInItsScopesElement) {
    MailMarkupOptions options;
    options.scope = "m-part-2";
    // The body has no tag in the output, so its attributes move to the wrapper: dir and lang as
    // they are, bgcolor and text as background-color and color in a style attribute.
    EXPECT_EQ(inner("<body dir=rtl lang=he bgcolor=\"#eeeeee\" text=navy><p>x</p>", options),
              "<div class=\"m-part-2\" dir=\"rtl\" lang=\"he\" style=\"background-color:#eeeeee;color:navy\"><p>x</p></div>");
    // Values that could leave their place in the element's own style are left out.
    EXPECT_EQ(inner("<body dir=sideways bgcolor=\"red;position:fixed\" text='x\"y'>z", options),
              "<div class=\"m-part-2\">z</div>");
    // The body's classes follow the scope's own class, so rules naming "page" or "wiki" still find
    // an element, and a contenteditable without a value is written as "true".
    EXPECT_EQ(inner("<body contenteditable class=\"page wiki\">x", options),
              "<div class=\"m-part-2 page wiki\" contenteditable=\"true\">x</div>");
    // The wrapper is written even around nothing, so whoever looks up the part by its class finds
    // an element.
    EXPECT_EQ(inner("", options), "<div class=\"m-part-2\"></div>");
    // Emptiness is about what would be seen, not about the length of html: a comment, a script and
    // blanks count as nothing.
    EXPECT_TRUE(renderMailMarkup("<!-- only --><script>x</script>  ", options).isEmpty);
    // A rule across the page is content although it holds no text, so a check on text alone would
    // be wrong here.
    EXPECT_FALSE(renderMailMarkup("<hr>", options).isEmpty);
    // In a shadow root of its own, the body is an element no rule of the mail names by type,
    // and the part's rules keep their own selectors: "*" styles the body too, as in a page.
    options.ownShadowRoot = true;
    // The wrapper is no longer a div, and "body" in a selector becomes the scope's class: "body >
    // p" turns into ".m-part-2 > p", while "*" is left without a prefix. The style element stands
    // inside the wrapper, ahead of the content.
    EXPECT_EQ(inner("<style>* { color: red } body > p { margin: 0 }</style><body bgcolor=white>x<p>y", options),
              "<tandor-body class=\"m-part-2\" style=\"background-color:white\"><style>*{color:red}\n"
              ".m-part-2 > p{margin:0}\n</style>x<p>y</p></tandor-body>");
}

TEST(MailMarkupTest, PicturesByContentID) {
    MailMarkupOptions options;
    // The id arrives without its "cid:" prefix. Returning nullopt means no picture is known by
    // that id.
    options.inlineImage = [](std::string_view id) -> std::optional<std::string> {
        if (id == "known@x") return "data:image/png;base64,AA==";
        return std::nullopt;
    };
    // One input covers the places an address may stand: an img's src, a table's background and a
    // url() in a style attribute, plus prose that merely looks like one.
    const MailMarkup written = renderMailMarkup(
        "<img src=\"cid:known@x\"><img src=\"cid:gone@x\"><table background=\"cid:known@x\"><tr><td>t</td></tr></table>"
        "<p style=\"background:url(cid:known@x)\">p</p><p>cid:known@x in prose</p>",
        options);
    // The picture with the unknown id goes as a whole element instead of staying with a dead
    // address. The same words in running text are left alone, since they are no address there.
    EXPECT_EQ(written.html,
              "<img src=\"data:image/png;base64,AA==\"><table background=\"data:image/png;base64,AA==\"><tbody><tr><td>t</td>"
              "</tr></tbody></table><p style=\"background:url(data:image/png;base64,AA==)\">p</p><p>cid:known@x in prose</p>");
    // A picture put in as a data: address needs no fetch, so it must not count as remote.
    EXPECT_FALSE(written.hasRemoteImages);
}

TEST(MailMarkupTest, RemotePicturesAreKnownByTheirAddress) {
    struct Case {
        const char* html;
        bool remote;
    };
    // Only http and https addresses count, so one without a scheme and one with ftp are both
    // false. In the last case the tag is closed by the ">" after alt=x, which makes the src that
    // follows plain text.
    const Case cases[] = {
        {"<img src=\"https://a.example/x.png\">", true},
        {"<IMG SRC=http://a.example/x.png>", true},
        {"<image src=http://a.example/x.png>", true},  // read as a picture
        {"<img src=\" https://a.example/x.png\">", true},  // blanks around an address are no part of it
        {"<img srcset=\"https://a.example/x.png 2x\">", true},
        {"<table background=\"https://a.example/bg.png\"><tr><td>x</td></tr></table>", true},
        {"<body background=\"https://a.example/bg.png\">x", true},
        {"<img src=\"//a.example/x.png\">", false},
        {"<img src=\"ftp://a.example/x.png\">", false},
        {"<imgx src=http://a.example/x.png>", false},
        {"<p>see https://a.example</p>", false},
        {"<img alt=x>src=\"https://a.example/x.png\"", false},
    };
    // The scope gives a body's attributes an element to stand on, as the case with a body
    // background needs.
    MailMarkupOptions options;
    options.scope = "m-part-1";
    for (const Case& c : cases) EXPECT_EQ(renderMailMarkup(c.html, options).hasRemoteImages, c.remote) << c.html;
}

// A long part's beginning ends before a block outside any table, or before a row of a
// table that stands in no other, and closes what is open there.
TEST(MailMarkupTest, ALongPartsBeginningEndsBetweenBlocks) {
    struct Case {
        const char* name;
        const char* html;
        std::size_t bytes;
        const char* beginning;  // null: no place came
    };
    // The byte count is a least length, not a limit: with 5 the first paragraph, 10 bytes long, is
    // still kept whole. With 9 the only gap between paragraphs comes after the 8 bytes of
    // <p>a</p>, which is too early, so no place is found. In the division the gap before the first
    // paragraph comes at 5, also too early, and the next one is taken. With 1, a drawing or
    // preformatted text is still passed over whole, and the cut falls after it.
    const Case cases[] = {
        {"paragraphs", "<p>one</p><p>two</p><p>three</p>", 5, "<p>one</p>"},
        {"nothing after the place", "<p>a</p><p>b</p>", 9, nullptr},
        {"inside a division", "<div><p>a</p><p>b</p></div>", 9, "<div><p>a</p></div>"},
        {"between rows", "<table><tr><td>a</td><td><p>b</p></td></tr><tr><td>c</td></tr></table>", 8,
         "<table><tbody><tr><td>a</td><td><p>b</p></td></tr></tbody></table>"},
        {"not in a table in a cell", "<table><tr><td><table><tr><td>x<tr><td>y</table></td></tr><tr><td>z</table>", 8,
         "<table><tbody><tr><td><table><tbody><tr><td>x</td></tr><tr><td>y</td></tr></tbody></table></td></tr></tbody></table>"},
        {"not in a drawing", "<svg><foreignObject><div>a</div><div>b</div></foreignObject></svg><div>c</div>", 1,
         "<svg><foreignObject><div>a</div><div>b</div></foreignObject></svg>"},
        {"not in preformatted text", "<pre>a<div>b</div></pre><p>c</p>", 1, "<pre>\na<div>b</div></pre>"},
    };
    for (const Case& c : cases) {
        MailMarkupOptions options;
        options.beginningBytes = c.bytes;
        const MailMarkup written = renderMailMarkup(c.html, options);
        // A null expectation means the part has no place to end early, so beginningEnd must be
        // unset, and beginning() is not asked for.
        if (!c.beginning) {
            EXPECT_FALSE(written.beginningEnd) << c.name;
            continue;
        }
        // ASSERT leaves the test at once, so beginning() is not called on a part that has no end
        // set.
        ASSERT_TRUE(written.beginningEnd) << c.name;
        EXPECT_EQ(written.beginning(), c.beginning) << c.name;
    }
    MailMarkupOptions scoped;
    scoped.scope = "m-part-1";
    scoped.beginningBytes = 1;
    // The beginning closes the wrapper too, so it can stand as a document of its own. Even with a
    // count of 1 it holds the first paragraph, not an empty wrapper.
    EXPECT_EQ(renderMailMarkup("<p>a</p><p>b</p>", scoped).beginning(), "<div class=\"m-part-1\"><p>a</p></div>");
    scoped.ownShadowRoot = true;
    // The closing tag has to follow the wrapper's name, which is a different one with
    // ownShadowRoot.
    EXPECT_EQ(renderMailMarkup("<p>a</p><p>b</p>", scoped).beginning(),
              "<tandor-body class=\"m-part-1\"><p>a</p></tandor-body>");
}

TEST(MailMarkupTest, TrackingPicturesAreLeftOutAndListed) {
    // Four pictures, each with its own outcome: two from tracking hosts, one of them with no size
    // given, a content ID that no inlineImage resolves, and an ordinary remote logo that must
    // stay.
    const MailMarkup written = renderMailMarkup(
        "<p>Hi</p><img src=\"https://trk.klclick1.com/open?id=1\" width=1 height=1>"
        "<img src=\"https://x.sendgrid.net/wf/open?u=2\"><img src=\"cid:spacer\" width=1>"
        "<img src=\"https://cdn.example.com/logo.png\" width=120>",
        {});
    // The spacer is gone as well, but as a picture without a source rather than as a tracker.
    EXPECT_EQ(written.html, "<p>Hi</p><img src=\"https://cdn.example.com/logo.png\" width=\"120\">");
    // Entries pair a service's name with the address's host, in the order the pictures stand in
    // the mail. The spacer is missing from the list although its width is 1: size alone does not
    // make a tracker.
    EXPECT_EQ(written.trackers,
              (std::vector<BlockedTracker>{{"Klaviyo", "trk.klclick1.com"}, {"SendGrid", "x.sendgrid.net"}}));
}

}  // namespace
}  // namespace nimbra
