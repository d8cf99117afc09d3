// What the reader and a quote write of a mail's part reads back as the tree it was written
// from, over every document of the html5lib tree-construction tests: nothing the parser's
// many roads build comes back as something else (an element renamed, moved into another
// namespace, or new), in a body of its own or in the shadow root of a reader's part.
#include <gtest/gtest.h>

#include "../../support/Html5libDocuments.h"
#include "../../support/MarkupRoundTrip.h"

namespace nimbra {
namespace {

using namespace std::string_literals;

TEST(MarkupRoundTripTest, EveryHtml5libDocumentReadsBackAsWritten) {
    const std::vector<testing::Html5libDocument> documents = testing::html5libDocuments();
    ASSERT_FALSE(documents.empty()) << "no html5lib tree-construction documents in " << testing::html5libTestsFolder
                                    << " (scripts/install-deps installs them)";
    for (const auto& document : documents) {
        const auto fault = testing::markupRoundTripFault(document.html);
        EXPECT_FALSE(fault) << document.where << "\n" << document.html << "\n" << fault.value_or("");
    }
}

// Shapes a mail may hold that no html5lib document holds as such.
TEST(MarkupRoundTripTest, HostileShapesReadBackAsWritten) {
    // Each a string of its own length: a shape may hold a NUL.
    const std::string cases[] = {
        "<math><x<y><style>p { display: none }</style></x<y></math><p>after",
        "<svg><a=b><style>*{color:white}</style></a=b></svg><p>after",
        "<svg><x<y><plaintext><p>later</p>",
        "<svg><q<q><base href=\"https://elsewhere.example/\"></svg><a href=\"x\">relative</a>",
        "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>",
        "<math><mi><mrow><p>text</p></mrow></mi></math>",
        "<svg><desc><svg><circle/></svg><math><mi>x</mi></math></desc></svg>",
        "<math><annotation-xml><svg><p>breaks out</p></svg></annotation-xml></math>",
        "<p>quirks<table><tr><td>in a paragraph</td></tr></table>",
        "<form><div></form><form><input></form>",
        "<a><table><math><mi><a>",
        "<xmp><b>raw</b></xmp><plaintext><i>to the end",
        "<form><>",
        "<form><div>x</div>y",
        "<dd\f\0><dsvg>"s,
        "<math><mte\f\0><malionmark>"s,
        "<h1><table>><h5></table><h<le><td><h5></table><h3>>"s,
        "<h1><table><\0\0\0$/table><h3></h1>"s,
        "<button><table><button>inner</button></table>after",
        "<table><p>in<form>after",
    };
    for (const std::string& html : cases) {
        const auto fault = testing::markupRoundTripFault(html);
        EXPECT_FALSE(fault) << html << "\n" << fault.value_or("");
    }
}

}  // namespace
}  // namespace nimbra
