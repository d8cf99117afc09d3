#pragma once
// Remembers, per conversation and date, the sign-in code found in its subject and preview,
// so that redrawing a row never runs the detector again. A conversation that gets a newer
// message has a new date and is looked at afresh. Emptied whole when it grows past 2,000
// entries. GUI thread only.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "model/Thread.h"

namespace nimbra::app {

class CodeCache {
public:
    using Finder = std::function<std::optional<std::string>(std::string_view subject, std::string_view text)>;

    // The core's detector by default; tests count the calls through their own.
    explicit CodeCache(Finder finder = {});

    std::optional<std::string> code(const ThreadSummary& thread);
    std::size_t size() const { return found_.size(); }

    // The id, "|" and the date in seconds in its shortest exact decimal form.
    static std::string key(const ThreadSummary& thread);

private:
    Finder finder_;
    std::map<std::string, std::optional<std::string>> found_;
};

}  // namespace nimbra::app
