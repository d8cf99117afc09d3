// What a calendar file with huge texts costs: a daily event whose title is 1 MB read over
// a year, and one with a 2 MB title over ten years, by the calendar file reader and by the
// calendar section's day entries for the six weeks of a month. Prints the peak heap bytes
// each step held beyond its input, and the process's peak resident size at the end.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "AllocationMeter.h"
#include "platform/CalendarFile.h"
#include "sections/DayItems.h"

namespace {

constexpr double mb = 1024.0 * 1024.0;
constexpr double daySeconds = 86'400;
const nimbra::Date firstDay{1767225600};  // 2026-01-01 00:00 UTC

std::string dailyEvent(std::size_t titleBytes) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VEVENT\r\nUID:daily@bench\r\n"
           "DTSTART:20260101T090000Z\r\nDTEND:20260101T100000Z\r\nRRULE:FREQ=DAILY\r\nSUMMARY:" +
           std::string(titleBytes, 'x') + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The process's peak resident size in MB, from /proc.
double peakResidentMB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void report(const char* what, std::size_t peak, double seconds, const std::string& more = "") {
    std::printf("%-52s %10.1f MB %9.1f ms  %s\n", what, static_cast<double>(peak) / mb, seconds * 1000, more.c_str());
}

template <typename Work>
auto measured(const char* what, Work work) {
    hostile::resetPeak();
    const auto start = std::chrono::steady_clock::now();
    auto result = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report(what, hostile::peakSinceReset(), seconds);
    return result;
}

void run(std::size_t titleBytes, int days) {
    const std::string text = dailyEvent(titleBytes);
    std::printf("-- a daily event with a %.0f MB title, %d days --\n", static_cast<double>(titleBytes) / mb, days);
    const auto file = measured("reading the file", [&] { return nimbra::app::CalendarFile::read(text, "bench"); });
    const nimbra::Date last{firstDay.secondsSince1970 + days * daySeconds};
    const auto occurrences = measured("its occurrences", [&] { return file.events(firstDay, last); });
    std::printf("%-52s %10zu\n", "occurrences", occurrences.events.size());
    // The section gathers the six weeks a month grid shows.
    nimbra::app::DayItemSources sources;
    sources.events = file.events(firstDay, nimbra::Date{firstDay.secondsSince1970 + 42 * daySeconds}).events;
    const nimbra::app::LocalCalendar local({"en_US", "UTC"});
    measured("the day entries of a month grid", [&] {
        return nimbra::app::dayItems(sources, firstDay, nimbra::Date{firstDay.secondsSince1970 + 42 * daySeconds}, local,
                                     QColor(Qt::blue));
    });
}

}  // namespace

int main() {
    // Freed memory stays with the process, so the resident peak is the heap's own.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    std::printf("%-52s %13s %12s\n", "step", "peak heap", "time");
    run(1024 * 1024, 365);
    run(2 * 1024 * 1024, 3650);
    std::printf("%-52s %10.1f MB\n", "peak resident size of the process", peakResidentMB());
    return 0;
}
