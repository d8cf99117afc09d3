// The scanners of text from mail and from the AI: the link finder of plain-text mail, the
// assistant's inline Markdown and the brief's handle markers. They find what they always
// found, and a hostile shape (a long run of letters, openers without their end, many
// closers) is read in one pass: each shape is fed at a megabyte, where a scan that went
// back over the rest of the text from every character took hours, under a guard that
// only catches a hang. How their time grows with the size is shown by bench/hostile.
#include <QtTest>
#include <random>

#include "../support/Eventually.h"
#include "platform/Regex.h"
#include "reader/AssistantText.h"
#include "reader/BriefText.h"
#include "reader/InlineMarkdown.h"
#include "reader/LinkedText.h"

using namespace nimbra;
using namespace nimbra::app::reader;

namespace {

constexpr std::size_t megabyte = 1024 * 1024;

std::string repeated(std::string_view piece, std::size_t size = megabyte) {
    std::string out;
    out.reserve(size + piece.size());
    while (out.size() < size) out += piece;
    return out;
}

// The links as the finder always defined them: every match of this pattern, searched
// from left to right, less the punctuation that ends a sentence or closes a bracket the
// address never opened.
std::vector<TextLink> linksByPattern(std::string_view text) {
    static const Regex pattern(
        R"((?:\b(?:https?://|www\.)[^\s<>"]+)|(?:\bmailto:[^\s<>"]+)|(?:[\w.+\-]+@[\w\-]+(?:\.[\w\-]+)+))",
        Regex::CaseInsensitive);
    const auto lower = [](std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())).toLower().toStdString(); };
    std::vector<TextLink> links;
    for (const auto& match : pattern.allMatches(text)) {
        std::size_t end = match[0].end;
        const std::size_t begin = match[0].begin;
        for (;;) {
            const std::string_view link = text.substr(begin, end - begin);
            if (link.empty()) break;
            const char c = link.back();
            if (std::string_view(".,;:!?'*").find(c) != std::string_view::npos) {
                --end;
                continue;
            }
            const char open = c == ')' ? '(' : c == ']' ? '[' : c == '}' ? '{' : 0;
            if (open && std::count(link.begin(), link.end(), c) > std::count(link.begin(), link.end(), open)) {
                --end;
                continue;
            }
            break;
        }
        if (end <= begin) continue;
        const std::string found(text.substr(begin, end - begin));
        const std::string head = lower(found.substr(0, 8));
        std::string url;
        if (head.starts_with("http://") || head.starts_with("https://") || head.starts_with("mailto:"))
            url = found;
        else if (head.starts_with("www."))
            url = "http://" + found;
        else if (found.find('@') != std::string::npos && found.find("://") == std::string::npos)
            url = "mailto:" + found;
        else
            continue;
        if (url.size() <= 8 && !url.starts_with("mailto:")) continue;
        links.push_back({begin, end, url});
    }
    return links;
}

QString shown(const std::vector<TextLink>& links) {
    QStringList parts;
    for (const auto& link : links)
        parts << QStringLiteral("%1-%2 %3").arg(link.begin).arg(link.end).arg(QString::fromStdString(link.url));
    return parts.join(QStringLiteral(", "));
}

// Runs the call under the hang guard: false when it did not end in time.
template <typename Call>
bool endsInTime(Call call) {
    return testing::finishes(std::move(call));
}

}  // namespace

class ReaderTextScannersTest : public QObject {
    Q_OBJECT

private slots:
    // Random mixes of the pieces that make or almost make an address, in many scripts and
    // with broken bytes: the finder marks exactly what the pattern search marked.
    void linksAreThoseThePatternFinds() {
        const std::vector<std::string> pieces = {
            "http://", "https://", "HTTPS://", "www.", "WWW.", "mailto:", "@", ".", "a", "Z", "9", "-", "+", "_", " ",
            "\n", "<", ">", "\"", "(", ")", "[", "]", "{", "}", ",", ";", ":", "!", "?", "'", "*", "/", "#", "x.co",
            "\u00e9", "\u0301", "\u200d", "\u200b", "\u00a0", "\u3000", "\u017f", "\u0663", "\u4e2d", "\xff", "\xe2\x80",
            "http", "s", "ttp://"};
        std::mt19937 random(20240611);
        for (int round = 0; round < 20000; ++round) {
            std::string text;
            const auto count = random() % 24;
            for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
            const auto found = detectLinks(text);
            const auto expected = linksByPattern(text);
            if (found != expected)
                QFAIL(qPrintable(QStringLiteral("in \"%1\": %2, not %3")
                                     .arg(QString::fromUtf8(text.data(), qsizetype(text.size())), shown(found), shown(expected))));
        }
    }

