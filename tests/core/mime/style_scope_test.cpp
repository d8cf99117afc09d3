// A part's style sheet reaches only that part's own content: each rule is scoped to the
// element that holds the part, what could match outside it is dropped, and the output can
// be written raw inside <style>. tests/fixtures/css/check_with_tinycss2.py holds the output
// of a corpus against another CSS reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/StyleScope.h"
#include "platform/Text.h"

using nimbra::scopedDeclarations;
using nimbra::scopedStyleSheet;
using nimbra::StyleScopeOptions;

namespace {

// A class selector, the only form of scope accepted; see OnlyAPlainClassSelectorIsAScope.
constexpr std::string_view scope = ".m-part-2";

struct Case {
    const char* name;
    std::string css;
    std::string expected;
};

// A quote turns on two options together, dropping positioning and font faces. The remaining
// options keep their defaults here, so tests of keyframes and shadow roots call scopedStyleSheet
// directly.
std::string scoped(std::string_view css, bool quote = false) {
    return scopedStyleSheet(css, scope, StyleScopeOptions{.dropsPositioning = quote, .dropsFontFaces = quote});
}

// Compares the output byte for byte, so these tables also fix its layout: one line for each style
// rule, no blanks around the braces or after a property's colon, and no semicolon after the last
// declaration.
void expectSheets(const std::vector<Case>& cases, bool quote = false) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scoped(c.css, quote), c.expected) << c.css;
    }
}

// Written raw inside <style>, nothing ends the element early or carries a NUL.
bool safeInStyle(std::string_view css) {
    // HTML matches the end tag in any letter case, and a blank or a slash can follow the name as
    // well as ">", so the search is on lowered text and stops short of the bracket.
    return !nimbra::text::contains(nimbra::text::asciiLower(css), "</style") &&
           css.find('\0') == std::string_view::npos;
}

}  // namespace

TEST(StyleScope, NewsletterRulesApplyInsideThePart) {
    // The scope goes in front as an ancestor, so "u + .body a" needs no further change: both u and
    // its sibling have to be inside the part. The class .body is not the body element and gets no
    // special treatment.
    expectSheets({
        {"a rule", ".header td a:hover { color: #FFF }", ".m-part-2 .header td a:hover{color:#FFF}\n"},
        {"values and !important as written",
         "table { font: 12px/1.4 \"Segoe UI\", Arial; margin: 0 auto !important; mso-table-lspace: 0pt }",
         ".m-part-2 table{font:12px/1.4 \"Segoe UI\", Arial;margin:0 auto !important;mso-table-lspace:0pt}\n"},
        {"combinators inside the part stay", "u + .body a, .a > .b ~ .c { x: y }",
         ".m-part-2 u + .body a, .m-part-2 .a > .b ~ .c{x:y}\n"},
        {"the universal selector", "* { -webkit-text-size-adjust: 100% }",
         ".m-part-2 *{-webkit-text-size-adjust:100%}\n"},
        {"attribute selectors", "a[x-apple-data-detectors], div[style*=\"margin: 16px 0\"] { color: inherit }",
         ".m-part-2 a[x-apple-data-detectors], .m-part-2 div[style*=\"margin: 16px 0\"]{color:inherit}\n"},
        {"pseudo-elements", ".badge::before { content: \"\\2713\" }", ".m-part-2 .badge::before{content:\"\\2713\"}\n"},
        {"a rule with no declarations is left out", "p { } q { ; }", ""},
        {"white space is normalised", "p\n{\n  color :\tred ;\n\n}\n", ".m-part-2 p{color:red}\n"},
    });
}

