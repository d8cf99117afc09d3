// Preparing message bodies for the reader: tracking images, inline and remote images,
// the document's policy and colour scheme, linked plain text, hostile markup; and the
// assistant's text, the brief's sections and the file names of attachments.
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <gumbo.h>
#include <sys/stat.h>

#include "platform/Text.h"
#include "reader/AssistantText.h"
#include "reader/AttachmentFiles.h"
#include "reader/BriefText.h"
#include "reader/MailHTML.h"
#include "reader/PreparedBody.h"
#include "reader/TemporaryCopies.h"

using namespace nimbra;
using namespace nimbra::app::reader;

namespace {

// Leaves the text and shownParts at their defaults, so the body is prepared from the HTML and the
// attachments alone.
ParsedMessage htmlMessage(std::string html, std::vector<Attachment> attachments = {}) {
    ParsedMessage m;
    m.html = std::move(html);
    m.attachments = std::move(attachments);
    return m;
}

// The bytes go in raw, and the tests look for their base64 form in the document. The file name
// comes from the id and ends in .png whatever the type, so it says nothing about the MIME type
// under test.
Attachment inlineImage(std::int64_t id, std::string cid, std::string bytes, std::string type = "image/png") {
    Attachment a;
    a.id = id;
    a.filename = "image" + std::to_string(id) + ".png";
    a.mimeType = std::move(type);
    a.contentID = std::move(cid);
    a.isInline = true;
    a.data = std::move(bytes);
    return a;
}

bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& haystack, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
    return count;
}

// Cuts the image directive out of the document's policy, from its name up to but not including the
// semicolon: "img-src data:; style-src" gives "img-src data:". The document must hold the
// directive, because substr throws when `at` is npos.
std::string policyOf(const std::string& html) {
    const auto at = html.find("img-src ");
    return html.substr(at, html.find(';', at) - at);
}

// What an HTML5 parser (Gumbo) makes of a document: every text, comment, attribute name
// and value it holds, and the sources of its images.
struct Reading {
    std::vector<std::string> strings;
    // Has one entry for each img element, an empty one where the element has no src. An empty list
    // therefore means that the parser found no image element at all, not merely none with an
    // address.
    std::vector<std::string> images;
    bool holds(const std::string& needle) const {
        return std::any_of(strings.begin(), strings.end(), [&](const std::string& s) { return has(s, needle); });
    }
};

// Walks the parsed tree with a stack of its own instead of recursion, so deep nesting in a mail
// can't exhaust the call stack. The last child is visited first, so the strings are not in
// document order; holds() searches each string separately and doesn't depend on the order.
Reading readingOf(const std::string& html) {
    Reading reading;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    std::vector<const GumboNode*> pending{output->document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        const GumboVector* children = nullptr;
        // The document node has children but no attributes or text, and it keeps them in its own
        // member of the node's union.
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            // A template node is stored as an element as well, so the same union member is the
            // right one to read for both types.
            const GumboElement& element = node->v.element;
            for (unsigned i = 0; i < element.attributes.length; ++i) {
                const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
                reading.strings.emplace_back(attribute->name);
                reading.strings.emplace_back(attribute->value);
                if (element.tag == GUMBO_TAG_IMG && std::string(attribute->name) == "src")
                    reading.images.emplace_back(attribute->value);
            }
            // Records an image without a source too, so that a check for no images also notices a
            // tag that lost its address.
            if (element.tag == GUMBO_TAG_IMG && !gumbo_get_attribute(&element.attributes, "src"))
                reading.images.emplace_back();
            children = &element.children;
        } else {
            // The node types left over are text, white space, character data and comments, all of
            // which Gumbo keeps in the text member. This is where a closing tag turns up if the
            // parser took it for content.
            reading.strings.emplace_back(node->v.text.text);
        }
        if (children)
            for (unsigned i = 0; i < children->length; ++i) pending.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    // The tree owns the names, values and texts read above. They have been copied into strings by
    // now, so the Reading outlives it.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return reading;
}

// A file that can't be opened reads as an empty string, so a comparison with non-empty contents
// also shows that the file exists.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

class ReaderBodyTest : public QObject {
    Q_OBJECT

private slots:
    // One mail with three kinds of image. The 1 by 1 image counts as a tracker and is gone from
    // both documents, the cid image is replaced by its attachment's bytes, and the wide banner is
    // what makes hasRemoteImages true.
    void trackerInlineAndRemoteImages() {
        const std::string html =
            "<p>Hi</p><img src=\"https://t.example-track.com/open.gif\" width=\"1\" height=\"1\">"
            "<img src=\"cid:logo@x\"><img src=\"https://cdn.example.com/banner.jpg\" width=\"600\">";
        const auto body = PreparedBody::make(htmlMessage(html, {inlineImage(0, "logo@x", "PNGDATA")}));
        QVERIFY(body.isHTML());
        QVERIFY(!body.linkedText);
        QCOMPARE(body.trackers.size(), std::size_t(1));
        QCOMPARE(body.trackers[0].host, std::string("t.example-track.com"));
        QVERIFY(body.hasRemoteImages);
        // Removing the tracker and embedding the inline image don't depend on whether remote
        // images are allowed, so both documents have to pass. "PNGDATA" in base64 is UE5HREFUQQ==.
        for (const auto* doc : {&*body.blocked, &*body.allowed}) {
            QVERIFY(!has(doc->html, "open.gif"));
            QVERIFY(has(doc->html, "data:image/png;base64,UE5HREFUQQ=="));
            QVERIFY(!has(doc->html, "cid:logo@x"));
        }
        // Permission to load lies in the policy: the blocked document admits embedded data only,
        // the allowed one http and https as well.
        QCOMPARE(policyOf(body.blocked->html), std::string("img-src data:"));
        QCOMPARE(policyOf(body.allowed->html), std::string("img-src data: https: http:"));
    }

