#pragma once
// The mailbox the app benchmark opens: a store filled with the store benchmark's synthetic
// mail, one account whose server is a closed local port, and stored bodies (plain and
// HTML) for every message of the conversations the benchmark opens.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace nimbra::bench {

struct BenchMailbox {
    std::filesystem::path storeDirectory;
    std::size_t messages = 0;
    std::vector<std::string> plainThreads;  // thread ids ("account|key") whose bodies are plain text
    std::vector<std::string> htmlThreads;   // thread ids whose bodies are HTML newsletters
};

// Fills (or, when `reuse` and a store of that size is there, keeps) the store under
// `directory` with `count` messages and bodies for `opened` conversations of each kind.
BenchMailbox makeBenchMailbox(const std::filesystem::path& directory, std::size_t count, std::size_t opened,
                              bool reuse);

// A short letter between colleagues, plain text of six paragraphs; `n` numbers it.
std::string benchLetter(std::size_t n);

// A newsletter as commercial mail is written: a style sheet, a centred table layout,
// inline styles, a few remote images (blocked or failing at once: the address is a
// closed local port) and some forty paragraphs; about 40 kB. `n` numbers the issue.
std::string benchNewsletter(std::size_t n);

// Reads the thread lists that makeBenchMailbox wrote beside the store.
BenchMailbox readBenchMailbox(const std::filesystem::path& directory);

}  // namespace nimbra::bench
