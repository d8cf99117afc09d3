/*
 * Judges whether a message's sender is who it appears to be, and separately whether a draft speaks
 * of an attachment. The sender check reduces addresses to registrable domains, gathers warnings
 * from authentication results, domain, display name, reply address and links, and then keeps a
 * single one. Domain comparisons work on the first label, either by typing distance or after
 * undoing look-alike characters. Warnings are gathered in a fixed order, and that order decides
 * which of several equally serious ones is shown. Nothing is kept between calls except the
 * constant tables and patterns, built on first use.
 */
#include "mime/SenderCheck.h"

#include <algorithm>
#include <array>

#include "html/HTMLTree.h"
#include "platform/Regex.h"
#include "platform/Text.h"

namespace nimbra::SenderCheck {
namespace {

// Three separate fields are needed because they can differ: the icloud row accepts any domain
// containing "apple" as well as icloud.com itself, and the hdfc row looks for "hdfc" while the
// mail domain is hdfcbank.com.
struct Brand {
    std::string_view keyword;  // looked for among the words of a display name
    std::string_view word;     // looked for inside the sender's domain
    std::string_view domain;   // the brand's own mail domain
};

// Keywords must be one unbroken run of lower-case ASCII letters, because they are compared with
// whole words of a lower-cased name and their first letter is capitalised by arithmetic. The array
// size must equal the number of rows: a larger one would leave entries with empty strings at the
// end.
constexpr std::array<Brand, 21> brands{{
    {"paypal", "paypal", "paypal.com"},
    {"apple", "apple", "apple.com"},
    {"icloud", "apple", "icloud.com"},
    {"microsoft", "microsoft", "microsoft.com"},
    {"google", "google", "google.com"},
    {"amazon", "amazon", "amazon.com"},
    {"netflix", "netflix", "netflix.com"},
    {"facebook", "facebook", "facebook.com"},
    {"instagram", "instagram", "instagram.com"},
    {"whatsapp", "whatsapp", "whatsapp.com"},
    {"linkedin", "linkedin", "linkedin.com"},
    {"dropbox", "dropbox", "dropbox.com"},
    {"docusign", "docusign", "docusign.com"},
    {"stripe", "stripe", "stripe.com"},
    {"dhl", "dhl", "dhl.com"},
    {"fedex", "fedex", "fedex.com"},
    {"binance", "binance", "binance.com"},
    {"coinbase", "coinbase", "coinbase.com"},
    {"hdfc", "hdfc", "hdfcbank.com"},
    {"icici", "icici", "icicibank.com"},
    {"paytm", "paytm", "paytm.com"},
}};

// Second-level labels under which country domains register names (example.co.uk).
constexpr std::array<std::string_view, 7> secondLevel{"co", "com", "org", "net", "ac", "gov", "edu"};

// A link's address that names a bare number host or hides its host behind a user part.
const Regex& disguisedLink() {
    static const Regex r(R"(^\s*https?://(?:[^/"'@]+@|\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}(?:[:/"']|\s*$)))",
                         Regex::CaseInsensitive);
    return r;
}

// Whether any link of the HTML, read as a browser reads it, goes to such an address.
bool linksDisguisedly(std::string_view html) {
    HTMLTree tree(html);
    bool found = false;
    // The tree may have no body, in which case there are no links to judge. After the first hit
    // the callback returns before looking at another address.
    if (const GumboNode* body = tree.body())
        html::forEachElement(body, [&](const GumboNode* element) {
            if (found) return false;
            const GumboElement& e = element->v.element;
            if ((e.tag == GUMBO_TAG_A || e.tag == GUMBO_TAG_AREA) && e.tag_namespace == GUMBO_NAMESPACE_HTML)
                if (const auto href = html::attribute(element, "href"); href && disguisedLink().matches(*href)) found = true;
            return true;
        });
    return found;
}

const Regex& attachmentWords() {
    // Matches whole words in lower-case text only, so the caller must lower-case the draft first.
    static const Regex r(R"(\b(attach(ed|ing|ment|ments)?|enclosed|pfa|see the file|i've included the file)\b)");
    return r;
}

const Regex& letterRuns() {
    // Splitting at anything but letters turns "paypal-support" into "paypal" and "support", while
    // "applebee" stays one word and so is not taken for "apple".
    static const Regex r(R"(\p{L}+)");
    return r;
}

// Each character of `separators` splits on its own. The pieces are copies, so they outlive a
// temporary passed as `s`.
std::vector<std::string> nonEmptyPieces(std::string_view s, std::string_view separators) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The index runs one past the last character so that the end of the text closes the final
    // piece like a separator would.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && separators.find(s[i]) == std::string_view::npos) continue;
        if (i > start) pieces.emplace_back(s.substr(start, i - start));
        start = i + 1;
    }
    return pieces;
}

