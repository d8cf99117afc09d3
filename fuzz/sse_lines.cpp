// A streamed assistant reply: bytes cut into chunks at arbitrary places, lines read back,
// each line interpreted as a stream event.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ai/AIError.h"
#include "ai/ServerSentEvents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses where the stream is cut, so chunk borders fall everywhere.
    const std::size_t step = data[0] % 17 + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    nimbra::SSELineReader reader;
    std::string joined;
    try {
        for (std::size_t at = 0; at < stream.size(); at += step)
            for (const std::string& line : reader.feed(stream.substr(at, step))) {
                (void)nimbra::interpretStreamLine(line);
                joined += line;
            }
        for (const std::string& line : reader.finish()) {
            (void)nimbra::interpretStreamLine(line);
            joined += line;
        }
    } catch (const nimbra::AIError&) {
        return 0;
    }
    // Lines are the stream without its line breaks.
    std::string expected;
    for (char c : stream)
        if (c != '\r' && c != '\n') expected += c;
    if (joined != expected) __builtin_trap();
    return 0;
}
