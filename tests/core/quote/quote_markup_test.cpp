// The quote's HTML cleaning never makes live markup that the original did not have live.
// Each case is a mutation vector of the kind an HTML sanitizer's own test suite holds:
// markup that a cleaner which cuts pieces out of text would join into a script, an event
// handler or another element. What is live is what a browser's parser makes of the
// bytes: Gumbo, an HTML5 parser, reads the original and the quoted piece the user sends.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <set>
#include <string>

#include "mime/Quote.h"

using nimbra::ParsedMessage;
using nimbra::QuotedOriginal;
using Kind = nimbra::QuotedOriginal::Kind;

namespace {

// Every element a parser makes of `html` ("svg:script" in foreign content), and every
// element with each of its attributes ("img@onerror").
std::set<std::string> liveMarkup(const std::string& html) {
    std::set<std::string> live;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    std::vector<const GumboNode*> pending{output->root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboElement& element = node->v.element;
        std::string name;
        if (element.tag == GUMBO_TAG_UNKNOWN) {
            GumboStringPiece original = element.original_tag;
            gumbo_tag_from_original_text(&original);
            for (std::size_t i = 0; i < original.length; ++i)
                name += static_cast<char>(std::tolower(static_cast<unsigned char>(original.data[i])));
        } else {
            name = gumbo_normalized_tagname(element.tag);
        }
        if (element.tag_namespace == GUMBO_NAMESPACE_SVG) name = "svg:" + name;
        if (element.tag_namespace == GUMBO_NAMESPACE_MATHML) name = "math:" + name;
        live.insert(name);
        for (unsigned i = 0; i < element.attributes.length; ++i)
            live.insert(name + "@" + static_cast<const GumboAttribute*>(element.attributes.data[i])->name);
        for (unsigned i = 0; i < element.children.length; ++i)
            pending.push_back(static_cast<const GumboNode*>(element.children.data[i]));
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return live;
}

QuotedOriginal quoteOf(Kind kind, const std::string& html) {
    ParsedMessage message;
    message.text = "the text";
    message.html = html;
    return QuotedOriginal(kind, "On Monday, Ann wrote:", &message, "", "Ann", "Monday");
}

// What the quote's own frame brings: the header's division, the reply's quotation block,
// the forward's division and line breaks.
std::set<std::string> frameMarkup() {
    std::set<std::string> frame = liveMarkup(quoteOf(Kind::reply, "x").htmlPart());
    frame.merge(liveMarkup(quoteOf(Kind::forward, "x").htmlPart()));
    return frame;
}

}  // namespace

TEST(QuotedOriginalMarkup, CleaningMakesNoMarkupTheOriginalDidNotHaveLive) {
    struct Case {
        const char* name;
        std::string html;
    };
    const Case cases[] = {
        // Pieces cut out of a tag's name join what stood on either side.
        {"script in script", "<scr<script>ipt src=\"https://evil.example/x.js\"></scr</script>ipt>"},
        {"script in script, unclosed", "<p>Hi</p><scr<script>ipt src=//evil.example/x.js></script>"},
        {"script in script, closed inside", "<scr<script>ipt>alert(1)</scr</script>ipt>"},
        {"doubled opener", "<<script>script>alert(1)<</script>/script>"},
        {"comment in a tag name", "<scr<!-- x -->ipt src=//evil.example/x.js></script>"},
        {"comment in an attribute name", "<img src=x on<!-- -->error=alert(1)>"},
        {"empty comment in a tag name", "<scr<!---->ipt>alert(1)</script>"},
        {"title in a tag name", "<scr<title>x</title>ipt src=//evil.example/x.js></script>"},
        {"meta in a tag name", "<scr<meta>ipt src=//evil.example/x.js></script>"},
        {"link in a tag name", "<im<link rel=x>g src=x onerror=alert(1)>"},
        {"structure tags in a tag name", "<scr<html>ipt>alert(1)<</html>/script><im</body>g src=x onerror=alert(1)>"},
        {"tracking picture in a tag name",
         "<scr<img width=1 height=1 src=https://t.example/p.gif>ipt src=//evil.example/x.js></script>"},
        {"missing picture in a tag name", "<scr<img src=\"cid:gone@x\">ipt src=//evil.example/x.js></script>"},
        {"missing picture in an attribute name", "<img src=x on<img src=cid:gone@x>error=alert(1)>"},
        // Markup inside attribute values or raw text is no markup at all.
        {"body tag in an attribute", "<p title=\"<body><img src=x onerror=alert(1)>\">hello</p>"},
        {"comment in an attribute", "<p title=\"<!--\"><b>bold</b>--></p><img src=x title=\"-->\" onerror=alert(1)>"},
        {"script end in an attribute", "<script>var a = 1;</script><p title=\"</script><img src=x onerror=alert(1)>\">p</p>"},
        {"greater-than in a quoted value", "<img src=\"cid:gone@x\" alt=\"a>b<img src=x onerror=alert(1)>\">text"},
        {"script in a comment in a script",
         "<script><!--<script></script><img src=x onerror=alert(1)></script>--></script><p>after</p>"},
        {"script with a comment", "<script><!-- </script><img src=x onerror=alert(1)> --></script>"},
        {"script end with attributes", "<script>a</script x=\"><img src=x onerror=alert(1)>\"><p>b</p>"},
        {"title holding markup", "<title><img src=x onerror=alert(1)></title><p>kept</p>"},
        {"textarea holding a comment", "<textarea><!--</textarea><img src=x onerror=alert(1)>--></textarea>"},
        {"style holding a comment", "<style><!--</style><img src=x onerror=alert(1)>--></style>"},
        {"xmp holding markup", "<xmp><p title=\"</xmp><img src=x onerror=alert(1)>\"></xmp>"},
        {"iframe holding markup", "<iframe><p title=\"</iframe><img src=x onerror=alert(1)>\"></iframe>"},
        {"plaintext to the end", "<plaintext></plaintext><img src=x onerror=alert(1)>"},
        // Comments as a browser ends them.
        {"comment ended by bang", "<!-- --!><img src=x onerror=alert(1)> -->"},
        {"shortest comments", "<!--><img src=x onerror=alert(1)>--><!--->x"},
        {"image inside a comment", "<!--<img src=\"--><img src=x onerror=alert(1)//\">"},
        {"comment without an end", "<p>x</p><!-- <img src=x onerror=alert(1)>"},
        {"bogus comments", "<? x ><!x><scr</ x>ipt>alert(1)</script></>"},
        // What the input ends inside of closes on the quote's frame once quoted.
        {"tag without an end", "<p>x</p><img src=x onerror=alert(1) "},
        {"tag without an end, quoted value", "<p>x</p><img src=x onerror=alert(1) alt=\""},
        {"end tag without an end", "<p>x</p></p onclick=alert(1) "},
        // Foreign content and its namespace confusion: read by the tree, not the tags.
        {"style in svg", "<svg><style><img src=x onerror=alert(1)></style></svg>"},
        {"comment in style in svg", "<svg><style><!--</style>--<meta>><img src=x onerror=alert(1)>--></svg>"},
        {"cdata in svg", "<svg><![CDATA[><img src=x onerror=alert(1)>]]></svg>"},
        {"cdata in svg with a body", "<svg><![CDATA[><body><img src=x onerror=alert(1)>]]></svg>"},
        {"mglyph and style in math",
         "<math><mtext><table><mglyph><style><!--</style><img title=\"--&gt;&lt;/mglyph&gt;&lt;img&Tab;src=1&Tab;"
         "onerror=alert(1)&gt;\">"},
        {"form in math", "<form><math><mtext></form><form><mglyph><style></math><img src onerror=alert(1)>"},
        {"title in svg", "<svg><title><!--</title><scr<meta>ipt>x</title></svg>"},
        {"noscript", "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>"},
        {"noscript with a cut", "<noscript><p title=\"</noscript>--<meta x='\">' >\" onmouseover=alert(1) <b>x</b>"},
        {"style in select", "<select><style><!--</style>--<meta>><img src=x onerror=alert(1)>--></style></select>"},
        {"noembed holding markup", "<noembed><p title=\"</noembed><img src=x onerror=alert(1)>\"></noembed>"},
        {"frameset", "<frameset><style><!--</style>--<meta>><frame src=javascript:alert(1)>--></frameset>"},
        // The head is left out whole, with the raw text of its elements; documents one
        // after another (as a reader shows a message's HTML parts) are read as one.
        {"markup in a head's style", "<head><style><img src=x onerror=alert(1)></style></head><body>b</body>"},
        {"a head's title holding the body", "<head><title></head><body><img src=x onerror=alert(1)></title></head><p>x</p>"},
        {"a head ended inside a tag name", "<head><scr</head>ipt>alert(1)</script><p>x</p>"},
        {"a head's end in a style", "<head><style></head><img src=x onerror=alert(1)></style><p>x</p>"},
        {"a second document's head after the first",
         "<body>a</body></html><br><html><head><style></style><scr<style>x</style>ipt>alert(1)</script></head><body>b"},
        {"a second head left open before a script's end",
         "<p>a</p><head><title><script></title>alert(1)</script><img src=x onerror=alert(1)>"},
    };
    const std::set<std::string> frame = frameMarkup();
    for (const auto& c : cases) {
        std::set<std::string> allowed = liveMarkup(c.html);
        allowed.insert(frame.begin(), frame.end());
        for (Kind kind : {Kind::reply, Kind::forward}) {
            const std::string sent = quoteOf(kind, c.html).htmlPart();
            for (const std::string& live : liveMarkup(sent)) {
                EXPECT_TRUE(allowed.count(live)) << c.name << ": the quote makes " << live << " live in\n" << sent;
                EXPECT_NE(live, "script") << c.name << ": a script is quoted in\n" << sent;
            }
        }
    }
}

// A plain part the reader shows beside the HTML parts is quoted as its text: markup written
// in it stays text.
TEST(QuotedOriginalMarkup, PlainPartsBesideTheHTMLStayText) {
    ParsedMessage message;
    message.html = "<p>a</p>";
    message.text = "<img src=x onerror=alert(1)><script>alert(1)</script>";
    message.shownParts = {{true, 0, message.html->size()}, {false, 0, message.text->size()}};
    for (Kind kind : {Kind::reply, Kind::forward}) {
        const std::string sent = QuotedOriginal(kind, "H", &message, "", "Ann", "Monday").htmlPart();
        const std::set<std::string> live = liveMarkup(sent);
        EXPECT_FALSE(live.count("img") || live.count("script")) << sent;
        EXPECT_NE(sent.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos) << sent;
    }
}

// Each stretch of HTML the reader shows ends before what follows it, as the reader ends it:
// an element one leaves open never takes in the next part's markup.
TEST(QuotedOriginalMarkup, EachShownStretchEndsBeforeTheNext) {
    const std::string first = "<p>a</p><textarea>", notice = "scanned",
                      second = "<p title=\"</textarea><img src=x onerror=alert(1)>\">b</p>";
    ParsedMessage message;
    message.html = first + "<br>" + second;
    message.text = notice;
    message.shownParts = {{true, 0, first.size()}, {false, 0, notice.size()}, {true, first.size() + 4, second.size()}};
    std::set<std::string> allowed = liveMarkup(first);
    allowed.merge(liveMarkup(second));
    allowed.merge(frameMarkup());
    allowed.insert("div");  // the plain part's
    for (Kind kind : {Kind::reply, Kind::forward}) {
        const std::string sent = QuotedOriginal(kind, "H", &message, "", "Ann", "Monday").htmlPart();
        for (const std::string& live : liveMarkup(sent)) EXPECT_TRUE(allowed.count(live)) << live << " made live in\n" << sent;
        EXPECT_NE(sent.find(">b</p>"), std::string::npos) << sent;
    }
}

// A quoted part as written: its body's element in the block that clips it.
std::string quotedPart(const std::string& inner) {
    return R"(<div style="overflow-x:auto;overflow-y:hidden"><div class="quoted-part-1">)" + inner + "</div></div>";
}

// The cleaning keeps what it may: what a browser reads is written back as it reads it.
TEST(QuotedOriginalMarkup, OrdinaryMarkupStaysAsABrowserReadsIt) {
    struct Case {
        const char* name;
        std::string html;
        std::optional<std::string> quoted;  // inside the quoted part's element
    };
    const Case cases[] = {
        {"attributes with quotes and signs", R"(<a href="https://example.com/?a=1&amp;b=2" title='x > y'>link</a>)",
         R"(<a href="https://example.com/?a=1&amp;b=2" title="x &gt; y">link</a>)"},
        {"text signs written as references", "a < b > c <3 <", "a &lt; b &gt; c &lt;3 &lt;"},
        {"a style sheet in the body, kept to the quote", "<pre>x</pre><style>p > a { color: red }</style>",
         "<pre>\nx</pre><style>.quoted-part-1 p > a{color:red}\n</style>"},
        {"a textarea's content is its text", "<textarea><b>x</b></textarea>y", "<textarea>\n&lt;b&gt;x&lt;/b&gt;</textarea>y"},
        {"a body in a textarea is no body", "<p>a</p><textarea><body></textarea><p>b</p>",
         "<p>a</p><textarea>\n&lt;body&gt;</textarea><p>b</p>"},
        {"the body's end, in a comment or not, cuts nothing", "<body><p>a</p><!-- </body> --><p>b</p></body><p>c</p>",
         "<p>a</p><p>b</p><p>c</p>"},
        {"a drawing is quoted as a drawing", "<p>x</p><svg><circle r=1></circle></svg>",
         "<p>x</p><svg><circle r=\"1\"></circle></svg>"},
        {"nothing is positioned of its own", "<div style=\"position:absolute;top:0;color:red\">x</div>",
         "<div style=\"top:0;color:red\">x</div>"},
    };
    for (const auto& c : cases) {
        const auto quoted = QuotedOriginal::bodyHTML(c.html);
        ASSERT_TRUE(quoted) << c.name;
        EXPECT_EQ(*quoted, quotedPart(*c.quoted)) << c.name;
    }
}

// At the recipient's client nothing quoted runs or submits: no script address (however it
// is written), no data address a link or a drawing could open, no animation that sets an
// address, no form.
TEST(QuotedOriginalMarkup, NothingThatRunsOrSubmitsIsQuoted) {
    struct Case {
        const char* name;
        std::string html;
        std::string quoted;  // inside the quoted part's element
    };
    const Case cases[] = {
        {"a script address", R"Q(<a href="javascript:alert(1)">a</a>)Q", "<a>a</a>"},
        {"one written to hide", "<a href=\" JaVa&#x09;ScRipt:alert(1)\">a</a><a href=\"&#1;vbscript:x\">b</a>",
         "<a>a</a><a>b</a>"},
        {"a data address as a link's target", R"Q(<a href="data:text/html,&lt;script&gt;x()&lt;/script&gt;">a</a>)Q",
         "<a>a</a>"},
        {"a drawing's script address and the animation that sets one",
         R"Q(<svg><a xlink:href="javascript:x()"><set attributeName="href" to="javascript:alert(1)"/><text>t</text></a></svg>)Q",
         "<svg><a><text>t</text></a></svg>"},
        {"a form, its targets and its fields' ties to it",
         R"Q(<form action="https://phish.example/"><input type=password name=p form=f><button formaction="https://x.example/">go</button></form>)Q",
         R"Q(<input type="password" name="p"><button>go</button>)Q"},
        {"a picture by data address stays", R"Q(<img src="data:image/png;base64,AA==">)Q", R"Q(<img src="data:image/png;base64,AA==">)Q"},
        {"an ordinary link stays", R"Q(<a href="https://example.com/a">a</a>)Q", R"Q(<a href="https://example.com/a">a</a>)Q"},
        {"keyframes go, the words stay", "<p>w</p><style>@keyframes f { to { opacity: 0 } } p { animation: f 1s forwards }</style>",
         "<p>w</p><style>.quoted-part-1 p{animation:f 1s forwards}\n</style>"},
    };
    for (const auto& c : cases) {
        const auto quoted = QuotedOriginal::bodyHTML(c.html);
        ASSERT_TRUE(quoted) << c.name;
        EXPECT_EQ(*quoted, quotedPart(c.quoted)) << c.name;
    }
}