TEST(StyleScope, TheDocumentsRootStandsForTheScope) {
    // The part has no html or body element of its own, so a selector that starts at the root has
    // that start replaced by the scope. A chain such as "html > body" collapses into one scope,
    // and classes on both are gathered on it: "html.a body.b:hover" becomes ".m-part-2.a.b:hover".
    // Names are compared after escapes are decoded and case is folded, so "b\6f dy" is body too.
    // The list "html, body" gives the scope twice; repeats are not merged.
    expectSheets({
        {"body", "body { margin: 0 }", ".m-part-2{margin:0}\n"},
        {"html", "html { background: #eee }", ".m-part-2{background:#eee}\n"},
        {":root", ":root { color-scheme: light dark }", ".m-part-2{color-scheme:light dark}\n"},
        {"html, body", "html, body { height: 100% }", ".m-part-2, .m-part-2{height:100%}\n"},
        {"html body", "html body { x: y }", ".m-part-2{x:y}\n"},
        {"html > body", "html > body { x: y }", ".m-part-2{x:y}\n"},
        {":root body", ":root body { x: y }", ".m-part-2{x:y}\n"},
        {"a descendant of body", "body .a { x: y }", ".m-part-2 .a{x:y}\n"},
        {"a child of body", "body > table { x: y }", ".m-part-2 > table{x:y}\n"},
        {"a descendant of html body", "html body p { x: y }", ".m-part-2 p{x:y}\n"},
        {"a child of :root", ":root > div { x: y }", ".m-part-2 > div{x:y}\n"},
        // The scope carries none of the mail's own classes or ids: such a rule never
        // matches, as it would not if the part's body lacked them.
        {"body with a class", "body.dark .a { x: y }", ".m-part-2.dark .a{x:y}\n"},
        {"body with an id", "body#top { x: y }", ".m-part-2#top{x:y}\n"},
        {"html and body with classes", "html.a body.b:hover { x: y }", ".m-part-2.a.b:hover{x:y}\n"},
        {"an attribute on body", "body[data-outlook-cycle] .x { x: y }", ".m-part-2[data-outlook-cycle] .x{x:y}\n"},
        {"any letter case", "BODY P, Html { x: y }", ".m-part-2 P, .m-part-2{x:y}\n"},
        {"body written with escapes", "b\\6f dy p { x: y }", ".m-part-2 p{x:y}\n"},
        {"*:root", "*:root p { x: y }", ".m-part-2 p{x:y}\n"},
        // body inside something else never matches in the part, as in the mail.
        {"body further in", "div body, * html .a { x: y }", ".m-part-2 div body, .m-part-2 * html .a{x:y}\n"},
    });
}

TEST(StyleScope, WhatCouldMatchOutsideTheScopeIsDropped) {
    // With the root replaced by the scope, "body ~ div" would become ".m-part-2 ~ div" and reach
    // elements after the one that holds the part. A :host or & inside :is() points outside just as
    // well, so functions have to be searched too. These selectors are valid CSS, so only they are
    // taken out of the list and the rest of the rule stays, as the last case shows.
    expectSheets({
        {"a sibling of body", "body ~ div { display: none }", ""},
        {"an adjacent sibling of body", "body + p { color: #fff }", ""},
        {"a sibling of html", "html ~ * { visibility: hidden }", ""},
        {"a sibling after html > body", "html > body + div { display: none }", ""},
        {"a sibling of :root", ":root ~ div { display: none }", ""},
        {"a sibling of body.c", "body.c ~ p { x: y }", ""},
        {"a sibling of an escaped body", "b\\6f dy ~ div { display: none }", ""},
        {"a comment in place of blanks", "body/**/~div { display: none }", ""},
        {":host", ":host { display: none }", ""},
        {":host()", ":host(.x) p { x: y }", ""},
        {":host-context()", ":host-context(body) p { x: y }", ""},
        {":host nested", "p:is(:host) { x: y }", ""},
        {"the nesting selector", "& div { display: none }", ""},
        {"the nesting selector nested", ":is(&) p { x: y }", ""},
        {"a leading combinator", "> div { x: y } ~ p { x: y } + p { x: y }", ""},
        {"only the selectors that reach out go", "p, body ~ span, :host, div { color: green }",
         ".m-part-2 p, .m-part-2 div{color:green}\n"},
    });
}

