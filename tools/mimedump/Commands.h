#pragma once
#include <string>

namespace mimedump {

// `mimedump FILE|-`: the parsed message as JSON on standard output.
int runParse(const std::string& path);
// `mimedump --build FILE.json`: an outgoing message in its JSON form built to RFC 5322 bytes.
int runBuild(const std::string& path);

}  // namespace mimedump
