#pragma once
// The documents of the html5lib tree-construction tests (the copy Debian ships with Go's
// HTML parser, package golang-golang-x-net-dev): markup that walks every road of the HTML5
// parsing algorithm. Fragment cases are left out: a mail's part is a document.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nimbra::testing {

inline const char* html5libTestsFolder = "/usr/share/gocode/src/golang.org/x/net/html/testdata/webkit";

struct Html5libDocument {
    std::string where;  // file and case number
    std::string html;
};

inline std::vector<Html5libDocument> html5libDocuments() {
    std::vector<Html5libDocument> documents;
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::is_directory(html5libTestsFolder)) return documents;
    for (const auto& entry : std::filesystem::directory_iterator(html5libTestsFolder))
        if (entry.path().extension() == ".dat") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t at = 0;
        for (int number = 1;; ++number) {
            const std::size_t start = text.find("#data\n", at);
            if (start == std::string::npos) break;
            const std::size_t dataStart = start + 6;
            std::size_t dataEnd = text.find("\n#errors", dataStart);
            if (dataEnd == std::string::npos) break;
            const std::size_t next = text.find("\n#data\n", dataEnd);
            const std::string_view rest(text.data() + dataEnd, (next == std::string::npos ? text.size() : next) - dataEnd);
            if (rest.find("\n#document-fragment") == std::string_view::npos)
                documents.push_back({file.filename().string() + " #" + std::to_string(number),
                                     text.substr(dataStart, dataEnd - dataStart)});
            at = next == std::string::npos ? text.size() : next + 1;
        }
    }
    return documents;
}

}  // namespace nimbra::testing
