/*
 * Feeds small pieces of mail HTML through renderMailMarkup and compares both halves of the result:
 * the markup that is left and the list of trackers taken out. The two are checked separately
 * because a picture can be removed without being listed. Two tables drive this, one about which
 * pictures go and one about where a tag ends and which sizes count as tiny. The last tests call
 * the service lookup and the title on their own, without any HTML, so a failure there points at
 * the naming and not at the markup reader.
 */
#include <gtest/gtest.h>

#include "html/MailMarkup.h"
#include "html/TrackerBlocker.h"

namespace nimbra {
namespace {

struct StripCase {
    const char* name;
    std::string html;
    // The exact markup expected back, so a change in quoting, spacing or entities fails the case
    // just as a kept picture does.
    std::string cleaned;
    // Hosts are expected in lower case, once each, in order of first appearance: pictures from b,
    // a and b again give b, a. A removed picture without a web host adds nothing.
    std::vector<BlockedTracker> trackers;
};

TEST(TrackerBlocker, StripsTrackingImages) {
    // A picture goes when its declared size is tiny or hidden, or when its address looks like an
    // open counter, even at width 600. Near misses are paired with the hits: width "1px " goes and
    // width 10 stays, and logo.png at width 120 comes back unchanged.
    const std::vector<StripCase> cases = {
        {"no images", "<p>Hello &amp; welcome</p>", "<p>Hello &amp; welcome</p>", {}},
        {"one pixel from a known service",
         R"(<p>Hi</p><img src="https://trk.klclick1.com/open?id=1" width="1" height="1" alt=""><p>Bye</p>)",
         "<p>Hi</p><p>Bye</p>", {{"Klaviyo", "trk.klclick1.com"}}},
        {"unknown host", R"(<img width=1 height=1 src=https://Pixel.Example.NET/a.gif>)", "", {{std::nullopt, "pixel.example.net"}}},
        {"two from one host are listed once",
         R"(<img src="https://x.sendgrid.net/wf/open?u=1">A<img src='https://x.sendgrid.net/wf/open?u=2'>)", "A",
         {{"SendGrid", "x.sendgrid.net"}}},
        {"visible image with an open path, any case",
         R"(<img src="https://mail.example.com/Track/Open/abc.png" width="600">)", "", {{std::nullopt, "mail.example.com"}}},
        {"visible ordinary image stays", R"(<img src="https://cdn.example.com/logo.png" width="120">)",
         R"(<img src="https://cdn.example.com/logo.png" width="120">)", {}},
        {"tiny inline image removed but not listed", R"(<img src="cid:spacer@x" width="1">text)", "text", {}},
        {"visible inline image stays", R"(<img src="cid:logo@x" width="200">)", R"(<img src="cid:logo@x" width="200">)", {}},
        {"amp entities in the source",
         R"(<img src="https://example.list-manage.com/track/open.php?u=1&amp;id=2&amp;e=3">)", "",
         {{"Mailchimp", "example.list-manage.com"}}},
        {"hidden by style with spaces",
         R"(<img style="display: none" src="https://e.customeriomail.com/e/o/abc">)", "", {{"Customer messaging", "e.customeriomail.com"}}},
        {"max width of 1px", R"(<img style="MAX-WIDTH:1px;border:0" src="https://a.example.org/x.png">)", "",
         {{std::nullopt, "a.example.org"}}},
        {"width 10px in style is visible", R"(<img style="width:10px" src="https://a.example.org/x.png">)",
         R"(<img style="width:10px" src="https://a.example.org/x.png">)", {}},
        {"width 1px with a trailing space", R"(<img width="1px " src="https://a.example.org/x.png">)", "",
         {{std::nullopt, "a.example.org"}}},
        {"width 10 stays", R"(<img width="10" src="https://a.example.org/x.png">)",
         R"(<img width="10" src="https://a.example.org/x.png">)", {}},
        {"order of first appearance",
         R"(<img src="https://b.example.com/pixel.gif"><img src="https://a.example.com/beacon.png"><img src="https://b.example.com/t.gif">)",
         "", {{std::nullopt, "b.example.com"}, {std::nullopt, "a.example.com"}}},
        {"text around is kept", "caf\u00E9 <IMG SRC=\"https://q.example.com/o.gif\" HEIGHT=0> \xF0\x9F\x98\x80 &lt;",
         "caf\u00E9  \xF0\x9F\x98\x80 &lt;", {{std::nullopt, "q.example.com"}}},
        // Attributes are read as a browser reads them, in every quoting style and case.
        {"spaced and upper-case", R"(<img SRC = "https://a.example/pixel.gif" >)", "", {{std::nullopt, "a.example"}}},
        {"single quotes", R"(<img src='https://a.example/pixel.gif'>)", "", {{std::nullopt, "a.example"}}},
        {"unquoted", R"(<img src=https://a.example/pixel.gif alt=y>)", "", {{std::nullopt, "a.example"}}},
        {"a longer name ending in the same word", R"(<img data-width="5" width="1">)", "", {}},
        {"a picture without a source", R"(<img alt="x">)", R"(<img alt="x">)", {}},
    };
    for (const auto& c : cases) {
        auto result = renderMailMarkup(c.html, {});
        EXPECT_EQ(result.html, c.cleaned) << c.name;
        // The list is compared as a whole, so order, duplicates and a missing service name all
        // matter.
        EXPECT_EQ(result.trackers, c.trackers) << c.name;
    }
}

// Tags end where a browser's tokenizer ends them; one the mail ends inside is no picture
// at all, so it neither loads nor counts as a tracker.
TEST(TrackerBlocker, ReadsTagBoundariesAndTinySizes) {
    // The expected text is written anew from the parsed tags and not cut from the source: width=1x
    // comes back as width="1x", and imgx gains a closing tag. The image tag vanishes because HTML
    // parsers treat it as img. In the case with the unclosed quote, the value swallows the closing
    // bracket, so the tag never ends and is dropped whatever its width.
    const std::vector<StripCase> cases = {
        {"a \">\" inside a quoted value", R"(<img alt="<b>" width=1>x)", "x", {}},
        {"an unfinished tiny picture", "a <img width=1 src=x", "a ", {}},
        {"an unfinished tracker", "a <img src=\"https://x.example/pixel.gif\"", "a ", {}},
        {"an unfinished ordinary picture", "a <img width=10 src=x", "a ", {}},
        {"image-like names", R"(<imgx width=1><image width=1>)", R"(<imgx width="1"></imgx>)", {}},
        {"width=1 among other attributes", R"(<img src="a.png" data-x="y" WIDTH = '1'  >)", "", {}},
        {"width=1 then more attributes", R"(<img width=1 alt=x>)", "", {}},
        {"a quote never closed", R"(<img width='1">)", "", {}},
        {"width=10 is not tiny", R"(<img width=10>)", R"(<img width="10">)", {}},
        {"width=1x is not tiny", R"(<img width=1x>)", R"(<img width="1x">)", {}},
        {"width=1px\" then text is not tiny", R"(<img width=1px"x>)", R"(<img width="1px&quot;x">)", {}},
        {"a glued name is not width", R"(<img xwidth=1>)", R"(<img xwidth="1">)", {}},
    };
    for (const auto& c : cases) {
        auto result = renderMailMarkup(c.html, {});
        EXPECT_EQ(result.html, c.cleaned) << c.name;
        EXPECT_EQ(result.trackers, c.trackers) << c.name;
    }
}

TEST(TrackerBlocker, NamesServicesByHostAndPath) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://klaviyo.com/x", "Klaviyo"},
        {"https://a.b.hubspotemail.net/x", "HubSpot"},
        {"https://notklaviyo.com/x", std::nullopt},  // glued to other letters
        {"https://r.awstrack.me/I0/abc", "Amazon SES"},
        {"https://www.facebook.com/tr?id=1", "Meta"},
        {"https://www.facebook.com/profile", std::nullopt},
        {"https://www.linkedin.com/emimp/abc.gif", "LinkedIn"},
        {"https://twitter.com/i/adsct?x=1", "X"},
        {"https://twitter.com/someone", std::nullopt},
        {"https://email.mg1.substack.com/o/eJx", "Substack"},
        {"https://substack.com/home", std::nullopt},
        {"https://us1.mailchimp.com/open/abc", "Mailchimp"},
        {"https://www.google-analytics.com/collect", "Google Analytics"},
        {"https://mailfoogae.appspot.com/t?sender=1", "Streak"},
        {"not a url", std::nullopt},
    };
    for (const auto& [url, service] : cases) EXPECT_EQ(TrackerBlocker::service(url), service) << url;
}

TEST(TrackerBlocker, TitleShowsServiceAndHost) {
    // The outer parentheses are needed: without them the macro would split its arguments at the
    // comma inside the braces.
    EXPECT_EQ((BlockedTracker{"Mailchimp", "x.list-manage.com"}.title()), "Mailchimp \u00B7 x.list-manage.com");
    // With no known service the title is the host alone, without the separating dot.
    EXPECT_EQ((BlockedTracker{std::nullopt, "pixel.example.com"}.title()), "pixel.example.com");
}

}  // namespace
}  // namespace nimbra