// Unlike a valid selector that merely reaches outside, an invalid one takes its whole list with
// it: "svg|a, p" loses p as well. Blanks matter here, since ". a" and "a: hover" are not the same
// as ".a" and "a:hover". A stray close brace at the top level becomes part of the next rule's
// selector and spoils that rule alone; the q after it survives. CDO and CDC are skipped only
// between rules.
TEST(StyleScope, SelectorListsABrowserCannotReadAreDropped) {
    // A browser drops the whole rule when one selector of its list is invalid: so does this.
    expectSheets({
        {"an empty selector", "p, , q { x: y }", ""},
        {"a trailing comma", "p, { x: y }", ""},
        {"a leading comma", ", p { x: y }", ""},
        {"a doubled combinator", "a > > b { x: y }", ""},
        {"a trailing combinator", "a > { x: y }", ""},
        {"a type selector after a class", "[a]div { x: y }", ""},
        {"a blank after a dot", ". a { x: y }", ""},
        {"a blank after a colon", "a: hover { x: y }", ""},
        {"a namespace", "svg|a, p { x: y }", ""},
        {"a column combinator", "col || td { x: y }", ""},
        {"a string", "p\"x\" { x: y }", ""},
        {"a bad string", "[title=\"x\n\"] { x: y }", ""},
        {"a stray close brace before the rule", "} p { x: y } q { x: y }", ".m-part-2 q{x:y}\n"},
        {"CDO inside a selector", "p <!-- { x: y }", ""},
        {"CDO and CDC around the sheet are ignored", "<!-- p { x: y } -->", ".m-part-2 p{x:y}\n"},
    });
}

// Splitting a list at each comma, or ending a block at the first brace, would cut these rules in
// the wrong place. Only a comma outside brackets, strings and comments separates selectors. In
// "f(});y: z" the brace is an ordinary token inside the parentheses, so the declaration runs on to
// the semicolon. Comments are dropped from the output.
TEST(StyleScope, CommasAndBracesInsideSelectorsAndStringsAreNoBoundaries) {
    expectSheets({
        {"commas in :is() and :not()", ".a:is(.b, .c) > p:not(.d, .e) { x: y }",
         ".m-part-2 .a:is(.b, .c) > p:not(.d, .e){x:y}\n"},
        {"commas and braces in attribute strings", "a[title=\"x,{y}\"], a[title='}'] { x: y }",
         ".m-part-2 a[title=\"x,{y}\"], .m-part-2 a[title='}']{x:y}\n"},
        {"nth-child of a selector", "li:nth-child(2n + 1 of .a, .b) { x: y }",
         ".m-part-2 li:nth-child(2n + 1 of .a, .b){x:y}\n"},
        {"braces and commas in comments", "/* { */ p /* , */ { /* } */ color: red } /* } */ q { x: y }",
         ".m-part-2 p{color:red}\n.m-part-2 q{x:y}\n"},
        {"braces in a value's string", "p { content: \"}\"; x: y } q { x: y }",
         ".m-part-2 p{content:\"}\";x:y}\n.m-part-2 q{x:y}\n"},
        {"a close brace inside parentheses belongs to them", "p { x: f(}); y: z } q { x: y }",
         ".m-part-2 p{x:f(});y:z}\n.m-part-2 q{x:y}\n"},
    });
}