// Expects a registrable domain, where the first label is the registered name: "example.co.uk"
// gives "example". Given a full host it would return the subdomain instead.
std::string label(std::string_view domain) {
    auto pieces = nonEmptyPieces(domain, ".");
    return pieces.empty() ? std::string(domain) : pieces.front();
}

std::vector<std::string> graphemes(std::string_view s) {
    std::vector<std::string> out;
    while (!s.empty()) {
        std::string g = text::prefixGraphemes(s, 1);
        // An empty prefix would remove nothing from `s`, and the loop would never end.
        if (g.empty()) break;
        s.remove_prefix(g.size());
        out.push_back(std::move(g));
    }
    return out;
}

bool isFreeMail(const std::string& domain) { return freeMail().contains(domain); }

SenderWarning lookAlike(const std::string& sender, std::string_view imitated) {
    return {SenderWarning::Level::danger, sender + " is not " + std::string(imitated),
            "The sender's address looks like " + std::string(imitated) +
                " but is a different domain. This is a common way to impersonate someone."};
}

std::string lowercasedFirst(std::string_view s) {
    std::string first = text::prefixGraphemes(s, 1);
    return text::lowercased(first) + std::string(s.substr(first.size()));
}

// The sender's domain compared with the user's organisation and with known brands.
std::optional<SenderWarning> domainWarning(const std::string& senderDomain, const std::vector<std::string>& organisations) {
    // Checks run from most to least serious and the first hit returns: imitated organisation,
    // imitated brand, same name under another ending, then encoded letters. A sender in one of the
    // user's own organisations skips the first three but still reaches the last.
    const std::string senderLabel = label(senderDomain);
    const std::string senderUnmasked = unmasked(senderLabel);
    const bool isOwnOrganisation = std::find(organisations.begin(), organisations.end(), senderDomain) != organisations.end();

    // Several organisation domains may qualify; the first one in account order is named.
    std::optional<std::string> imitatedOrganisation, sameName;
    if (!isOwnOrganisation) {
        for (const std::string& organisation : organisations) {
            std::string orgLabel = label(organisation);
            // An identical label is excluded here, so example.net against example.com falls to the
            // milder same-name caution below rather than counting as an imitation.
            bool imitates = isNearMiss(senderLabel, orgLabel) || (senderUnmasked == orgLabel && senderLabel != orgLabel);
            if (imitates && !imitatedOrganisation) imitatedOrganisation = organisation;
            if (orgLabel == senderLabel && !sameName) sameName = organisation;
        }
    }
    if (imitatedOrganisation) return lookAlike(senderDomain, *imitatedOrganisation);

    if (!isOwnOrganisation) {
        std::optional<std::string_view> imitatedBrand;
        for (const Brand& brand : brands) {
            // The second test is needed for icloud.com, which does not contain its row's word
            // "apple". The first lets national domains such as amazon.co.uk pass.
            if (text::contains(senderDomain, brand.word) || senderDomain == brand.domain) continue;
            std::string brandLabel = label(brand.domain);
            // The unmasked comparison catches names too short for isNearMiss: "dh1" becomes "dhl".
            // It also catches the exact label under another ending, such as icloud.net.
            if (isNearMiss(senderLabel, brandLabel) || senderUnmasked == brandLabel) imitatedBrand = brand.domain;
        }
        if (imitatedBrand) return lookAlike(senderDomain, *imitatedBrand);
    }

    if (sameName)
        return SenderWarning{SenderWarning::Level::caution, senderDomain + " is not " + *sameName,
                             "The sender uses your organisation's name on a different domain. Check it is one you know."};

    // Internationalised labels travel in ASCII form with the prefix "xn--". The domain is already
    // lower-cased, so one spelling of the prefix is enough.
    for (const std::string& piece : nonEmptyPieces(senderDomain, "."))
        if (piece.starts_with("xn--"))
            return SenderWarning{SenderWarning::Level::caution, "The sender's address uses look-alike characters",
                                 senderDomain + " contains letters from another alphabet, which can imitate a familiar name."};
    return std::nullopt;
}

