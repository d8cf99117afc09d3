// mimedump: parse a stored message and print it as JSON, or build an outgoing message.
#include <iostream>
#include <string>

#include "Commands.h"

namespace {

int usage() {
    std::cerr << "usage: mimedump FILE | mimedump - | mimedump --build FILE.json\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) != "--build") return mimedump::runParse(argv[1]);
    if (argc == 3 && std::string(argv[1]) == "--build") return mimedump::runBuild(argv[2]);
    return usage();
}