TEST(StyleScope, AtRulesKeptOrDropped) {
    // Conditional groups are kept and their rules scoped one by one; a group left with no rules is
    // not written. Keyframe selectors such as "from" and "50%" name moments, not elements, so they
    // take no scope. Other at-rules go with everything in their block, which is why the p inside
    // @layer or @container is lost too. One that has no block ends at its semicolon, so the rule
    // after it is still read. A kept name is written as the sheet wrote it, escapes included.
    expectSheets({
        {"@media with its rules scoped", "@media screen and (max-width: 600px) { .a { width: 100% } body { x: y } }",
         "@media screen and (max-width: 600px){\n.m-part-2 .a{width:100%}\n.m-part-2{x:y}\n}\n"},
        {"@supports with @media inside", "@supports (display: grid) { @media print { p { x: y } } }",
         "@supports (display: grid){\n@media print{\n.m-part-2 p{x:y}\n}\n}\n"},
        {"@media holds no declarations of its own", "@media screen { color: red; p { x: y } }",
         "@media screen{\n.m-part-2 p{x:y}\n}\n"},
        {"an empty @media is left out", "@media screen { body ~ p { x: y } }", ""},
        {"@font-face as it is", "@font-face { font-family: \"X\"; src: url(data:font/woff2;base64,AAAA) format('woff2') }",
         "@font-face{font-family:\"X\";src:url(data:font/woff2;base64,AAAA) format('woff2')}\n"},
        {"@font-face with a prelude is invalid", "@font-face x { font-family: X }", ""},
        {"@keyframes not scoped", "@keyframes spin { from { transform: rotate(0) } 50%, to { opacity: .5 } }",
         "@keyframes spin{\nfrom{transform:rotate(0)}\n50%, to{opacity:.5}\n}\n"},
        // "color:" is no keyframe selector, and "color:{left:0}" would read back as a declaration.
        {"@keyframes rules with other selectors", "@keyframes k { color:{ left: 0 } x; to { opacity: 0 } }",
         "@keyframes k{\nto{opacity:0}\n}\n"},
        {"@keyframes with other than a name", "@keyframes a b { to { x: y } } @keyframes k.a { to { x: y } }", ""},
        {"prefixed @keyframes", "@-webkit-keyframes a { to { x: y } } @-moz-keyframes b { to { x: y } }",
         "@-webkit-keyframes a{\nto{x:y}\n}\n@-moz-keyframes b{\nto{x:y}\n}\n"},
        {"@import", "@import url(https://evil.example/x.css); @import \"y.css\" screen; p { x: y }", ".m-part-2 p{x:y}\n"},
        {"@import inside @media", "@media screen { @import \"x.css\"; p { x: y } }", "@media screen{\n.m-part-2 p{x:y}\n}\n"},
        {"@namespace and @charset", "@charset \"utf-8\"; @namespace svg url(x); p { x: y }", ".m-part-2 p{x:y}\n"},
        {"@page", "@page :first { margin: 0; body { x: y } } p { x: y }", ".m-part-2 p{x:y}\n"},
        {"@layer", "@layer a, b; @layer a { p { x: y } }", ""},
        {"@container and @scope", "@container (min-width: 1px) { p { x: y } } @scope (.a) { p { x: y } }", ""},
        {"unknown at-rules", "@foo bar { p { x: y } } @baz; q { x: y }", ".m-part-2 q{x:y}\n"},
        {"@media names in any case", "@MEDIA print { p { x: y } } @m\\65 dia print { q { x: y } }",
         "@MEDIA print{\n.m-part-2 p{x:y}\n}\n@m\\65 dia print{\n.m-part-2 q{x:y}\n}\n"},
        {"@media without a block", "@media screen; p { x: y }", ".m-part-2 p{x:y}\n"},
    });
}

// Sixteen groups within one another are kept and a seventeenth is not, which bounds the depth a
// hostile or broken sheet can ask for.
TEST(StyleScope, NestingTooDeepIsDropped) {
    std::string deep;
    std::string expected;
    for (int i = 0; i < 16; ++i) {
        deep += "@media a{";
        expected += "@media a{\n";
    }
    const std::string kept = deep + "p{x:y}" + std::string(16, '}');
    // The rule goes in between the sixteen openers and the sixteen closers, so the order of these
    // appends matters.
    expected += ".m-part-2 p{x:y}\n";
    for (int i = 0; i < 16; ++i) expected += "}\n";
    EXPECT_EQ(scoped(kept), expected);
    // One more group around the same sheet loses the innermost rule. Every group around it is then
    // empty and left out, so nothing at all remains.
    EXPECT_EQ(scoped("@media a{" + kept + "}"), "");
}