    // The rows mark the limits of what counts as remote: an http or https address, in the source
    // of a tag that the parser reads as an image or in a style's url(). Letter case, quoting and
    // white space around the address make no difference, while the same address in prose doesn't
    // count.
    void remoteImageDetection_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("remote");
        QTest::newRow("quoted https") << "<img alt='x' src=\"https://a.example/x.png\">" << true;
        QTest::newRow("unquoted http") << "<IMG width=5 SRC=http://a.example/x.png>" << true;
        QTest::newRow("style url") << "<div style=\"background:url( 'https://a.example/bg.png')\"></div>" << true;
        QTest::newRow("scheme-relative") << "<img src=\"//a.example/x.png\">" << false;
        QTest::newRow("other scheme") << "<img src=\"ftp://a.example/x.png\">" << false;
        QTest::newRow("text only") << "<p>see https://a.example</p>" << false;
        QTest::newRow("spaced and single-quoted") << "<img\nsrc = 'HTTPS://a.example/x.png'>" << true;
        // The tag name has to end after `img`; `imgx` is another element, and its src loads
        // nothing.
        QTest::newRow("name running on") << "<imgx src=http://a.example/x.png>" << false;
        // An HTML parser turns an `image` tag into an img, so its source would load like any
        // other.
        QTest::newRow("read as a picture") << "<image src=http://a.example/x.png>" << true;
        // A tag ends only at `>`, so the second `<img` is an attribute name inside the first tag,
        // and the src still belongs to an open image tag.
        QTest::newRow("openers sharing one end") << "<img <img alt=x src=\"http://a.example\">" << true;
        QTest::newRow("source after the tag") << "<img alt=x>src=\"https://a.example/x.png\"" << false;
        QTest::newRow("source right after the name") << "<imgsrc=https://a.example/x.png>" << false;
        QTest::newRow("space inside the quote") << "<img src=\" https://a.example/x.png\">" << true;
        // The address begins with the letters of https, but its scheme is `httpsx`; comparing only
        // the first letters would take it for remote.
        QTest::newRow("scheme without colon") << "<img src=httpsx://a.example>" << false;
    }
    void remoteImageDetection() {
        QFETCH(QString, html);
        QFETCH(bool, remote);
        const auto body = PreparedBody::make(htmlMessage(html.toStdString()));
        QCOMPARE(body.hasRemoteImages, remote);
        // With nothing remote in the mail the two documents are equal, policy included, so the
        // wider policy appears only where there is an image to allow.
        if (!remote) QCOMPARE(body.allowed, body.blocked);
    }

    // Each reference is matched with an attachment's content ID letter for letter, and one
    // attachment may serve several references. The bytes "1" become MQ== and are embedded once;
    // "22" becomes MjI= and is embedded twice for the two uses of b@x.
    void inlineImagesAreEmbeddedByExactReference() {
        const std::string html = "<img src=\"cid:A\"><img src=\"cid:b@x\"><img src=\"cid:b@x\"><img src=\"CID:A\">";
        const auto body = PreparedBody::make(htmlMessage(html, {inlineImage(0, "A", "1"), inlineImage(1, "b@x", "22")}));
        const std::string& doc = body.blocked->html;
        QVERIFY(has(doc, "<img src=\"data:image/png;base64,MQ==\">"));
        QCOMPARE(occurrences(doc, "<img "), std::size_t(4));  // every image keeps its place
        QCOMPARE(occurrences(doc, "base64,MQ=="), std::size_t(1));
        QCOMPARE(occurrences(doc, "base64,MjI="), std::size_t(2));
        QVERIFY(has(doc, "CID:A"));  // another letter case is not the reference
    }

    // The MIME type comes from the mail and is written into the src attribute. This one holds a
    // quote that would close the attribute and start an onerror handler, so the type as a whole
    // gives way to application/octet-stream while the image's bytes stay.
    void hostileMimeTypeCannotLeaveTheAttribute() {
        const auto body = PreparedBody::make(
            htmlMessage("<img src=\"cid:x\">", {inlineImage(0, "x", "1", "image/png\" onerror=\"alert(1)")}));
        QVERIFY(!has(body.blocked->html, "onerror"));
        QVERIFY(has(body.blocked->html, "data:application/octet-stream;base64,MQ=="));
    }

    // A mail that sets colours of its own is shown on white, since its colours may be unreadable
    // on a dark background; other mail follows the reader's scheme. The rows pin which markup
    // counts as setting a colour.
    void colourSchemeFollowsTheBody_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("forcesLight");
        QTest::newRow("plain") << "<p>Hello</p>" << false;
        QTest::newRow("bgcolor") << "<table bgcolor=\"#fff\">" << true;
        QTest::newRow("background colon") << "<div style=\"background: red\">" << true;
        QTest::newRow("style element") << "<STYLE>p{}</STYLE>" << true;
        // The test looks at the text and not at the parsed styles, so `color:` in prose is enough
        // to force light.
        QTest::newRow("colour in prose") << "<p>Pick a color: blue</p>" << true;
        QTest::newRow("font colour") << "<font size=2 color=red>x</font>" << true;
        // As with images, the second opener is an attribute of the first tag, and the attribute's
        // name matches in any letter case.
        QTest::newRow("font colour past an opener") << "<FONT <font face=x COLOR=red>x" << true;
        // The search for a font's colour stops at the tag's `>`, so the word "colors" in the text
        // after it isn't taken for the attribute.
        QTest::newRow("colour word after the font tag") << "<font size=2>colors</font>" << false;
        QTest::newRow("font colour right after the name") << "<fontcolor=red>x" << false;
        // `border-color:` contains `color:`, yet it sets neither text nor background, so what
        // stands before the word matters.
        QTest::newRow("border colour only") << "<div style=\"border-color: red\">x</div>" << false;
    }
    // The flag and the style sheet have to agree. Forced light comes with an opaque white
    // background, dark text and 14px of padding; otherwise the background is transparent and the
    // padding 0.
    void colourSchemeFollowsTheBody() {
        QFETCH(QString, html);
        QFETCH(bool, forcesLight);
        const auto doc = MailHTML::document(html.toStdString(), false);
        QCOMPARE(doc.forcesLight, forcesLight);
        if (forcesLight) {
            QVERIFY(has(doc.html, ":root { color-scheme: light; }"));
            QVERIFY(has(doc.html, "html, body { margin: 0; padding: 0; background:#ffffff;color:#1d1d1f; }"));
            QVERIFY(has(doc.html, "--tandor-padding: 14px;"));
        } else {
            QVERIFY(has(doc.html, ":root { color-scheme: light dark; }"));
            QVERIFY(has(doc.html, "background:transparent; }"));
            QVERIFY(has(doc.html, "--tandor-padding: 0;"));
        }
    }

    // Openers without their end: a picture or font the mail ends inside is nothing, and so
    // is one tag of them all, closed at last: it holds more attributes than any mail writes.
    void unterminatedTagsAtMegabyteSize() {
        // Adds whole pieces until the text reaches 2 MiB, so it may run past that by less than one
        // piece.
        auto repeated = [](std::string_view piece) {
            std::string html;
            while (html.size() < 2 * 1024 * 1024) html += piece;
            return html;
        };
        // At five bytes a piece this makes 419,431 openers. A scan that looked for the closing
        // bracket anew from each of them would read the rest of the text that many times, so the
        // size also shows whether the work stays in proportion to the input.
        const std::string images = repeated("<img ");
        QVERIFY(!PreparedBody::make(htmlMessage(images)).hasRemoteImages);
        QVERIFY(!PreparedBody::make(htmlMessage(images + "src=\"https://a.example/x.png\">")).hasRemoteImages);
        const std::string fonts = repeated("<font ");
        QVERIFY(!PreparedBody::make(htmlMessage(fonts)).blocked->forcesLight);
        QVERIFY(!PreparedBody::make(htmlMessage(fonts + "color=red>")).blocked->forcesLight);
        // The small counterpart: an opener inside a tag doesn't hide the colour, so the results
        // above come from the huge number of attributes and not from the nesting.
        QVERIFY(PreparedBody::make(htmlMessage("<font <font color=red>x")).blocked->forcesLight);
    }

    // The mail's markup goes into the frame unchanged, its own html and body tags and its script
    // included. What keeps the script from running is the policy: it names no script-src, so
    // default-src 'none' applies to scripts.
    void documentHasFifteenLinesAndKeepsTheBody() {
        const std::string body = "<html><body><script>alert(1)</script><p>x</p></body></html>";
        const auto doc = MailHTML::document(body, false);
        // Fourteen line ends make fifteen lines. The sample body has none itself, so the count is
        // that of the frame alone.
        QCOMPARE(std::count(doc.html.begin(), doc.html.end(), '\n'), 14);
        QVERIFY(doc.html.rfind("<!doctype html><html><head><meta charset=\"utf-8\">\n", 0) == 0);
        QVERIFY(has(doc.html, "content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:;\""));
        QVERIFY(has(doc.html, "</style></head><body>" + body + "</body></html>"));
    }

    // Links are found in the text without altering it: the text stays equal to the input, and each
    // link holds a byte range in it along with the address to open. Escaping happens only when
    // html() writes the markup.
    void plainTextIsLinked() {
        ParsedMessage m;
        m.text = "Docs at https://example.com/a?b=1. Or www.example.org, mail bob@example.com!\n<b>not bold</b>";
        // An HTML part that is present but empty counts as none, so the plain text is used.
        m.html = "";
        const auto body = PreparedBody::make(m);
        QVERIFY(!body.blocked && !body.allowed && !body.hasRemoteImages && body.trackers.empty());
        QVERIFY(body.linkedText);
        QCOMPARE(body.linkedText->text, *m.text);
        const auto& links = body.linkedText->links;
        QCOMPARE(links.size(), std::size_t(3));
        QCOMPARE(links[0].url, std::string("https://example.com/a?b=1"));
        // The end is one past the link's last byte. The full stop after `b=1` is left to the
        // sentence, so the range cuts out exactly the address.
        QCOMPARE(m.text->substr(links[0].begin, links[0].end - links[0].begin), links[0].url);
        QCOMPARE(links[1].url, std::string("http://www.example.org"));
        QCOMPARE(links[2].url, std::string("mailto:bob@example.com"));
        const std::string html = body.linkedText->html();
        QVERIFY(has(html, "<a href=\"https://example.com/a?b=1\">https://example.com/a?b=1</a>."));
        QVERIFY(has(html, "<br>&lt;b&gt;not bold&lt;/b&gt;"));
    }

    // Long plain text shows its beginning first: up to the first line end past its first
    // part, or at a character inside a line that runs on; shorter text shows whole.
    void longPlainTextShowsItsBeginning_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("beginning");  // -1: the whole text
        constexpr std::size_t part = PreparedBody::textBeginningBytes;
        std::string lines;
        for (int line = 0; lines.size() < 3 * part; ++line) lines += "line " + std::to_string(line) + "\n";
        // The cut comes just after the first line end at or past `part`, so the beginning holds
        // whole lines including the last one's newline.
        const int lineEnd = int(lines.find('\n', part)) + 1;
        std::string accents;
        while (accents.size() < 3 * part) accents += "\u00e9";
        QTest::newRow("lines") << QByteArray::fromStdString(lines) << lineEnd;
        // Exactly two parts is the longest text still shown whole, so a cut never leaves just a
        // short rest to ask for.
        QTest::newRow("just twice a part") << QByteArray::fromStdString(lines.substr(0, 2 * part)) << -1;
        // There is no line end to stop at, so the cut falls at `part` itself. Each letter takes
        // two bytes, so this expectation holds while the constant is even; an odd one would land
        // inside a letter.
        QTest::newRow("one line of two-byte characters") << QByteArray::fromStdString(accents) << int(part);
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void longPlainTextShowsItsBeginning() {
        QFETCH(QByteArray, text);
        QFETCH(int, beginning);
        ParsedMessage message;
        message.text = text.toStdString();
        const auto body = PreparedBody::make(message);
        QVERIFY(body.linkedText);
        // For a text shown whole, textBeginning is the full size and not a special value, so zero
        // occurs here only for the empty text.
        QCOMPARE(body.textBeginning, beginning < 0 ? std::size_t(text.size()) : std::size_t(beginning));
    }

    // A long HTML mail (a table of thousands of rows) gets a document of its beginning, cut
    // between rows and coloured as the whole; the whole document is kept as it was; short
    // mail has no beginning of its own.
    void longHTMLHasADocumentOfItsBeginning() {
        // The colour is set once, on the outermost element. Cutting the rows must neither lose it
        // nor leave the div and the table open.
        std::string rows = "<div style=\"color:#333\"><table>";
        for (int row = 0; rows.size() < 3'500'000; ++row)
            rows += "<tr><td>Row " + std::to_string(row) + "</td><td><img src=\"https://a.example/" + std::to_string(row) +
                    ".png\"></td><td>" + std::string(100, 'x') + "</td></tr>\n";
        // Appended after the loop, so this row is present only where the whole mail is, which
        // tells a beginning from the full document.
        rows += "<tr><td>The last row</td></tr></table></div>";
        const auto body = PreparedBody::make(htmlMessage(rows));
        QVERIFY(body.isHTML() && body.hasRemoteImages);
        for (const auto* document : {&*body.blocked, &*body.allowed}) {
            // The beginning may run past its nominal size to reach a row's end, but it stays under
            // twice that size.
            const std::string& beginning = document->beginning;
            QVERIFY(!beginning.empty() && beginning.size() < 2 * PreparedBody::htmlBeginningBytes);
            QVERIFY(has(beginning, "<td>Row 0</td>") && !has(beginning, "The last row"));
            // Cut between rows, every element closed.
            QVERIFY2(beginning.ends_with("</td></tr>\n</tbody></table></div></tandor-body></template></div></body></html>"),
                     beginning.substr(beginning.size() - 120).c_str());
            QVERIFY(document->forcesLight);
            // The input has no tbody; the HTML parser adds it. Its closing tag here and in the
            // beginning shows that these documents are written from the parsed tree.
            QVERIFY(has(document->html,
                        "<td>The last row</td></tr></tbody></table></div></tandor-body></template></div></body></html>"));
            // The beginning must load neither more nor less than the whole document would, in the
            // blocked version as in the allowed one.
            QCOMPARE(policyOf(beginning), policyOf(document->html));
        }
        QVERIFY(PreparedBody::make(htmlMessage("<p>short</p>")).blocked->beginning.empty());
    }

    // A closing bracket belongs to the address only while it matches one opened inside it. In
    // `Foo_(bar))` the first closes `(bar` and stays, and the second closes the sentence's own
    // bracket and is left out. Angle brackets around an address are never part of it.
    void linksKeepBalancedBrackets() {
        const auto links = MailHTML::linked("(see https://en.example.org/wiki/Foo_(bar)) and <http://a.example/x>").links;
        QCOMPARE(links.size(), std::size_t(2));
        QCOMPARE(links[0].url, std::string("https://en.example.org/wiki/Foo_(bar)"));
        QCOMPARE(links[1].url, std::string("http://a.example/x"));
    }

    // The plain parts beside the HTML (a scanner's notice before it, a footer after it)
    // show in the message's order as text; the plain rendering of the HTML does not.
    void plainPartsBesideHTMLShowInOrder() {
        // The outer boundary m separates the notice, the alternative part and the footer. The
        // inner boundary a separates two renderings of one message, of which only the HTML is to
        // show. Without that distinction the message would appear twice.
        const auto message = MIMEParser::parse(
            "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
            "--m\r\nContent-Type: text/plain\r\n\r\nScanned: no threats <found>\r\n"
            "--m\r\nContent-Type: multipart/alternative; boundary=a\r\n\r\n"
            "--a\r\nContent-Type: text/plain\r\n\r\nThe plain rendering\r\n"
            "--a\r\nContent-Type: text/html\r\n\r\n<p>The real message</p>"
            "<img src=\"https://t.example/open.gif\" width=\"1\" height=\"1\">\r\n--a--\r\n"
            "--m\r\nContent-Type: text/plain\r\n\r\n--\r\nSent from my phone, see www.example.com\r\n--m--\r\n");
        const auto body = PreparedBody::make(message);
        QVERIFY(body.isHTML());
        const std::string& html = body.blocked->html;
        // A plain part is escaped on its way into the HTML document, so `<found>` shows as words
        // and doesn't become a tag.
        const auto notice = html.find("Scanned: no threats &lt;found&gt;");
        const auto real = html.find("<p>The real message</p>");
        // Plain parts get the same treatment as a plain mail: line ends become <br> and addresses
        // become links.
        const auto footer = html.find("--<br>Sent from my phone, see <a href=\"http://www.example.com\">www.example.com</a>");
        QVERIFY(notice != std::string::npos);
        QVERIFY(real != std::string::npos);
        QVERIFY(footer != std::string::npos);
        QVERIFY(notice < real && real < footer);
        QVERIFY(html.find("The plain rendering") == std::string::npos);
        QVERIFY(html.find("open.gif") == std::string::npos);
        // Trackers are still found and listed when the HTML is joined with plain parts.
        QCOMPARE(body.trackers.size(), 1u);

        // An HTML part alone, or hand-made without its parts, shows as it came.
        QVERIFY(PreparedBody::make(htmlMessage("<p>only</p>")).blocked->html.find("<p>only</p>") != std::string::npos);
    }

    // A message with neither text nor HTML still yields a linked text, an empty one, so a reader
    // that finds no HTML can use linkedText without a further case.
    void emptyMessageGivesEmptyLinkedText() {
        const auto body = PreparedBody::make(ParsedMessage{});
        QVERIFY(body.linkedText);
        QVERIFY(body.linkedText->text.empty() && body.linkedText->links.empty());
        QVERIFY(!body.isHTML());
    }

    // The quote and bracket after the address would end both the href and the tag if they were
    // written raw. The markup must come out escaped whether it counts as part of the link or as
    // text after it.
    void hostileLinkTextStaysText() {
        const auto html = MailHTML::linked("http://x.example/\"><script>alert(1)</script>").html();
        QVERIFY(!has(html, "<script>"));
        QVERIFY(has(html, "&lt;script&gt;"));
    }

    // Lines are rewritten one at a time. A list marker becomes a bullet and two spaces, a heading
    // becomes bold text, and anything else passes through. Numbered items and blank lines belong
    // to the last kind.
    void assistantTextLines_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("rewritten");
        QTest::newRow("dash item") << "- buy milk" << "\u2022  buy milk";
        // Spaces before a marker are kept as the item's indent, while a tab there is dropped, as
        // the next row shows.
        QTest::newRow("indented star") << "  * two" << "  \u2022  two";
        QTest::newRow("tab before dash") << "\t- tab" << "\u2022  tab";
        // The marker needs a space after it, so a word that begins with a dash isn't turned into
        // an item.
        QTest::newRow("dash and letter") << "-no" << "-no";
        QTest::newRow("numbered") << "1. one" << "1. one";
        QTest::newRow("heading") << "## Plan" << "**Plan**";
        // The inner stars go because the whole line is wrapped in a pair. Left in, `**The **big**
        // day**` would end the bold after "The".
        QTest::newRow("heading with bold") << "# The **big** day" << "**The big day**";
        QTest::newRow("tight heading") << "#Word" << "**Word**";
        QTest::newRow("only hashes") << "###  " << "";
        // A dash with nothing after it is no item and keeps its form, whereas a line of bare
        // hashes becomes empty.
        QTest::newRow("lone dash") << "- " << "- ";
        QTest::newRow("blank lines stay") << "a\n\n\nb" << "a\n\n\nb";
        QTest::newRow("empty") << "" << "";
    }
    void assistantTextLines() {
        QFETCH(QString, input);
        QFETCH(QString, rewritten);
        QCOMPARE(QString::fromStdString(AssistantText::rewriteLines(input.toStdString())), rewritten);
    }

    // Markdown becomes HTML here, and whatever isn't recognised stays as typed but escaped. An
    // unclosed `**` is therefore shown, and a tag in the assistant's text never becomes a tag on
    // screen.
    void assistantTextInline_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("html");
        QTest::newRow("bold") << "**Plan** now" << "<b>Plan</b> now";
        QTest::newRow("italic") << "an *odd* one" << "an <i>odd</i> one";
        QTest::newRow("both") << "***x***" << "<i><b>x</b></i>";
        // Inside a code span the stars are plain characters, so the span has to be taken before
        // emphasis is looked for.
        QTest::newRow("code") << "run `a*b*c` now" << "run <code>a*b*c</code> now";
        QTest::newRow("strike") << "~~old~~ new" << "<s>old</s> new";
        QTest::newRow("link") << "[site](https://a.example/?q=1&r=2)" << "<a href=\"https://a.example/?q=1&amp;r=2\">site</a>";
        // A link whose scheme isn't acceptable loses its address and keeps its label, so the
        // sentence still reads.
        QTest::newRow("script link") << "[x](javascript:alert(1))" << "x";
        QTest::newRow("autolink") << "<https://a.example>" << "<a href=\"https://a.example\">https://a.example</a>";
        QTest::newRow("markup escaped") << "<b>hi</b> & <img src=x>" << "&lt;b&gt;hi&lt;/b&gt; &amp; &lt;img src=x&gt;";
        QTest::newRow("unclosed") << "**open" << "**open";
        QTest::newRow("snake_case") << "a_b_c" << "a_b_c";
        // HTML collapses runs of white space, so the second of two spaces is written as a
        // non-breaking one and a line end as <br>.
        QTest::newRow("white space kept") << "a  b\nc" << "a &nbsp;b<br>c";
        // Rendering rewrites the lines first: `- item` becomes a bullet with two spaces, and the
        // second space then turns into &nbsp; by the rule above.
        QTest::newRow("bullet") << "- item **x**" << "\u2022 &nbsp;item <b>x</b>";
    }
    void assistantTextInline() {
        QFETCH(QString, input);
        QFETCH(QString, html);
        QCOMPARE(QString::fromStdString(AssistantText::render(input.toStdString())), html);
    }

    // Runs a whole brief through the parser: a greeting before the first heading, a heading with
    // text after it, references in several places, both list markers, and headings with nothing
    // under them.
    void briefSectionsFromTheExample() {
        const std::string brief =
            "Morning! Three things today.\n"
            "**Needs you**\n"
            "- Reply to the landlord about the lease renewal [#3].\n"
            "- Confirm the dentist appointment ([#7])\n"
            "**Today:** Standup moved to 10:30 [#2]\n"
            "* Two shipping updates [#4] [#6]\n"
            "**Can wait**\n"
            "- 14 newsletters and notifications\n"
            "**Waiting on others**\n"
            "**Notes**\n";
        const auto sections = BriefText::sections(brief);
        // The text opens six sections, counting the greeting's. "Waiting on others" and "Notes"
        // have no items and are left out, which leaves four.
        QCOMPARE(sections.size(), std::size_t(4));
        QCOMPARE(sections[0].title, std::string("Today"));
        // Text before any heading gets a section titled "Today" but of kind `other`. Only the kind
        // tells it from the real "Today" section further down.
        QVERIFY(sections[0].kind == BriefText::Kind::other);
        QCOMPARE(sections[0].items[0].text, std::string("Morning! Three things today."));
        QCOMPARE(sections[1].title, std::string("Needs you"));
        QVERIFY(sections[1].kind == BriefText::Kind::needsYou);
        // Removing a reference also removes the space before it, so the full stop closes up to
        // "renewal".
        QCOMPARE(sections[1].items[0].text, std::string("Reply to the landlord about the lease renewal."));
        QCOMPARE(sections[1].items[0].handles, std::vector<std::int64_t>{3});
        // The round brackets held nothing but the reference, so they go with it.
        QCOMPARE(sections[1].items[1].text, std::string("Confirm the dentist appointment"));
        QCOMPARE(sections[2].title, std::string("Today"));
        QVERIFY(sections[2].kind == BriefText::Kind::today);
        QCOMPARE(sections[2].items[0].text, std::string("Standup moved to 10:30"));
        // Several references on one line are all kept, in the order in which they were written.
        QCOMPARE(sections[2].items[1].handles, (std::vector<std::int64_t>{4, 6}));
        QVERIFY(sections[3].kind == BriefText::Kind::canWait);
        QCOMPARE(sections[3].items.size(), std::size_t(1));
    }

    // The card takes the first items only and reads no further; a heading's own text
    // counts as an item.
    void briefShownIsCapped() {
        // The text after the heading is the first item, so the brief has 101 items. A limit of 10
        // leaves room for nine of the list's, "item 0" to "item 8".
        std::string brief = "**Needs you:** first\n";
        for (int i = 0; i < 100; ++i) brief += "- item " + std::to_string(i) + "\n";
        const auto cut = BriefText::shown(brief, 10);
        QVERIFY(cut.cut);
        QCOMPARE(cut.sections.size(), std::size_t(1));
        QCOMPARE(cut.sections[0].items.size(), std::size_t(10));
        QCOMPARE(cut.sections[0].items[0].text, std::string("first"));
        QCOMPARE(cut.sections[0].items[9].text, std::string("item 8"));
        // Two items under a limit of two, followed only by blank lines, don't count as cut:
        // reaching the limit isn't enough, there must be something left to show.
        const auto whole = BriefText::shown("**A**\n- one\n**B**\n- two\n\n", 2);
        QVERIFY(!whole.cut);
        QCOMPARE(whole.sections.size(), std::size_t(2));
        // A heading past the last item taken is not shown empty.
        const auto headingAfter = BriefText::shown("- one\n**B**\n- two", 1);
        QVERIFY(headingAfter.cut);
        QCOMPARE(headingAfter.sections.size(), std::size_t(1));
        // Without a limit of its own, the call falls back on shownItems.
        QCOMPARE(BriefText::shown(brief).sections[0].items.size(), BriefText::shownItems);
    }

    void briefItemEdges() {
        QCOMPARE(BriefText::item("Two ([#2], [#5])").text, std::string("Two,"));
        // Handles aren't made unique: a message referred to twice in one item is listed twice.
        QCOMPARE(BriefText::item("a [#1] b [#1]").handles, (std::vector<std::int64_t>{1, 1}));
        // The number has 23 digits, and a 64-bit integer holds at most 19. The reference gives no
        // handle, but its text is still removed, so the reader doesn't see a number that leads
        // nowhere.
        const auto huge = BriefText::item("x [#99999999999999999999999]");
        QVERIFY(huge.handles.empty());
        QCOMPARE(huge.text, std::string("x"));
        // "- " is tested before the bullet, so this keeps its dash.
        QCOMPARE(BriefText::sections("\u2022 - item")[0].items[0].text, std::string("- item"));
        // In this order both markers go: the dash is removed first, then the bullet behind it.
        QCOMPARE(BriefText::sections("- \u2022 item")[0].items[0].text, std::string("item"));
        // The bold is never closed, so the line is no heading, and its first star has no space
        // after it, so it is no list item either. It stays whole.
        QCOMPARE(BriefText::sections("**open * item")[0].items[0].text, std::string("**open * item"));
        // Blank lines make no items, and a heading without any is dropped, so nothing is left to
        // show.
        QVERIFY(BriefText::sections("\n \n**Only**\n").empty());
        // The title fits two kinds, and needing the reader wins over today.
        QVERIFY(BriefText::sections("**Needed today**\n- a")[0].kind == BriefText::Kind::needsYou);
        // Titles are matched without regard to letter case, and the word may stand among others.
        QVERIFY(BriefText::sections("**TODAY'S AGENDA**\n- a")[0].kind == BriefText::Kind::today);
        // Line ends and the gap left by a reference shrink together into one space, not two.
        QCOMPARE(BriefText::cleaned("line\n[#3] next"), std::string("line next"));
    }

    // A mail whose HTML ends inside a tag, an attribute's quotes, a comment or the raw text
    // of an element is read as it would be alone: the reader's own end of the document is
    // read as its tags, never taken in; a picture the mail never finished is no picture at
    // all, so it never loads and, tracking or not, is not one to list as blocked.
    void unfinishedMarkupNeverTakesTheDocumentsEnd_data() {
        // Each ending stops the parser in a different state, and each state is left by different
        // characters. Closing tags simply appended would be swallowed by many of them, as an
        // attribute's value, a comment or raw text.
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("tracker");  // the host listed as blocked, if any
        QTest::newRow("a tracking image") << "<img src=\"https://t.example-track.com/open.gif\" width=\"1\" height=\"1\""
                                          << "";
        // Its address never ends, so it names no place to load from.
        QTest::newRow("a tiny image's address") << "<img width=1 height=1 src=\"https://pixel.example.net/o.gif" << "";
        QTest::newRow("an image's quote") << "<img src=\"https://cdn.example.com/a.png\" alt=\"the logo" << "";
        QTest::newRow("an image") << "<img src=https://cdn.example.com/a.png" << "";
        QTest::newRow("a tag") << "<div class=\"note\"" << "";
        QTest::newRow("an end tag") << "</di" << "";
        QTest::newRow("a comment") << "<!-- a note" << "";
        // Only the `>` is missing here, so an end that added a full `-->` without care for the
        // state would meet two dashes already read.
        QTest::newRow("a comment's dashes") << "<!-- a note --" << "";
        QTest::newRow("a declaration") << "<!doctype html" << "";
        QTest::newRow("a processing instruction") << "<?xml version" << "";
        QTest::newRow("a bracket") << "<" << "";
        QTest::newRow("a bracket and a slash") << "</" << "";
        QTest::newRow("a style sheet") << "<style>p { margin: 0 }" << "";
        QTest::newRow("a style sheet's end tag") << "<style>p { margin: 0 }</style" << "";
        QTest::newRow("a script") << "<script>var seen = 1;" << "";
        // After `<!--<script>` the parser is one level deeper: the next `</script>` only leads
        // back to the outer script's text, so a single end tag doesn't close the element.
        QTest::newRow("a script's comment") << "<script><!--<script>var seen = 1;" << "";
        QTest::newRow("a text area") << "<textarea>a draft" << "";
        QTest::newRow("a title") << "<title>Hello" << "";
        QTest::newRow("an example") << "<xmp>a <b> c" << "";
        // Nothing ends a plaintext element for an HTML parser, not even its own closing tag, so no
        // appended markup can get out of it.
        QTest::newRow("plain text") << "<plaintext>raw <b>text" << "";
        // Inside a drawing, style isn't a raw text element: its contents are read as markup. The
        // open state here is the link's quoted title, and a `</style>` would become part of that
        // title.
        QTest::newRow("a style sheet in a drawing") << "<svg><style><a title=\"x" << "";
        QTest::newRow("a style sheet in a style sheet") << "<svg><style>a<style>b" << "";
        // Whether a noscript element holds markup or raw text depends on scripting being on in the
        // parser, so the ending is open in two different ways.
        QTest::newRow("an image in a noscript") << "<noscript><img src=\"https://cdn.example.com/a.png\" alt=\"" << "";
        // Character data exists only inside drawings and formulas and ends at `]]>`. The lone `>`
        // in the text doesn't end it.
        QTest::newRow("character data in a drawing") << "<svg><![CDATA[ a > b" << "";
        QTest::newRow("character data in a formula") << "<math><mi>x</mi><![CDATA[ y > z" << "";
    }
    void unfinishedMarkupNeverTakesTheDocumentsEnd() {
        QFETCH(QString, ending);
        QFETCH(QString, tracker);
        const auto body = PreparedBody::make(htmlMessage("<p>Before the end.</p>" + ending.toStdString()));
        QCOMPARE(body.trackers.size(), std::size_t(tracker.isEmpty() ? 0 : 1));
        if (!tracker.isEmpty()) QCOMPARE(QString::fromStdString(body.trackers[0].host), tracker);
        QVERIFY(!body.hasRemoteImages);
        for (const auto* document : {&*body.blocked, &*body.allowed}) {
            // The raw text ends with the frame's closing tags. The parse below then shows whether
            // they were read as tags, which this check alone can't tell.
            QVERIFY(document->html.ends_with("</body></html>"));
            const Reading reading = readingOf(document->html);
            // A closing tag that was read as a tag leaves no string in the tree. Finding one in a
            // text, a comment or an attribute means that the mail took it in.
            QVERIFY2(!reading.holds("</body") && !reading.holds("</html"), document->html.c_str());
            QVERIFY(reading.holds("Before the end."));
            // Stricter than asking for no remote address: even an image element without a source
            // would leave an entry here.
            QVERIFY2(reading.images.empty(), document->html.c_str());
        }
        // What the mail shows of its end stays: the text of a <plaintext>, as text.
        if (ending.startsWith("<plaintext>")) QVERIFY(readingOf(body.blocked->html).holds("raw <b>text"));
    }

    // A plain part after an HTML part that ends unfinished shows whole, after it.
    void aPlainPartAfterUnfinishedMarkupShows_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("a link's address") << "<a href=\"https://example.com/x";
        QTest::newRow("character data in a drawing") << "<svg><![CDATA[ a > b";
    }
    // The plain part is written after the mail's HTML, so anything left open there, a quote or
    // character data, would take in the part's words as well as the closing tags.
    void aPlainPartAfterUnfinishedMarkupShows() {
        QFETCH(QString, ending);
        ParsedMessage message = htmlMessage("<p>Hi</p>" + ending.toStdString());
        message.text = "The footer's words.";
        // Lists by hand the parts that the MIME test gets from the parser: first the HTML, then
        // the text, each a byte range that covers its whole string. The leading flag says which of
        // the two strings the range refers to.
        message.shownParts = {{true, 0, message.html->size()}, {false, 0, message.text->size()}};
        const auto body = PreparedBody::make(message);
        const Reading reading = readingOf(body.blocked->html);
        QVERIFY2(reading.holds("The footer's words."), body.blocked->html.c_str());
        // The first check would also pass if the words were swallowed together with the tags
        // around them, since holds() searches attributes and comments too. No closing tag may turn
        // up in any string either.
        QVERIFY(!reading.holds("</div") && !reading.holds("</body"));
    }

    // The rows show how literal the matching is: "application/PDF" doesn't get the icon of
    // "application/pdf", and "x-compress" falls short of the "x-compressed" that gets the archive
    // icon. A type without a match gets the plain "doc".
    void attachmentIcons_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("icon");
        QTest::newRow("heic") << "image/heic" << "photo";
        QTest::newRow("pdf") << "application/pdf" << "doc.richtext";
        QTest::newRow("PDF other case") << "application/PDF" << "doc";
        QTest::newRow("gzip") << "application/x-gzip" << "doc.zipper";
        QTest::newRow("compressed") << "application/x-compressed" << "doc.zipper";
        QTest::newRow("compress") << "application/x-compress" << "doc";
        QTest::newRow("calendar") << "text/calendar" << "calendar";
    }
    void attachmentIcons() {
        QFETCH(QString, type);
        QFETCH(QString, icon);
        QCOMPARE(QString::fromStdString(AttachmentFiles::icon(type.toStdString())), icon);
    }

    // A stored name comes from the mail and may hold a path. Only the part after the last slash or
    // backslash is used, and a name that is then empty or begins with a dot becomes "attachment",
    // so `../..` can't point to another folder.
    void attachmentNamesAreCleaned_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("onDisk");
        QTest::newRow("path") << "invoices/2024/march.pdf" << "march.pdf";
        QTest::newRow("windows path") << "..\\..\\evil.exe" << "evil.exe";
        QTest::newRow("dot name") << ".profile" << "attachment";
        QTest::newRow("empty") << "" << "attachment";
        QTest::newRow("parent") << "../.." << "attachment";
        // Control characters are removed and not replaced, so the letters around them close up.
        QTest::newRow("controls") << "a\nb\tc.txt" << "abc.txt";
        // The override character makes what follows draw from right to left: "fdp.exe" would
        // appear as "exe.pdf", and a program would look like a document. Without it the name shows
        // its real ending.
        QTest::newRow("direction override") << QString::fromUtf8("invoice\u202Efdp.exe") << "invoicefdp.exe";
        QTest::newRow("direction isolates") << QString::fromUtf8("\u2067a\u2069\u200F.txt") << "a.txt";
    }
    void attachmentNamesAreCleaned() {
        QFETCH(QString, stored);
        QFETCH(QString, onDisk);
        QCOMPARE(QString::fromStdString(AttachmentFiles::safeName(stored.toStdString())), onDisk);
    }

    // A name cut for a message keeps its extension whole, counted as drawn: accents add
    // bytes but no width, so a short extension under many of them is still one to keep.
    void shortNamesKeepTheExtension_data() {
        // The limit in these rows is 40 characters as drawn, with the ellipsis counted as one.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("cut");
        const QString accents = QString(12, QChar(0x0301));
        QTest::newRow("short") << "notes.txt" << "notes.txt";
        // 35 letters, the ellipsis and the four characters of ".pdf" make exactly 40.
        QTest::newRow("long") << QString(60, QLatin1Char('x')) + ".pdf" << QString(35, QLatin1Char('x')) + "\u2026.pdf";
        // The twelve accents sit on the last dot, so the extension draws as four characters
        // although it holds sixteen. The earlier ".pdf" is part of the base and is cut, so the
        // name can't pass for a PDF.
        QTest::newRow("accents on the extension")
            << QString(45, QLatin1Char('a')) + ".pdf." + accents + "exe" << QString(35, QLatin1Char('a')) + "\u2026." + accents + "exe";
        QTest::newRow("accents on every letter") << QStringLiteral("e\u0301").repeated(50) + ".doc"
                                                 << QStringLiteral("e\u0301").repeated(35) + "\u2026.doc";
        // With no extension to keep, 39 letters and the ellipsis fill the limit.
        QTest::newRow("no extension") << QString(60, QLatin1Char('z')) << QString(39, QLatin1Char('z')) + "\u2026";
        // What follows the last dot is too long for an extension, so the name is cut at its end
        // like one without: 30 letters, nine characters of ".and then" and the ellipsis make 40.
        QTest::newRow("a sentence after the last dot")
            << QString(30, QLatin1Char('r')) + ".and then a long sentence without end" << QString(30, QLatin1Char('r')) + ".and then\u2026";
    }
    void shortNamesKeepTheExtension() {
        QFETCH(QString, shown);
        QFETCH(QString, cut);
        QCOMPARE(QString::fromStdString(AttachmentFiles::shortName(shown.toStdString(), 40)), cut);
    }

    // With "report.pdf" and "report 2.pdf" taken, the next free number is 3. The number goes
    // before the last extension only, hence "backup.tar 2.gz", and at the end of a name that has
    // none.
    void savingPicksAFreeName() {
        QTemporaryDir dir;
        const std::filesystem::path folder = dir.path().toStdString();
        for (const char* name : {"report.pdf", "report 2.pdf", "notes", "backup.tar.gz"}) std::ofstream(folder / name) << "old";
        QCOMPARE(AttachmentFiles::saveCopy(folder, "report.pdf", "new").path->filename().string(), std::string("report 3.pdf"));
        QCOMPARE(AttachmentFiles::saveCopy(folder, "notes", "").path->filename().string(), std::string("notes 2"));
        QCOMPARE(AttachmentFiles::saveCopy(folder, "backup.tar.gz", "x").path->filename().string(), std::string("backup.tar 2.gz"));
        // The file already there keeps its contents; saving never writes over it.
        QCOMPARE(readFile(folder / "report.pdf"), std::string("old"));
        QCOMPARE(readFile(folder / "report 3.pdf"), std::string("new"));
        // Empty contents still produce a file, so saving an empty attachment isn't mistaken for a
        // failure.
        QCOMPARE(std::filesystem::file_size(folder / "notes 2"), std::uintmax_t(0));
    }

    // Two copies of one name go to two folders, and the path in the stored name has no effect:
    // both files lie exactly one folder below the root.
    void temporaryCopiesArePrivate() {
        QTemporaryDir dir;
        const std::filesystem::path root = dir.path().toStdString();
        const auto first = AttachmentFiles::writeTemporaryCopy(root, "../../x.txt", "hello");
        const auto second = AttachmentFiles::writeTemporaryCopy(root, "../../x.txt", "hello");
        QVERIFY(first && second);
        QVERIFY(first->parent_path() != second->parent_path());
        QCOMPARE(first->parent_path().parent_path(), root);
        QCOMPARE(first->filename().string(), std::string("x.txt"));
        QVERIFY(first->parent_path().filename().string().rfind("Tandor-", 0) == 0);
        struct stat folder {}, file {};
        QCOMPARE(::stat(first->parent_path().c_str(), &folder), 0);
        QCOMPARE(::stat(first->c_str(), &file), 0);
        // The mask drops the file type bits that stat returns in the same field. Only the owner
        // may enter the folder or read the file, which matters in a temporary directory that other
        // users share.
        QCOMPARE(folder.st_mode & 0777, 0700u);
        QCOMPARE(file.st_mode & 0777, 0600u);
        QCOMPARE(readFile(*first), std::string("hello"));
        // The root itself isn't created on demand. A missing one makes the call return nothing.
        QVERIFY(!AttachmentFiles::writeTemporaryCopy(root / "missing" / "deeper", "x", "y"));
    }

    // A run's copies live in one folder of the run, each in its own folder so two
    // attachments of one name both open; nothing of them stays once the run is over.
    void aRunRemovesItsCopiesWhenItEnds() {
        // The paths have the form root/run/copy/report.pdf. The second parent is therefore the
        // folder both copies share, and the third is the root.
        QTemporaryDir dir;
        const std::filesystem::path root = dir.path().toStdString();
        std::optional<std::filesystem::path> first, second;
        {
            TemporaryCopies copies(root);
            first = copies.write("report.pdf", "one");
            second = copies.write("report.pdf", "two");
            QVERIFY(first && second);
            QCOMPARE(first->filename().string(), std::string("report.pdf"));
            QVERIFY(first->parent_path() != second->parent_path());
            QCOMPARE(first->parent_path().parent_path(), second->parent_path().parent_path());
            QCOMPARE(first->parent_path().parent_path().parent_path(), root);
            QCOMPARE(readFile(*second), std::string("two"));

            // Takes the run's own folder away as well, yet the object stays usable: the next write
            // has to create that folder again.
            copies.removeAll();
            QVERIFY(std::filesystem::is_empty(root));
            const auto later = copies.write("later.txt", "three");
            QVERIFY(later);
            QCOMPARE(readFile(*later), std::string("three"));
        }
        // Leaving the block destroyed the object, and that alone removed the copy written after
        // removeAll. The root itself stays.
        QVERIFY(std::filesystem::is_empty(root));
    }

    // What a crashed run left goes at the next start; nothing else in the temporary
    // directory does: not the folder of a run still going, not a folder or link of
    // another name or shape.
    void leftoversOfCrashedRunsGoAtStart() {
        namespace fs = std::filesystem;
        QTemporaryDir dir, elsewhere;
        const fs::path root = dir.path().toStdString();
        // The shape a run leaves behind: a folder of the run, in it a folder for each copy, in
        // that the file.
        const fs::path crashed = root / "Tandor-6F1C2A9E-0B3D-4C8E-9A7F-1D2E3F405162";
        fs::create_directories(crashed / "Tandor-0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
        std::ofstream(crashed / "Tandor-0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9" / "plan.pdf") << "left";
        const fs::path older = root / "Tandor-11111111-2222-4333-8444-555555555555";  // one copy, no run folder
        fs::create_directories(older);
        std::ofstream(older / "notes.txt") << "left";
        const fs::path notOurs = root / "Tandor-notes";
        fs::create_directories(notOurs);
        std::ofstream(notOurs / "keep.txt") << "mine";
        const fs::path target = fs::path(elsewhere.path().toStdString());
        std::ofstream(target / "keep.txt") << "mine";
        // The link has a name of the right form but points to a folder outside the root. Following
        // it while deleting would remove files that belong to someone else.
        const fs::path link = root / "Tandor-22222222-3333-4444-8555-666666666666";
        fs::create_directory_symlink(target, link);
        // Here too the name alone would fit, but it is a plain file, and only folders are taken
        // for leftovers.
        const fs::path file = root / "Tandor-33333333-4444-4555-8666-777777777777";
        std::ofstream(file) << "a file";

        // This run is already writing when the cleanup starts, so its folder stands in the same
        // root beside the leftovers and has to be told apart from them.
        TemporaryCopies running(root);
        const auto live = running.write("open.txt", "in use");
        QVERIFY(live);

        TemporaryCopies::removeLeftovers(root);
        QVERIFY(!fs::exists(crashed));
        QVERIFY(!fs::exists(older));
        QCOMPARE(readFile(*live), std::string("in use"));
        QCOMPARE(readFile(notOurs / "keep.txt"), std::string("mine"));
        QVERIFY(fs::is_symlink(link));
        // Checks behind the link as well: the link could survive while the contents of its target
        // were deleted.
        QCOMPARE(readFile(target / "keep.txt"), std::string("mine"));
        QCOMPARE(readFile(file), std::string("a file"));
    }

    // Names from mail can be far longer than a file system takes (255 bytes); non-Latin
    // letters take two to four bytes each. Every such name still opens and saves.
    void longNamesFitTheFileSystem_data() {
        // Every name here is longer than 255 bytes, though some draw as far fewer characters. The
        // second column is the extension that must survive the cut, empty where there is none to
        // keep.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("extension");
        auto times = [](const QString& piece, int n) { return piece.repeated(n); };
        QTest::newRow("cyrillic") << times(QStringLiteral("Отчёт "), 40) + ".pdf" << ".pdf";
        QTest::newRow("chinese") << times(QStringLiteral("季度财务报告"), 30) + ".xlsx" << ".xlsx";
        // One family is 25 bytes: four emoji of 4 bytes and three joiners of 3. Under a limit of
        // 200 with ".png" kept, seven fit, giving 7 × 25 + 4 = 179 bytes, and an eighth would pass
        // the limit.
        QTest::newRow("emoji sequences") << times(QStringLiteral("👩‍👩‍👧‍👦"), 30) + ".png" << ".png";
        QTest::newRow("combining accents") << times(QStringLiteral("e\u0301\u0323"), 90) + ".txt" << ".txt";
        QTest::newRow("no extension") << times(QStringLiteral("ß"), 250) << "";
        // Only the part after the last dot counts as the extension, so ".tar" may be cut off with
        // the rest.
        QTest::newRow("ascii") << times(QStringLiteral("a"), 300) + ".tar.gz" << ".gz";
        // Too many bytes for an extension on disk, though it draws as four characters.
        QTest::newRow("a pile of accents on the extension")
            << times(QStringLiteral("a"), 190) + "." + times(QStringLiteral("\u0301"), 150) + "exe" << "";
    }
    void longNamesFitTheFileSystem() {
        QFETCH(QString, stored);
        QFETCH(QString, extension);
        const std::string original = stored.toStdString();
        const std::string name = AttachmentFiles::safeName(original);
        // Staying at 200 bytes, well under the file system's 255, leaves room for the number that
        // a second save adds.
        QVERIFY2(name.size() <= 200, name.c_str());
        QVERIFY(name.size() >= 160);  // cut only as far as needed
        QVERIFY(text::isValidUTF8(name));
        QVERIFY(name.ends_with(extension.toStdString()));
        // Whole characters of the original name's start: the cut splits no letter from
        // its accents and no emoji sequence.
        const std::string base = name.substr(0, name.size() - extension.toUtf8().size());
        QVERIFY(original.rfind(base, 0) == 0);
        // Counts the characters of the cut base and takes as many from the original. Had the cut
        // split a letter from its accents, the original's last character would be longer than the
        // base's and the two would differ.
        QCOMPARE(text::prefixGraphemes(original, text::graphemeCount(base)), base);

        QTemporaryDir dir;
        const std::filesystem::path folder = dir.path().toStdString();
        // Passes the uncut name, since the callers aren't expected to shorten it: writing a copy
        // has to do that itself.
        const auto opened = AttachmentFiles::writeTemporaryCopy(folder, original, "bytes");
        QVERIFY(opened);
        QCOMPARE(readFile(*opened), std::string("bytes"));
        // The second save of the same name gets " 2" and still fits.
        const auto saved = AttachmentFiles::saveCopy(folder, original, "one").path;
        const auto again = AttachmentFiles::saveCopy(folder, original, "two").path;
        QVERIFY(saved && again);
        QCOMPARE(readFile(*again), std::string("two"));
        // The first save finds the folder without a file of that name, so it gets the cleaned name
        // exactly, with no number.
        QCOMPARE(saved->filename().string(), name);
    }
};

// Nothing here opens a window, so the tests run on a core application and need no display.
QTEST_GUILESS_MAIN(ReaderBodyTest)
#include "reader_body_test.moc"
