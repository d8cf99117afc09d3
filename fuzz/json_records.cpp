// Stored and received JSON records: parsed, decoded into each record type, and a decoded
// record written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "accounts/OAuthClient.h"
#include "mime/Address.h"
#include "model/Account.h"
#include "model/Triage.h"
#include "platform/Json.h"

namespace {

// For a record that is only read. Both exception types count as an orderly refusal of the input;
// anything else thrown escapes and ends the run as a finding.
template <typename Record>
void decode(const nimbra::json::Json& j) {
    try {
        (void)j.get<Record>();
    } catch (const nimbra::json::DecodeError&) {
    } catch (const nlohmann::json::exception&) {
    }
}

// Compares records rather than JSON text, so the input may be spelled differently from what the
// writer produces.
template <typename Record>
void roundTrip(const nimbra::json::Json& j) {
    Record record;
    try {
        record = j.get<Record>();
    } catch (const nimbra::json::DecodeError&) {
        return;
    } catch (const nlohmann::json::exception&) {
        return;
    }
    // Outside the try on purpose: input may be refused, but once a record was decoded, an
    // exception while writing it or reading it back must escape as a finding.
    const nimbra::json::Json written = record;
    if (written.get<Record>() != record) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nimbra::json::Json j;
    try {
        j = nimbra::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const nimbra::json::DecodeError&) {
        return 0;
    }
    roundTrip<nimbra::Address>(j);
    roundTrip<nimbra::Account>(j);
    roundTrip<nimbra::ServerConfig>(j);
    roundTrip<nimbra::Triage>(j);
    roundTrip<nimbra::OAuthClient>(j);
    decode<nimbra::OAuthTokens>(j);
    return 0;
}
