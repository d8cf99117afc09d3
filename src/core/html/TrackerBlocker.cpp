/*
 * Decides whether a picture in a mail is there to record its opening. tracker() looks up the
 * picture's attributes through the callable it is given, and asks for a web address plus one of
 * two signs: a path that openPath() knows, or a picture that isInvisible() says cannot be seen.
 * The table of hosts plays no part in that decision; service() searches it afterwards to name the
 * find, and title() joins that name with the host. isTinyImage() goes by the width and height
 * attributes alone, so it answers for pictures without a web address too.
 */
#include "html/TrackerBlocker.h"

#include <algorithm>
#include <array>

#include "platform/Regex.h"
#include "platform/Text.h"
#include "platform/URLComponents.h"

namespace nimbra {

// A host that no table row covers has no service and is shown alone.
std::string BlockedTracker::title() const { return service ? *service + " \u00B7 " + host : host; }

namespace TrackerBlocker {
namespace {

// Paths that mailing and sales tools use for their open-recording images.
const Regex& openPath() {
    // Built once, on the first call. The alternatives ending in an identifier ask for at least 16
    // or 8 characters, so that a short ordinary path such as "/o/abc" does not count.
    static const Regex r(
        R"(/(wf/open|track/open|trk/open|e/o/|o/[A-Za-z0-9_\-=]{16,}|open\.(php|gif|png|aspx)|opens?/[A-Za-z0-9_\-=]{8,}|pixel\.(gif|png)|beacon\.(gif|png)|t\.gif|track\.gif|emimp/))",
        Regex::CaseInsensitive);
    return r;
}

const Regex& tinyStyle() {
    // Expects a style in lower case without spaces, as isInvisible() prepares it.
    // "max-width:1px!important" matches; "width:10px" does not, as a digit follows the 1, nor does
    // "border-width:1px", as the property has to start the style or follow a ";".
    static const Regex r(R"((^|;)(max-)?(width|height):[01](px)?(;|$|!))");
    return r;
}

// Patterns have to be written in lower case, because service() lowers the address and then
// compares exactly.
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

bool hostMatches(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    // The byte before the domain has to be a dot. For "example.com", "mail.example.com" has it at
    // 16 - 11 - 1 = 4, while "notexample.com" has a "t" at 2. The size test comes first and keeps
    // that index from wrapping.
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

std::string trimmedSpacesAndTabs(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t");
    // A value of nothing but blanks gives an empty string; past this line the search from the back
    // is sure to find something.
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

bool isTinySize(const std::optional<std::string>& value) {
    // A missing attribute says nothing about the size, so it does not count as tiny.
    if (!value) return false;
    std::string v = text::lowercased(trimmedSpacesAndTabs(*value));
    return v == "0" || v == "1" || v == "0px" || v == "1px";
}

bool isInvisible(const ImageAttributes& attributes) {
    if (isTinyImage(attributes)) return true;
    // With the spaces gone, "display: none" and "display:none" are the same to the searches below.
    // A missing style is read as an empty one.
    std::string style = text::replaceAll(text::lowercased(attributes("style").value_or("")), " ", "");
    return text::contains(style, "display:none") || text::contains(style, "visibility:hidden") || tinyStyle().matches(style);
}

}  // namespace

// A width or height of 0 or 1 written as an attribute ("1", "0px", '1 '), whatever the
// source: nobody can see such a picture, so it is removed without being listed.
bool isTinyImage(const ImageAttributes& attributes) {
    // One tiny side is enough: a picture 600 wide and 1 high counts.
    return isTinySize(attributes("width")) || isTinySize(attributes("height"));
}

std::optional<std::string> service(std::string_view source) {
    auto url = URLComponents::parse(source);
    if (!url || url->host.empty()) return std::nullopt;
    // Lowered once here, since the comparisons with the table are exact.
    std::string host = text::lowercased(url->host);
    std::string path = text::lowercased(url->path);
    // The first row that fits wins, so of two rows covering the same address the earlier gives the
    // name.
    for (const ServiceRow& row : serviceTable) {
        // Splits a row such as "example.com/open" at 11 into the host and "/open"; the slash stays
        // with the path, which has to begin with it.
        std::size_t slash = row.pattern.find('/');
        if (slash == std::string_view::npos) {
            if (hostMatches(host, row.pattern)) return std::string(row.service);
        } else if (hostMatches(host, row.pattern.substr(0, slash)) && path.starts_with(row.pattern.substr(slash))) {
            return std::string(row.service);
        }
    }
    return std::nullopt;
}

// Gives nothing for a picture that may stay as far as this check goes. A tiny web picture is
// reported like the others, so a caller that wants to drop those unlisted has to ask isTinyImage()
// first.
std::optional<BlockedTracker> tracker(const ImageAttributes& attributes) {
    // The tree has read the address as a browser loads it, its references decoded.
    const auto source = attributes("src");
    if (!source) return std::nullopt;
    // Leaves out pictures carried in the mail itself, such as "cid:" and "data:" addresses.
    if (!text::lowercased(*source).starts_with("http")) return std::nullopt;
    auto url = URLComponents::parse(*source);
    if (!url || url->host.empty()) return std::nullopt;
    // Either sign is enough, and a listed host is not one: a visible logo from a mailing service
    // passes unless its path gives it away.
    if (!openPath().matches(url->path) && !isInvisible(attributes)) return std::nullopt;
    // The service may be empty here, as an unknown host is still reported.
    return BlockedTracker{service(*source), text::lowercased(url->host)};
}

}  // namespace TrackerBlocker
}  // namespace nimbra
