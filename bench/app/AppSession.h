#pragma once
// One run of the app on the benchmark's mailbox, in its own process, as a user meets it:
// the window from process start to the first inbox rows, the first HTML message, and (a
// whole session) conversations opened one after another, memory after reading, the
// processor time while idle, a scroll through the list,
// the calendar's month changes and (a real session) a long session of reading. Prints
// "name value" lines.
#include <filesystem>

namespace nimbra::bench {

struct SessionOptions {
    std::filesystem::path workDirectory;  // the mailbox's folder
    double startedAt = 0;                 // the steady clock when the parent started this process
    bool launchOnly = false;              // only the first rows and the first HTML message
    bool calendarOnly = false;            // the start, then only the calendar's month changes
    bool real = false;                    // the account signs in to the benchmark's Dovecot
    bool longOnly = false;                // the start, then only the long session
    bool scrollOnly = false;              // the start, then only the scroll through the list
    bool readOnly = false;                // the start, then only the reading up to the reader closed
};

int runAppSession(int argc, char** argv, const SessionOptions& options);

}  // namespace nimbra::bench