TEST(StyleScope, RulesNestedInABlockAreDroppedAndTheDeclarationsAroundThemKept) {
    // A nested rule ends at its close brace and needs no semicolon, so "padding: 4px" right after
    // one is still a declaration. "p:hover { color: red }" begins like a property with a value;
    // what tells them apart is the block. A value that is a single block, apart from !important,
    // makes a declaration, as in "--x: { a: b }", whereas a block beside other tokens makes a
    // rule.
    expectSheets({
        {"a nested rule", ".card { color: black; .child { display: none } padding: 4px }",
         ".m-part-2 .card{color:black;padding:4px}\n"},
        {"& rules", ".a { &:hover { opacity: 0 } & .b { display: none } x: y }", ".m-part-2 .a{x:y}\n"},
        {"a rule that starts like a declaration", ".a { p:hover { color: red } z: w }", ".m-part-2 .a{z:w}\n"},
        {"a relative selector", ".a { > p { x: y } z: w }", ".m-part-2 .a{z:w}\n"},
        {"an at-rule in a block", ".a { @media print { display: none } z: w }", ".m-part-2 .a{z:w}\n"},
        {"rules nested deep", ".a { .b { .c { .d { x: y } } } z: w }", ".m-part-2 .a{z:w}\n"},
        {"a block as a whole value is a declaration", ".a { --x: { a: b }; width: {1px} !important }",
         ".m-part-2 .a{--x:{ a: b };width:{1px} !important}\n"},
        {"a block beside other values is a rule", ".a { width: {1px} 2px; height: 1px {2px}; z: w }",
         ".m-part-2 .a{z:w}\n"},
    });
}

TEST(StyleScope, TheEndOfTheTextInsideAnythingRecoversAsABrowserDoes) {
    // CSS closes whatever is open when the text ends, and the output has to write those closers
    // out, or it would run on into whatever follows it. "calc(1px + min(2px, 3px" gets two
    // parentheses and a brace. A final backslash vanishes inside a string but becomes U+FFFD in a
    // name or url. A rule or group that never reached its block is dropped: in "@media (max-width:
    // 1px {" the open parenthesis takes in the braces.
    expectSheets({
        {"inside a block", "p { x: y; z: w", ".m-part-2 p{x:y;z:w}\n"},
        {"inside a string", "p { content: \"never closed", ".m-part-2 p{content:\"never closed\"}\n"},
        {"on a backslash in a string", "p { content: 'abc\\", ".m-part-2 p{content:'abc'}\n"},
        {"inside a comment", "p { x: y } /* q { x: y }", ".m-part-2 p{x:y}\n"},
        {"inside a url", "p { background: url(a.png", ".m-part-2 p{background:url(a.png)}\n"},
        {"on a backslash in a url", "p { background: url(a\\", ".m-part-2 p{background:url(a\xEF\xBF\xBD)}\n"},
        {"on a backslash in a name", "p { font-family: x\\", ".m-part-2 p{font-family:x\xEF\xBF\xBD}\n"},
        {"inside functions", "p { width: calc(1px + min(2px, 3px", ".m-part-2 p{width:calc(1px + min(2px, 3px))}\n"},
        {"inside nested blocks", "p { --x: {a: [b (c", ".m-part-2 p{--x:{a: [b (c)]}}\n"},
        {"inside a hex escape", "p { --x: \"a\\41", ".m-part-2 p{--x:\"a\\41\"}\n"},
        {"inside a selector", "p { x: y } q\\", ".m-part-2 p{x:y}\n"},
        {"inside an attribute selector", "p { x: y } q[title=\"a\" { x: y }", ".m-part-2 p{x:y}\n"},
        {"inside @media", "@media screen { p { x: y } q { z: w", "@media screen{\n.m-part-2 p{x:y}\n.m-part-2 q{z:w}\n}\n"},
        {"inside a media query", "@media (max-width: 1px { p { x: y } }", ""},
    });
}

TEST(StyleScope, MalformedDeclarationsAreDroppedOneByOne) {
    // A malformed declaration is skipped up to the next semicolon and the ones around it are kept.
    // A line break ends an unclosed string as a bad one, so the semicolon on the next line still
    // counts. A name must be an identifier, which "1px" is not. An empty value is kept as written,
    // since it is still a declaration.
    expectSheets({
        {"a bad string", "p { content: \"a\n; color: green }", ".m-part-2 p{color:green}\n"},
        // Its closing quote opens a string that runs to the end: the rest is one value.
        {"a bad string's own quote", "p { content: \"a\nb\"; color: green }", ""},
        {"a bad url", "p { background: url(a b); color: green }", ".m-part-2 p{color:green}\n"},
        {"no colon", "p { color green; width: 1px }", ".m-part-2 p{width:1px}\n"},
        {"no name", "p { : red; 1px: 2px; width: 1px }", ".m-part-2 p{width:1px}\n"},
        {"a backslash that escapes nothing", "p { x: a\\\n; width: 1px }", ".m-part-2 p{width:1px}\n"},
        {"empty values are declarations", "p { color: ; --e:; width: 1px }", ".m-part-2 p{color:;--e:;width:1px}\n"},
    });
}

