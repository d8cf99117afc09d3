// The text made of a mail's HTML (its preview, search, the assistant's reading, a plain
// reply's quote) holds the words a browser shows, in order and nothing else. The words a
// browser shows are read by an HTML5 parser other than the app's (html5lib, through
// tests/fixtures/html/shown_text.py), so a case passes only when both parsers and the
// rules of what is shown agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "../../support/CommandOutput.h"
#include "html/HTMLText.h"
#include "mime/MIMEParser.h"

namespace nimbra {
namespace {

using Words = std::vector<std::string>;

// Splits at the six ASCII white-space characters and nowhere else, so runs of them count as one
// break and leading or trailing ones make no word: " a  b " gives {"a", "b"}. A comparison of
// words thus ignores how many spaces or line breaks there are, but not a lost one: "onetwo"
// differs from "one two". A no-break space is part of a word here.
Words wordsOf(std::string_view text) {
    Words words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t begin = text.find_first_not_of(" \t\n\r\f\v", at);
        if (begin == std::string_view::npos) break;
        // The last word has no white space after it, so the search gives npos and the minimum
        // brings it back to the text's end: in "ab cd" the second word begins at 3 and ends at 5.
        const std::size_t end = std::min(text.find_first_of(" \t\n\r\f\v", begin), text.size());
        words.emplace_back(text.substr(begin, end - begin));
        at = end;
    }
    return words;
}

// The words a browser shows of each HTML text, read by html5lib in one run.
std::vector<Words> browserWords(const std::vector<std::string>& htmls) {
    // The process ID keeps test programs that run at the same time from writing over each other's
    // input. Calls within one process share the name, which works because each call finishes with
    // the file before the next begins.
    const auto input = std::filesystem::temp_directory_path() / ("shown-text-" + std::to_string(::getpid()) + ".json");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the command opens the file. Writing the texts as JSON escapes a NUL or a newline; dump()
    // throws on invalid UTF-8, so every case must be valid UTF-8.
    std::ofstream(input) << nlohmann::json(htmls).dump();
    // TANDOR_FIXTURES_DIR must be a string literal, since it is joined to its neighbours at
    // compile time.
    const std::string command =
        "/usr/bin/python3 " TANDOR_FIXTURES_DIR "/html/shown_text.py < " + input.string();
    const testing::CommandRun run = testing::runCommand(command);
    // An ASSERT can't be used in a function that returns a value. After a failed run the input
    // file is still removed, and parse() then throws if the output is no JSON, which also fails
    // the test.
    EXPECT_EQ(run.status, 0) << command;
    std::filesystem::remove(input);
    // The result must hold one array of words for each input, in the order of the inputs, as
    // callers match them by index.
    return nlohmann::json::parse(run.output).get<std::vector<Words>>();
}

// The name serves only to tell which case failed. The markup is a std::string so that it can hold
// a NUL.
struct Case {
    const char* name;
    std::string html;
};

// Collects all the texts first, so that a test starts Python once however many cases it has, then
// compares case by case with what htmlToText gives.
void expectBrowserWords(const std::vector<Case>& cases) {
    std::vector<std::string> htmls;
    for (const Case& c : cases) htmls.push_back(c.html);
    const std::vector<Words> expected = browserWords(htmls);
    // Leaves the function when the counts differ, since the loop below indexes both lists with the
    // same number. Inside the loop a mismatch is only recorded, so the remaining cases are still
    // compared.
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(wordsOf(htmlToText(cases[i].html)), expected[i]) << cases[i].name << "\n" << cases[i].html;
}

// A tag or text that can't stand in a head ends the head and starts the body, even without
// </head>. In the first case the <p> does this, so its words show while the title's don't. A
// second <html>, <head> or <body> tag further on makes no new element, and the text after it goes
// on in the body already open.
TEST(ShownTextTest, AHeadLeftOpenHidesNothing) {
    expectBrowserWords({
        {"an unclosed head, then the body's text", "<html><head><title>Title</title><p>Partone shown</p>"},
        {"a reply holding a pasted original",
         "<html><head><meta charset=utf-8><div>My own reply</div><blockquote><html><head><title>x</title></head>"
         "<body>The original</body></html></blockquote>"},
        {"two documents, the first head open",
         "<html><head><style>p{}</style>Partone words<br><html><head></head><body>Parttwo words</body></html>"},
        {"text written in the head", "<head><title>T</title>Text in head</head><body>Body</body>"},
        {"a noscript in the head", "<head><noscript><p>Without scripts</p></noscript></head><body>Body</body>"},
        {"a noscript holding a style and text", "<head><noscript><style>p{}</style>shown too</noscript></head>after"},
    });
}

// A tag the input ends inside is dropped whole, with its attributes, and an open comment, style,
// script or title takes everything up to the end. Each case must therefore yield just the words
// before the opener; secretToken in the result means that markup was taken for text.
TEST(ShownTextTest, MarkupTheMailEndsInsideShowsNothing) {
    expectBrowserWords({
        {"an unfinished picture", "Before the picture <img src=\"x\" alt=\"y"},
        {"an unfinished comment", "Before the comment <!-- secretToken and more"},
        {"an unclosed style sheet", "Before the style <style>p { color: red } secretToken"},
        {"an unclosed script", "Before the script <script>var secretToken = 1;"},
        {"an unclosed title", "Before the title <title>secretToken"},
        {"an unfinished end tag", "Before the end </p secretToken"},
        {"an unfinished attribute", "Text <a href='https://a.example/?q=secretToken"},
    });
}

// After "--!>" the text goes on, so a later "-->" is an ordinary word: the second case reads
// before, shown, words, -->, more. "<!-->" and "<!--->" are whole comments, which makes
// "a<!-->b<!--->c" the single word abc. In the last case "<!--[if !mso]><!-->" is likewise one
// finished comment, so the word after it shows.
TEST(ShownTextTest, CommentsEndWhereABrowserEndsThem) {
    expectBrowserWords({
        {"a comment ended by --!>", "before <!-- hidden --!> after the comment"},
        {"a comment ended by --!> before a -->", "before <!-- hidden --!> shown words --> more"},
        {"the shortest comments", "a<!-->b<!--->c"},
        {"a comment holding a tag", "a<!-- <p> -->b"},
        {"conditional comments", "<!--[if mso]><p>outlook</p><![endif]--><!--[if !mso]><!-->shown<!--<![endif]-->"},
    });
}

// Of the six styled paragraphs, two, four and six show: a "display:none" inside a CSS string is no
// declaration, the later of two equal declarations wins, and an unclosed bracket swallows the
// declarations after it. The NUL case gives its length, 7, because a plain C string would stop
// after the "a"; the parser drops the NUL and the form feed separates words, which leaves ab, c
// and d.
TEST(ShownTextTest, WhatABrowserDoesNotShowStaysOut) {
    expectBrowserWords({
        {"a template", "<p>before</p><template><p>templated</p></template>after"},
        {"the hidden attribute", "<p hidden>hidden words</p><span hidden>more</span>shown"},
        {"a closed and an open dialog", "<dialog>closed words</dialog><dialog open>open words</dialog>"},
        {"frames", "<frameset><frame src=x><noframes>no frames words</noframes></frameset>"},
        {"noembed and noframes", "a<noembed>noembed words</noembed>b<noframes>noframes words</noframes>c"},
        {"media fallback", "<video src=x>video fallback</video>text<audio>audio fallback</audio>"},
        {"a drawing's description", "<svg><desc>drawing description</desc><title>tip</title><text>drawn</text></svg>after"},
        {"a formula's annotation",
         "<math><semantics><mi>x</mi><annotation encoding=\"TeX\">annotated</annotation></semantics></math>after"},
        {"character data in HTML", "before<![CDATA[ hidden data ]]>after"},
        {"a closed disclosure", "<details><summary>Summary</summary>folded words</details>after"},
        {"an open disclosure", "<details open><summary>Summary</summary>open words</details>"},
        {"a drop-down list", "<select><option>first<option selected>chosen<option>last</select>"},
        {"inline styles that hide", "<div style=\"display: none\">preheader</div><span style=\"visibility:hidden\">x</span>y"},
        {"inline styles read as CSS",
         "<p style=\"DISPLAY : NONE !important\">one</p><p style=\"content:'a;display:none'\">two</p>"
         "<p style=\"color:red;display:/* c */none\">three</p><p style=\"display:none;display:block\">four</p>"
         // Only its own closer ends a block: the "]" is a token inside "(", and so is the rest.
         "<p style=\"display:none;--x:( ] ;display:block\">five</p><p style=\"--y:[ ) ;display:none\">six</p>"},
        {"a hidden field", "<input type=hidden value=v>visible"},
        {"markup in raw text shows as written", "<xmp><b>bold</b></xmp><textarea><i>it</i></textarea>"},
        {"plaintext to the end", "before<plaintext><u>all</u> of it"},
        {"NUL and form feed", std::string("a\0b\fc d", 7)},
        {"glued words stay apart", "<div>one</div>two<p>three</p><br>four<td>five</td>six"},
        {"inline styles that make blocks", "<span style=\"display:block\">one</span><a style=\"display:block\">two</a>"},
    });
}

// Odd markup as mail carries it, each read as a browser's tokenizer reads it.
TEST(ShownTextTest, OddMarkupReadsAsABrowserReadsIt) {
    // A "<" inside a tag doesn't start another one: in "a <b <i>x</i> c" the tag runs to the first
    // ">" with "<i" as an attribute name, so a, x and c show. "</>" vanishes and "</ x>" becomes a
    // comment, so "a</>b</ x>c" is one word.
    expectBrowserWords({
        {"a \">\" inside a quoted attribute", "<a title=\"a > b\" href='x>y' data-x = \"1\">link</a> text"},
        {"a quote inside an unquoted value", "<a b=it's>one</a> two"},
        {"an unterminated quote runs to the end", "before <a title=\"x>never closed"},
        {"\"<\" before anything but a letter is text", "1 <2 and 3> 1, a <= b, <$5>"},
        {"an unterminated tag", "text <b"},
        {"a tag holding a \"<\"", "a <b <i>x</i> c"},
        {"declarations and processing instructions", "<!DOCTYPE html><?xml version=\"1.0\"?>ok"},
        {"an empty end tag and a bogus one", "a</>b</ x>c"},
        {"script and style with markup inside", "<script>if (a<b) x='</p>'</script><style>p>a{}</style>ok"},
        {"longer names are no hidden elements", "<styles>a</styles><headers>b</headers><title-x>c"},
        {"CSS in a comment inside style", "<style><!-- p { } --></style>text"},
    });
}

// Openers without their end, as a body of many of them carries them: each is read once.
TEST(ShownTextTest, UnterminatedOpenersReadAsABrowserReadsThem) {
    // Repeats the piece until the text is at least 16 KiB long, so "<!--" is written 4,096 times.
    // The piece must not be empty, or the loop would not end.
    auto repeated = [](std::string_view piece) {
        std::string out;
        while (out.size() < 16 * 1024) out += piece;
        return out;
    };
    std::vector<Case> cases;
    // Each opener is tried twice, once running into the end of the text and once with a single ">"
    // after the last one. That one character can change the reading of the whole: after the last
    // "<!--" it completes a "-->" and so closes the comment that the first one opened.
    for (const char* opener : {"<!--", "<a", "<style", "</p", "<br", "<a b=\"", "<a b='x' c=\"", "<![CDATA[", "<", "&",
                               "&#", "&notin", "<td>x", "x\u00A0\n", "<pre>\n", "<!--x-->a"}) {
        // The case keeps only the pointer to its name, which holds because the openers are string
        // literals and outlive the list.
        cases.push_back({opener, repeated(opener)});
        cases.push_back({opener, repeated(opener) + ">"});
    }
    expectBrowserWords(cases);
}

// A reference without its semicolon matches the longest known name, so "&notit;" reads as the not
// sign followed by "it;". The two numeric ones side by side make the single word AB. The newline
// right after <pre> is dropped, the next one separates words.
TEST(ShownTextTest, OrdinaryMailReadsAsABrowserShowsIt) {
    expectBrowserWords({
        {"a newsletter",
         "<!doctype html><html><head><meta charset=utf-8><style>.x{color:red}</style></head><body><table><tr><td>"
         "<h1>News</h1><p>Item one &mdash; <a href=\"https://a.example\">read</a></p></td><td>side</td></tr></table>"
         "<p>Footer &amp; more</p></body></html>"},
        {"misnested formatting", "<b>bold <i>both</b> italic</i> plain"},
        {"lists and tables left open", "<ul><li>alpha<li>bravo</ul><table><tr><td>echo<td>foxtrot</table>after"},
        {"references", "Die Fr&ouml;sche sa&szlig;en &uuml;ber dem Teich &notit; &#65;&#x42;"},
        {"preformatted text", "<pre>\nline one\nline  two</pre>after"},
    });
}

// Counts copies, where the helper inside the test above counts bytes; zero times gives an empty
// string.
std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// `piece` with "#" standing for its number, `times` times.
std::string numbered(std::string_view piece, int times) {
    std::string out;
    // Only the first "#" is replaced, and the piece must hold one. numbered("<i>#", 2) gives
    // "<i>0<i>1". The numbers make each word unique, so a block that is moved, lost or read twice
    // changes the list of words.
    const std::size_t hash = piece.find('#');
    for (int i = 0; i < times; ++i)
        out.append(piece.substr(0, hash)).append(std::to_string(i)).append(piece.substr(hash + 1));
    return out;
}

// A start tag of `name` with `count` attributes besides `first`.
std::string tagWithAttributes(std::string_view name, std::string_view first, int count) {
    // With "div", "hidden" and 2 this gives "<div hidden data-a0=v data-a1=v>". The added names
    // differ because an HTML parser drops an attribute whose name the tag already has, which would
    // leave the tag with far fewer than asked for.
    std::string tag = "<" + std::string(name) + " " + std::string(first);
    for (int i = 0; i < count; ++i) tag += " data-a" + std::to_string(i) + "=v";
    return tag + ">";
}

// A telemetry export: a header row, then rows of an ID and eight readings.
std::string exportTable(int rows) {
    std::string html = "<table><tr>";
    for (int c = 0; c < 9; ++c) html += "<th>Sensor" + std::to_string(c) + "</th>";
    html += "</tr>\n";
    // "ID" and six digits need nine bytes with the closing NUL; the field widens for larger
    // numbers, and any int still fits in sixteen.
    char id[16];
    for (int r = 0; r < rows; ++r) {
        std::snprintf(id, sizeof id, "ID%06d", r);
        html += "<tr><td>" + std::string(id) + "</td>";
        // The whole part repeats every 97 rows and the fraction is the column: row 100 begins with
        // 3.1 and 3.2. Rows are told apart by their ID, so a row out of place still shows up.
        for (int c = 1; c < 9; ++c) html += "<td>" + std::to_string(r % 97) + "." + std::to_string(c) + "</td>";
        html += "</tr>\n";
    }
    return html + "</table>";
}

// Markup as long, as wide or as deep as no mail is written is read as the parser reads it:
// nothing moves, nothing hidden shows, every block stays a block.
TEST(ShownTextTest, NoMarkupIsReadTwiceOrMoved) {
    // What must stay out is named with "secret" or held in a style sheet, and it sits behind 300
    // attributes or 600 open elements, so a reader that gives up on an element at some count or
    // depth lets those words through. The numbered blocks check order: each must come out once, in
    // sequence and apart from its neighbours. A <form> inside an open form makes no element, so
    // the unclosed forms nest only their <div> elements.
    std::vector<Case> cases = {
        {"an export of 25,000 rows of nine cells", exportTable(25'000)},
        {"a script of 300 attributes", "before " + tagWithAttributes("script", "type=text/javascript", 300) +
                                           "var secretToken = \"abc\";</script> after"},
        {"a style sheet of 300 attributes", "before " + tagWithAttributes("style", "media=all", 300) + "p{color:red}</style> after"},
        {"a title of 300 attributes", "before " + tagWithAttributes("title", "lang=en", 300) + "secretTitle</title> after"},
        {"a hidden element of 300 attributes", "before " + tagWithAttributes("div", "hidden", 300) + "secretHidden</div> after"},
        {"a drawing's description of 300 attributes",
         "before <svg>" + tagWithAttributes("desc", "id=d", 300) + "secretDescription</desc></svg> after"},
        {"a list of 300 attributes", "before " + tagWithAttributes("select", "name=s", 300) +
                                         "<option>chosen<option>other<option>more</select> after"},
        {"a script behind 600 open elements", repeated("<div>", 600) + "before <script>var secretToken = 1;</script> after"},
        {"a style sheet behind 600 open elements", repeated("<span>", 600) + "before <style>p{}</style> after"},
        {"a title behind 600 open elements", repeated("<b>", 600) + "before <svg><title>secretTitle</title></svg> after"},
        {"a hidden element behind 600 open elements", repeated("<div>", 600) + "before <p hidden>secretHidden</p> after"},
        {"a list behind 600 open elements", repeated("<section>", 600) + "<select><option>chosen<option>other</select> after"},
        {"600 misnested blocks in italics", numbered("<i><div>Item#</i></div>", 600) + "text"},
        {"600 unclosed fonts holding blocks", numbered("<font color=red><div>Item#", 600) + "text"},
        {"600 sibling forms", numbered("<form><p>Item#</p></form>", 600) + "text"},
        {"600 unclosed forms", numbered("<form><div>Item#", 600) + "text"},
        {"blocks 1,000 deep, closed", numbered("<div>Item#", 1000) + repeated("</div>", 1000) + "text"},
    };
    expectBrowserWords(cases);
}

// Invisible characters that a reader draws no break at leave the word they sit in whole.
TEST(ShownTextTest, JoinersLeaveWordsWhole) {
    expectBrowserWords({
        {"non-joiners in a date", "Delivered aug 2&zwnj;8, 201&zwnj;6"},
        {"a non-joiner in a word", "<td>shipping add&zwnj;ress</td>"},
        {"soft hyphens", "Donau&shy;dampf&shy;schiff"},
        {"a joiner", "Kilo&zwj;gram"},
        {"a word joiner", "Kilo&NoBreak;gram"},
        {"each written raw", "add\u200Cress Donau\u00ADdampf Kilo\u200Dgram Kilo\u2060gram Kilo\uFEFFgram"},
        {"numeric references", "Donau&#173;dampf add&#x200C;ress"},
    });
}

// The text holds what the reader draws: visibility taken on and given back, a display
// that overrides the browser's hiding, an important declaration, a button's label.
TEST(ShownTextTest, WhatTheReaderDrawsIsWhatTheTextHolds) {
    // Visibility is inherited but can be set back by a descendant, so in the second case only
    // "seen" shows: hidden on the <p>, visible on the <b>, collapse on the <i>. An important
    // declaration wins over a normal one whether it stands before or after it. The bare submit
    // button has no value, so a word for it can only be a default label.
    expectBrowserWords({
        {"visible inside hidden", "<div style=\"visibility:hidden\">unseen <span style=\"visibility:visible\">seen</span> "
                                  "unseen</div>after"},
        {"hidden inside visible inside hidden",
         "<p style=visibility:hidden><b style=visibility:visible>seen <i style=visibility:collapse>unseen</i></b></p>"},
        {"a hidden element given a display", "<p hidden style=\"display:block\">shown</p><p hidden>unseen</p>"},
        {"a closed dialog given a display", "<dialog style=\"display:block\">shown</dialog>"},
        {"an important declaration holds", "<b style=\"display:none !important; display:block\">unseen</b>after"},
        {"a later important declaration wins", "<b style=\"display:block !important; display:none\">shown</b>after"},
        {"buttons' labels", "<form><input type=submit><input type=reset value=Clear><input type=button value=Go>"
                            "<input type=text value=typed><input type=hidden value=secret></form>"},
        {"a hidden button", "<input type=submit value=Send style=\"visibility:hidden\">after"},
    });
}

// A message's parts are each read on their own: what one leaves open takes nothing of the next.
TEST(ShownTextTest, EachPartOfAMessageIsReadOnItsOwn) {
    // The first part leaves its elements open and the ending leaves a comment open. Were the parts
    // joined before parsing, that comment would swallow the HTML that follows it.
    const std::string first = "<html><head><title>Scan</title><p>Partone words", second = "<p>Parttwo words</p>",
                      ending = "Partthree <!-- never closed";
    const std::string message =
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/html\r\n\r\n" + first + "\r\n"
        "--b\r\nContent-Type: text/html\r\n\r\n" + ending + "\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nThe plain footer\r\n"
        "--b\r\nContent-Type: text/html\r\n\r\n" + second + "\r\n"
        "--b--\r\n";
    // The script reads HTML, so only the three HTML parts go through it; the plain part's words
    // are added by hand below. The indexes follow this call and not the message, where the plain
    // part stands between the ending and the second.
    const auto expected = browserWords({first, ending, second});
    Words all = expected[0];
    all.insert(all.end(), expected[1].begin(), expected[1].end());
    for (const char* word : {"The", "plain", "footer"}) all.emplace_back(word);
    all.insert(all.end(), expected[2].begin(), expected[2].end());
    // The line break before a boundary belongs to the boundary, so no part ends in white space of
    // its own. plainText() must put some between the parts, or "words" and "Partthree" would
    // become one word; which kind and how much makes no difference here.
    EXPECT_EQ(wordsOf(MIMEParser::parse(message).plainText()), all);

    // HTML parts alone, with no plain rendering: each on its own too.
    const std::string htmlOnly = "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                                 "--b\r\nContent-Type: text/html\r\n\r\n" + first + "\r\n"
                                 "--b\r\nContent-Type: text/html\r\n\r\n" + second + "\r\n--b--\r\n";
    // Index 1 is left out because this message doesn't hold the part with the open comment.
    Words both = expected[0];
    both.insert(both.end(), expected[2].begin(), expected[2].end());
    EXPECT_EQ(wordsOf(MIMEParser::parse(htmlOnly).plainText()), both);
}

}  // namespace
}  // namespace nimbra
