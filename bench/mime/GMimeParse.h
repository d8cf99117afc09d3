#pragma once
// The same messages parsed by GMime, for comparison.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace bench {

class GMimeCorpus {
public:
    explicit GMimeCorpus(const std::vector<std::string>& messages);
    ~GMimeCorpus();
    GMimeCorpus(const GMimeCorpus&) = delete;
    GMimeCorpus& operator=(const GMimeCorpus&) = delete;

    // Builds each message's tree of parts; bodies stay undecoded. Returns the part count.
    std::size_t parseStructure() const;
    // Builds each tree and decodes what a reader needs: every leaf's transfer encoding
    // undone and every text part converted to UTF-8. Returns the decoded byte count.
    std::size_t parseAndDecode() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bench