TEST(StyleScope, StyleEndInAnyFormIsNeverWritten) {
    // Inside a string or url a backslash before the slash breaks up the end tag without changing
    // the value, because "\/" still means "/". Between plain tokens a backslash would make
    // different tokens, so an empty comment goes between "<" and "/" instead. Only the style end
    // tag needs this: inside <style> a script tag is mere text.
    expectSheets({
        {"in a string", "p { content: \"</style><script>x()</script>\" }",
         ".m-part-2 p{content:\"<\\/style><script>x()</script>\"}\n"},
        {"in any letter case", "p { content: '</StYlE>' }", ".m-part-2 p{content:'<\\/StYlE>'}\n"},
        {"in a url", "p { background: url(</style>) }", ".m-part-2 p{background:url(<\\/style>)}\n"},
        {"in a comment", "p { x: y } /* </style><script>x()</script> */", ".m-part-2 p{x:y}\n"},
        {"in a comment the end cuts off", "p { x: y } /* </style>", ".m-part-2 p{x:y}\n"},
        {"as tokens", "p { --v: </style> }", ".m-part-2 p{--v:</**//style>}\n"},
        {"after an escaped <", "p { font-family: x\\</style }", ".m-part-2 p{font-family:x\\</**//style}\n"},
        {"in an attribute selector", "a[title=\"</style>\"] { x: y }", ".m-part-2 a[title=\"<\\/style>\"]{x:y}\n"},
        {"in @font-face", "@font-face { font-family: \"</style>\" }", "@font-face{font-family:\"<\\/style>\"}\n"},
        {"in a media query", "@media (x: \"</style>\") { p { x: y } }",
         "@media (x: \"<\\/style>\"){\n.m-part-2 p{x:y}\n}\n"},
    });
    // Declarations for a style attribute come out the same way as those of a sheet.
    EXPECT_EQ(scopedDeclarations("content: \"</style>\""), "content:\"<\\/style>\"");
}

TEST(StyleScope, PositioningIsDroppedOnlyInAQuote) {
    // The property is recognised in any letter case, with !important, through an escape, and
    // inside @media and keyframes.
    const std::string sheet =
        ".a { position: fixed; top: 0 } .b { POSITION: absolute !important; left: 0 } .c { posit\\69 on: absolute } "
        "@media screen { .d { position: sticky; color: green } } @keyframes k { from { position: absolute; opacity: 0 } }";
    // Only the position declaration goes. The offsets beside it stay, as top and left do nothing
    // to an element that is not positioned. Rule .c held nothing else, so it disappears
    // altogether.
    EXPECT_EQ(scoped(sheet, true),
              ".m-part-2 .a{top:0}\n.m-part-2 .b{left:0}\n@media screen{\n.m-part-2 .d{color:green}\n}\n"
              "@keyframes k{\nfrom{opacity:0}\n}\n");
    EXPECT_EQ(scoped(sheet, false),
              ".m-part-2 .a{position:fixed;top:0}\n.m-part-2 .b{POSITION:absolute !important;left:0}\n"
              ".m-part-2 .c{posit\\69 on:absolute}\n@media screen{\n.m-part-2 .d{position:sticky;color:green}\n}\n"
              "@keyframes k{\nfrom{position:absolute;opacity:0}\n}\n");
    // Properties that only share a prefix are no positioning.
    EXPECT_EQ(scoped("p { positions: a; position-anchor: --a; --position: absolute }", true),
              ".m-part-2 p{positions:a;position-anchor:--a;--position:absolute}\n");
}

