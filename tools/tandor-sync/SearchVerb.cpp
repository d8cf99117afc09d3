// search: full-text search over every account, one JSON object per line.
#include <iostream>
#include <numeric>

#include "Verbs.h"
#include "platform/Json.h"

namespace nimbra::tool {

int searchVerb(Context& context, const Arguments& arguments) {
    const auto& words = arguments.words();
    // Joined by single spaces, so the words need no quotes in the shell; no words give an empty
    // text.
    const std::string text = std::accumulate(words.begin(), words.end(), std::string(),
                                             [](std::string a, const std::string& b) { return a.empty() ? b : a + " " + b; });
    // A limit that does not start with a number throws here, before any result is printed.
    const std::int64_t limit = std::stoll(arguments.option("limit").value_or("50"));
    for (const ThreadSummary& t : context.store->search(text, limit)) std::cout << threadJson(t).dump() << '\n';
    return 0;
}

}  // namespace nimbra::tool
