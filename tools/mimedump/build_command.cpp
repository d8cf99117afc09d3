// `mimedump --build FILE.json`: an outgoing message in its stored JSON form built to
// RFC 5322 bytes on standard output, so built mail can be fed to other parsers and to
// servers. The JSON may leave out "messageID" and "date"; fresh ones are made then.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "Commands.h"
#include "mime/OutgoingMessage.h"
#include "net/MailError.h"
#include "platform/Json.h"

namespace mimedump {
namespace {

std::optional<std::string> readAll(const std::string& path) {
    if (path == "-") {
        std::ostringstream buffer;
        buffer << std::cin.rdbuf();
        return buffer.str();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool missing(const nimbra::json::Json& j, const char* key) { return !j.contains(key) || j[key].is_null(); }

}  // namespace

int runBuild(const std::string& path) {
    auto text = readAll(path);
    if (!text) {
        std::cerr << "mimedump: cannot read " << path << "\n";
        return 1;
    }
    try {
        auto j = nimbra::json::parse(*text);
        if (j.is_object() && (missing(j, "messageID") || missing(j, "date"))) {
            nimbra::OutgoingMessage fresh(nimbra::json::required<nimbra::Address>(j, "from"));
            if (missing(j, "messageID")) j["messageID"] = fresh.messageID;
            if (missing(j, "date")) j["date"] = nimbra::json::encodeDate2001(fresh.date);
        }
        auto message = j.get<nimbra::OutgoingMessage>();
        std::cout << message.build() << std::flush;
        return std::cout ? 0 : 1;
    } catch (const nimbra::json::DecodeError& e) {
        std::cerr << "mimedump: " << path << ": " << e.what() << "\n";
    } catch (const nimbra::MailError& e) {
        std::cerr << "mimedump: " << e.what() << "\n";
    }
    return 1;
}

}  // namespace mimedump