    void hostilePlainText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("urls");
        const std::string hex = repeated("0123456789abcdef");
        QTest::newRow("one hex line") << QByteArray::fromStdString(hex) << QStringList{};
        QTest::newRow("a hex line that is a mail address")
            << QByteArray::fromStdString(hex + "@example.com") << QStringList{QString::fromStdString("mailto:" + hex + "@example.com")};
        QTest::newRow("one letter repeated") << QByteArray::fromStdString(repeated("a")) << QStringList{};
        QTest::newRow("closing brackets after a link")
            << QByteArray::fromStdString("see https://example.com/a" + repeated(")")) << QStringList{"https://example.com/a"};
        QTest::newRow("words without an at sign") << QByteArray::fromStdString(repeated("word.with-dots+plus ")) << QStringList{};
        QTest::newRow("a run that ends at an at sign without a domain")
            << QByteArray::fromStdString(repeated("name.") + "@host") << QStringList{};
        // Pieces that are almost addresses, and one that is.
        const std::string mix = "www. user@host wwwx http:/ a@b. mailto: xhttps://no (https://e.com/p), ";
        const std::string mixed = repeated(mix);
        QTest::newRow("near links") << QByteArray::fromStdString(mixed)
                                    << QStringList(qsizetype(mixed.size() / mix.size()), QStringLiteral("https://e.com/p"));
    }
    void hostilePlainText() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, urls);
        const std::string input = text.toStdString();
        std::vector<TextLink> links;
        QVERIFY(endsInTime([&] { links = detectLinks(input); }));
        QStringList found;
        for (const auto& link : links) found << QString::fromStdString(link.url);
        QCOMPARE(found, urls);
        // Made HTML for the reader in one pass too.
        const LinkedText linked{input, links};
        QVERIFY(endsInTime([&] { (void)linked.html(); }));
    }

    // The assistant's text is rendered in one pass whatever it holds; what it shows is
    // what the ordinary rules make of it.
    void hostileAssistantText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("html");
        // A piece repeated to a megabyte, and the HTML of each piece.
        const auto row = [](const char* name, std::string_view piece, std::string_view html) {
            std::string text, expected;
            while (text.size() < megabyte) {
                text += piece;
                expected += html;
            }
            QTest::newRow(name) << QByteArray::fromStdString(text) << QByteArray::fromStdString(expected);
        };
        row("unmatched [", "[", "[");
        row("[ before words", "[a ", "[a ");
        row("links without their end", "[a](b", "[a](b");
        row("link targets without their >", "[a](<", "[a](&lt;");
        row("unmatched <", "<", "&lt;");
        row("closers that open nothing", "a* ", "a* ");
        row("underscores inside words", "a_b", "a_b");
        {
            std::string text;
            for (std::size_t length = 1; text.size() < megabyte / 4; ++length) text += std::string(length, '`') + "a";
            QTest::newRow("backtick runs of every length") << QByteArray::fromStdString(text) << QByteArray::fromStdString(text);
        }
        {
            const std::size_t pairs = megabyte / 16;
            std::string html;
            for (std::size_t i = 0; i < pairs; ++i) html += "<b>";
            html += "a";
            for (std::size_t i = 0; i < pairs; ++i) html += "</b>";
            QTest::newRow("one opener and one closer of many stars")
                << QByteArray::fromStdString(std::string(2 * pairs, '*') + "a" + std::string(2 * pairs, '*'))
                << QByteArray::fromStdString(html);
        }
        {
            // Link texts nested deep: the outermost link is one anchor around the text of
            // the others, which is no second anchor.
            const std::size_t depth = megabyte / 32;
            const std::string target = "(https://a.example)";
            std::string inner(depth, '[');
            inner += "a";
            for (std::size_t i = 1; i < depth; ++i) inner += "]" + target;
            QTest::newRow("link texts nested deep")
                << QByteArray::fromStdString(inner + "]" + target)
                << QByteArray::fromStdString("<a href=\"https://a.example\">" + inner.substr(1) + "</a>");
        }
    }
    void hostileAssistantText() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, html);
        std::string rendered;
        QVERIFY(endsInTime([&] { rendered = AssistantText::render(text.toStdString()); }));
        QCOMPARE(rendered.size(), std::size_t(html.size()));
        QVERIFY(rendered == html.toStdString());
    }

    // What the inline rules make of ordinary pieces, the pairing of emphasis included.
    void assistantInlineRules_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("html");
        QTest::newRow("nearest opener") << "*a *b* c*" << "<i>a <i>b</i> c</i>";
        QTest::newRow("rule of three") << "*a**b*" << "<i>a**b</i>";
        QTest::newRow("both multiples of three") << "***a***b***" << "<i><b>a</b></i>b***";
        QTest::newRow("an unpaired closer, then a pair") << "a* *b*" << "a* <i>b</i>";
        QTest::newRow("kinds do not mix") << "*a _b* c_" << "<i>a _b</i> c_";
        QTest::newRow("delimiters between a pair are spent") << "*a _b* c_ d_" << "<i>a _b</i> c_ d_";
        QTest::newRow("strikethrough of equal runs") << "~a~ ~~b~~ ~c~~" << "<s>a</s> <s>b</s> ~c~~";
        QTest::newRow("code span of the same length") << "``a`b`` `c" << "<code>a`b</code> `c";
        QTest::newRow("escaped backtick") << "\\``a`" << "`<code>a</code>";
        QTest::newRow("target with brackets") << "[x](https://a.example/(b)c)" << "<a href=\"https://a.example/(b)c\">x</a>";
        QTest::newRow("target in angle brackets and a title")
            << "[x]( <https://a.example/a b> \"t\" )" << "<a href=\"https://a.example/a b\">x</a>";
        QTest::newRow("escaped bracket in the text") << "[a\\]b](https://a.example)" << "<a href=\"https://a.example\">a]b</a>";
        QTest::newRow("a link inside a link text") << "[[a](https://b.example)](https://c.example)"
                                                   << "<a href=\"https://c.example\">[a](https://b.example)</a>";
        QTest::newRow("emphasis inside a link text") << "[*a*](https://a.example)*"
                                                     << "<a href=\"https://a.example\"><i>a</i></a>*";
    }
    void assistantInlineRules() {
        QFETCH(QString, input);
        QFETCH(QString, html);
        QCOMPARE(QString::fromStdString(InlineMarkdown::toHTML(input.toStdString())), html);
    }

    // The brief's markers go with the white space before them, however long it is. (A
    // pattern that began with the white space went back over it from each of its
    // characters, and at a megabyte gave up and left the markers in place.)
    void briefMarkersAfterLongBlanks() {
        for (const std::size_t size : {megabyte / 8, megabyte}) {
            const std::string blanks = repeated(" \t", size);
            std::string cleaned;
            QVERIFY(endsInTime([&] { cleaned = BriefText::cleaned("a" + blanks + "b"); }));
            QVERIFY(cleaned == "a" + blanks + "b");
            QVERIFY(endsInTime([&] { cleaned = BriefText::cleaned("a" + blanks + "([#12]) b" + blanks + "[#3]"); }));
            QCOMPARE(cleaned, std::string("a b"));
        }
        QCOMPARE(BriefText::cleaned("a \u3000\n[#1] b ( [#2]) c"), std::string("a b ( c"));
    }
};

QTEST_GUILESS_MAIN(ReaderTextScannersTest)
#include "reader_text_scanners_test.moc"
