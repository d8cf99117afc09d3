#include <iostream>

#include "Commands.h"

namespace mimedump {

int runBuild(const std::string&) {
    std::cerr << "mimedump: --build is not available yet\n";
    return 2;
}

}  // namespace mimedump
