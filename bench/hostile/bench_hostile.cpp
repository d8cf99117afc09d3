// Times each hostile shape that once made a parser quadratic or worse, at two sizes, and
// prints the growth ratio: a linear parser grows about as the size (ratio ~4 here), a
// quadratic one by its square (~16). Shapes that once blew up memory also print the peak
// heap bytes held during the parse, as a multiple of the input's size.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "AllocationMeter.h"
#include "html/HTMLText.h"
#include "html/MailMarkup.h"
#include "html/StyleScope.h"
#include "imap/IMAPParser.h"
#include "imap/MailDate.h"
#include "mime/Address.h"
#include "mime/MIMEParser.h"
#include "mime/Quote.h"
#include "net/MailError.h"
#if TANDOR_BENCH_READER
#include "reader/AssistantText.h"
#include "reader/BriefText.h"
#include "reader/PreparedBody.h"
#endif
#include "store/Store.h"

namespace {

// Every shape is timed at this size and again at four times it. The column titles "1 MiB", "4 MiB"
// and "peak/size 4MiB" and the closing line's "(4)" are fixed text, so a change to either constant
// has to be carried into those strings by hand.
constexpr std::size_t smallSize = 1024 * 1024;
constexpr std::size_t largeSize = 4 * smallSize;

// Builds one test input: `head` once, `piece` as often as needed, `tail` once and whole. The loop
// counts the tail in advance, so the result is at least `size` bytes long and overshoots by less
// than one piece: piece "<!--" with no head or tail and size 10 gives 12 bytes. If head and tail
// already reach `size`, no piece is added. `piece` must not be empty, or the loop would never end.
std::string repeated(std::string_view head, std::string_view piece, std::string_view tail, std::size_t size) {
    std::string out(head);
    while (out.size() + tail.size() < size) out += piece;
    out += tail;
    return out;
}

// `piece` with "#" standing for a number that counts up, so that no two pieces are alike.
std::string numbered(std::string_view head, std::string_view piece, std::string_view tail, std::size_t size) {
    std::string out(head);
    // Only the first "#" is replaced, and the piece has to contain one. Without it `hash` is npos,
    // `hash + 1` wraps to 0, and each turn would append the whole piece twice with the number
    // between.
    const std::size_t hash = piece.find('#');
    // The number starts at 0 and widens as it counts, so pieces grow slowly: "<b id=#>x" takes 9
    // bytes for 0 to 9 and 10 bytes for 10 to 99. The larger input therefore holds a little less
    // than four times as many pieces as the smaller one.
    for (std::size_t n = 0; out.size() + tail.size() < size; ++n)
        out.append(piece.substr(0, hash)).append(std::to_string(n)).append(piece.substr(hash + 1));
    out += tail;
    return out;
}

// Formatting elements the tree builder rebuilds in every new block: `distinct` of them
// opened and closed by a block's end, then blocks of text.
std::string rebuiltFormatting(std::size_t distinct, std::size_t size) {
    std::string head = "<div>";
    // The differing ids matter: the HTML standard keeps at most three identical formatting
    // elements in its list for rebuilding, so plain "<b>" tags would leave only three to reopen.
    // None is closed before the "</div>", which keeps them all waiting for the next block.
    for (std::size_t n = 0; n < distinct; ++n) head += "<b id=" + std::to_string(n) + ">";
    // With 300 elements the head is 2,901 bytes and everything after it is 8-byte blocks, about
    // 130,700 of them in 1 MiB. A builder that reopened all 300 in each block would create some 39
    // million elements, which is why this shape weighs on memory as well as on time.
    return repeated(head + "</div>", "<p>x</p>", "", size);
}

// One row of the benchmark: a generator for the input and the parser call to time on it. The table
// in `main` fills the fields by position, so their order here has to match the rows there.
struct Shape {
    // Printed in the first column and searched for the command line's filter, so a rename changes
    // which arguments select the shape.
    const char* name;
    // Takes the wanted size in bytes and returns the whole input. A few bytes more or less are
    // fine, since the ratio compares two inputs of millions of bytes.
    std::function<std::string(std::size_t)> input;
    // Called several times on the same input, so it must leave nothing behind that makes a later
    // call cheaper. It also has to catch the refusals it expects: `main` catches nothing, and an
    // exception from here would end the whole run.
    std::function<void(const std::string&)> run;
    // Decides only whether the memory column is printed; `measure` records the peak for every
    // shape.
    bool measureMemory = false;
};

// The fastest time and the highest heap peak over the rounds of one shape at one size; the two may
// come from different rounds.
struct Measure {
    double seconds = 0;
    std::size_t peakBytes = 0;
};

Measure measure(const Shape& shape, std::size_t size) {
    // Built once, before the first reset and outside the clock, so neither the time nor the memory
    // spent on making the input is charged to the parser.
    const std::string input = shape.input(size);
    // The starting time of 1e9 seconds is larger than a round can take, so the first round always
    // replaces it.
    Measure best{1e9, 0};
    for (int round = 0; round < 3; ++round) {
        // The peak is reset before the clock starts and read after the clock has stopped, which
        // keeps the meter's own calls out of the time.
        hostile::resetPeak();
        const auto start = std::chrono::steady_clock::now();
        shape.run(input);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Interruptions can only make a round slower, so the minimum is nearest to the parser's
        // own cost: rounds of 5, 4 and 6 ms give 4 ms. For memory the maximum is kept, so that a
        // round that held more is not hidden by the others.
        best.seconds = std::min(best.seconds, seconds);
        best.peakBytes = std::max(best.peakBytes, hostile::peakSinceReset());
    }
    return best;
}

#if TANDOR_BENCH_READER
// The reader's preparation of an HTML body: trackers, images, the two documents.
void readerBody(const std::string& html) {
    // Only the HTML is set, so the preparation has no plain text to work from. Filling the message
    // happens inside the timed call and is part of the shape's time.
    nimbra::ParsedMessage message;
    message.html = html;
    (void)nimbra::app::reader::PreparedBody::make(message);
}

// The reader's preparation of a plain-text body: its links found, its HTML in parts.
void readerPlain(const std::string& text) {
    // The counterpart of `readerBody`: with only the text set, the plain-text path is the one that
    // is timed.
    nimbra::ParsedMessage message;
    message.text = text;
    (void)nimbra::app::reader::PreparedBody::make(message);
}

void assistantText(const std::string& text) { (void)nimbra::app::reader::AssistantText::render(text); }

// Runs of backticks of every length, none closed: each would look for its partner.
std::string backtickRuns(std::size_t size) {
    // Run lengths 1, 2, 3 and so on add up to the square of their count, so 1 MiB holds 1,447 runs
    // and 4 MiB only 2,895. A parser that searched the rest of the text for each run would do
    // about twice the searches over four times the text, a ratio near 8 rather than 16; a result
    // well above 4 already points to that search.
    std::string out;
    for (std::size_t length = 1; out.size() < size; ++length) out += std::string(length, '`') + "a";
    return out;
}

// Link texts nested as deep as the size allows.
std::string nestedLinks(std::size_t size) {
    const std::string target = "](https://a.example)";
    // One level costs the 20 bytes of the target plus its "[", so 1 MiB gives 49,932 levels. The
    // division rounds down and the result can end a few bytes under `size`. Opening and closing
    // brackets balance, so every level could be a complete link.
    const std::size_t depth = size / (target.size() + 1);
    std::string out(depth, '[');
    out += "a";
    for (std::size_t i = 0; i < depth; ++i) out += target;
    return out;
}
#endif

void scopedSheet(const std::string& css) { (void)nimbra::scopedStyleSheet(css, ".m-part-2", {}); }

// A piece repeated after a head, to the size.
std::function<std::string(std::size_t)> sheetPiece(std::string_view head, std::string_view piece) {
    // The lambda keeps views, not copies, and runs long after this function has returned. Pass
    // string literals, as the table does; a temporary string would be gone by the time the input
    // is built.
    return [head, piece](std::size_t size) { return repeated(head, piece, "", size); };
}

// Hands the line to the parser as a single text part. A refusal is a normal outcome here, and the
// time then covers the work up to it, so a very short time can mean that the line was refused
// early. Only `MailError` is caught; another exception ends the benchmark.
void imapResponse(const std::string& line) {
    try {
        nimbra::IMAPResponse response({nimbra::IMAPPart::text(line)});
    } catch (const nimbra::MailError&) {
        // Refused: the connection would close.
    }
}

}  // namespace

