#pragma once
// Fixture files of the message-analysis tests, and the zone the tests pretend to be in.
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unicode/timezone.h>

namespace nimbra::testing {

inline std::string readFixture(const std::string& relative) {
    std::string path = std::string(TANDOR_FIXTURES_DIR) + "/analysis/" + relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Makes the given zone the process's current zone for the life of the object.
class CurrentZone {
public:
    explicit CurrentZone(const char* id) : saved_(icu::TimeZone::createDefault()) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
    }
    ~CurrentZone() { icu::TimeZone::adoptDefault(saved_.release()); }
    CurrentZone(const CurrentZone&) = delete;
    CurrentZone& operator=(const CurrentZone&) = delete;

private:
    std::unique_ptr<icu::TimeZone> saved_;
};

}  // namespace nimbra::testing
