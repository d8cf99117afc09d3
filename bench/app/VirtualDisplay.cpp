#include "VirtualDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nimbra::bench {

VirtualDisplay::VirtualDisplay() {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        // The server writes the display number it chose to this descriptor once it accepts.
        if (pipeEnds[1] == 3) fcntl(3, F_SETFD, 0);
        else dup2(pipeEnds[1], 3);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    // The number ends with a newline; the descriptor stays open while the server runs.
    std::string digits;
    for (char c; pid_ > 0 && digits.size() < 8 && read(pipeEnds[0], &c, 1) == 1 && c != '\n';) digits += c;
    close(pipeEnds[0]);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) name_ = ":" + digits;
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

}  // namespace nimbra::bench