// With an argument, only the shapes whose name contains it are timed.
int main(int argc, char** argv) {
    // What one round frees stays with the process for the next: pages taken afresh from the
    // system fault in again every round, which on a virtual machine can cost more than the
    // parse and pushes the ratio of a linear parser with a large output well past 4.
    mallopt(M_MMAP_MAX, 0);
    // With separate mappings turned off above, large blocks come from the heap too, and glibc
    // would hand its free top back to the system once it passed this threshold. The largest int,
    // the most this parameter can take, keeps the heap from being trimmed between rounds.
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    // The match is a plain, case-sensitive search within the name: "IMAP" selects the three IMAP
    // shapes, while "imap" selects none.
    const std::string_view only = argc > 1 ? argv[1] : "";
    // Makes a generator that repeats one piece with no head or tail. It serves plain text, address
    // lists and style sheets as well as HTML. Like `sheetPiece` it stores a view, so the piece has
    // to be a literal.
    auto html = [](std::string_view piece) {
        return [piece](std::size_t size) { return repeated("", piece, "", size); };
    };
    // Rows give name, generator, parser call and, where memory matters, `true`. They are timed and
    // printed in this order. The reader, assistant and brief rows exist only in builds with
    // TANDOR_BENCH_READER set, because the functions they call are compiled under the same
    // condition.
    const std::vector<Shape> shapes = {
        {"htmlToText \"<\"", html("<"), [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText \"<!--\"", html("<!--"), [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText \"<style \"", html("<style "), [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText \"<a \"", html("<a "), [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText \"<a b=\\\"\"", html("<a b=\""), [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText \"<![CDATA[\"", html("<![CDATA["), [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText \"<td>\"", html("<td>"), [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText \"&notin\"", html("&notin"), [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText \"&#\"", html("&#"), [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText ordinary tags", html("<p class=x>Some <b>text</b> &amp; more</p>\r\n"),
         [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        // Markup an HTML tree builder reads in the square of its size: nesting that deepens
        // with every tag, formatting elements rebuilt in every block, a tag of thousands of
        // attributes.
        {"htmlToText nested \"<div>\"", html("<div>"), [](const std::string& s) { (void)nimbra::htmlToText(s); }, true},
        {"htmlToText nested \"<b>\"", html("<b>"), [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText nested \"<span>x\"", html("<span>x"), [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText nested \"<li><section>\"", html("<li><section>"),
         [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText nested \"<table><tr><td>\"", html("<table><tr><td>"),
         [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText nested \"<a><div>\"", html("<a><div>"), [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText nested \"<svg><g>\"", [](std::size_t size) { return repeated("<svg>", "<g>", "", size); },
         [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText distinct \"<b id=#>x\"", [](std::size_t size) { return numbered("", "<b id=#>x", "", size); },
         [](const std::string& s) { (void)nimbra::htmlToText(s); }, true},
        {"htmlToText formatting rebuilt per block", [](std::size_t size) { return rebuiltFormatting(300, size); },
         [](const std::string& s) { (void)nimbra::htmlToText(s); }, true},
        {"htmlToText text under deep formatting", [](std::size_t size) { return numbered("", "<b id=#>", "", 4096) + repeated("", "text ", "", size); },
         [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"htmlToText attributes \"<a x#\"", [](std::size_t size) { return numbered("<a", " x#", ">", size); },
         [](const std::string& s) { (void)nimbra::htmlToText(s); }},
        {"tracker strip \"<img width=1 x \"", html("<img width=1 x "),
         [](const std::string& s) { (void)nimbra::renderMailMarkup(s, {}); }},
        {"tracker strip \"<img \"", html("<img "), [](const std::string& s) { (void)nimbra::renderMailMarkup(s, {}); }},
        {"tracker strip \"<img width=1>\"", html("<img width=1>"),
         [](const std::string& s) { (void)nimbra::renderMailMarkup(s, {}); }},
#if TANDOR_BENCH_READER
        {"reader body \"<img \"", html("<img "), readerBody},
        {"reader body \"<font \"", html("<font "), readerBody},
        {"reader body \"<img src=x \"", html("<img src=x "), readerBody},
        // Elements whose content runs to the end, each inside the last: the end is closed
        // for every reading of them.
        {"reader body \"<style>\" never closed", html("<style>"), readerBody},
        {"reader body \"<svg><title><!--\" never closed", html("<svg><title><!--"), readerBody},
        {"reader body nested \"<div>\"", html("<div>"), readerBody},
        {"reader body formatting rebuilt per block", [](std::size_t size) { return rebuiltFormatting(300, size); },
         readerBody},
        {"reader body ordinary tags", html("<p class=x>Some <font color=red>text</font> <img src=cid:a></p>\r\n"),
         readerBody},
        {"reader plain, one hex line", html("0123456789abcdef"), readerPlain},
        {"reader plain, \"a\" repeated", html("a"), readerPlain},
        {"reader plain, a run up to \"@\"", [](std::size_t size) { return repeated("", "name.", "@host", size); },
         readerPlain},
        {"reader plain, link then \")\"", [](std::size_t size) { return repeated("see https://a.example/x", ")", "", size); },
         readerPlain},
        {"reader plain, words without \"@\"", html("word.with-dots+plus "), readerPlain},
        {"reader plain, near links", html("www. user@host wwwx http:/ a@b. mailto: xhttps://no (https://e.com/p), "),
         readerPlain},
        {"reader plain, a link per word", html("a@b.example "), readerPlain},
        {"reader plain, ordinary lines", html("Dear Ann, see https://example.com/page?id=7 or mail bob@example.com.\n"),
         readerPlain},
        {"assistant, unmatched \"[\"", html("["), assistantText},
        {"assistant, \"[a \"", html("[a "), assistantText},
        {"assistant, \"[a](b\"", html("[a](b"), assistantText},
        {"assistant, \"[a](<\"", html("[a](<"), assistantText},
        {"assistant, unmatched \"<\"", html("<"), assistantText},
        {"assistant, closers \"a* \"", html("a* "), assistantText},
        {"assistant, openers \" *a\"", html(" *a"), assistantText},
        {"assistant, \"_\" \"*\" \"~\" mixed", html("a_ *b ~c _d* ~~e "), assistantText},
        {"assistant, one \"**\" pair of many", [](std::size_t size) {
             // `repeated` can grow only one stretch, and this shape needs two equal ones, so it is
             // built directly. For 1 MiB that is 524,288 asterisks on each side of the "a". Read
             // as Markdown, which takes them in pairs, they would nest 262,144 strong spans.
             return std::string(size / 2, '*') + "a" + std::string(size / 2, '*');
         },
         assistantText},
        {"assistant, backtick runs", backtickRuns, assistantText},
        {"assistant, nested link texts", nestedLinks, assistantText},
        {"assistant, ordinary text", html("- **Plan**: meet *Ann* at `10:00`, see [notes](https://a.example/n).\n"),
         assistantText},
        {"brief, blanks without a marker", [](std::size_t size) { return repeated("a", " ", "b", size); },
         [](const std::string& s) { (void)nimbra::app::reader::BriefText::cleaned(s); }},
        {"brief, markers", html("Reply to Ann [#3] and ([#4]) "),
         [](const std::string& s) { (void)nimbra::app::reader::BriefText::sections(s); }},
#endif
        {"quoted HTML \"<script \"", html("<script "),
         [](const std::string& s) { (void)nimbra::QuotedOriginal::bodyHTML(s); }},
        {"quoted HTML \"<!--\"", html("<!--"), [](const std::string& s) { (void)nimbra::QuotedOriginal::bodyHTML(s); }},
        {"quoted HTML \"<body \"", html("<body "), [](const std::string& s) { (void)nimbra::QuotedOriginal::bodyHTML(s); }},
        {"quoted HTML nested \"<div>\"", html("<div>"),
         [](const std::string& s) { (void)nimbra::QuotedOriginal::bodyHTML(s); }},
        {"quoted text, spaces then \"x\"", [](std::size_t size) { return repeated("", " ", "x", size); },
         [](const std::string& s) { (void)nimbra::QuotedOriginal::tidy(s); }},
        {"Date of \"()\" comments",
         [](std::size_t size) { return repeated("Sat, 1 Jan 2000 ", "()", "10:00:00 +0000", size); },
         [](const std::string& s) { (void)nimbra::parseMailDate(s); }},
        {"MIME parse, empty parts \"--b\" and a blank line",
         [](std::size_t size) { return repeated("Content-Type: multipart/mixed; boundary=b\r\n\r\n", "--b\r\n\r\n", "", size); },
         [](const std::string& s) { (void)nimbra::MIMEParser::parse(s); }, true},
        {"Store::indexInfo, empty parts \"--b\" and a blank line",
         [](std::size_t size) { return repeated("Content-Type: multipart/mixed; boundary=b\r\n\r\n", "--b\r\n\r\n", "", size); },
         [](const std::string& s) { (void)nimbra::Store::indexInfo(s); }, true},
        {"MIME parse, header fields \"a: b\"", [](std::size_t size) { return repeated("", "a: b\r\n", "\r\nbody", size); },
         [](const std::string& s) { (void)nimbra::MIMEParser::parse(s); }, true},
        {"MIME parse, HTML of \"<\"",
         [](std::size_t size) { return repeated("Content-Type: text/html\r\n\r\n", "<", "", size); },
         [](const std::string& s) { (void)nimbra::MIMEParser::parse(s).plainText(); }, true},
        {"address list of \"a@b, \"", html("a@b, "), [](const std::string& s) { (void)nimbra::parseAddressHeader(s); }, true},
        {"IMAP nested \"(\"", [](std::size_t size) { return repeated("* 1 FETCH (UID 1 FLAGS ", "(", "", size); },
         imapResponse},
        {"IMAP flat list of atoms", [](std::size_t size) { return repeated("* 1 FETCH (FLAGS (", "\\Seen ", "))", size); },
         imapResponse},
        {"IMAP empty lists \"() \"", [](std::size_t size) { return repeated("* 1 FETCH (UID 1 FLAGS (", "() ", "))", size); },
         imapResponse, true},
        // A part's style sheet kept to the part: every shape that could make the reading of
        // rules go back over what it read, nest deep, or grow its output.
        {"style sheet, unclosed \"{\"", html("{"), scopedSheet, true},
        {"style sheet, unclosed \"a{\"", html("a{"), scopedSheet},
        {"style sheet, unclosed \"(\"", sheetPiece("p{a:", "("), scopedSheet, true},
        {"style sheet, unclosed \"[\"", sheetPiece("p", "["), scopedSheet, true},
        {"style sheet, \"(\" \"[\" \"{\" mixed", sheetPiece("p{a:", "([{"), scopedSheet, true},
        {"style sheet, a string never closed", sheetPiece("p{a:\"", "x"), scopedSheet},
        {"style sheet, bad strings", sheetPiece("p{a:", "'a\n"), scopedSheet},
        {"style sheet, a comment never closed", sheetPiece("p{a:b}/*", "x"), scopedSheet},
        {"style sheet, comments between tokens", sheetPiece("p{a:", "b/**/"), scopedSheet},
        {"style sheet, unclosed \"/*\"", html("/*"), scopedSheet},
        {"style sheet, \"url(\"", html("url("), scopedSheet},
        {"style sheet, \"\\\"", html("\\"), scopedSheet},
        {"style sheet, \"@media{\" nesting", html("@media{"), scopedSheet, true},
        {"style sheet, \"@media{p{x:y}\" nesting", html("@media{p{x:y}"), scopedSheet, true},
        {"style sheet, nested rules \"a:b{}\"", sheetPiece("p{", "a:b{}"), scopedSheet},
        {"style sheet, rules read as declarations first", sheetPiece("@media{", "x:{a:b}y "), scopedSheet},
        {"style sheet, long selector list", [](std::size_t size) { return repeated("", ".a,", ".a{x:y}", size); },
         scopedSheet, true},
        {"style sheet, selectors that reach out", [](std::size_t size) { return repeated("", "body~p,", "p{x:y}", size); },
         scopedSheet},
        {"style sheet, long complex selector", [](std::size_t size) { return repeated("", "a ", "{x:y}", size); },
         scopedSheet, true},
        {"style sheet, ordinary rules", html(".header td a:hover, body .x{color:#fff!important;font:12px/1.4 Arial}\n"),
         scopedSheet, true},
        {"style attribute, declarations", html("color:red;position:absolute;"),
         [](const std::string& s) { (void)nimbra::scopedDeclarations(s, {.dropsPositioning = true}); }, true},
        {"style attribute, unclosed \"(\"", sheetPiece("a:", "("),
         [](const std::string& s) { (void)nimbra::scopedDeclarations(s, {}); }},
    };

    // The column widths 40, 12, 12, 8 and 14 are repeated in the row formats below; change them
    // together to keep the table aligned.
    std::printf("%-40s %12s %12s %8s %14s\n", "shape", "1 MiB (ms)", "4 MiB (ms)", "ratio", "peak/size 4MiB");
    for (const Shape& shape : shapes) {
        if (std::string_view(shape.name).find(only) == std::string_view::npos) continue;
        // Each call builds its own input and releases it on return, so the small input is gone
        // before the large one is made.
        const Measure small = measure(shape, smallSize);
        const Measure large = measure(shape, largeSize);
        // A time of zero would make the division meaningless, so 0 is printed instead; read it as
        // "no ratio", not as a very good one. Otherwise 12 ms and 50 ms give 4.17, and 10 ms and
        // 160 ms give 16.
        const double ratio = small.seconds > 0 ? large.seconds / small.seconds : 0;
        std::printf("%-40s %12.2f %12.2f %8.2f", shape.name, small.seconds * 1000, large.seconds * 1000, ratio);
        // Divides by the nominal 4 MiB rather than the input's exact length, which differs by too
        // little to show at one decimal. A parse that held 8 MiB prints 2.0.
        if (shape.measureMemory) std::printf(" %14.1f", static_cast<double>(large.peakBytes) / largeSize);
        std::printf("\n");
    }
    std::printf("A linear shape grows by about the size ratio (4); the former patterns grew by 16 or more.\n");
    // The ratios are there to be read: no limit is checked, and a quadratic result leaves the exit
    // status at 0 as well.
    return 0;
}