TEST(StyleScope, FontFacesAreDroppedOnlyWhenAsked) {
    // A quoted font named as the user's own text's font would draw that text with its glyphs.
    const std::string sheet = "@font-face { font-family: Helvetica; src: url(data:font/woff2;base64,AAAA) } "
                              "@media screen { @font-face { font-family: Arial; src: url(data:,x) } p { x: y } }";
    // A font face has no selector that could be scoped: its family name holds for the whole
    // document. That is why it can only be kept or dropped, also when it sits inside @media, where
    // the rule beside it stays.
    EXPECT_EQ(scopedStyleSheet(sheet, scope, {.dropsFontFaces = true}), "@media screen{\n.m-part-2 p{x:y}\n}\n");
    EXPECT_EQ(scopedStyleSheet(sheet, scope, {}),
              "@font-face{font-family:Helvetica;src:url(data:font/woff2;base64,AAAA)}\n"
              "@media screen{\n@font-face{font-family:Arial;src:url(data:,x)}\n.m-part-2 p{x:y}\n}\n");
}

TEST(StyleScope, KeyframesAreDroppedOnlyWhenAsked) {
    // Animation names are not tied to a scope either. Played with "forwards", fadeIn ends at
    // opacity 0 and stays there, so the paragraph would be gone after a second. With the keyframes
    // dropped, the animation declaration is kept but finds nothing to run.
    const std::string sheet = "@keyframes fadeIn { to { opacity: 0 } } @-webkit-keyframes f { from { opacity: 0 } } "
                              "p { animation: fadeIn 1s forwards }";
    EXPECT_EQ(scopedStyleSheet(sheet, scope, {.dropsKeyframes = true}), ".m-part-2 p{animation:fadeIn 1s forwards}\n");
    EXPECT_EQ(scopedStyleSheet(sheet, scope, {}),
              "@keyframes fadeIn{\nto{opacity:0}\n}\n@-webkit-keyframes f{\nfrom{opacity:0}\n}\n"
              ".m-part-2 p{animation:fadeIn 1s forwards}\n");
}

