#include "Corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/Base64.h"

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

Corpus largeAttachmentCorpus(std::size_t count, std::size_t attachmentBytes) {
    std::mt19937 random(7);
    Corpus corpus;
    for (std::size_t i = 0; i < count; ++i) {
        std::string payload(attachmentBytes, '\0');
        for (char& c : payload) c = static_cast<char>(random());
        std::string message =
            "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: Scans\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"=_scan\"\r\n\r\n--=_scan\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n\r\nThe scans are attached.\r\n--=_scan\r\n"
            "Content-Type: application/pdf; name=\"scan.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=\"scan.pdf\"\r\n\r\n" +
            nimbra::base64::encode(payload, 76) + "\r\n--=_scan--\r\n";
        corpus.totalBytes += message.size();
        corpus.messages.push_back(std::move(message));
    }
    return corpus;
}

}  // namespace bench
