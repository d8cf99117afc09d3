#pragma once
// The message corpus, repeated until it holds enough bytes to time.
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct Corpus {
    std::vector<std::string> messages;
    std::size_t totalBytes = 0;
};

// Every .eml file of `directory`, repeated in file order until at least `minimumBytes`.
Corpus loadCorpus(const std::string& directory, std::size_t minimumBytes);

// `count` messages, each a short text part and one base64 attachment of `attachmentBytes`.
Corpus largeAttachmentCorpus(std::size_t count, std::size_t attachmentBytes);

// `count` HTML-only newsletters of about 60 KB: nested layout tables, inline styles, a
// style sheet in the head, pictures and links, a hidden preheader.
Corpus newsletterCorpus(std::size_t count);

}  // namespace bench
