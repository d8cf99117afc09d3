/*
 * Turns host text from outside into a strict lower-case ASCII name, or nothing, and cuts a host
 * name down to its last labels. The checks in normalized run in stages: UTF-8 first, then the IDNA
 * conversion, then the length and label rules on the converted text, because a short international
 * name can grow when it is encoded.
 */
#include "accounts/HostName.h"

#include <unicode/uidna.h>

#include <memory>
#include <vector>

#include "platform/Text.h"

namespace nimbra::hostname {
namespace {

struct IDNADeleter {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

std::optional<std::string> toASCII(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    // Opened once, on the first call, and then reused; a failed open is kept as well, so later
    // calls return nothing.
    static const std::unique_ptr<UIDNA, IDNADeleter> idna(
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status));
    if (!idna) return std::nullopt;
    status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    char out[512];
    int32_t length = uidna_nameToASCII_UTF8(idna.get(), name.data(), static_cast<int32_t>(name.size()), out,
                                            sizeof out, &info, &status);
    // Names that break the IDNA rules are reported in info.errors while status still reads as
    // success, so both are tested.
    if (U_FAILURE(status) || info.errors != 0 || length <= 0 || length >= static_cast<int32_t>(sizeof out))
        return std::nullopt;
    return std::string(out, static_cast<std::size_t>(length));
}

bool validLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace

std::optional<std::string> normalized(std::string_view domain) {
    if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
    if (domain.empty() || !text::isValidUTF8(domain)) return std::nullopt;
    auto ascii = toASCII(domain);
    if (!ascii) return std::nullopt;
    std::string name = text::asciiLower(*ascii);
    if (name.size() > 253) return std::nullopt;
    for (const auto& label : text::split(name, "."))
        if (!validLabel(label)) return std::nullopt;
    return name;
}

std::string registrableGuess(std::string_view host) {
    std::vector<std::string> labels;
    for (auto& label : text::split(host, "."))
        if (!label.empty()) labels.push_back(std::move(label));
    // "mx1.mail.example.com" has four labels, so the first two are erased and "example.com"
    // remains.
    if (labels.size() > 2) labels.erase(labels.begin(), labels.end() - 2);
    return text::join(labels, ".");
}

}  // namespace nimbra::hostname
