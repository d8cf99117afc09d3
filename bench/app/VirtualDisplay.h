#pragma once
// A private X display (Xvfb) for the app's windows, so that they are drawn through the
// same window system and OpenGL as on a desktop. Stopped by its pid when this goes away.
#include <sys/types.h>

#include <string>

namespace nimbra::bench {

class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when no display could be started.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace nimbra::bench
