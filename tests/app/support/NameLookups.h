#pragma once
// The host names this process looks up. A test that includes this header (once) stands in
// for the C library's getaddrinfo; with the executable's symbols exported, every library
// in the process calls it first, the web engine's resolver included (its network service
// runs in the app's process). Names under ".invalid" are answered "no such name" at once
// and never reach a name server; any other name goes on to the C library.
#include <dlfcn.h>
#include <netdb.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::app::testing::lookups {

struct Seen {
    std::mutex mutex;
    std::vector<std::string> names;
};

inline Seen& seenNames() {
    static Seen seen;
    return seen;
}

// Every name looked up so far, in order.
inline std::vector<std::string> names() {
    Seen& seen = seenNames();
    std::lock_guard lock(seen.mutex);
    return seen.names;
}

inline bool lookedUp(std::string_view name) {
    for (const std::string& seen : names())
        if (seen == name) return true;
    return false;
}

}  // namespace nimbra::app::testing::lookups

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) noexcept {
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    const std::string_view name = node ? node : "";
    if (!name.empty()) {
        auto& seen = nimbra::app::testing::lookups::seenNames();
        std::lock_guard lock(seen.mutex);
        seen.names.emplace_back(name);
    }
    if (name.ends_with(".invalid")) return EAI_NONAME;
    return real(node, service, hints, result);
}
