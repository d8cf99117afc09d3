/*
 * Checks how an original message becomes the quote in a reply or forward: its plain text, its
 * cleaned HTML, the pictures that go along and the shortened preview. Small helpers build the
 * quote from a bare snippet or from a parsed message, and most tests then compare whole strings,
 * so a change in the written markup shows up in many of them. The tests on part order go further:
 * they put the quote into an outgoing message, build it, parse the result and look for the same
 * pieces again.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "mime/Quote.h"

using nimbra::ParsedMessage;
using nimbra::QuotedOriginal;
using Kind = nimbra::QuotedOriginal::Kind;

namespace {

// Without a message the quote's words come from the text argument and there is no HTML to quote,
// so this is the way to test the snippet path.
QuotedOriginal fromText(Kind kind, std::string_view text, std::string header = "On Monday, Ann wrote:") {
    return QuotedOriginal(kind, std::move(header), nullptr, text, "Ann", "Monday");
}

// The fallback is deliberately not empty: if it were used although a message is given, its words
// would turn up in the result. The message is local and gone once this returns, so what the tests
// read afterwards must be held by the quote itself.
QuotedOriginal fromMessage(Kind kind, std::optional<std::string> text, std::optional<std::string> html) {
    ParsedMessage message;
    message.text = std::move(text);
    message.html = std::move(html);
    return QuotedOriginal(kind, "H", &message, "ignored fallback", "Ann", "Monday");
}

// A quoted part as it is written: in its own element, which its style sheets are scoped to,
// in the block that clips what it draws.
std::string quotedPart(const std::string& inner, const std::string& classes = "quoted-part-1") {
    // The second argument is the whole class attribute: a class on the original body follows the
    // quote's own, as in "quoted-part-1 a".
    return "<div style=\"overflow-x:auto;overflow-y:hidden\"><div class=\"" + classes + "\">" + inner + "</div></div>";
}

// Reads in binary mode so that the line ends of a mail file arrive unchanged. A file that cannot
// be opened gives an empty string and no error, so a wrong path shows up later as missing content.
std::string fixture(const std::string& relative) {
    std::ifstream in(std::string(TANDOR_FIXTURES_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Raw values match by exact case, so "Reply" gives no kind.
TEST(QuotedOriginal, KindRawValues) {
    EXPECT_EQ(nimbra::rawValue(Kind::reply), "reply");
    EXPECT_EQ(nimbra::rawValue(Kind::forward), "forward");
    EXPECT_EQ(nimbra::quotedOriginalKindFromRawValue("forward"), Kind::forward);
    EXPECT_EQ(nimbra::quotedOriginalKindFromRawValue("Reply"), std::nullopt);
}

// Text and HTML are chosen separately: a message's plain text wins for the text, while its HTML is
// still quoted as HTML. With neither, the text is empty and the HTML absent, and the fallback
// stays unused because a message was given.
TEST(QuotedOriginal, ChoosesTextThenHTMLThenNothing) {
    auto withText = fromMessage(Kind::reply, "  Hello  \r\nthere", "<p>ignored for text</p>");
    EXPECT_EQ(withText.text, "  Hello\nthere");
    EXPECT_EQ(withText.html, quotedPart("<p>ignored for text</p>"));

    // Plain text of nothing but white space counts as none, so the words are taken from the HTML.
    auto blankText = fromMessage(Kind::reply, " \r\n\t ", "<html><body><p>From HTML</p></body></html>");
    EXPECT_EQ(blankText.text, "From HTML");
    EXPECT_EQ(blankText.html, quotedPart("<p>From HTML</p>"));

    auto nothing = fromMessage(Kind::reply, std::nullopt, std::nullopt);
    EXPECT_EQ(nothing.text, "");
    EXPECT_EQ(nothing.html, std::nullopt);

    // The text keeps its "<b>&" as written; escaping happens when the HTML part is made. The
    // search string includes the closing tag to show that the trailing empty lines are gone there
    // too.
    auto fallback = fromText(Kind::reply, "\n\nplain <b>&\n\n\n");
    EXPECT_EQ(fallback.text, "plain <b>&");
    EXPECT_EQ(fallback.html, std::nullopt);
    EXPECT_NE(fallback.htmlPart().find("plain &lt;b&gt;&amp;</blockquote>"), std::string::npos);
    EXPECT_EQ(fallback.sender, "Ann");
    EXPECT_EQ(fallback.dateText, "Monday");
}

TEST(QuotedOriginal, TidyCollapsesEmptyLinesAndTrailingSpace) {
    struct Case {
        std::string input, tidy;
    };
    // In the first case the leading empty lines go but the indent of "first" stays, the three
    // empty lines before "third" shrink to one, and the no-break space at the end of a line is cut
    // like an ordinary one.
    const Case cases[] = {
        {"\n\n  first  \r\nsecond\t\n\n\n\nthird \xC2\xA0\n\n\n", "  first\nsecond\n\nthird"},
        {"a\n \n\xE2\x80\x83\nb", "a\n\nb"},  // lines of only white space count as empty
        {"", ""},
        {"\n\n", ""},
        {"one", "one"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedOriginal::tidy(c.input), c.tidy) << c.input;
}

TEST(QuotedOriginal, ReplyAndForwardTextParts) {
    auto reply = fromText(Kind::reply, "First para.\n\nSecond para.");
    // An empty line is quoted as a bare ">" with no space after it, and the header line carries no
    // mark.
    EXPECT_EQ(reply.textPart(), "\n\nOn Monday, Ann wrote:\n> First para.\n>\n> Second para.");
    auto forward = fromText(Kind::forward, "Body\n\nMore", "From: Ann\nSubject: Hi");
    // A forward has no quote marks; an empty line parts its header from the body.
    EXPECT_EQ(forward.textPart(), "\n\nFrom: Ann\nSubject: Hi\n\nBody\n\nMore");
}

// The plain text half of a reply or forward of HTML-only mail reads as the mail shows:
// list items, rows and paragraphs on lines of their own, cells apart, references decoded.
TEST(QuotedOriginal, TextPartsOfHTMLOnlyMailKeepWordsApart) {
    // The list items and paragraphs are left unclosed on purpose: their line breaks must come from
    // how HTML is parsed, not from finding end tags. Table cells are parted by a tab.
    const std::string html =
        "<ul><li>alpha<li>bravo</ul><table><tr><td>echo</td><td>foxtrot</td></tr></table>"
        "<p>Fr&ouml;sche &amp; Co<p>kilo</p>";
    EXPECT_EQ(fromMessage(Kind::reply, std::nullopt, html).textPart(),
              "\n\nH\n> alpha\n> bravo\n> echo\tfoxtrot\n> Fr\u00f6sche & Co\n> kilo");
    // Here the plain text is empty where the reply above has none at all; both must lead to the
    // words of the HTML.
    EXPECT_EQ(fromMessage(Kind::forward, "", html).textPart(),
              "\n\nH\n\nalpha\nbravo\necho\tfoxtrot\nFr\u00f6sche & Co\nkilo");
}

TEST(QuotedOriginal, HTMLPartsWrapReplyInBorderedQuoteAndForwardInDivision) {
    auto reply = fromMessage(Kind::reply, "t", "<p>x</p>");
    // The header is a field that can be set after construction, and htmlPart() reads its current
    // value, escapes it and turns its line break into <br>.
    reply.header = "Ann <a@b> & co\nwrote:";
    EXPECT_EQ(reply.htmlPart(),
              R"(<div style="font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:13px;color:#666;margin-top:18px">)"
              "Ann &lt;a@b&gt; &amp; co<br>wrote:</div>"
              R"(<blockquote style="margin:6px 0 0 6px;padding-left:12px;border-left:2px solid #ccc">)" +
                  quotedPart("<p>x</p>") + "</blockquote>");
    // Without HTML the text itself goes into the forward's division, line breaks as <br>, and the
    // block that wraps quoted HTML parts is not written.
    auto forward = fromText(Kind::forward, "line1\nline2", "F");
    EXPECT_EQ(forward.htmlPart(),
              R"(<div style="font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:13px;color:#666;margin-top:18px">)"
              R"(F</div><div style="margin-top:10px">line1<br>line2</div>)");
}

TEST(QuotedOriginal, BodyHTMLCleaning) {
    // An absent body means that nothing worth quoting was left after cleaning, which differs from
    // an empty string.
    struct Case {
        const char* name;
        std::string html;
        std::optional<std::string> body;
    };
    // A picture counts as a tracking pixel when one of its sizes is 0 or 1, with or without "px"
    // and in any quoting; the other size need not be given. The number is compared as a whole, so
    // width="10" stays. A style sheet survives if the parser places it in the body, and its
    // selectors then get the class of the quoted part in front. That is why one at the very start
    // is dropped with the head, but one that follows stray text in the head is kept.
    const Case cases[] = {
        {"full document", "<html><head><title>T</title><meta charset=x></head><BODY class=a>\n<p>Hi</p>\n</Body ></html>",
         quotedPart("\n<p>Hi</p>\n", "quoted-part-1 a")},
        {"fragment", "<p>A</p><title>gone</title><link rel=x><p>B</p>", quotedPart("<p>A</p><p>B</p>")},
        {"scripts and comments only", "<body><!-- c --><script type=x>alert(1)</script ><!--\nmore--></body>", std::nullopt},
        {"pixel removed, real image kept",
         R"(<img src="t" width="1" height=1><img src=p WIDTH=0px><img src="i" width="10">)",
         quotedPart(R"(<img src="i" width="10">)")},
        {"pixel with quotes and later attributes", R"(a<img height='1px' alt="x">b)", quotedPart("ab")},
        {"a style sheet in the body stays, kept to the quote", "x<style>p{color:red}</style>",
         quotedPart("x<style>.quoted-part-1 p{color:red}\n</style>")},
        {"a style sheet before the body goes with the head", "<style>p{color:red}</style>x", quotedPart("x")},
        {"pixel inside a structure tag's neighbourhood", "<meta x><IMG width=0><img alt='>'>",
         quotedPart("<img alt=\"&gt;\">")},
        {"script with a comment inside", "<p>a</p><script><!-- x --></script><!-- <script> -->b", quotedPart("<p>a</p>b")},
        {"a tag the input ends inside shows nothing", "<script x<!-- y<title z<body", std::nullopt},
        {"names only begin words", "<scripts>a</scripts><headline>b<titles>",
         quotedPart("<scripts>a</scripts><headline>b<titles></titles></headline>")},
        // What stands outside <body>…</body> is shown in the body, as a browser places it.
        {"body without its end", "<p>x<body a=1>inside<p>", quotedPart("<p>xinside</p><p></p>")},
        {"a gateway's banner before the document",
         "<p style=\"color:#b00\">[EXTERNAL] Sent from outside the company.</p>\r\n<html><head><title>T</title></head>"
         "<body><p>Hi</p></body></html>",
         quotedPart("<p style=\"color:#b00\">[EXTERNAL] Sent from outside the company.</p>\n<p>Hi</p>")},
        {"a list's footer after the document",
         "<html><body><p>Hi</p></body></html>\r\n<div>CONFIDENTIAL: meant for the addressee only.</div>",
         quotedPart("<p>Hi</p>\n<div>CONFIDENTIAL: meant for the addressee only.</div>")},
        {"what follows a pasted document's own end",
         "<html><body><p>Look at this:</p><html><body><p>pasted</p></body></html><p>Thoughts?</p><p>Ann</p></body></html>",
         quotedPart("<p>Look at this:</p><p>pasted</p><p>Thoughts?</p><p>Ann</p>")},
        {"the head and its styles stay out, wherever it stands",
         "<html><head><style>p{color:red}</style><link rel=x></head><body>a</body></html><br>"
         "<html><head><title>t</title><style>b{color:red}</style></head><body>b</body></html>",
         quotedPart("a<br><style>.quoted-part-1 b{color:red}\n</style>b")},
        {"text in the head ends it, as a browser reads it",
         "<html><head><style>p{color:red}</style>\n[EXTERNAL]<meta x><style>q{color:red}</style></head><body>x</body>",
         quotedPart("[EXTERNAL]<style>.quoted-part-1 q{color:red}\n</style>x")},
        {"empty", "", std::nullopt},
    };
    // Both sides are optionals, so this also tells an absent body from an empty one.
    for (const auto& c : cases) EXPECT_EQ(QuotedOriginal::bodyHTML(c.html), c.body) << c.name;
}

// The plain quote, and the text the mail is searched and summed up by, also hold all the
// reader shows: an HTML body with no plain rendering of its own, between plain parts (a
// scanner's notice, a phone's footer), is all three, not just the plain parts.
TEST(QuotedOriginal, PlainQuoteHoldsEveryPartTheReaderShows) {
    struct Case {
        const char* name;
        std::string message;
        std::vector<std::string> shown;  // in this order
    };
    // In the first message the phone's part begins with a line "--". That is body text and not a
    // delimiter, since it lacks the boundary's name.
    const Case cases[] = {
        {"an HTML body between plain parts",
         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\n*** Scanned: no threats found. ***\r\n"
         "--b\r\nContent-Type: text/html\r\n\r\n<html><body><p>Here are the <b>figures</b>.</p></body></html>\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\n--\r\nSent from my phone\r\n--b--\r\n",
         {"*** Scanned: no threats found. ***", "Here are the figures.", "Sent from my phone"}},
        {"a body with its own plain rendering, between plain parts",
         fixture("mime/corpus/html-with-plain-parts-beside.eml"),
         {"*** Scanned by the office firewall: no threats found. ***", "here are the figures.", "Sent from my iPhone"}},
    };
    for (const auto& c : cases) {
        const ParsedMessage original = nimbra::MIMEParser::parse(c.message);
        const QuotedOriginal quoted(Kind::reply, "H", &original, "", "Dana", "Tuesday");
        // Building the message and parsing it again shows that the quoted text survives the
        // encoding for transport, not just that the quote was composed well.
        nimbra::OutgoingMessage outgoing(nimbra::Address{"Robin Vale", "robin@example.org"});
        outgoing.text = "See below." + quoted.textPart();
        const auto built = nimbra::MIMEParser::parse(outgoing.build());
        // The same pieces are looked for in the original's plain text, in the quote and in the
        // rebuilt mail. If the rebuilt mail has no text, the empty string makes the first search
        // fail with a message.
        for (const std::string& text : {original.plainText(), quoted.textPart(), built.text.value_or("")}) {
            std::size_t at = 0;
            for (const std::string& piece : c.shown) {
                // Searching from the end of the piece before is what checks the order: a piece
                // that stands too early is not found.
                const auto found = text.find(piece, at);
                // A fatal check is needed, because the next line would compute with npos. It ends
                // the whole test, so the cases after a failing one are not run.
                ASSERT_NE(found, std::string::npos) << c.name << ": \"" << piece << "\" missing or out of order in:\n" << text;
                at = found + piece.size();
            }
        }
    }
}

// A reply or forward carries all the reader shows, in its order: each HTML part of the
// message (a picture dropped between two whole documents leaves two of them) and the
// plain parts beside them (a scanner's notice, a phone's footer), also once the outgoing
// message is built, as it goes to the server and to the Sent folder.
TEST(QuotedOriginal, QuotesEveryPartTheReaderShows) {
    struct Case {
        const char* file;
        std::vector<std::string> shown;  // in this order
    };
    const Case cases[] = {
        {"quote/html-picture-html.eml",
         {"<p>Hi Robin,</p><p>here is the floor plan you asked for:</p>", "The movers come on Thursday at eight",
          "Dana Ortiz<br>Facilities</p>"}},
        {"mime/corpus/html-with-plain-parts-beside.eml",
         {"*** Scanned by the office firewall: no threats found. ***", "<p><b>Good Morning,</b> here are the figures.</p>",
          "Sent from my iPhone"}},
    };
    for (const auto& c : cases) {
        const ParsedMessage original = nimbra::MIMEParser::parse(fixture(c.file));
        // Stops here if the fixture could not be read or parsed to HTML, before the searches below
        // report confusing misses.
        ASSERT_TRUE(original.html.has_value()) << c.file;
        for (Kind kind : {Kind::reply, Kind::forward}) {
            const QuotedOriginal quoted(kind, "H", &original, "", "Dana", "Tuesday");
            nimbra::OutgoingMessage outgoing(nimbra::Address{"Robin Vale", "robin@example.org"});
            outgoing.text = "See below." + quoted.textPart();
            // The reply's own words stand before the quote in both halves, as in a real message,
            // so the pieces are searched for in the whole body.
            outgoing.html = "<p>See below.</p>" + quoted.htmlPart();
            const auto built = nimbra::MIMEParser::parse(outgoing.build());
            // The second string has been through building and parsing, so a piece split or altered
            // by the transfer encoding would be noticed.
            for (const std::string& html : {quoted.htmlPart(), built.html.value_or("")}) {
                const std::string where = std::string(c.file) + " " + std::string(nimbra::rawValue(kind)) + ":\n" + html;
                std::size_t at = 0;
                for (const std::string& piece : c.shown) {
                    const auto found = html.find(piece, at);
                    ASSERT_NE(found, std::string::npos) << "\"" << piece << "\" missing or out of order in " << where;
                    at = found + piece.size();
                }
                // The originals' document tags must not end up inside the new message's body. The
                // frame's own style has "margin:6px 0 0 6px", which does not contain "margin: 0",
                // so it cannot trip this check.
                for (const char* gone : {"<html", "<head", "<body", "margin: 0"})
                    EXPECT_EQ(html.find(gone), std::string::npos) << gone << " quoted in " << where;
            }
        }
    }
}

// The quoted HTML takes along the pictures it shows by "cid:"; an <img> naming a picture
// the message lacks (or one that cannot be sent as it is) leaves the quote.
TEST(QuotedOriginal, CarriesThePicturesItsHTMLShows) {
    // The data is made from the file name, so the bytes of two pictures differ and a mix-up
    // between attachments is caught below.
    const auto part = [](std::string name, std::string type, std::optional<std::string> id, bool isInline) {
        nimbra::Attachment a;
        a.filename = std::move(name);
        a.mimeType = std::move(type);
        a.contentID = std::move(id);
        a.isInline = isInline;
        a.data = "bytes of " + a.filename;
        return a;
    };
    ParsedMessage message;
    // Just the first two can be carried. The others each fail one condition: no HTML case names
    // "unused@x", the report has no content id, "filed.png" is not inline, and the last id holds a
    // space.
    message.attachments = {part("logo.png", "image/png", "logo@x", true),
                           part("chart.gif", "image/gif", "chart@x", true),
                           part("unused.png", "image/png", "unused@x", true),
                           part("report.pdf", "application/pdf", std::nullopt, false),
                           part("filed.png", "image/png", "filed@x", false),
                           part("spaced.png", "image/png", "a b@x", true)};
    struct Case {
        const char* name;
        std::string html;
        std::optional<std::string> quoted;
        std::vector<std::string> carried;  // content ids
    };
    // Carried ids are listed in the order of first mention, so logo, chart, logo gives logo and
    // chart. A "cid:" in an alt text is not a reference to a picture. Taking out a missing picture
    // leaves the spaces around it, hence the two spaces after "Hi".
    const Case cases[] = {
        {"shown pictures go along, each once",
         R"(<p>A<img src="cid:logo@x" alt=L></p><IMG SRC='cid:chart@x'><img src="cid:logo@x">)",
         quotedPart(R"(<p>A<img src="cid:logo@x" alt="L"></p><img src="cid:chart@x"><img src="cid:logo@x">)"),
         {"logo@x", "chart@x"}},
        {"a missing picture's img leaves", R"(<p>Hi <img src="cid:gone@x" width=40> there</p><img src=cid:logo@x>)",
         quotedPart(R"(<p>Hi  there</p><img src="cid:logo@x">)"), {"logo@x"}},
        {"a picture filed as an attachment is not shown", R"(<img src="cid:filed@x">x)", quotedPart("x"), {}},
        {"an id that cannot be written back is not sent", R"(<img src="cid:a b@x">y)", quotedPart("y"), {}},
        {"other pictures stay", R"(<img src="https://example.com/a.png" width=20><img alt="cid:gone@x">)",
         quotedPart(R"(<img src="https://example.com/a.png" width="20"><img alt="cid:gone@x">)"), {}},
        {"only a missing picture: nothing left", "<body><img src=\"cid:gone@x\"></body>", std::nullopt, {}},
        {"an unfinished tag is no picture", "<p>x</p><img src=\"cid:gone@x\"", quotedPart("<p>x</p>"), {}},
    };
    for (const auto& c : cases) {
        // The message and its attachments are shared by the cases; the HTML changes and the quote
        // is built anew, so nothing is carried over from the case before.
        message.html = c.html;
        const QuotedOriginal q(Kind::forward, "H", &message, "", "Ann", "Monday");
        EXPECT_EQ(q.html, c.quoted) << c.name;
        std::vector<std::string> carried;
        for (const auto& image : q.images) {
            // A picture without a content id is listed as "none", so it makes the comparison after
            // the loop fail instead of passing unseen.
            carried.push_back(image.contentID.value_or("none"));
            // The source is looked up by content id and not by position, since the carried
            // pictures follow the HTML's order and leave some attachments out.
            const auto source = std::find_if(message.attachments.begin(), message.attachments.end(),
                                             [&](const nimbra::Attachment& a) { return a.contentID == image.contentID; });
            // Must be fatal: the lines below dereference the iterator.
            ASSERT_NE(source, message.attachments.end());
            EXPECT_EQ(image.filename, source->filename);
            EXPECT_EQ(image.mimeType, source->mimeType);
            EXPECT_EQ(image.data, source->data);
        }
        EXPECT_EQ(carried, c.carried) << c.name;
    }
    // Quoted from the snippet alone, there is no picture to carry.
    EXPECT_TRUE(fromText(Kind::reply, "text").images.empty());
}

TEST(QuotedOriginal, PreviewShortensLongLinksOnly) {
    // The fixed part of the address has 20 characters, so 28 more make 48, the longest link left
    // whole; with 29 it is shortened.
    std::string link48 = "https://example.com/" + std::string(28, 'a');  // 48 characters
    std::string link49 = "https://example.com/" + std::string(29, 'a');
    ASSERT_EQ(link48.size(), 48u);
    // The full stop right after the last link is taken as part of it and disappears with the rest.
    auto q = fromText(Kind::reply, "see " + link48 + " and " + link49 + "\nalso http://other.org/" + std::string(40, 'b') + ".");
    EXPECT_EQ(q.preview(), "see " + link48 + " and example.com/\u2026\nalso other.org/\u2026");
    // A long match with no readable host becomes "link".
    auto odd = fromText(Kind::reply, "x https://" + std::string(50, '%'));
    // Percent signs give no host to show, so the word "link" takes its place before the ellipsis.
    EXPECT_EQ(odd.preview(), "x link/\u2026");
    // Non-ASCII text before the link does not disturb the replacement.
    auto accented = fromText(Kind::reply, "caf\xC3\xA9 " + link49 + " \xF0\x9F\x98\x80");
    // The accented letter takes two bytes and the emoji four, so mixing up byte and character
    // offsets would cut the text at the wrong place.
    EXPECT_EQ(accented.preview(), "caf\xC3\xA9 example.com/\u2026 \xF0\x9F\x98\x80");
}

}  // namespace
