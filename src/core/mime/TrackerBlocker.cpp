/*
 * Removes open-tracking and tiny images from mail HTML and reports whose they were. One forward
 * pass cuts out each matching img tag and copies the text between the cuts. A tag is listed as a
 * tracker when it loads over http or https and either its path looks like an open-recording one or
 * the image is invisible; the service table only supplies a name for it. Tags that merely have a
 * tiny width or height are removed without an entry.
 */
#include "mime/TrackerBlocker.h"

#include <algorithm>
#include <array>

#include "mime/MarkupScan.h"
#include "platform/Regex.h"
#include "platform/Text.h"
#include "platform/URLComponents.h"

namespace nimbra {

std::string BlockedTracker::title() const { return service ? *service + " \u00B7 " + host : host; }

namespace TrackerBlocker {
namespace {

// Paths that mailing and sales tools use for their open-recording images.
const Regex& openPath() {
    // The leading slash ties each name to the start of a path segment: "/t.gif" matches,
    // "/cart.gif" does not. The minimum lengths keep short paths out: "/o/abc" is no match, since
    // "/o/" needs 16 token characters. Built once, on the first call.
    static const Regex r(
        R"(/(wf/open|track/open|trk/open|e/o/|o/[A-Za-z0-9_\-=]{16,}|open\.(php|gif|png|aspx)|opens?/[A-Za-z0-9_\-=]{8,}|pixel\.(gif|png)|beacon\.(gif|png)|t\.gif|track\.gif|emimp/))",
        Regex::CaseInsensitive);
    return r;
}

// Expects a style already lowercased and without spaces, as isInvisible prepares it. The property
// must open a declaration, so "min-width:1px" does not count, and the digit must end the value
// apart from "px", so "width:1px" and "max-height:0!important" match but "width:10px" does not.
const Regex& tinyStyle() {
    static const Regex r(R"((^|;)(max-)?(width|height):[01](px)?(;|$|!))");
    return r;
}

struct ServiceRow {
    std::string_view pattern;  // a domain, optionally followed by "/" and a path prefix
    std::string_view service;
};

// Hosts of the services that put open-tracking images into mail. A row matches the
// domain itself and every subdomain; rows with a path match only under that path.
constexpr std::array<ServiceRow, 80> serviceTable{{
    {"klaviyo.com", "Klaviyo"},
    {"klaviyomail.com", "Klaviyo"},
    {"klclick.com", "Klaviyo"},
    {"klclick1.com", "Klaviyo"},
    {"list-manage.com", "Mailchimp"},
    {"mcsv.net", "Mailchimp"},
    {"mailchimp.com/open", "Mailchimp"},
    {"sendgrid.net", "SendGrid"},
    {"sendgrid.com", "SendGrid"},
    {"hubspotemail.net", "HubSpot"},
    {"hubspotlinks.com", "HubSpot"},
    {"hubspot.com", "HubSpot"},
    {"hs-analytics.net", "HubSpot"},
    {"mailgun.org", "Mailgun"},
    {"mailgun.net", "Mailgun"},
    {"mailgun.com", "Mailgun"},
    {"customeriomail.com", "Customer messaging"},
    {"customer.io", "Customer messaging"},
    {"intercom.io", "Intercom"},
    {"intercom-mail.com", "Intercom"},
    {"intercom.com", "Intercom"},
    {"awstrack.me", "Amazon SES"},
    {"pstmrk.it", "Postmark"},
    {"postmarkapp.com", "Postmark"},
    {"sparkpostmail.com", "SparkPost"},
    {"spgo.io", "SparkPost"},
    {"exacttarget.com", "Salesforce"},
    {"exct.net", "Salesforce"},
    {"pardot.com", "Salesforce"},
    {"sendinblue.com", "Brevo"},
    {"brevo.com", "Brevo"},
    {"sendibt2.com", "Brevo"},
    {"sendibt3.com", "Brevo"},
    {"iterable.com", "Iterable"},
    {"braze.com", "Braze"},
    {"appboy.com", "Braze"},
    {"emltrk.com", "Litmus"},
    {"activehosted.com", "ActiveCampaign"},
    {"acemlna.com", "ActiveCampaign"},
    {"acemlnb.com", "ActiveCampaign"},
    {"convertkit.com", "Kit"},
    {"convertkit-mail.com", "Kit"},
    {"convertkit-mail2.com", "Kit"},
    {"beehiiv.com", "beehiiv"},
    {"substack.com/o/", "Substack"},
    {"substackcdn.com/o/", "Substack"},
    {"mailtrack.io", "Mailtrack"},
    {"mailfoogae.appspot.com", "Streak"},
    {"yesware.com", "Yesware"},
    {"getmailspring.com", "Mailspring"},
    {"superhuman.com", "Superhuman"},
    {"mixmax.com", "Mixmax"},
    {"cirrusinsight.com", "Cirrus Insight"},
    {"salesloft.com", "Salesloft"},
    {"outreach.io", "Outreach"},
    {"apollo.io", "Apollo"},
    {"lemlist.com", "lemlist"},
    {"google-analytics.com", "Google Analytics"},
    {"doubleclick.net", "Google"},
    {"googlesyndication.com", "Google"},
    {"facebook.com/tr", "Meta"},
    {"linkedin.com/emimp", "LinkedIn"},
    {"twitter.com/i/", "X"},
    {"mixpanel.com", "Mixpanel"},
    {"segment.io", "Segment"},
    {"amplitude.com", "Amplitude"},
    {"createsend.com", "Campaign Monitor"},
    {"createsend1.com", "Campaign Monitor"},
    {"cmail20.com", "Campaign Monitor"},
    {"rs6.net", "Constant Contact"},
    {"constantcontact.com", "Constant Contact"},
    {"mailerlite.com", "MailerLite"},
    {"mlsend.com", "MailerLite"},
    {"zohocampaigns.com", "Zoho"},
    {"maillist-manage.com", "Zoho"},
    {"moengage.com", "MoEngage"},
    {"wzrkt.com", "CleverTap"},
    {"netcorecloud.net", "Netcore"},
    {"pepipost.com", "Netcore"},
    {"freshworks.com", "Freshworks"},
}};

// Both names must be in lower case. The dot test keeps a longer name from passing as a subdomain:
// "notklaviyo.com" ends with "klaviyo.com", but the character before that is "t". The size test
// comes first because the index would wrap around without it.
bool hostMatches(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

std::string trimmedSpacesAndTabs(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

bool isTinySize(const std::optional<std::string>& value) {
    if (!value) return false;
    std::string v = text::lowercased(trimmedSpacesAndTabs(*value));
    return v == "0" || v == "1" || v == "0px" || v == "1px";
}

// One tiny dimension is enough, since an image one pixel wide shows nothing however tall it is.
// Spaces are taken out of the style so that "display: none" and "display:none" compare alike.
bool isInvisible(std::string_view tag) {
    if (isTinySize(attribute("width", tag)) || isTinySize(attribute("height", tag))) return true;
    std::string style = text::replaceAll(text::lowercased(attribute("style", tag).value_or("")), " ", "");
    return text::contains(style, "display:none") || text::contains(style, "visibility:hidden") || tinyStyle().matches(style);
}

}  // namespace

// A width or height of 0 or 1 written as an attribute ("1", "0px", '1'), whatever the
// source: nobody can see such an image, so it is removed without being listed.
bool isTinyImage(std::string_view tag) {
    using namespace markupscan;
    // Starts at 1 because the byte before the name is examined; a name byte there means that this
    // is the tail of a longer name.
    for (std::size_t at = 1; at < tag.size(); ++at) {
        if (isNameByte(tag[at - 1])) continue;
        // 0 can stand for "neither name", as a real match gives at least 6.
        std::size_t i = hasAt(tag, at, "width") ? at + 5 : hasAt(tag, at, "height") ? at + 6 : 0;
        if (i == 0) continue;
        i = skipSpaces(tag, i);
        if (i >= tag.size() || tag[i] != '=') continue;
        i = skipSpaces(tag, i + 1);
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) ++i;
        if (i >= tag.size() || (tag[i] != '0' && tag[i] != '1')) continue;
        ++i;
        // The value may go on with "px" and a closing quote, and must end there.
        auto endsValue = [&](std::size_t k) { return k >= tag.size() || tag[k] == '>' || isASCIISpace(tag[k]); };
        auto endsQuoted = [&](std::size_t k) {
            return endsValue(k) || ((tag[k] == '"' || tag[k] == '\'') && endsValue(k + 1));
        };
        // For width="1px" the index is now at "p", so the second test applies and finds the
        // closing quote after "px". For "10" or "1%" neither holds, and the search goes on to the
        // next attribute.
        if (endsQuoted(i) || (hasAt(tag, i, "px") && endsQuoted(i + 2))) return true;
    }
    return false;
}

// Returns the first value found for the name, as it stands in the markup: character references are
// not decoded, which is left to the caller. A name without "=" or with nothing after it is passed
// over and the search continues. A quoted empty value gives an empty string, not nullopt.
std::optional<std::string> attribute(std::string_view name, std::string_view tag) {
    using namespace markupscan;
    std::string lowerName;
    for (char c : name) lowerName += lowerASCII(c);
    if (lowerName.empty()) return std::nullopt;
    for (std::size_t at = 0; at + lowerName.size() <= tag.size(); ++at) {
        // A match right after another name byte lies inside a longer name and is skipped; `at > 0`
        // guards the look back.
        if (!hasAt(tag, at, lowerName) || (at > 0 && isNameByte(tag[at - 1]) && isNameByte(lowerName.front()))) continue;
        std::size_t i = skipSpaces(tag, at + lowerName.size());
        if (i >= tag.size() || tag[i] != '=') continue;
        i = skipSpaces(tag, i + 1);
        if (i >= tag.size()) continue;
        if (tag[i] == '"' || tag[i] == '\'') {
            if (auto close = tag.find(tag[i], i + 1); close != std::string_view::npos)
                return std::string(tag.substr(i + 1, close - i - 1));
        }
        // An unquoted value runs to the next white space or ">".
        std::size_t end = i;
        while (end < tag.size() && !isASCIISpace(tag[end]) && tag[end] != '>') ++end;
        if (end > i) return std::string(tag.substr(i, end - i));
    }
    return std::nullopt;
}

// The first matching row wins, so the table's order decides between rows that overlap. Host and
// path are lowercased because the patterns are. Gives nullopt for a source that does not parse or
// has no host.
std::optional<std::string> service(std::string_view source) {
    auto url = URLComponents::parse(source);
    if (!url || url->host.empty()) return std::nullopt;
    std::string host = text::lowercased(url->host);
    std::string path = text::lowercased(url->path);
    for (const ServiceRow& row : serviceTable) {
        std::size_t slash = row.pattern.find('/');
        if (slash == std::string_view::npos) {
            // A pattern with a path is split at its first slash, which stays with the path:
            // "substack.com/o/" asks for the host "substack.com" or a subdomain of it, and a path
            // that starts with "/o/".
            if (hostMatches(host, row.pattern)) return std::string(row.service);
        } else if (hostMatches(host, row.pattern.substr(0, slash)) && path.starts_with(row.pattern.substr(slash))) {
            return std::string(row.service);
        }
    }
    return std::nullopt;
}

// Being hosted by a known service is not enough: a visible picture from one stays unless its path
// matches. In turn, an invisible image from an unknown host is a tracker, with an empty service,
// and its title is then the host alone.
std::optional<BlockedTracker> tracker(std::string_view tag) {
    auto src = attribute("src", tag);
    if (!src) return std::nullopt;
    // attribute() returns raw markup, where the "&" between query parameters is usually written
    // "&amp;".
    std::string source = text::replaceAll(*src, "&amp;", "&");
    // Covers https as well; embedded images such as "cid:" and "data:" sources load nothing from a
    // server and end here.
    if (!text::lowercased(source).starts_with("http")) return std::nullopt;
    auto url = URLComponents::parse(source);
    if (!url || url->host.empty()) return std::nullopt;
    if (!openPath().matches(url->path) && !isInvisible(tag)) return std::nullopt;
    return BlockedTracker{service(source), text::lowercased(url->host)};
}

// `copied` marks the end of the input already dealt with. Kept tags need no action of their own:
// they go out with the text before the next removed tag, or with the tail after the loop.
StrippedHTML strip(std::string_view html) {
    using namespace markupscan;
    StrippedHTML result;
    result.html.reserve(html.size());
    ForwardSearch tagEnd([html](std::size_t start) { return html.find('>', start); });
    std::size_t copied = 0;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        // The byte after "img" must not continue the name, or a longer element name would be taken
        // for an image.
        if (!hasAt(html, at + 1, "img") || (at + 4 < html.size() && isNameByte(html[at + 4]))) continue;
        std::size_t close = tagEnd.from(at + 4);
        // A tag the HTML ends inside takes the rest: put before other markup, it would
        // close on that markup's ">" and load. No tag ends after this one either.
        const bool unfinished = close == std::string_view::npos;
        // The last index makes the tag reach the end of the input; if it is removed, `copied`
        // becomes html.size() and the final append adds nothing.
        if (unfinished) close = html.size() - 1;
        std::string_view tag = html.substr(at, close + 1 - at);
        auto found = tracker(tag);
        if (found || isTinyImage(tag)) {
            result.html.append(html.substr(copied, at - copied));
            copied = close + 1;
        }
        // Each host is listed once, with the service of its first image; further images from it
        // are still removed.
        if (found && std::none_of(result.trackers.begin(), result.trackers.end(),
                                  [&](const BlockedTracker& t) { return t.host == found->host; }))
            result.trackers.push_back(std::move(*found));
        if (unfinished) break;
        // Resumes behind the tag, so a "<" inside its attributes does not start another one.
        at = close;
    }
    result.html.append(html.substr(copied));
    return result;
}

}  // namespace TrackerBlocker
}  // namespace nimbra