// The warning to show: the first of the highest level, naming the first other warning of
// that level that says something different.
std::optional<SenderWarning> reduced(const std::vector<SenderWarning>& warnings) {
    // Must come first: on an empty list max_element returns end(), which the next statement would
    // dereference.
    if (warnings.empty()) return std::nullopt;
    auto highest = std::max_element(warnings.begin(), warnings.end(),
                                    [](const SenderWarning& a, const SenderWarning& b) { return a.level < b.level; })->level;
    auto chosen = std::find_if(warnings.begin(), warnings.end(), [&](const SenderWarning& w) { return w.level == highest; });
    SenderWarning result = *chosen;
    // Comparing title and detail keeps a repeated warning from being announced as a second one.
    // For a failed check from paypa1.com the detail ends "Also: paypa1.com is not paypal.com."
    auto other = std::find_if(warnings.begin(), warnings.end(), [&](const SenderWarning& w) {
        return w.level == highest && (w.title != chosen->title || w.detail != chosen->detail);
    });
    if (other != warnings.end()) result.detail += " Also: " + lowercasedFirst(other->title) + ".";
    return result;
}

}  // namespace

// Text without an at sign comes back whole, and an empty address gives an empty string.
std::string domain(std::string_view address) {
    auto pieces = nonEmptyPieces(address, "@");
    return pieces.empty() ? std::string() : text::lowercased(pieces.back());
}

std::string registrable(std::string_view host) {
    auto labels = nonEmptyPieces(text::lowercased(host), ".");
    // Besides leaving short names as they are, this guarantees that the two or three labels taken
    // from the end below exist.
    if (labels.size() < 3) return text::join(labels, ".");
    std::size_t n = labels.size();
    // "mail.example.co.uk" ends in a two-letter label after "co", so three labels stay:
    // "example.co.uk". "mail.example.com" keeps two.
    bool countryWithSecondLevel = labels[n - 1].size() == 2 &&
                                  std::find(secondLevel.begin(), secondLevel.end(), labels[n - 2]) != secondLevel.end();
    std::size_t keep = countryWithSecondLevel ? 3 : 2;
    return text::join(std::vector<std::string>(labels.end() - static_cast<std::ptrdiff_t>(keep), labels.end()), ".");
}

// Lookups are exact, so callers pass a lower-cased registrable domain.
const std::set<std::string>& freeMail() {
    static const std::set<std::string> domains{
        "gmail.com",      "googlemail.com",                   // Google
        "outlook.com",    "hotmail.com",    "live.com",       // Microsoft
        "yahoo.com",      "ymail.com",      "rocketmail.com", // Yahoo
        "icloud.com",     "me.com",                           // Apple
        "aol.com",                                            // AOL
        "proton.me",      "protonmail.com",                   // Proton
        "gmx.com",                                            // GMX
        "zoho.com",                                           // Zoho
        "rediffmail.com",                                     // Rediffmail
        "yandex.com",                                         // Yandex
    };
    return domains;
}

bool isNearMiss(std::string_view aText, std::string_view bText) {
    if (aText == bText) return false;
    // Comparing graphemes rather than bytes makes an accented letter count as one change.
    auto a = graphemes(aText), b = graphemes(bText);
    if (a == b) return false;
    std::size_t shorter = std::min(a.size(), b.size()), longer = std::max(a.size(), b.size());
    // Names under five characters are refused because a single change turns many unrelated short
    // names into each other.
    if (longer - shorter > 1 || shorter < 5) return false;
    if (a.size() == b.size()) {
        std::vector<std::size_t> differences;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) differences.push_back(i);
        if (differences.size() == 1) return true;
        // Two neighbouring differences count only as a swap: "gogole" and "google" differ at
        // positions 2 and 3 with the letters crossed.
        if (differences.size() == 2 && differences[1] == differences[0] + 1) {
            std::size_t i = differences[0];
            return a[i] == b[i + 1] && a[i + 1] == b[i];
        }
        return false;
    }
    const auto& s = a.size() < b.size() ? a : b;
    const auto& l = a.size() < b.size() ? b : a;
    std::size_t i = 0;
    while (i < s.size() && s[i] == l[i]) ++i;
    if (i == s.size()) return true;
    // Skips the one extra character of the longer label and compares the rest: "paypl" and
    // "paypal" part at index 4, then "l" equals "l". The lengths differ by exactly one, so both
    // ranges end together.
    return std::equal(s.begin() + static_cast<std::ptrdiff_t>(i), s.end(), l.begin() + static_cast<std::ptrdiff_t>(i) + 1);
}

// The result is for comparison only, since genuine names change too: "modern" becomes "modem".
std::string unmasked(std::string_view label) {
    std::string s = text::replaceAll(label, "rn", "m");
    s = text::replaceAll(s, "vv", "w");
    s = text::replaceAll(s, "0", "o");
    s = text::replaceAll(s, "1", "l");
    s = text::replaceAll(s, "3", "e");
    return text::replaceAll(s, "5", "s");
}