// In a shadow root of the part's own, the engine keeps the rules to the part: they keep
// their own selectors, and those that begin at the document's root stand for the scope.
TEST(StyleScope, WithinAShadowRootOnlyTheRootStandsForTheScope) {
    // Hides the Case of the whole file within this test.
    struct Case {
        const char* name;
        const char* sheet;
        const char* scoped;
    };
    // Rules such as "*" go out without the scope, as they cannot leave the shadow root. The body
    // still turns into the scope, so the element with that class has to be inside the shadow root
    // for such rules to apply. Siblings of the root and :host are dropped here just as in a scoped
    // sheet.
    const Case cases[] = {
        {"a rule", ".header td a:hover { color: #FFF }", ".header td a:hover{color:#FFF}\n"},
        {"every element, the body's too", "* { color: red }", "*{color:red}\n"},
        {"the body and what it holds", "body { margin: 0 } body > table, html .a { x: y }",
         ".m-part-2{margin:0}\n.m-part-2 > table, .m-part-2 .a{x:y}\n"},
        {":root and its variables", ":root { --c: red } p { color: var(--c) }", ".m-part-2{--c:red}\np{color:var(--c)}\n"},
        {"a sibling of the root reaches outside", "body + p, body ~ div { x: y } q { x: y }", "q{x:y}\n"},
        {"the host is outside", ":host { x: y } :host(.a) p, :host-context(body) q { x: y } r { x: y }", "r{x:y}\n"},
        {"@media", "@media (max-width: 600px) { .a { width: 100% } body { x: y } }",
         "@media (max-width: 600px){\n.a{width:100%}\n.m-part-2{x:y}\n}\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scopedStyleSheet(c.sheet, scope, {.withinShadowRoot = true}), c.scoped) << c.name;
}

TEST(StyleScope, StyleAttributesAreCleanedLikeABlock) {
    struct AttributeCase {
        const char* name;
        std::string declarations;
        bool quote;
        std::string expected;
    };
    // The NUL case passes its length, 14, because a string built from the bare literal would stop
    // at the NUL. A close brace ends the list, so what comes after it cannot leave the
    // declarations and act as a rule.
    const AttributeCase cases[] = {
        {"ordinary", "color: #333333; font-family: Helvetica, Arial, sans-serif; mso-line-height-rule: exactly;", false,
         "color:#333333;font-family:Helvetica, Arial, sans-serif;mso-line-height-rule:exactly"},
        {"positioning kept in the reader", "position:absolute;top:-9999px", false, "position:absolute;top:-9999px"},
        {"positioning dropped in a quote", "position:absolute;top:-9999px;POSITION:fixed", true, "top:-9999px"},
        {"nested rules and at-rules dropped", "color: red; p { x: y } @media x { y: z } width: 1px", false,
         "color:red;width:1px"},
        {"the end inside a string", "color: red; content: \"abc", false, "color:red;content:\"abc\""},
        {"a NUL becomes U+FFFD", std::string("content: \"a\0b\"", 14), false, "content:\"a\xEF\xBF\xBD" "b\""},
        {"bytes that are not UTF-8 become U+FFFD", "content: \"\xff\"", false, "content:\"\xEF\xBF\xBD\""},
        {"a close brace ends the list", "color: red } width: 1px", false, "color:red"},
        {"nothing", "", false, ""},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Font faces need no option here: at-rules are dropped from a declaration list in any
        // case.
        EXPECT_EQ(scopedDeclarations(c.declarations, StyleScopeOptions{.dropsPositioning = c.quote}), c.expected);
    }
}

TEST(StyleScope, OnlyAPlainClassSelectorIsAScope) {
    EXPECT_EQ(scopedStyleSheet("p { x: y }", ".quote-1_a"), ".quote-1_a p{x:y}\n");
    // A scope that is not one dot and one identifier gives no output at all, rather than rules
    // without a scope. With ".a,.b" in front, p would become ".a,.b p", which styles .a itself,
    // and ".a{" would open a block. An identifier cannot start with a digit, nor with a hyphen and
    // a digit.
    for (std::string_view bad : {"", ".", "m-part", "#id", ".a b", ".a,.b", ".1a", ".-1", ".a{", ".a/**/"})
        EXPECT_EQ(scopedStyleSheet("p { x: y }", bad), "") << bad;
}

// Every short sequence of the pieces that make CSS hard, read as a sheet and as an
// attribute: the output is safe in <style>, UTF-8, and reads back as itself (a sheet's
// rules gain the scope once more, nothing else changes).
TEST(StyleScope, EveryShortMixOfHardPiecesGivesStableSafeOutput) {
    // Three pieces are enough to spell "</style" from "<", "/" and "style". The NUL is built as a
    // string of length 1, since a literal would come out empty.
    const std::vector<std::string> pieces = {
        "p", "{", "}", "(", ")", "[", "]", ";", ":", ",", " ", "\n", "\"", "'", "\\", "/*", "*/", "<", "/", "style",
        "url(", "@media x", "body", "~", "&", "<!--", "-->", "!important", "\\41", std::string(1, '\0'), "--x:",
        "position:",
    };
    // Scoping an already scoped sheet puts the scope in front a second time: ".m-part-2 p" becomes
    // ".m-part-2 .m-part-2 p". Folding the pair back into one must give the first output again.
    const std::string twice = std::string(scope) + " " + std::string(scope);
    auto check = [&](const std::string& css) {
        // The same mix is read at the top level, inside an open value, inside a block within
        // @media, and as a selector before a block, each of which takes a different path through
        // the parser. The unclosed ones also test the recovery at the end of the text.
        for (const std::string& input : {css, "p{a:" + css, "@media x{p{" + css, css + "{x:y}"}) {
            const std::string sheet = scoped(input);
            const std::string declarations = scopedDeclarations(input);
            // A failing ASSERT returns from this lambda only, so the loops below go on and report
            // the other failing mixes too.
            ASSERT_TRUE(safeInStyle(sheet) && safeInStyle(declarations)) << input;
            ASSERT_TRUE(nimbra::text::isValidUTF8(sheet) && nimbra::text::isValidUTF8(declarations)) << input;
            // Text that was cleaned once must not change when cleaned again; a difference would
            // mean that the output is read otherwise than it was meant.
            ASSERT_EQ(scopedDeclarations(declarations), declarations) << input;
            ASSERT_EQ(nimbra::text::replaceAll(scoped(sheet), twice, scope), sheet) << input;
        }
    };
    // 32 pieces in three places make 32,768 mixes, each checked in four forms. One more piece per
    // mix would multiply the running time by 32.
    for (const std::string& a : pieces)
        for (const std::string& b : pieces)
            for (const std::string& c : pieces) check(a + b + c);
}
