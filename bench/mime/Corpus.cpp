#include "Corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace bench {

Corpus loadCorpus(const std::string& directory, std::size_t minimumBytes) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == ".eml") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());

    std::vector<std::string> files;
    std::size_t fileBytes = 0;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fileBytes += files.back().size();
    }
    Corpus corpus;
    if (fileBytes == 0) return corpus;
    while (corpus.totalBytes < minimumBytes) {
        for (const auto& file : files) {
            corpus.messages.push_back(file);
            corpus.totalBytes += file.size();
        }
    }
    return corpus;
}

}  // namespace bench