std::optional<SenderWarning> warning(const ParsedMessage& message, const std::vector<std::string>& ownAddresses) {
    auto from = message.headers.addresses("From");
    if (from.empty()) return std::nullopt;
    const Address& sender = from.front();
    if (sender.email.find('@') == std::string::npos) return std::nullopt;
    const auto results = message.headers.raw("Authentication-Results");
    const bool failedAuthentication = results && text::contains(text::lowercased(*results), "dmarc=fail");
    // The user's own address is trusted only when its domain's check did not fail: mail
    // forged as coming from oneself is a common phishing shape.
    const std::string senderLower = text::lowercased(sender.email);
    if (!failedAuthentication)
        for (const std::string& own : ownAddresses)
            if (text::lowercased(own) == senderLower) return std::nullopt;

    const std::string senderDomain = registrable(domain(sender.email));
    std::vector<std::string> organisations;
    for (const std::string& own : ownAddresses) {
        std::string organisation = registrable(domain(own));
        // A free-mail provider is shared by strangers, so its domain says nothing about the user's
        // organisation.
        if (organisation.empty() || isFreeMail(organisation)) continue;
        // Duplicates are dropped without sorting, because domainWarning names the first match in
        // account order.
        if (std::find(organisations.begin(), organisations.end(), organisation) == organisations.end())
            organisations.push_back(std::move(organisation));
    }

    // The order of the checks below matters: reduced() picks the earliest warning of the highest
    // level.
    std::vector<SenderWarning> warnings;
    if (failedAuthentication) {
        warnings.push_back({SenderWarning::Level::danger, "This may not really be from " + senderDomain,
                            "It failed the identity check that " + senderDomain +
                                " publishes for its mail. Don't click links or share details unless you can confirm it another way."});
    }

    if (auto w = domainWarning(senderDomain, organisations)) warnings.push_back(std::move(*w));

    const std::string name = text::lowercased(sender.name);
    bool nameShowsAddress = false;
    for (const std::string& piece : nonEmptyPieces(name, " <>()\"'")) {
        if (piece.find('@') == std::string::npos || piece.find('.') == std::string::npos) continue;
        if (registrable(domain(piece)) != senderDomain) {
            warnings.push_back({SenderWarning::Level::danger, "The name shows a different address",
                                "It displays " + piece + " but was actually sent from " + sender.email + "."});
            nameShowsAddress = true;
        }
        // Only the first piece that looks like an address is judged, whether or not it agrees.
        break;
    }

    // Skipped when the name already drew the stronger warning about a different address.
    if (!nameShowsAddress) {
        std::vector<std::string> words;
        for (const auto& m : letterRuns().allMatches(name)) words.push_back(m[0].text);
        for (const Brand& brand : brands) {
            if (std::find(words.begin(), words.end(), brand.keyword) == words.end()) continue;
            if (text::contains(senderDomain, brand.word)) continue;
            // A brand name on an ordinary company domain raises nothing here; only free mail does.
            // Either way the search stops at this first mismatched brand.
            if (isFreeMail(senderDomain)) {
                std::string keyword(brand.keyword);
                keyword[0] = static_cast<char>(keyword[0] - 'a' + 'A');
                warnings.push_back({SenderWarning::Level::caution, "Says " + keyword + ", sent from " + senderDomain,
                                    "Companies send from their own domain, not a free mail address. Treat links and requests in this message with care."});
            }
            break;
        }
    }

    if (auto replyTo = message.headers.addresses("Reply-To"); !replyTo.empty() && replyTo.front().email.find('@') != std::string::npos) {
        std::string replyDomain = registrable(domain(replyTo.front().email));
        // Only a move from a non-free domain to free mail is reported, so replies sent to another
        // company domain, such as a help desk, stay quiet.
        if (replyDomain != senderDomain && isFreeMail(replyDomain) && !isFreeMail(senderDomain))
            warnings.push_back({SenderWarning::Level::caution, "Replies go to a different address",
                                "This came from " + senderDomain + ", but your reply would go to " + replyTo.front().email + "."});
    }

    const auto runs = message.shownRuns();
    if (std::any_of(runs.begin(), runs.end(), [](const ShownRun& run) { return run.isHTML && linksDisguisedly(run.content); }))
        warnings.push_back({SenderWarning::Level::caution, "A link here hides where it goes",
                            "At least one link points to a bare number address or disguises its destination. Real companies link to their own site."});

    return reduced(warnings);
}

bool mentionsAttachment(std::string_view draft) {
    std::vector<std::string> newPart;
    for (std::string& line : text::split(draft, "\n")) {
        // Reading stops at the first quoted line or reply heading, so an attachment mentioned in
        // the earlier message does not count as the user's own words.
        if (line.starts_with(">") || (line.starts_with("On ") && line.ends_with("wrote:"))) break;
        newPart.push_back(std::move(line));
    }
    return attachmentWords().matches(text::lowercased(text::join(newPart, "\n")));
}

}  // namespace nimbra::SenderCheck
